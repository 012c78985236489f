#include "editor/GuipluginAudioProcessorEditor.h"

#include "processor/EmbeddedResources.h"

#include <cmath>
#include <cstdlib>
#include <limits>

namespace
{
// The cache finds an image by the address of its data, so a second editor opened while the first
// still holds the image gets the same decoded pixels. Treat the result as shared and do not draw
// into it. Data that cannot be decoded gives a null image.
juce::Image imageFromResource (const char* data, int size)
{
    return juce::ImageCache::getFromMemory (data, size);
}

// Used for both the read in the constructor and the write in resized(). Renaming it makes scales
// that users have already stored go unread.
const juce::Identifier sizeRatioKey ("sizeRatio");
} // namespace

GuipluginAudioProcessorEditor::GuipluginAudioProcessorEditor (GuipluginAudioProcessor& p)
    : juce::AudioProcessorEditor (&p),
      backgroundImage (imageFromResource (EmbeddedResources::morvane_back_png, EmbeddedResources::morvane_back_pngSize)),
      audioProcessor (p),
      presetBox (p.getPresetManager()),
      vuMeterStrip (&p.meterLevel, 1.0f)
{
    setUpControls();

    appProperties.setStorageParameters (getSettingsOptions());

    if (auto* constrainer = getConstrainer())
    {
        constrainer->setFixedAspectRatio (aspectRatio);
        constrainer->setSizeLimits (minimumWidth, minimumHeight, designWidth, designHeight);
    }

    // No stored scale counts as an unusable one: the default size.
    double ratio = std::numeric_limits<double>::quiet_NaN();
    if (auto* settings = appProperties.getCommonSettings (true))
        ratio = settings->getDoubleValue (sizeRatioKey, ratio);

    setResizable (true, true);

    // Not passed through the constrainer; getInitialSize keeps it within limits.
    const auto size = getInitialSize (ratio);
    setSize (size.getWidth(), size.getHeight());
}

GuipluginAudioProcessorEditor::~GuipluginAudioProcessorEditor()
{
    // presetBox outlives presetLookAndFeel, so it must let go of it first. A
    // menu the box still has open (the host closing the view under it) holds
    // the look too; the box would close it only in its own destructor, after
    // the look is gone.
    presetBox.hidePopup();
    presetBox.setLookAndFeel (nullptr);
}

juce::PropertiesFile::Options GuipluginAudioProcessorEditor::getSettingsOptions()
{
    // The environment is read at each call, but the constructor hands the result over once, so a
    // later change of the variable does not move the file of an open editor.
    juce::PropertiesFile::Options options;
    options.applicationName = "Morvane";
    options.filenameSuffix = "settings";
    options.folderName = {};
    options.osxLibrarySubFolder = "Application Support";
    options.commonToAllUsers = true;
    options.ignoreCaseOfKeyNames = false;
    options.doNotSave = false;
    // Dragging the window stores a new ratio for each size it passes through. The delay gathers
    // these into one write after three seconds without a change.
    options.millisecondsBeforeSaving = 3000;
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    options.processLock = nullptr;

    // An absolute folder name replaces both the all-users and the per-user folder.
    if (const char* folder = std::getenv ("MORVANE_SETTINGS_FOLDER"); folder != nullptr && *folder != 0)
        if (juce::File::isAbsolutePath (folder))
            options.folderName = folder;

    return options;
}

juce::Rectangle<int> GuipluginAudioProcessorEditor::getInitialSize (double storedRatio)
{
    // The default scale's size truncated, as the first opening has always been.
    const juce::Rectangle<int> defaultSize (static_cast<int> (defaultRatio * designWidth),
                                            static_cast<int> (defaultRatio * designHeight));

    // Checked before the conversion to int, which would overflow; infinity
    // included. Not a number fails both tests and falls back below.
    if (storedRatio > 1.0)
        return { designWidth, designHeight };

    if (! (storedRatio > 0.0))
        return defaultSize;

    // Rounded, not truncated: the stored ratio is a single-precision quotient
    // that may lie just below width / 1413, and truncating it lost a pixel at
    // every opening. The height rounds as the constrainer rounds it on a resize.
    const juce::Rectangle<int> size (juce::roundToInt (storedRatio * designWidth),
                                     juce::roundToInt (storedRatio * designHeight));

    if (size.getWidth() <= 0 || size.getHeight() <= 0)
        return defaultSize;

    if (size.getWidth() > designWidth || size.getHeight() > designHeight)
        return { designWidth, designHeight };

    if (size.getWidth() < minimumWidth || size.getHeight() < minimumHeight)
        return { minimumWidth, minimumHeight };

    return size;
}

void GuipluginAudioProcessorEditor::paint (juce::Graphics& g)
{
    // Images are drawn with the alpha of the current colour, so an opaque one is set first.
    g.setColour (juce::Colours::black);
    // The source rectangle is the design size, not the bitmap's own, so the bitmap has to measure
    // 1413 x 610 to be shown whole.
    g.drawImage (backgroundImage, 0, 0, getWidth(), getHeight(), 0, 0, designWidth, designHeight, false);
}

