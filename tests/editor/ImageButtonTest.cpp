// The image buttons draw one of their strip's two frames: the simple button
// into its upper half by pressed state, the toggle into its whole bounds by
// toggle state.
#include "DrawingSupport.h"

#include "editor/Kelvanetogglebutton.h"
#include "editor/KelvaneSimpleButton.h"
#include "processor/EmbeddedResources.h"

namespace
{
using drawing::DrawingTest;

// Two colours far apart in red and green, so that showing the wrong frame cannot pass within the
// edge tolerance.
const auto upper = juce::Colours::red;
const auto lower = juce::Colours::lime;
const int edgeTolerance = 4;

// A two-frame strip of the given size: upper frame red, lower frame green, and
// with an odd height a last magenta row that no frame includes.
juce::Image twoFrameStrip (int width, int height)
{
    // Integer division sets the frame height: 121 rows give two frames of 60 and one spare row,
    // while a height of 1 gives frames of 0 rows and just the spare one.
    return drawing::solidStrip (width, height / 2, { upper, lower }, height % 2);
}

juce::Image embedded (const char* data, int size)
{
    return juce::ImageCache::getFromMemory (data, size);
}

struct SimpleButtonCase
{
    const char* what;
    int buttonWidth, buttonHeight, stripWidth, stripHeight;
    // Set directly on the button, so no mouse events are needed to reach the hovered or pressed
    // look.
    juce::Button::ButtonState state;
    juce::Colour expected;
};

// GoogleTest calls this for the parameter in its messages; without it a case would be printed as
// raw bytes.
void PrintTo (const SimpleButtonCase& c, std::ostream* os)
{
    *os << c.what;
}

// The strips' frames are 60 x 60, shown at 50 x 50 in the first four cases and at their own size
// in the last two. A button 101 high has an upper half of 50 rows. With 121 strip rows the lower
// frame is rows 60 to 119; a frame that reached row 120 would bring in the magenta.
const SimpleButtonCase simpleButtonCases[] = {
    { "released", 50, 100, 60, 120, juce::Button::buttonNormal, upper },
    { "hovered shows the released frame", 50, 100, 60, 120, juce::Button::buttonOver, upper },
    { "held down", 50, 100, 60, 120, juce::Button::buttonDown, lower },
    { "odd button height", 50, 101, 60, 120, juce::Button::buttonDown, lower },
    { "odd strip height, released", 60, 120, 60, 121, juce::Button::buttonNormal, upper },
    { "odd strip height, held down", 60, 120, 60, 121, juce::Button::buttonDown, lower },
};

class SimpleButtonTest : public DrawingTest, public ::testing::WithParamInterface<SimpleButtonCase>
{
};

TEST_P (SimpleButtonTest, FillsItsUpperHalfWithTheStatesFrame)
{
    const auto& c = GetParam();
    KelvaneSimpleButton button ("Save Button");
    // The strip is a public member, so a drawn one can take the place of an embedded image and
    // every expected colour is known.
    button.buttonStrip = twoFrameStrip (c.stripWidth, c.stripHeight);
    button.setSize (c.buttonWidth, c.buttonHeight);
    button.setState (c.state);

    const auto image = drawing::render (button);
    // Rounded down, as the expected picture requires: for a height of 101 the frame fills rows 0
    // to 49.
    const int half = c.buttonHeight / 2;

    // Scaling may leave the last column a trace short of opaque.
    EXPECT_TRUE (drawing::allPixelsAre (image, { 0, 0, c.buttonWidth, half }, c.expected, edgeTolerance));
    // The lower part must stay empty, including the odd row: for a height of 101 that is rows 50
    // to 100, 51 in all.
    EXPECT_EQ (drawing::paintedPixels (image, { 0, half, c.buttonWidth, c.buttonHeight - half }), 0);
}

INSTANTIATE_TEST_SUITE_P (Cases, SimpleButtonTest, ::testing::ValuesIn (simpleButtonCases));

struct ToggleCase
{
    const char* what;
    int buttonWidth, buttonHeight, stripWidth, stripHeight;
    // Chooses the frame, on for the upper and off for the lower. The mouse state in the next field
    // varies independently and must make no difference.
    bool on;
    juce::Button::ButtonState state;
    juce::Colour expected;
};

void PrintTo (const ToggleCase& c, std::ostream* os)
{
    *os << c.what;
}

// The link switch has frames of 150 x 96, which are not quite in proportion to 37 x 24, so the
// frame has to be stretched to fill the bounds. A strip of 229 rows has frames of 114 and a spare
// row, and a button of 115 rows stretches a frame of 114 by one row.
const ToggleCase toggleCases[] = {
    { "on, the link switch scaled into 37 x 24", 37, 24, 150, 192, true, juce::Button::buttonNormal, upper },
    { "off", 37, 24, 150, 192, false, juce::Button::buttonNormal, lower },
    { "on and hovered", 124, 153, 124, 306, true, juce::Button::buttonOver, upper },
    { "off and held down", 124, 153, 124, 306, false, juce::Button::buttonDown, lower },
    { "odd strip height, off", 115, 114, 115, 229, false, juce::Button::buttonNormal, lower },
    { "odd button height, on", 115, 115, 115, 228, true, juce::Button::buttonNormal, upper },
};

class ToggleButtonTest : public DrawingTest, public ::testing::WithParamInterface<ToggleCase>
{
};

TEST_P (ToggleButtonTest, FillsItsWholeBoundsWithTheToggleStatesFrame)
{
    const auto& c = GetParam();
    Kelvanetogglebutton toggle ("boostButton");
    toggle.buttonStrip = twoFrameStrip (c.stripWidth, c.stripHeight);
    toggle.setSize (c.buttonWidth, c.buttonHeight);
    // No notification is needed, since just the picture is examined and nothing listens for the
    // change.
    toggle.setToggleState (c.on, juce::dontSendNotification);
    toggle.setState (c.state);

    // Unlike the simple button, the toggle has no blank half, so the whole bounds are checked.
    EXPECT_TRUE (drawing::allPixelsAre (drawing::render (toggle), { 0, 0, c.buttonWidth, c.buttonHeight }, c.expected,
                                        edgeTolerance));
}

INSTANTIATE_TEST_SUITE_P (Cases, ToggleButtonTest, ::testing::ValuesIn (toggleCases));

// At the strip's own frame size the shown frame is the strip's band, pixel for
// pixel; this also shows that the shipped strips' two frames differ.
struct EmbeddedStripCase
{
    // Serves as the button's component name and, through the generator at the end, as the test's
    // name. It must therefore be unique in the table and hold just letters, digits and
    // underscores.
    const char* resource;
    const char* data;
    int size;
    // Selects the class that draws the strip, and with it the button size and the way its second
    // state is reached.
    bool toggle;
};

void PrintTo (const EmbeddedStripCase& c, std::ostream* os)
{
    *os << c.resource;
}

using namespace EmbeddedResources;

const EmbeddedStripCase embeddedStripCases[] = {
    { "Save_60x60_png", Save_60x60_png, Save_60x60_pngSize, false },
    { "Delete_60x60_png", Delete_60x60_png, Delete_60x60_pngSize, false },
    { "LeftPreset_60x60_png", LeftPreset_60x60_png, LeftPreset_60x60_pngSize, false },
    { "RightPreset_60x60_png", RightPreset_60x60_png, RightPreset_60x60_pngSize, false },
    { "link_button_png", link_button_png, link_button_pngSize, true },
    { "SWITCH_png", SWITCH_png, SWITCH_pngSize, true },
    { "Power_mrv_png", Power_mrv_png, Power_mrv_pngSize, true },
};

class EmbeddedStripTest : public DrawingTest, public ::testing::WithParamInterface<EmbeddedStripCase>
{
};

TEST_P (EmbeddedStripTest, ShowsTheStripsBandForEachState)
{
    const auto& c = GetParam();
    const auto strip = embedded (c.data, c.size);
    // An image that failed to decode has no size, so the frame height below would be 0 and the
    // comparison would say nothing.
    ASSERT_TRUE (strip.isValid());
    const int w = strip.getWidth(), frameHeight = strip.getHeight() / 2;

    // False stands for the upper frame, index 0, and true for the lower one, index 1. The two
    // classes reach the second state differently: the toggle by being off, the simple button by
    // being held down.
    for (const bool second : { false, true })
    {
        // Held as the common base class, so that both branches share the drawing and the
        // comparison that follow.
        std::unique_ptr<juce::Button> button;

        if (c.toggle)
        {
            auto toggle = std::make_unique<Kelvanetogglebutton> (c.resource);
            toggle->buttonStrip = strip;
            // One frame high, because the toggle fills its whole bounds; the frame is then drawn
            // without scaling.
            toggle->setSize (w, frameHeight);
            toggle->setToggleState (! second, juce::dontSendNotification); // on shows the upper frame
            button = std::move (toggle);
        }
        else
        {
            auto simple = std::make_unique<KelvaneSimpleButton> (c.resource);
            simple->buttonStrip = strip;
            // Twice the frame height, because this button draws into its upper half only; that
            // half then has exactly the frame's size.
            simple->setSize (w, 2 * frameHeight);
            simple->setState (second ? juce::Button::buttonDown : juce::Button::buttonNormal);
            button = std::move (simple);
        }

        const auto image = drawing::render (*button);
        // Equality with a list of one frame also rejects a strip whose two frames look alike,
        // since both indices would then match.
        EXPECT_EQ (drawing::framesMatching (image, { 0, 0, w, frameHeight }, strip, frameHeight, 2),
                   std::vector<int> { second ? 1 : 0 })
            << (second ? "second state" : "first state");
    }
}

INSTANTIATE_TEST_SUITE_P (Strips, EmbeddedStripTest, ::testing::ValuesIn (embeddedStripCases),
                          [] (const auto& info) { return std::string (info.param.resource); });

TEST_F (DrawingTest, ToggleFollowsItsStateNotTheMouse)
{
    Kelvanetogglebutton toggle ("linkOnOfFButton");
    toggle.buttonStrip = twoFrameStrip (150, 192);
    toggle.setSize (37, 24);

    // The toggle state has not been touched and starts as off, so the lower frame is due. The
    // simple button would show the same frame when pressed, which is why the second half of the
    // test is needed to tell the two rules apart.
    toggle.setState (juce::Button::buttonDown);
    EXPECT_TRUE (drawing::allPixelsAre (drawing::render (toggle), toggle.getLocalBounds(), lower, edgeTolerance));

    // Only the toggle state changes the picture, even while the mouse is still down.
    toggle.setToggleState (true, juce::dontSendNotification);
    EXPECT_TRUE (drawing::allPixelsAre (drawing::render (toggle), toggle.getLocalBounds(), upper, edgeTolerance));
}

TEST_F (DrawingTest, ButtonsWithoutAFrameDrawNothing)
{
    // A null image, and a strip of one row whose frames are 0 rows high.
    for (const auto& strip : { juce::Image(), twoFrameStrip (60, 1) })
    {
        KelvaneSimpleButton simple ("Save Button");
        simple.buttonStrip = strip;
        simple.setSize (50, 100);
        EXPECT_EQ (drawing::paintedPixels (drawing::render (simple), simple.getLocalBounds()), 0);

        Kelvanetogglebutton toggle ("powerButton");
        toggle.buttonStrip = strip;
        toggle.setSize (115, 114);
        // Switched on, so that the upper frame is asked for. In the strip of one row that frame
        // starts at the magenta row, which must not show up.
        toggle.setToggleState (true, juce::dontSendNotification);
        EXPECT_EQ (drawing::paintedPixels (drawing::render (toggle), toggle.getLocalBounds()), 0);
    }
}
} // namespace
