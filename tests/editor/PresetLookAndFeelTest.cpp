// The preset bar's look: a bare combo box and a black menu with antique-white
// items in the embedded font, with the separator and item geometry it draws.
#include "DrawingSupport.h"

#include "editor/PresetLookAndFeel.h"
#include "processor/EmbeddedResources.h"

#include <cmath>
#include <optional>

namespace
{
using drawing::DrawingTest;

// The defaults describe a plain, active, 400 by 40 item at the origin, with no text, icon or
// shortcut. A test changes just the fields it is about, so whatever ink appears comes from those.
struct Item
{
    juce::Rectangle<int> area { 0, 0, 400, 40 };
    juce::String text;
    bool separator = false, active = true, highlighted = false, ticked = false, subMenu = false;
    juce::String shortcut;
    const juce::Drawable* icon = nullptr;
    std::optional<juce::Colour> menuTextColour;
};

// The image starts transparent and reaches from the origin to the item's right and bottom edges,
// so an offset area keeps its place: { 0, 20, 400, 10 } gives a 400 by 30 image. A positive
// imageHeight replaces the height, which an item of height 0 needs to get an image with any rows.
juce::Image drawItem (PresetLookAndFeel& look, const Item& item, int imageHeight = 0)
{
    juce::Image image (juce::Image::ARGB, item.area.getRight(), imageHeight > 0 ? imageHeight : item.area.getBottom(), true);
    juce::Graphics g (image);
    // The look takes the menu's colour as a pointer, with null standing for no colour set, so the
    // optional is turned into the address of its value or into null.
    look.drawPopupMenuItem (g, item.area, item.separator, item.active, item.highlighted, item.ticked, item.subMenu,
                            item.text, item.shortcut, item.icon, item.menuTextColour ? &*item.menuTextColour : nullptr);
    return image;
}

// The colour of the most covered pixel that differs from the background.
juce::Colour strongestInk (const juce::Image& image, juce::Rectangle<int> area, juce::Colour background)
{
    juce::Colour best;
    // Starting below zero means the first pixel is taken even if it equals the background, so an
    // area without ink returns the background colour itself. An empty area returns the default
    // colour.
    float bestDistance = -1.0f;

    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const auto c = image.getPixelAt (x, y);
            // The four channel differences are added up. Antique white (250, 235, 215, opaque)
            // against transparent black scores 250 + 235 + 215 + 255 = 955, while a partly covered
            // edge pixel scores less. Alpha has to count, or opaque black ink on a transparent
            // background would score nothing.
            const float distance = std::abs ((float) c.getRed() - background.getRed())
                                 + std::abs ((float) c.getGreen() - background.getGreen())
                                 + std::abs ((float) c.getBlue() - background.getBlue())
                                 + std::abs ((float) c.getAlpha() - background.getAlpha());
            if (distance > bestDistance)
            {
                bestDistance = distance;
                best = c;
            }
        }

    return best;
}

::testing::AssertionResult near (juce::Colour actual, juce::Colour expected, int tolerance)
{
    // The tolerance holds for each channel separately: with 2, a pixel may be off by 2 in all four
    // channels and still match.
    const auto close = [tolerance] (int a, int b) { return std::abs (a - b) <= tolerance; };
    if (close (actual.getRed(), expected.getRed()) && close (actual.getGreen(), expected.getGreen())
        && close (actual.getBlue(), expected.getBlue()) && close (actual.getAlpha(), expected.getAlpha()))
        return ::testing::AssertionSuccess();

    return ::testing::AssertionFailure() << actual.toDisplayString (true) << " is not " << expected.toDisplayString (true);
}

// A fully opaque, single-coloured square makes the drawn bounds show where the icon was placed and
// its pixels show the opacity it was drawn with. Item keeps a raw pointer to it, so the caller
// must hold the result until the drawing is done.
std::unique_ptr<juce::Drawable> solidIcon (int size)
{
    juce::Image image (juce::Image::ARGB, size, size, true);
    image.clear (image.getBounds(), juce::Colours::blue);
    auto drawable = std::make_unique<juce::DrawableImage>();
    drawable->setImage (image);
    return drawable;
}

