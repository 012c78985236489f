#pragma once

#include "editor/CustomLookAndFeel2.h"
#include "editor/FilmStripComponent.h"
#include "editor/KelvaneSimpleButton.h"
#include "editor/Kelvanetogglebutton.h"
#include "editor/PresetLookAndFeel.h"
#include "presets/PresetBox.h"
#include "processor/GuipluginAudioProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

// The plug-in's view: a bitmap design laid out once at 1413 x 610 and shown at
// the scale the user picks by resizing; every child keeps its design rectangle
// under one scale transform. The scale is remembered in a settings file.
class GuipluginAudioProcessorEditor : public juce::AudioProcessorEditor
{
public:
    explicit GuipluginAudioProcessorEditor (GuipluginAudioProcessor&);
    ~GuipluginAudioProcessorEditor() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    static constexpr int designWidth = 1413;
    static constexpr int designHeight = 610;
    static constexpr int minimumWidth = 353;
    static constexpr int minimumHeight = 152;
    static constexpr double aspectRatio = 1413.0 / 610.0;
    static constexpr double defaultRatio = 0.35;

    // Where the scale is kept. The framework puts the all-users file at
    // /var/.Morvane/Morvane.settings and the per-user one at
    // ~/.Morvane/Morvane.settings. When the environment names a folder in
    // MORVANE_SETTINGS_FOLDER, both files are that folder's Morvane.settings:
    // tests and the hosted window test use it so that nothing lands in /var.
    static juce::PropertiesFile::Options getSettingsOptions();

    // The size an editor opens at for a stored ratio: the nearest whole
    // pixels, so a width stored on closing opens again unchanged. A ratio that
    // is no number or gives no area opens at the default scale's 494 x 213;
    // one that leaves the size limits opens at the nearest limit.
    static juce::Rectangle<int> getInitialSize (double storedRatio);

private:
    void setUpControls();
    void onSaveClicked();
    void onDeleteClicked();
    void onPreviousPresetClicked();
    void onNextPresetClicked();
    void onDriveValueChanged();

    // Declaration order matters: attachments die before their controls, the
    // knob looks after the sliders that use them, and appProperties first so
    // that a pending scale is written when the view closes.
    juce::Image backgroundImage;
    GuipluginAudioProcessor& audioProcessor;

    PresetBox presetBox;

    CustomLookAndFeel2A driveKnobLookAndFeel;
    CustomLookAndFeel2B drymixKnobLookAndFeel;
    CustomLookAndFeel2C outputKnobLookAndFeel;
    CustomLookAndFeel2D intrimKnobLookAndFeel;
    CustomLookAndFeel2E outtrimKnobLookAndFeel;
    CustomLookAndFeel2F lpKnobLookAndFeel;
    CustomLookAndFeel2G hpKnobLookAndFeel;
    PresetLookAndFeel presetLookAndFeel;

    KelvaneSimpleButton saveButton { "Save Button" };
    KelvaneSimpleButton deleteButton { "Delete Button" };
    KelvaneSimpleButton previousPresetButton { "Previous Preset Button" };
    KelvaneSimpleButton nextPresetButton { "Next Preset Button" };

    Kelvanetogglebutton linkToggle { "linkOnOfFButton" };
    Kelvanetogglebutton boostToggle { "boostButton" };
    Kelvanetogglebutton powerToggle { "powerButton" };

    std::unique_ptr<juce::Slider> lpKnobSlider, hpKnobSlider, driveKnobSlider, outputKnobSlider,
        intrimKnobSlider, outtrimKnobSlider, drymixKnobSlider;

    using ButtonAttachment = juce::AudioProcessorValueTreeState::ButtonAttachment;
    using SliderAttachment = juce::AudioProcessorValueTreeState::SliderAttachment;

    std::unique_ptr<ButtonAttachment> linkAttachment, boostAttachment, powerAttachment;
    std::unique_ptr<SliderAttachment> outputKnobAttachment, driveKnobAttachment, intrimKnobAttachment,
        outtrimKnobAttachment, drymixKnobAttachment, lpKnobAttachment, hpKnobAttachment;

    FilmStripComponent vuMeterStrip;

    juce::ApplicationProperties appProperties;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GuipluginAudioProcessorEditor)
};