void GuipluginAudioProcessorEditor::resized()
{
    // A width of 706 gives about 0.4996. The background is stretched to both window sides instead,
    // so the two match only while the aspect ratio holds.
    const float ratio = static_cast<float> (getWidth()) / static_cast<float> (designWidth);

    if (auto* settings = appProperties.getCommonSettings (true))
        settings->setValue (sizeRatioKey, static_cast<double> (ratio));

    const auto transform = juce::AffineTransform::scale (ratio);

    // Bounds stay in whole design pixels and the transform does the scaling about the editor's
    // origin, so repeated resizing adds up no rounding error. At a ratio of 0.5 the drive knob's
    // left edge, 283, appears at 141.5.
    auto place = [&transform] (juce::Component* child, int x, int y, int w, int h)
    {
        if (child == nullptr)
            return;
        child->setBounds (x, y, w, h);
        child->setTransform (transform);
    };

    place (driveKnobSlider.get(), 283, 294, 162, 153);
    place (outputKnobSlider.get(), 967, 295, 148, 144);
    place (intrimKnobSlider.get(), 529, 386, 102, 94);
    place (outtrimKnobSlider.get(), 659, 388, 97, 98);
    place (drymixKnobSlider.get(), 772, 386, 106, 99);
    place (lpKnobSlider.get(), 1261, 473, 92, 89);
    place (hpKnobSlider.get(), 1156, 478, 86, 80);
    place (&presetBox, 427, 3, 400, 70);
    // The preset buttons are twice as high as they look, since their class paints only the upper
    // half: 50 x 50 of artwork here.
    place (&saveButton, 982, 10, 50, 100);
    place (&deleteButton, 1035, 10, 50, 100);
    // This rectangle and the next one share x from 908 to 917. The next button is added later, so
    // it lies in front and takes the clicks there.
    place (&previousPresetButton, 868, 10, 50, 100);
    place (&nextPresetButton, 908, 10, 50, 100);
    place (&linkToggle, 1190, 325, 37, 24);
    place (&boostToggle, 76, 122, 124, 153);
    place (&powerToggle, 100, 417, 115, 114);
    place (&vuMeterStrip, 496, 95, 398, 276);
}