TEST_F (DrawingTest, PresetLookSetsOnlyItsThreeColours)
{
    PresetLookAndFeel look;
    // An untouched V4 look supplies the expected values for the colours that must stay inherited,
    // so the test holds no copy of JUCE's defaults. The casts in the list below are needed because
    // the ids come from two different enums, and a braced list must have one element type.
    juce::LookAndFeel_V4 base;

    EXPECT_EQ (look.findColour (juce::ComboBox::outlineColourId), juce::Colours::transparentBlack);
    EXPECT_EQ (look.findColour (juce::ComboBox::backgroundColourId), juce::Colours::transparentBlack);
    EXPECT_EQ (look.findColour (juce::PopupMenu::backgroundColourId), juce::Colour (62, 64, 66));

    for (const int id : { (int) juce::PopupMenu::textColourId, (int) juce::PopupMenu::highlightedBackgroundColourId,
                          (int) juce::PopupMenu::highlightedTextColourId, (int) juce::ComboBox::textColourId,
                          (int) juce::ComboBox::arrowColourId })
        EXPECT_EQ (look.findColour (id), base.findColour (id)) << "colour id " << id;
}

TEST_F (DrawingTest, PresetFontIsTheEmbeddedTypefaceAtHeightThirty)
{
    PresetLookAndFeel look;
    juce::ComboBox box;
    const auto embedded = juce::Typeface::createSystemTypefaceFor (EmbeddedResources::basic_sans_serif_7_ttf,
                                                                  (size_t) EmbeddedResources::basic_sans_serif_7_ttfSize);
    // This has to stop the test, as the name is read through the pointer further down.
    ASSERT_NE (embedded, nullptr);

    const auto font = look.getComboBoxFont (box);
    EXPECT_FLOAT_EQ (font.getHeight(), 30.0f);
    EXPECT_EQ (font.getTypefaceName(), embedded->getName());
    // This backs up the name check above: if the embedded face shared the default font's name, a
    // fallback to that font would go unnoticed.
    EXPECT_NE (font.getTypefaceName(), juce::Font().getTypefaceName());
}

TEST_F (DrawingTest, MenuBackgroundIsPlainBlack)
{
    PresetLookAndFeel look;
    juce::Image image (juce::Image::ARGB, 120, 45, true);
    {
        // The inner scope ends the Graphics object before any pixel is read, so that drawing is
        // finished by then.
        juce::Graphics g (image);
        look.drawPopupMenuBackground (g, 120, 45);
    }
    // Square corners: the corner pixels are covered too (the rasteriser leaves
    // the last column and row a trace short of opaque).
    EXPECT_TRUE (drawing::allPixelsAre (image, image.getBounds(), juce::Colours::black, 2));
}

// Both rectangles are in image coordinates. The line is inset by 5 pixels at either side, so a
// width of 400 leaves 390, and a width of 8 leaves nothing. For the item starting at row 20 with
// height 10, the line lands on row 20 + 4 = 24.
struct SeparatorCase
{
    juce::Rectangle<int> area;
    juce::Rectangle<int> line; // empty: nothing is drawn
};

// GoogleTest finds this overload by argument type and prints the case with it when a test fails,
// in place of raw bytes.
void PrintTo (const SeparatorCase& c, std::ostream* os)
{
    *os << c.area.toString() << " -> " << c.line.toString();
}

