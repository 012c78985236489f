#include "FilmStripKnobLookAndFeel.h"

#include <cmath>

FilmStripKnobLookAndFeel::FilmStripKnobLookAndFeel (juce::Image strip, int frameWidthToUse, int frameHeightToUse)
    : knobStrip (std::move (strip)), stripFrameWidth (frameWidthToUse), stripFrameHeight (frameHeightToUse)
{
}

FilmStripKnobLookAndFeel::~FilmStripKnobLookAndFeel() = default;

int FilmStripKnobLookAndFeel::frameForValue (double value, double minimum, double maximum)
{
    // An empty range has no position; show the first frame rather than divide by zero.
    if (! (maximum > minimum))
        return 0;

    // The ceiling makes any value above the minimum leave frame 0 at once.
    // Clamped before the conversion, which would be undefined out of range.
    const double position = std::ceil ((value - minimum) / (maximum - minimum) * (numFrames - 1));

    if (! (position > 0.0))
        return 0;

    return position < numFrames - 1 ? (int) position : numFrames - 1;
}

void FilmStripKnobLookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int, int, float, float, float,
                                                 juce::Slider& slider)
{
    if (knobStrip.isNull())
        return;

    // From the value and range in double alone: the slider's size, its rotary
    // angles and the float position it passes play no part.
    const int frame = frameForValue (slider.getValue(), slider.getMinimum(), slider.getMaximum());

    g.drawImage (knobStrip, x, y, stripFrameWidth, stripFrameHeight,
                 0, frame * stripFrameHeight, stripFrameWidth, stripFrameHeight, false);
}
