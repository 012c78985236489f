#include "KelvaneSimpleButton.h"

KelvaneSimpleButton::KelvaneSimpleButton (const juce::String& name) : juce::Button (name)
{
}

KelvaneSimpleButton::~KelvaneSimpleButton() = default;

void KelvaneSimpleButton::paintButton (juce::Graphics& g, bool, bool shouldDrawButtonAsDown)
{
    // With an odd strip height the last row belongs to neither frame.
    const int frameHeight = buttonStrip.getHeight() / 2;

    if (buttonStrip.isNull() || frameHeight <= 0)
        return;

    // Hovering keeps the released frame.
    const int sourceY = shouldDrawButtonAsDown ? frameHeight : 0;

    g.drawImage (buttonStrip, 0, 0, getWidth(), getHeight() / 2,
                 0, sourceY, buttonStrip.getWidth(), frameHeight, false);
}
