/*
 * Styles the preset box and its menu. The constructor sets colours that the inherited drawing code
 * looks up, while the overrides paint the menu background and items themselves. Box and items
 * share getItemFont, so a change there affects both. An item is laid out by cutting pieces off its
 * rectangle, first at the left, then at the right, and the text gets what remains; the order of
 * those cuts is therefore the layout.
 */
#include "PresetLookAndFeel.h"

#include "processor/EmbeddedResources.h"

PresetLookAndFeel::PresetLookAndFeel()
    : itemTypeface (juce::Typeface::createSystemTypefaceFor (EmbeddedResources::basic_sans_serif_7_ttf,
                                                            (size_t) EmbeddedResources::basic_sans_serif_7_ttfSize))
{
    setColour (juce::ComboBox::outlineColourId, juce::Colours::transparentBlack);
    setColour (juce::ComboBox::backgroundColourId, juce::Colours::transparentBlack);
    // The background itself is painted black; this serves what the base class
    // draws of the menu, such as its scroll arrows.
    setColour (juce::PopupMenu::backgroundColourId, juce::Colour (62, 64, 66));
}

PresetLookAndFeel::~PresetLookAndFeel() = default;

juce::Font PresetLookAndFeel::getItemFont() const
{
    // Without the embedded typeface the default font is used at the same height.
    if (itemTypeface == nullptr)
        return juce::Font (itemFontHeight);

    return juce::Font (itemTypeface).withHeight (itemFontHeight);
}

juce::Font PresetLookAndFeel::getComboBoxFont (juce::ComboBox&)
{
    return getItemFont();
}

void PresetLookAndFeel::drawPopupMenuBackground (juce::Graphics& g, int width, int height)
{
    g.setColour (juce::Colours::black);
    g.fillRoundedRectangle (0.0f, 0.0f, (float) width, (float) height, cornerSize);
}

void PresetLookAndFeel::drawPopupMenuItem (juce::Graphics& g, const juce::Rectangle<int>& area,
                                           bool isSeparator, bool isActive, bool isHighlighted, bool isTicked,
                                           bool hasSubMenu, const juce::String& text,
                                           const juce::String& shortcutKeyText, const juce::Drawable* icon,
                                           const juce::Colour*)
{
    if (isSeparator)
    {
        auto r = area.reduced (5, 0);
        // Leaves the middle row for the line: a height of 11 removes 5 rows and draws on the
        // sixth.
        r.removeFromTop (juce::roundToInt ((float) r.getHeight() * 0.5f - 0.5f));

        g.setColour (findColour (juce::PopupMenu::textColourId).withAlpha (0.3f));
        g.fillRoundedRectangle (r.removeFromTop (1).toFloat(), 1.0f);
        return;
    }

    // Items are antique white whatever colour the menu asks for, and inactive
    // ones are not dimmed.
    auto colour = juce::Colours::antiquewhite;

    // An inactive item under the mouse gets neither the highlight nor its text colour.
    if (isHighlighted && isActive)
    {
        g.setColour (findColour (juce::PopupMenu::highlightedBackgroundColourId));
        g.fillRoundedRectangle (area.toFloat(), cornerSize);
        colour = findColour (juce::PopupMenu::highlightedTextColourId);
    }

    g.setColour (colour);

    const auto font = getItemFont();
    g.setFont (font);

    auto r = area;
    // Cut off whether or not anything is drawn in it, so ticked and unticked texts line up at 60.
    // The minimum keeps the cut within a narrow item.
    const auto iconColumn = r.removeFromLeft (juce::jmin (60, r.getWidth()));

    // An icon wins over a tick: an item with both shows only the icon. Its text starts 30 further
    // right, at 90.
    if (icon != nullptr)
    {
        icon->drawWithin (g, iconColumn.toFloat(),
                          juce::RectanglePlacement::centred | juce::RectanglePlacement::onlyReduceInSize, 0.55f);
        r.removeFromLeft (juce::jmin (30, r.getWidth()));
    }
    else if (isTicked)
    {
        const auto tick = getTickShape (1.0f);
        g.fillPath (tick, tick.getTransformToScaleToFit (iconColumn.toFloat(), true, juce::Justification::centred));
    }

    if (hasSubMenu)
    {
        // The arrow follows the framework's menu font, not the larger item font.
        const float ascent = getPopupMenuFont().getAscent();
        // Taken from r before the text area is formed, so the text stays clear of the arrow. An
        // ascent of 20 reserves 20 pixels and draws an arrow 7 wide and 14 high.
        const float arrowX = (float) r.removeFromRight ((int) ascent).getX();
        const float centreY = (float) (area.getY() + area.getHeight() / 2);
        const float size = ascent * 0.35f;

        juce::Path arrow;
        arrow.startNewSubPath (arrowX, centreY - size);
        arrow.lineTo (arrowX + size, centreY);
        arrow.lineTo (arrowX, centreY + size);
        g.strokePath (arrow, juce::PathStrokeType (2.0f));
    }

    const auto textArea = r.withTrimmedRight (juce::jmin (20, r.getWidth()));
    g.drawFittedText (text, textArea, juce::Justification::centredLeft, 1, 0.0f);

    if (shortcutKeyText.isNotEmpty())
    {
        // A copy at three quarters of the height, 22.5 for the item height of 30, squeezed
        // slightly in width.
        auto shortcutFont = font;
        shortcutFont.setHeight (shortcutFont.getHeight() * 0.75f);
        shortcutFont.setHorizontalScale (0.95f);
        g.setFont (shortcutFont);
        g.drawText (shortcutKeyText, textArea, juce::Justification::centredRight, true);
    }
}