// The line lies roundToInt (h / 2 - 0.5) rows down, and that rounds halves to even.
const SeparatorCase separatorCases[] = {
    { { 0, 0, 400, 10 }, { 5, 4, 390, 1 } },  // 4.5 -> 4
    { { 0, 0, 400, 2 }, { 5, 0, 390, 1 } },   // 0.5 -> 0
    { { 0, 0, 400, 4 }, { 5, 2, 390, 1 } },   // 1.5 -> 2
    { { 0, 0, 400, 3 }, { 5, 1, 390, 1 } },
    { { 0, 0, 400, 1 }, { 5, 0, 390, 1 } },
    { { 0, 20, 400, 10 }, { 5, 24, 390, 1 } }, // an item further down the menu
    { { 0, 0, 8, 10 }, {} },                   // narrower than its margins
    { { 0, 0, 400, 0 }, {} },
};

// DrawingTest is already a GoogleTest fixture, so just the parameter interface is added;
// TestWithParam would bring in the Test base a second time.
class SeparatorTest : public DrawingTest, public ::testing::WithParamInterface<SeparatorCase>
{
};

TEST_P (SeparatorTest, DrawsOneRowInTheTextColourAtThirtyPercent)
{
    const auto& c = GetParam();
    PresetLookAndFeel look;
    Item item;
    item.area = c.area;
    item.separator = true;
    // The text is there to be ignored: if a separator drew it, the painted bounds would grow
    // beyond the one-row line.
    item.text = "not drawn";
    // The extra row below the item makes ink that spills over the lower edge visible, and gives
    // the case of height 0 an image one row high.
    const auto image = drawItem (look, item, c.area.getBottom() + 1);

    EXPECT_EQ (drawing::paintedBounds (image), c.line);

    if (! c.line.isEmpty())
    {
        const auto colour = look.findColour (juce::PopupMenu::textColourId).withAlpha (0.3f);
        // The line's rounded ends are partly covered; its inside is the colour.
        EXPECT_TRUE (drawing::allPixelsAre (image, c.line.reduced (2, 0), colour, 2));
    }
}

INSTANTIATE_TEST_SUITE_P (Separators, SeparatorTest, ::testing::ValuesIn (separatorCases));

// The first fields are the input and filled is the expected outcome, which holds just where an
// item is both highlighted and active. A highlighted but inactive item is expected to look like a
// plain one.
struct ItemColourCase
{
    const char* what;
    bool highlighted, active;
    std::optional<juce::Colour> menuTextColour;
    bool filled; // with the highlight colour, text in the highlighted text colour
};

void PrintTo (const ItemColourCase& c, std::ostream* os)
{
    *os << c.what;
}

const ItemColourCase itemColourCases[] = {
    { "plain", false, true, std::nullopt, false },
    { "inactive is not dimmed", false, false, std::nullopt, false },
    { "the menu's own colour is ignored", false, true, juce::Colours::red, false },
    { "highlighted", true, true, std::nullopt, true },
    { "highlighted with the menu's own colour", true, true, juce::Colours::red, true },
    { "highlighted but inactive", true, false, std::nullopt, false },
};

class ItemColourTest : public DrawingTest, public ::testing::WithParamInterface<ItemColourCase>
{
};

TEST_P (ItemColourTest, ItemsAreAntiqueWhiteUnlessHighlighted)
{
    const auto& c = GetParam();
    PresetLookAndFeel look;
    Item item;
    item.text = "HMW";
    item.highlighted = c.highlighted;
    item.active = c.active;
    item.menuTextColour = c.menuTextColour;
    const auto image = drawItem (look, item);

    // An item without a highlight must leave the transparent image showing, so its expected fill
    // is transparent black and not the menu's black background.
    const auto fill = c.filled ? look.findColour (juce::PopupMenu::highlightedBackgroundColourId)
                               : juce::Colours::transparentBlack;
    const auto text = c.filled ? look.findColour (juce::PopupMenu::highlightedTextColourId)
                               : juce::Colours::antiquewhite;

    // The fill covers the whole item, its corners and the icon column included.
    for (const auto& corner : { juce::Point<int> (0, 0), { 399, 39 }, { 30, 20 }, { 395, 20 } })
        EXPECT_TRUE (near (image.getPixelAt (corner.x, corner.y), fill, 2)) << corner.toString();

    // The searched strip runs from x = 60 to 380, which skips the icon column and the right
    // margin. Passing the expected fill as the background gives highlighted pixels a distance of
    // zero, so the letters win. At least one pixel must lie wholly inside a stroke for the
    // tolerance of 3 to hold.
    EXPECT_TRUE (near (strongestInk (image, { 60, 0, 320, 40 }, fill), text, 3));
}

