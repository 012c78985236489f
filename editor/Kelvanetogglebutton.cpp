/*
 * Paints from the toggle state that the base class keeps, so there is no drawing state to hold in
 * step.
 */
#include "Kelvanetogglebutton.h"

Kelvanetogglebutton::Kelvanetogglebutton (const juce::String& text) : juce::ToggleButton (text)
{
}

Kelvanetogglebutton::~Kelvanetogglebutton() = default;

void Kelvanetogglebutton::paintButton (juce::Graphics& g, bool, bool)
{
    // A strip 101 rows high gives frames of 50.
    const int frameHeight = buttonStrip.getHeight() / 2;

    if (buttonStrip.isNull() || frameHeight <= 0)
        return;

    const int sourceY = getToggleState() ? 0 : frameHeight;

    g.drawImage (buttonStrip, 0, 0, getWidth(), getHeight(),
                 0, sourceY, buttonStrip.getWidth(), frameHeight, false);
}
