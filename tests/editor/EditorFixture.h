#pragma once

#include "editor/GuipluginAudioProcessorEditor.h"
#include "processor/GuipluginAudioProcessor.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

namespace juce
{
// The framework's own message pump on Linux; used to deliver async messages
// (attachments, combo box changes, button clicks) without a modal loop.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

// Every child's design rectangle, in the order the layout sets them. Named by
// the child's component name; the two unnamed children by what they are.
struct DesignRectangle
{
    const char* name;
    juce::Rectangle<int> bounds;
};

inline const DesignRectangle designLayout[] = {
    { "driveKnob", { 283, 294, 162, 153 } },
    { "outputKnob", { 967, 295, 148, 144 } },
    { "intrimKnob", { 529, 386, 102, 94 } },
    { "outtrimKnob", { 659, 388, 97, 98 } },
    { "drymixKnob", { 772, 386, 106, 99 } },
    { "lpKnob", { 1261, 473, 92, 89 } },
    { "hpKnob", { 1156, 478, 86, 80 } },
    { "preset box", { 427, 3, 400, 70 } },
    { "Save Button", { 982, 10, 50, 100 } },
    { "Delete Button", { 1035, 10, 50, 100 } },
    { "Previous Preset Button", { 868, 10, 50, 100 } },
    { "Next Preset Button", { 908, 10, 50, 100 } },
    { "linkOnOfFButton", { 1190, 325, 37, 24 } },
    { "boostButton", { 76, 122, 124, 153 } },
    { "powerButton", { 100, 417, 115, 114 } },
    { "VU meter", { 496, 95, 398, 276 } },
};

inline juce::Rectangle<int> designRectangle (const juce::String& name)
{
    for (const auto& d : designLayout)
        if (name == d.name)
            return d.bounds;

    ADD_FAILURE() << "no design rectangle for " << name;
    return {};
}

// A processor and its editor, headless, with the settings file in a scratch
// folder of the test's own home.
struct EditorFixture : ::testing::Test
{
    juce::ScopedJuceInitialiser_GUI gui;
    juce::File settingsFolder;
    std::unique_ptr<GuipluginAudioProcessor> processor;
    std::unique_ptr<GuipluginAudioProcessorEditor> editor;

    void SetUp() override
    {
        settingsFolder = juce::File ("~").getChildFile ("settings-" + juce::Uuid().toString());
        ::setenv ("MORVANE_SETTINGS_FOLDER", settingsFolder.getFullPathName().toRawUTF8(), 1);
        processor = std::make_unique<GuipluginAudioProcessor>();
    }

    void TearDown() override
    {
        editor.reset();
        processor.reset();
        pump();
        settingsFolder.deleteRecursively();
    }

    juce::File settingsFile() const { return settingsFolder.getChildFile ("Morvane.settings"); }

    GuipluginAudioProcessorEditor& open()
    {
        editor = std::make_unique<GuipluginAudioProcessorEditor> (*processor);
        return *editor;
    }

    void close() { editor.reset(); }

    // What the settings file holds for "sizeRatio", read back the way the
    // next editor reads it.
    juce::String storedRatioText() const
    {
        juce::PropertiesFile file (settingsFile(), GuipluginAudioProcessorEditor::getSettingsOptions());
        return file.getValue ("sizeRatio");
    }

    void storeRatioText (const juce::String& text) const
    {
        juce::PropertiesFile file (settingsFile(), GuipluginAudioProcessorEditor::getSettingsOptions());
        file.setValue ("sizeRatio", text);
        ASSERT_TRUE (file.save());
    }

    static void pump()
    {
        for (int i = 0; i < 1000 && juce::dispatchNextMessageOnSystemQueue (true); ++i)
        {
        }
    }

    template <typename T = juce::Component>
    T& child (const juce::String& name) const
    {
        for (auto* c : editor->getChildren())
            if (c->getName() == name)
                if (auto* t = dynamic_cast<T*> (c))
                    return *t;
        ADD_FAILURE() << "no child named " << name;
        throw std::runtime_error ("missing child");
    }

    template <typename T>
    T& childOfType() const
    {
        for (auto* c : editor->getChildren())
            if (auto* t = dynamic_cast<T*> (c))
                return *t;
        ADD_FAILURE() << "no child of the wanted type";
        throw std::runtime_error ("missing child");
    }

    // A child by its name in the design layout.
    juce::Component& designChild (const juce::String& name) const
    {
        if (name == "VU meter")
            return childOfType<FilmStripComponent>();
        if (name == "preset box")
            return childOfType<PresetBox>();
        return child (name);
    }

    juce::Slider& knob (const juce::String& parameterID) const { return child<juce::Slider> (parameterID); }

    juce::RangedAudioParameter& parameter (const juce::String& id) const
    {
        return *processor->getValueTreeState().getParameter (id);
    }

    float value (const juce::String& id) const
    {
        return processor->getValueTreeState().getRawParameterValue (id)->load();
    }

    // A change from the host: through the parameter, on the message thread.
    void hostSets (const juce::String& id, float plainValue) const
    {
        auto& p = parameter (id);
        p.setValueNotifyingHost (p.convertTo0to1 (plainValue));
    }

    static juce::MouseEvent mouse (juce::Component& c, juce::Point<float> at, juce::Point<float> downAt,
                                   juce::ModifierKeys mods, int clicks, bool dragged)
    {
        const auto now = juce::Time::getCurrentTime();
        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), at, mods,
                                 juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                 juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                                 juce::MouseInputSource::defaultTiltY, &c, &c, now, downAt, now, clicks, dragged);
    }

    // A press, a vertical drag by dy pixels in steps (negative is up), a release.
    static void dragVertically (juce::Component& c, float dy)
    {
        const auto start = c.getLocalBounds().getCentre().toFloat();
        const auto left = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier);
        c.mouseDown (mouse (c, start, start, left, 1, false));
        constexpr int steps = 8;
        for (int i = 1; i <= steps; ++i)
            c.mouseDrag (mouse (c, start + juce::Point<float> (0.0f, dy * (float) i / steps), start, left, 1, true));
        c.mouseUp (mouse (c, start + juce::Point<float> (0.0f, dy), start, juce::ModifierKeys(), 1, true));
    }

    // The second click of a double-click. The presses around it are left out:
    // on a trim knob a press opens the value bubble, which needs a display.
    static void doubleClick (juce::Component& c)
    {
        const auto at = c.getLocalBounds().getCentre().toFloat();
        c.mouseDoubleClick (mouse (c, at, at, juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier), 2, false));
    }

    static void altClick (juce::Component& c)
    {
        const auto at = c.getLocalBounds().getCentre().toFloat();
        const auto altLeft = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::altModifier);
        c.mouseDown (mouse (c, at, at, altLeft, 1, false));
        c.mouseUp (mouse (c, at, at, juce::ModifierKeys (juce::ModifierKeys::altModifier), 1, false));
    }
};