void GuipluginAudioProcessorEditor::setUpControls()
{
    // One row per knob. The slider is held as a reference to the owning member, so the loop below
    // fills the members themselves, and the attachments can later dereference them.
    struct KnobSetUp
    {
        std::unique_ptr<juce::Slider>& slider;
        const char* parameterID;
        juce::LookAndFeel& look;
        const char* bubbleSuffix; // null: no value bubble
    };

    const KnobSetUp knobs[] = {
        { driveKnobSlider, "driveKnob", driveKnobLookAndFeel, nullptr },
        { outputKnobSlider, "outputKnob", outputKnobLookAndFeel, nullptr },
        { intrimKnobSlider, "intrimKnob", intrimKnobLookAndFeel, " dB" },
        { outtrimKnobSlider, "outtrimKnob", outtrimKnobLookAndFeel, " dB" },
        { drymixKnobSlider, "drymixKnob", drymixKnobLookAndFeel, " dB" },
        { lpKnobSlider, "lpKnob", lpKnobLookAndFeel, " Hz" },
        { hpKnobSlider, "hpKnob", hpKnobLookAndFeel, " Hz" },
    };

    for (const auto& knob : knobs)
    {
        knob.slider = std::make_unique<juce::Slider> (knob.parameterID);
        auto& slider = *knob.slider;
        addAndMakeVisible (slider);
        slider.setSliderStyle (juce::Slider::RotaryVerticalDrag);
        slider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
        slider.setLookAndFeel (&knob.look);

        if (knob.bubbleSuffix != nullptr)
        {
            // Shown while dragging but not on hover. With no parent given, the bubble is its own
            // desktop window and is not cut off at the editor's edge.
            slider.setPopupDisplayEnabled (true, false, nullptr, 2000);
            slider.setTextValueSuffix (knob.bubbleSuffix);
        }
    }

    addAndMakeVisible (presetBox);
    presetBox.setLookAndFeel (&presetLookAndFeel);

    namespace R = EmbeddedResources;

    // The member function pointer lets one loop wire all the buttons to their different handlers.
    struct PresetButtonSetUp
    {
        KelvaneSimpleButton& button;
        const char* data;
        int size;
        void (GuipluginAudioProcessorEditor::*action)();
    };

    const PresetButtonSetUp presetButtons[] = {
        { saveButton, R::Save_60x60_png, R::Save_60x60_pngSize, &GuipluginAudioProcessorEditor::onSaveClicked },
        { deleteButton, R::Delete_60x60_png, R::Delete_60x60_pngSize, &GuipluginAudioProcessorEditor::onDeleteClicked },
        { previousPresetButton, R::LeftPreset_60x60_png, R::LeftPreset_60x60_pngSize,
          &GuipluginAudioProcessorEditor::onPreviousPresetClicked },
        { nextPresetButton, R::RightPreset_60x60_png, R::RightPreset_60x60_pngSize,
          &GuipluginAudioProcessorEditor::onNextPresetClicked },
    };

    for (const auto& b : presetButtons)
    {
        b.button.buttonStrip = imageFromResource (b.data, b.size);
        b.button.setMouseCursor (juce::MouseCursor::PointingHandCursor);
        // The action is copied into the lambda because the table it comes from is gone when this
        // function returns. Capturing this is fine: the buttons are members and die with the
        // editor.
        b.button.onClick = [this, action = b.action] { (this->*action)(); };
        addAndMakeVisible (b.button);
    }

    // The count must match the frames stacked in the bitmap, as the strip's height is divided by
    // it. This call also starts the meter's repaint timer.
    vuMeterStrip.setImage (imageFromResource (R::VU_png, R::VU_pngSize), 64);
    addAndMakeVisible (vuMeterStrip);

    struct SwitchSetUp
    {
        Kelvanetogglebutton& toggle;
        const char* data;
        int size;
    };

    const SwitchSetUp switches[] = {
        { linkToggle, R::link_button_png, R::link_button_pngSize },
        { boostToggle, R::SWITCH_png, R::SWITCH_pngSize },
        { powerToggle, R::Power_mrv_png, R::Power_mrv_pngSize },
    };

    // No click handlers are set here; the attachments below pass the toggle states on.
    for (const auto& s : switches)
    {
        s.toggle.buttonStrip = imageFromResource (s.data, s.size);
        addAndMakeVisible (s.toggle);
    }

    // Each attachment sets its control from the parameter at once, and a slider also takes its
    // range from it, which is why no range is set above. IDs are matched exactly, including the
    // odd capital in the link's.
    auto& state = audioProcessor.getValueTreeState();
    linkAttachment = std::make_unique<ButtonAttachment> (state, "linkOnOfFButton", linkToggle);
    boostAttachment = std::make_unique<ButtonAttachment> (state, "boostButton", boostToggle);
    powerAttachment = std::make_unique<ButtonAttachment> (state, "powerButton", powerToggle);
    outputKnobAttachment = std::make_unique<SliderAttachment> (state, "outputKnob", *outputKnobSlider);
    driveKnobAttachment = std::make_unique<SliderAttachment> (state, "driveKnob", *driveKnobSlider);
    intrimKnobAttachment = std::make_unique<SliderAttachment> (state, "intrimKnob", *intrimKnobSlider);
    outtrimKnobAttachment = std::make_unique<SliderAttachment> (state, "outtrimKnob", *outtrimKnobSlider);
    drymixKnobAttachment = std::make_unique<SliderAttachment> (state, "drymixKnob", *drymixKnobSlider);
    lpKnobAttachment = std::make_unique<SliderAttachment> (state, "lpKnob", *lpKnobSlider);
    hpKnobAttachment = std::make_unique<SliderAttachment> (state, "hpKnob", *hpKnobSlider);

    // Only after the attachments: setting the knob from its parameter above
    // must not count as the drive reaching the bottom.
    driveKnobSlider->onValueChange = [this] { onDriveValueChanged(); };
}

void GuipluginAudioProcessorEditor::onSaveClicked()
{
    presetBox.saveCurrentPreset();
}

void GuipluginAudioProcessorEditor::onDeleteClicked()
{
    presetBox.deleteSelectedPreset();
}

void GuipluginAudioProcessorEditor::onPreviousPresetClicked()
{
    presetBox.selectPreviousPreset();
    // The selection loads asynchronously, so the wet signal is already muted
    // when the new values arrive.
    audioProcessor.fadeCountdown = 50;
}

void GuipluginAudioProcessorEditor::onNextPresetClicked()
{
    presetBox.selectNextPreset();
    // Assigned rather than added, so quick repeated clicks restart the countdown at 50 instead of
    // piling up.
    audioProcessor.fadeCountdown = 50;
}

// Runs for changes by the user and for those the attachment brings in from the host, so automating
// the drive moves a linked output too. The link is one-way: turning the output leaves the drive
// alone. A drive of 6 asks for an output of -6; subtracting from 0.0 keeps a drive of 0 from
// becoming negative zero.
void GuipluginAudioProcessorEditor::onDriveValueChanged()
{
    const double drive = driveKnobSlider->getValue();

    // Output follows minus the drive; the async notification lets the output
    // attachment write the parameter, so the host sees it too.
    if (linkToggle.getToggleState())
        outputKnobSlider->setValue (0.0 - drive, juce::sendNotificationAsync);

    // The bottom of the drive range re-arms the fade. Exact on purpose: only
    // the end stop itself counts.
    if (drive == -36.0)
        audioProcessor.fadeCountdown = 60;
}
