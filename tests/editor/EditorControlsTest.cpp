// The editor's controls: knobs and switches on their parameters, the Link
// rule, the fade re-armed at the bottom of Drive, and the preset steps.
#include "EditorFixture.h"

#include <cmath>

using EditorControls = EditorFixture;

TEST_F (EditorControls, KnobsAreVerticalDragRotariesWithoutTextBoxAndBubblesOnlyOnTheTrims)
{
    open();
    const struct { const char* id; const char* suffix; } knobs[] = {
        { "driveKnob", nullptr }, { "outputKnob", nullptr },
        { "intrimKnob", " dB" }, { "outtrimKnob", " dB" }, { "drymixKnob", " dB" },
        { "lpKnob", " Hz" }, { "hpKnob", " Hz" },
    };

    for (const auto& k : knobs)
    {
        SCOPED_TRACE (k.id);
        auto& s = knob (k.id);
        EXPECT_EQ (s.getSliderStyle(), juce::Slider::RotaryVerticalDrag);
        EXPECT_EQ (s.getTextBoxPosition(), juce::Slider::NoTextBox);

        // The bubble text is the parameter's own text for the value and the suffix.
        const double v = s.getMinimum() + 0.3 * (s.getMaximum() - s.getMinimum());
        auto& p = parameter (k.id);
        const auto parameterText = p.getText (p.convertTo0to1 ((float) v), 1024);
        EXPECT_EQ (s.getTextFromValue (v), parameterText + (k.suffix != nullptr ? k.suffix : ""));
        EXPECT_EQ (s.getTextValueSuffix(), juce::String (k.suffix != nullptr ? k.suffix : ""));
    }

    for (auto* c : editor->getChildren())
        EXPECT_NE (c->getName(), "modelKnob") << "Model has no control";
}

TEST_F (EditorControls, LinkMakesOutputFollowMinusDriveForDragsAndHostChanges)
{
    hostSets ("driveKnob", -10.0f);
    hostSets ("outputKnob", 10.0f);
    open();
    ASSERT_TRUE (child<juce::Button> ("linkOnOfFButton").getToggleState());

    auto& drive = knob ("driveKnob");
    auto& output = knob ("outputKnob");

    // Downwards by 10 dB of the 36 dB range over the slider's 250-pixel drag extent.
    dragVertically (drive, 250.0f * 10.0f / 36.0f);
    EXPECT_NEAR (drive.getValue(), -20.0, 0.01);
    EXPECT_DOUBLE_EQ (output.getValue(), -drive.getValue()); // the knob moves at once
    EXPECT_NEAR (value ("outputKnob"), 10.0f, 1.0e-4f);      // the parameter on the next turn
    pump();
    EXPECT_NEAR (value ("outputKnob"), -value ("driveKnob"), 1.0e-3f);
    EXPECT_NEAR (value ("outputKnob"), 20.0f, 0.01f);

    // A change by the host while the editor is open follows too.
    hostSets ("driveKnob", -5.0f);
    pump();
    EXPECT_NEAR (value ("outputKnob"), 5.0f, 1.0e-3f);
}

TEST_F (EditorControls, WithoutLinkDriveLeavesOutputAloneUntilLinkIsOnAndDriveMovesAgain)
{
    hostSets ("linkOnOfFButton", 0.0f);
    hostSets ("outputKnob", 30.0f);
    open();
    ASSERT_FALSE (child<juce::Button> ("linkOnOfFButton").getToggleState());

    dragVertically (knob ("driveKnob"), -100.0f);
    hostSets ("driveKnob", -12.0f);
    pump();
    EXPECT_FLOAT_EQ (value ("outputKnob"), 30.0f);

    hostSets ("linkOnOfFButton", 1.0f);
    pump();
    EXPECT_FLOAT_EQ (value ("outputKnob"), 30.0f);

    hostSets ("driveKnob", -14.0f);
    pump();
    EXPECT_NEAR (value ("outputKnob"), 14.0f, 1.0e-3f);
}

TEST_F (EditorControls, NoEditorNoLink)
{
    open();
    close();
    hostSets ("outputKnob", 30.0f);
    hostSets ("driveKnob", -12.0f);
    pump();
    EXPECT_FLOAT_EQ (value ("outputKnob"), 30.0f);
}