INSTANTIATE_TEST_SUITE_P (Items, ItemColourTest, ::testing::ValuesIn (itemColourCases));

TEST_F (DrawingTest, ItemTextStartsAfterTheIconColumnAndEndsTwentyPixelsShort)
{
    PresetLookAndFeel look;
    // These own the icons. The cases and items below hold raw pointers to them, so both must live
    // until the end of the test.
    const auto smallIcon = solidIcon (20), largeIcon = solidIcon (120);

    struct Case
    {
        const char* what;
        const juce::Drawable* icon;
        int textFrom;
    };

    for (const auto& c : { Case { "no icon", nullptr, 60 }, Case { "with an icon", smallIcon.get(), 90 } })
    {
        Item item;
        item.icon = c.icon;
        item.text = "HHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHH"; // squeezed to fit
        // Clipping at x = 60 cuts away the icon, which would otherwise set the left bound. The
        // clipped image counts from its own left edge, hence the 60 added back below. It still
        // includes the last 20 columns, so text running into the right margin would show.
        const auto ink = drawing::paintedBounds (drawItem (look, item).getClippedImage ({ 60, 0, 340, 40 }));
        EXPECT_GE (ink.getX() + 60, c.textFrom) << c.what;
        EXPECT_LE (ink.getX() + 60, c.textFrom + 4) << c.what;
        EXPECT_LE (ink.getRight() + 60, 380) << c.what;
        // Together with the upper limit of 380 this shows that the long text really fills the
        // available width, instead of stopping early.
        EXPECT_GE (ink.getRight() + 60, 360) << c.what;
    }

    // Icons sit centred in the 60-pixel column, never enlarged, at 55 % opacity.
    for (const auto& [icon, placed] : { std::pair { smallIcon.get(), juce::Rectangle<int> (20, 10, 20, 20) },
                                        std::pair { largeIcon.get(), juce::Rectangle<int> (10, 0, 40, 40) } })
    {
        Item item;
        item.icon = icon;
        const auto image = drawItem (look, item);
        // With no text set, the painted bounds are the icon's alone. The 20-pixel icon keeps its
        // size and lands at (60 - 20) / 2 = 20 and (40 - 20) / 2 = 10. The 120-pixel one shrinks
        // to the item's height of 40 and lands at (60 - 40) / 2 = 10.
        EXPECT_EQ (drawing::paintedBounds (image), placed);
        // The outermost ring of pixels is left out because scaling can leave it partly covered.
        EXPECT_TRUE (drawing::allPixelsAre (image, placed.reduced (1), juce::Colours::blue.withAlpha (0.55f), 2));
    }
}

TEST_F (DrawingTest, TickFillsTheIconColumnWithItsProportionsKept)
{
    PresetLookAndFeel look;
    Item item;
    item.ticked = true;
    const auto ink = drawing::paintedBounds (drawItem (look, item));

    // An empty rectangle at the origin lies inside the column, so the containment check below
    // would pass without any tick drawn.
    ASSERT_FALSE (ink.isEmpty());
    EXPECT_TRUE (juce::Rectangle<int> (0, 0, 60, 40).contains (ink)) << ink.toString();
    // Scaled to fit: it spans the column's height or its width, and sits centred.
    EXPECT_TRUE (ink.getHeight() >= 38 || ink.getWidth() >= 58) << ink.toString();
    // Painted bounds are whole pixels and include faint edge pixels, so the centre can be off by
    // about a pixel.
    EXPECT_NEAR (ink.toFloat().getCentreX(), 30.0f, 1.5f);
    EXPECT_NEAR (ink.toFloat().getCentreY(), 20.0f, 1.5f);
}

