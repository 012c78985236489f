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
    const double position = (value - minimum) / (maximum - minimum) * (numFrames - 1);
    return juce::jlimit (0, numFrames - 1, (int) std::ceil (position));
}

void FilmStripKnobLookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int, int, float, float, float,
                                                 juce::Slider& slider)
{
    if (knobStrip.isNull())
        return;

    // The value and range in double, not the float position the slider passes:
    // the position rounds values just above the minimum back onto frame 0.
    const int frame = frameForValue (slider.getValue(), slider.getMinimum(), slider.getMaximum());

    g.drawImage (knobStrip, x, y, stripFrameWidth, stripFrameHeight,
                 0, frame * stripFrameHeight, stripFrameWidth, stripFrameHeight, false);
}