TEST_F (EditorControls, DriveArrivingAtTheBottomArmsTheFadeOncePerArrival)
{
    // Opening the editor with the drive at the bottom (its default) runs no action.
    ASSERT_EQ (value ("driveKnob"), -36.0f);
    auto& fade = processor->fadeCountdown;
    fade = 0;
    open();
    EXPECT_EQ (fade.load(), 0);
    auto& drive = knob ("driveKnob");

    hostSets ("driveKnob", -20.0f);
    hostSets ("driveKnob", -35.99f);
    EXPECT_EQ (fade.load(), 0) << "just above the bottom arms nothing";

    hostSets ("driveKnob", -36.0f); // by the host
    EXPECT_EQ (fade.load(), 60);

    fade = 0;
    hostSets ("driveKnob", -36.0f);   // no change, no action
    dragVertically (drive, 200.0f);   // already at the bottom: nothing changes
    EXPECT_EQ (fade.load(), 0);

    dragVertically (drive, -50.0f);
    EXPECT_GT (drive.getValue(), -36.0);
    EXPECT_EQ (fade.load(), 0);
    dragVertically (drive, 400.0f); // by a drag, down past the bottom
    EXPECT_EQ (drive.getValue(), -36.0);
    EXPECT_EQ (fade.load(), 60);

    fade = 0;
    hostSets ("driveKnob", -20.0f);
    doubleClick (drive); // by a double-click: the default is the bottom
    EXPECT_EQ (value ("driveKnob"), -36.0f);
    EXPECT_EQ (fade.load(), 60);
}

TEST_F (EditorControls, DoubleClickOrAltClickReturnsEveryKnobToItsDefault)
{
    const struct { const char* id; float moved, defaultValue; } knobs[] = {
        { "driveKnob", -10.0f, -36.0f }, { "outputKnob", 3.0f, 36.0f },
        { "intrimKnob", 5.0f, 0.0f },    { "outtrimKnob", -5.0f, 0.0f },
        { "drymixKnob", 0.0f, -100.0f }, { "lpKnob", 5000.0f, 20000.0f },
        { "hpKnob", 500.0f, 20.0f },
    };

    // Link off, so the output knob is not moved by the drive's return.
    hostSets ("linkOnOfFButton", 0.0f);
    open();

    for (const bool withAlt : { false, true })
        for (const auto& k : knobs)
        {
            SCOPED_TRACE (juce::String (k.id) + (withAlt ? " alt-click" : " double-click"));
            hostSets (k.id, k.moved);
            ASSERT_NEAR (value (k.id), k.moved, 0.01f);
            auto& s = knob (k.id);
            withAlt ? altClick (s) : doubleClick (s);
            pump();
            EXPECT_FLOAT_EQ (value (k.id), k.defaultValue);
        }
}

TEST_F (EditorControls, SwitchesFlipWithTheirParametersBothWays)
{
    open();
    for (const auto* id : { "linkOnOfFButton", "boostButton", "powerButton" })
    {
        SCOPED_TRACE (id);
        auto& toggle = child<juce::Button> (id);
        const bool before = value (id) >= 0.5f;
        EXPECT_EQ (toggle.getToggleState(), before);

        hostSets (id, before ? 0.0f : 1.0f); // host automation flips the switch
        EXPECT_EQ (toggle.getToggleState(), ! before);

        juce::Component& c = toggle;
        const auto centre = c.getLocalBounds().getCentre().toFloat();
        c.mouseDown (mouse (c, centre, centre, juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier), 1, false));
        c.mouseUp (mouse (c, centre, centre, juce::ModifierKeys(), 1, false));
        pump();
        EXPECT_EQ (toggle.getToggleState(), before); // a click flips it back...
        EXPECT_EQ (value (id) >= 0.5f, before);      // ...and writes the parameter
    }
}

TEST_F (EditorControls, NextButtonLiesOverThePreviousButtonWhereTheyOverlap)
{
    open().setSize (1413, 610);
    editor->setVisible (true); // hit tests look only at visible components
    EXPECT_EQ (editor->getComponentAt (913, 40), &child ("Next Preset Button"));
    EXPECT_EQ (editor->getComponentAt (890, 40), &child ("Previous Preset Button"));
    EXPECT_EQ (editor->getComponentAt (1208, 337), &child ("linkOnOfFButton"));
}

namespace
{
void writePreset (GuipluginAudioProcessor& p, const juce::String& name)
{
    juce::MemoryBlock state;
    p.getStateInformation (state);
    auto file = GuipluginAudioProcessor::getPresetFolder().getChildFile (name + ".kvp");
    file.getParentDirectory().createDirectory();
    ASSERT_TRUE (file.replaceWithData (state.getData(), state.getSize()));
}
} // namespace

