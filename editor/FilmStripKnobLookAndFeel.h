#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// A rotary knob drawn as one frame of a vertical film strip: 64 renderings of
// the knob stacked top to bottom, from the minimum of its range to the maximum.
// The frame size is fixed by the artwork and never read from the image, so
// every frame is drawn at its own size at the slider's top-left corner.
class FilmStripKnobLookAndFeel : public juce::LookAndFeel_V4
{
public:
    static constexpr int numFrames = 64;

    // A null strip is allowed: the knob then draws nothing.
    FilmStripKnobLookAndFeel (juce::Image strip, int frameWidth, int frameHeight);
    ~FilmStripKnobLookAndFeel() override;

    void drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height,
                           float sliderPosProportional, float rotaryStartAngle,
                           float rotaryEndAngle, juce::Slider& slider) override;

    // The frame a slider shows: 0 only at the minimum, 63 at the maximum.
    static int frameForValue (double value, double minimum, double maximum);

    int getFrameWidth() const noexcept  { return stripFrameWidth; }
    int getFrameHeight() const noexcept { return stripFrameHeight; }

    juce::Image knobStrip;

private:
    const int stripFrameWidth;
    const int stripFrameHeight;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FilmStripKnobLookAndFeel)
};
