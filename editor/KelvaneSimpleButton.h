#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// A push button drawn from a two-frame vertical strip: the upper frame while
// released, the lower one while held down. The frame fills the upper half of
// the button; the lower half stays unpainted but still takes clicks.
class KelvaneSimpleButton : public juce::Button
{
public:
    explicit KelvaneSimpleButton (const juce::String& name);
    ~KelvaneSimpleButton() override;

    // Assigned by the owner; shares the pixels. Null draws nothing.
    juce::Image buttonStrip;

protected:
    void paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KelvaneSimpleButton)
};