TEST_F (EditorControls, PreviousAndNextStepTheSelectionLoadThePresetAndArmTheFadeAt50)
{
    // Four presets, the default among them, each with its own drive (none at
    // the bottom, which would arm the fade at 60 when it loads).
    const struct { const char* name; float drive; } presets[] = {
        { "A", -30.0f }, { "B", -20.0f }, { "C", -10.0f }, { "Default", -25.0f },
    };
    for (const auto& p : presets)
    {
        hostSets ("driveKnob", p.drive);
        writePreset (*processor, p.name);
    }

    open();
    auto& box = childOfType<PresetBox>();
    juce::StringArray names;
    for (int i = 0; i < box.getNumItems(); ++i)
        names.add (box.getItemText (i));
    ASSERT_EQ (names.joinIntoString (","), "A,B,C,Default");

    // Each step lands on a preset whose drive differs from the one before.
    const struct { const char* button; const char* loaded; } steps[] = {
        { "Next Preset Button", "A" }, // with nothing selected, next picks the first
        { "Next Preset Button", "B" },
        { "Previous Preset Button", "A" },
        { "Previous Preset Button", "Default" }, // wraps round to the last
        { "Next Preset Button", "A" },           // and on to the first
    };

    for (const auto& step : steps)
    {
        SCOPED_TRACE (juce::String (step.button) + " to " + step.loaded);
        processor->fadeCountdown = 0;
        child<juce::Button> (step.button).triggerClick();
        pump();
        EXPECT_EQ (processor->fadeCountdown.load(), 50);
        EXPECT_EQ (box.getText(), step.loaded);

        // The stepped-to preset was loaded: its drive is the processor's now.
        for (const auto& p : presets)
        {
            if (juce::String (p.name) == step.loaded)
            {
                EXPECT_NEAR (value ("driveKnob"), p.drive, 1.0e-3f);
            }
        }
    }
}

namespace
{
// Answers the save dialog with a file of the test's choosing, without a window.
struct AnsweringDialog : PresetFileDialog
{
    explicit AnsweringDialog (juce::File f) : answer (std::move (f)) {}

    void launch (const Request& request, Completion onChosen) override
    {
        modes.push_back (request.mode);
        onChosen (answer);
    }

    juce::File answer;
    std::vector<Mode> modes;
};
} // namespace

TEST_F (EditorControls, SaveAsksForAFileAndDeleteRemovesTheSelectedPreset)
{
    const auto file = GuipluginAudioProcessor::getPresetFolder().getChildFile ("Mine.kvp");
    auto dialog = std::make_unique<AnsweringDialog> (file);
    auto* asked = dialog.get();
    processor->getPresetManager().setFileDialog (std::move (dialog));

    open();
    auto& box = childOfType<PresetBox>();
    hostSets ("driveKnob", -18.0f);

    child<juce::Button> ("Save Button").triggerClick();
    pump();
    ASSERT_EQ (asked->modes.size(), 1u);
    EXPECT_EQ (asked->modes[0], PresetFileDialog::Mode::save);
    ASSERT_TRUE (file.existsAsFile());
    EXPECT_EQ (box.getText(), "Mine");

    child<juce::Button> ("Delete Button").triggerClick();
    pump();
    EXPECT_FALSE (file.exists());
    EXPECT_EQ (box.getSelectedItemIndex(), -1);
    EXPECT_NEAR (value ("driveKnob"), -18.0f, 1.0e-3f) << "delete keeps the parameters";
}

namespace
{
// Keeps the save dialog open until the test answers it; closing it drops the
// answer, as closing the native chooser does.
struct HeldDialog : PresetFileDialog
{
    void launch (const Request&, Completion onChosen) override
    {
        ++launches;
        pending = std::move (onChosen);
    }

    void close() override { pending = nullptr; }

    Completion pending;
    int launches = 0;
};
} // namespace

// An answer after the view has gone would act for a box that no longer
// exists; the dialog goes with the view, and the next view asks again.
TEST_F (EditorControls, ClosingTheViewClosesTheSaveDialogAndTheNextViewCanAskAgain)
{
    auto dialog = std::make_unique<HeldDialog>();
    auto* held = dialog.get();
    auto& presets = processor->getPresetManager();
    presets.setFileDialog (std::move (dialog));

    const auto folder = GuipluginAudioProcessor::getPresetFolder();
    const auto filesBefore = folder.findChildFiles (juce::File::findFilesAndDirectories, true);

    open();
    child<juce::Button> ("Save Button").triggerClick();
    pump();
    ASSERT_EQ (held->launches, 1);
    ASSERT_TRUE (held->pending != nullptr);

    close();
    EXPECT_TRUE (held->pending == nullptr);
    EXPECT_FALSE (presets.isDialogShown());
    EXPECT_EQ (folder.findChildFiles (juce::File::findFilesAndDirectories, true), filesBefore);
    EXPECT_EQ (processor->getValueTreeState().state["Current_Selected_Preset"].toString(), "Default");

    open();
    child<juce::Button> ("Save Button").triggerClick();
    pump();
    ASSERT_EQ (held->launches, 2);
    const auto file = folder.getChildFile ("Later.kvp");
    auto answer = std::move (held->pending);
    answer (file);
    pump();
    EXPECT_TRUE (file.existsAsFile());
    EXPECT_EQ (childOfType<PresetBox>().getText(), "Later");
}
