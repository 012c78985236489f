#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The preset bar's look: a combo box without background or outline, so only
// its text and arrow lie over the editor's artwork, and a black popup menu
// with antique-white items, both in the embedded preset font at height 30.
class PresetLookAndFeel : public juce::LookAndFeel_V4
{
public:
    static constexpr float itemFontHeight = 30.0f;

    PresetLookAndFeel();
    ~PresetLookAndFeel() override;

    void drawPopupMenuBackground (juce::Graphics& g, int width, int height) override;

    void drawPopupMenuItem (juce::Graphics& g, const juce::Rectangle<int>& area,
                            bool isSeparator, bool isActive, bool isHighlighted, bool isTicked,
                            bool hasSubMenu, const juce::String& text, const juce::String& shortcutKeyText,
                            const juce::Drawable* icon, const juce::Colour* textColour) override;

    juce::Font getComboBoxFont (juce::ComboBox& box) override;

    // The font of the box's text and of every menu item.
    juce::Font getItemFont() const;

private:
    // Menu background and highlight corners: 0 draws plain rectangles.
    float cornerSize = 0.0f;

    // Built once from the embedded font bytes; every font made from it draws the same.
    juce::Typeface::Ptr itemTypeface;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetLookAndFeel)
};
