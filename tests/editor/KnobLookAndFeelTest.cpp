// The knob looks draw one band of their strip, chosen from the slider's value
// and range, at the frame's own size at the slider's top-left corner.
#include "DrawingSupport.h"

#include "editor/CustomLookAndFeel2.h"

#include <cmath>
#include <functional>
#include <memory>

namespace
{
using drawing::DrawingTest;

struct KnobCase
{
    const char* what;
    // A factory and not a finished object: the table is built with the program's globals, while
    // the look, which holds a decoded image, is made inside the running test.
    std::function<std::unique_ptr<FilmStripKnobLookAndFeel>()> makeLook;
    double minimum, maximum, value;
    // The value's share of the range times 63, rounded up. For the drive, -35.9 gives 0.1 / 36 x
    // 63 = 0.175 and so frame 1, and -18 gives 31.5 and so frame 32. Frame 0 is thus left to the
    // minimum, unlike the meter, which cuts the fraction off.
    int expectedFrame;
    int sliderWidth = 0, sliderHeight = 0; // 0: the frame's own size
    // When set, the slider gets different start and end angles. The expected frame stays the same,
    // because it depends on the value and not on the angle.
    bool otherRotaryAngles = false;
};

void PrintTo (const KnobCase& c, std::ostream* os)
{
    *os << c.what;
}

template <typename Look>
std::function<std::unique_ptr<FilmStripKnobLookAndFeel>()> make()
{
    // The unique_ptr to the derived look converts to the base class on return, so that looks of
    // different types fit into one table.
    return [] { return std::make_unique<Look>(); };
}

// Sliders set up as the editor sets up its knobs, on the parameters' ranges.
const KnobCase knobCases[] = {
    { "drive at its minimum", make<CustomLookAndFeel2A>(), -36.0, 0.0, -36.0, 0 },
    { "drive just above its minimum", make<CustomLookAndFeel2A>(), -36.0, 0.0, -35.9, 1 },
    { "drive halfway (p = 31.5)", make<CustomLookAndFeel2A>(), -36.0, 0.0, -18.0, 32 },
    { "drive at its maximum", make<CustomLookAndFeel2A>(), -36.0, 0.0, 0.0, 63 },
    { "dry mix at its minimum", make<CustomLookAndFeel2B>(), -100.0, 12.0, -100.0, 0 },
    { "output at its maximum", make<CustomLookAndFeel2C>(), 0.0, 36.0, 36.0, 63 },
    { "input trim in the middle", make<CustomLookAndFeel2D>(), -12.0, 12.0, 0.0, 32 },
    { "output trim, its 97 x 98 slider", make<CustomLookAndFeel2E>(), -12.0, 12.0, 0.0, 32, 97, 98 },
    { "output trim at its maximum", make<CustomLookAndFeel2E>(), -12.0, 12.0, 12.0, 63 },
    { "low pass at its maximum", make<CustomLookAndFeel2F>(), 2000.0, 20000.0, 20000.0, 63 },
    { "high pass at its minimum", make<CustomLookAndFeel2G>(), 20.0, 2000.0, 20.0, 0 },
    { "drive on a larger slider", make<CustomLookAndFeel2A>(), -36.0, 0.0, -35.9, 1, 300, 250 },
    { "drive with other rotary angles", make<CustomLookAndFeel2A>(), -36.0, 0.0, -35.9, 1, 0, 0, true },
};

class KnobLookAndFeelTest : public DrawingTest, public ::testing::WithParamInterface<KnobCase>
{
};

TEST_P (KnobLookAndFeelTest, DrawsTheValuesFrameAtItsOwnSizeAndNothingElse)
{
    const auto& c = GetParam();
    auto look = c.makeLook();
    ASSERT_TRUE (look->knobStrip.isValid()) << "the embedded strip did not decode";

    // The size comes from the look and is checked against the strip, so the comparison below cuts
    // the strip at the right rows for each knob.
    const int w = look->getFrameWidth(), h = look->getFrameHeight();
    EXPECT_EQ (look->knobStrip.getWidth(), w);
    EXPECT_EQ (look->knobStrip.getHeight(), FilmStripKnobLookAndFeel::numFrames * h);

    juce::Slider slider (juce::Slider::RotaryVerticalDrag, juce::Slider::NoTextBox);
    // The range comes before the value, because a slider holds its value within the current range:
    // -36 would not survive the default one.
    slider.setRange (c.minimum, c.maximum);
    slider.setValue (c.value, juce::dontSendNotification);
    if (c.otherRotaryAngles)
        slider.setRotaryParameters (0.5f, 2.0f, true);
    slider.setLookAndFeel (look.get());
    slider.setSize (c.sliderWidth > 0 ? c.sliderWidth : w, c.sliderHeight > 0 ? c.sliderHeight : h);

    const auto image = drawing::render (slider);
    // The slider does not own its look, so it is detached as soon as the picture is made. The
    // checks below need just the picture and the strip.
    slider.setLookAndFeel (nullptr);

    EXPECT_EQ (drawing::framesMatching (image, { 0, 0, w, h }, look->knobStrip, h, FilmStripKnobLookAndFeel::numFrames),
               std::vector<int> { c.expectedFrame });

    // Beside and below the frame the slider leaves the background alone.
    EXPECT_EQ (drawing::paintedPixels (image, { w, 0, image.getWidth() - w, image.getHeight() }), 0);
    // Where the slider has the frame's own size, both areas are empty and count 0 pixels. They
    // matter for the larger drive slider and for the 97 x 98 output trim.
    EXPECT_EQ (drawing::paintedPixels (image, { 0, h, w, image.getHeight() - h }), 0);
}

INSTANTIATE_TEST_SUITE_P (Knobs, KnobLookAndFeelTest, ::testing::ValuesIn (knobCases),
                          [] (const auto& info)
                          {
                              // GoogleTest accepts just letters, digits and underscores in these
                              // names. "drive halfway (p = 31.5)" becomes "drive_halfway_p___2":
                              // other characters are dropped, blanks turn into underscores, and
                              // the index keeps shortened names distinct.
                              return juce::String (info.param.what).retainCharacters ("abcdefghijklmnopqrstuvwxyz ")
                                  .replaceCharacter (' ', '_').toStdString() + "_" + std::to_string (info.index);
                          });

TEST_F (DrawingTest, OutputTrimSliderLeavesItsTenLowestRowsUnpainted)
{
    CustomLookAndFeel2E look;
    juce::Slider slider (juce::Slider::RotaryVerticalDrag, juce::Slider::NoTextBox);
    slider.setRange (-12.0, 12.0);
    slider.setLookAndFeel (&look);
    // The size that the editor gives "outtrimKnob", ten rows taller than the look's frame of 97 x
    // 88.
    slider.setSize (97, 98);

    const auto image = drawing::render (slider);
    slider.setLookAndFeel (nullptr);

    // The strips are opaque, so the frame covers its whole 97 x 88 area.
    EXPECT_EQ (drawing::paintedPixels (image, { 0, 0, 97, 88 }), 97 * 88);
    EXPECT_EQ (drawing::paintedPixels (image, { 0, 88, 97, 10 }), 0);
}

TEST_F (DrawingTest, KnobWithoutStripDrawsNothing)
{
    // The frame size is valid and just the image is null, so the missing strip alone has to stop
    // the drawing.
    FilmStripKnobLookAndFeel look ({}, 97, 88);
    juce::Slider slider (juce::Slider::RotaryVerticalDrag, juce::Slider::NoTextBox);
    slider.setLookAndFeel (&look);
    slider.setSize (97, 88);

    const auto image = drawing::render (slider);
    slider.setLookAndFeel (nullptr);

    EXPECT_EQ (drawing::paintedPixels (image, image.getBounds()), 0);
}

TEST_F (DrawingTest, SecondKnobLookSharesTheDecodedStrip)
{
    // Both looks exist at the same time, and comparing two juce::Image objects asks whether they
    // share pixel data. Two separate decodings with equal pixels would fail.
    CustomLookAndFeel2A first, second;
    EXPECT_EQ (first.knobStrip, second.knobStrip); // same pixel data, decoded once
}

// Calls the static function directly, since a slider would force such values into its range before
// any look saw them.
TEST (KnobFrame, ValuesNoSliderHoldsStayOnTheStrip)
{
    // Minimum and maximum are equal, so the share of the range would be 0 / 0; frame 0 is the
    // answer instead.
    EXPECT_EQ (FilmStripKnobLookAndFeel::frameForValue (5.0, 5.0, 5.0), 0); // an empty range
    EXPECT_EQ (FilmStripKnobLookAndFeel::frameForValue (-50.0, -36.0, 0.0), 0);
    // The scaled value is far beyond what an int can hold, so it has to be limited before it is
    // converted.
    EXPECT_EQ (FilmStripKnobLookAndFeel::frameForValue (1.0e300, -36.0, 0.0), 63);
    EXPECT_EQ (FilmStripKnobLookAndFeel::frameForValue (std::nan (""), -36.0, 0.0), 0);
}
} // namespace
