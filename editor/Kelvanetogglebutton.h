#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// An on/off switch drawn from a two-frame vertical strip scaled into the whole
// button: the upper frame while on, the lower one while off. Hovering or
// holding the mouse down changes nothing; only the toggle state does.
class Kelvanetogglebutton : public juce::ToggleButton
{
public:
    explicit Kelvanetogglebutton (const juce::String& text);
    ~Kelvanetogglebutton() override;

    // Assigned by the owner; shares the pixels. Null draws nothing.
    juce::Image buttonStrip;

protected:
    void paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Kelvanetogglebutton)
};