TEST_F (DrawingTest, SubMenuArrowFollowsTheDefaultMenuFont)
{
    PresetLookAndFeel look;
    const float ascent = juce::LookAndFeel_V4().getPopupMenuFont().getAscent();
    ASSERT_LT (ascent, look.getItemFont().getAscent() * 0.75f); // so the two sizes are told apart

    Item item;
    item.subMenu = true;
    const auto ink = drawing::paintedBounds (drawItem (look, item));

    // The arrow starts one truncated ascent before the item's right edge and reaches size above
    // and below the middle. With an ascent of 13, for example, x is 387 and size 4.55, so the ink
    // should span about 386 to 392.55 across and 14.45 to 25.55 down.
    const float x = (float) (400 - (int) ascent), centreY = 20.0f, size = ascent * 0.35f;
    // A 2-pixel stroke reaches a pixel or two beyond the path's corners.
    EXPECT_NEAR ((float) ink.getX(), x - 1.0f, 1.0f);
    EXPECT_NEAR ((float) ink.getRight(), x + size + 1.0f, 1.5f);
    EXPECT_NEAR ((float) ink.getY(), centreY - size - 1.0f, 1.0f);
    EXPECT_NEAR ((float) ink.getBottom(), centreY + size + 1.0f, 1.5f);

    // The text area makes room for the arrow and its own 20 pixels; the
    // right-aligned shortcut shows where it ends.
    item.shortcut = "Ctrl+S";
    // The clip ends 10 pixels before the arrow, so the rightmost ink left is the end of the
    // shortcut. It starts at column 0, so no offset has to be added back.
    const auto withText = drawing::paintedBounds (drawItem (look, item).getClippedImage ({ 0, 0, (int) x - 10, 40 }));
    EXPECT_LE (withText.getRight(), (int) x - 20);
    EXPECT_GE (withText.getRight(), (int) x - 28);
}

TEST_F (DrawingTest, ShortcutSitsAtTheRightOfTheTextArea)
{
    PresetLookAndFeel look;
    Item item;
    item.shortcut = "Ctrl+S";
    const auto ink = drawing::paintedBounds (drawItem (look, item));

    EXPECT_LE (ink.getRight(), 380);
    EXPECT_GE (ink.getRight(), 372);
    EXPECT_GE (ink.getX(), 200);
    // At three quarters of the item font's height.
    EXPECT_LT (ink.getHeight(), 24);
}

TEST_F (DrawingTest, ItemNarrowerThanTheIconColumnDrawsNoText)
{
    PresetLookAndFeel look;
    Item item;
    // At 50 pixels the item is narrower than the 60-pixel icon column, which leaves no width for
    // text. There is no icon or tick either, so any ink at all would be the text.
    item.area = { 0, 0, 50, 40 };
    item.text = "Default";
    EXPECT_TRUE (drawing::paintedBounds (drawItem (look, item)).isEmpty());
}

TEST_F (DrawingTest, ComboBoxBodyHasNoFillOrOutline)
{
    PresetLookAndFeel look;
    juce::ComboBox box;
    box.setLookAndFeel (&look);
    box.setSize (400, 70);
    const auto image = drawing::render (box);
    // The box merely refers to the look, so the look is needed until render has returned and is
    // detached straight after.
    box.setLookAndFeel (nullptr);

    // Only the base class's arrow at the right end shows.
    EXPECT_EQ (drawing::paintedPixels (image, { 0, 0, 330, 70 }), 0);
    // This also guards the check above, since a box that had not been drawn at all would have an
    // empty left part too.
    EXPECT_GT (drawing::paintedPixels (image, { 330, 0, 70, 70 }), 0);
}
} // namespace
