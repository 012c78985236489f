// The meter shows the level as one frame of its strip, linearly, scaled into
// its bounds at its opacity.
#include "DrawingSupport.h"
#include "RepaintQueue.h"

#include "editor/FilmStripComponent.h"
#include "processor/EmbeddedResources.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <functional>
#include <limits>
#include <thread>

namespace
{
using drawing::DrawingTest;

// The strip's frame count and the size of one frame in pixels. A meter of 398 x 276 shows a frame
// without scaling, which allows a comparison pixel for pixel.
constexpr int vuFrames = 64, vuFrameWidth = 398, vuFrameHeight = 276;

const juce::Image& vuStrip()
{
    // A function-local static is set up at the first call, so the image is decoded when a test
    // first needs it and not while the program's globals are being built.
    static const juce::Image strip =
        juce::ImageCache::getFromMemory (EmbeddedResources::VU_png, EmbeddedResources::VU_pngSize);
    return strip;
}

struct LevelCase
{
    const char* what;
    float level;
    // The level times 64 with its fraction cut off, held between 0 and 63: 0.5 gives 32, while 1.0
    // gives 64 and is brought back to 63.
    int expectedFrame;
};

// GoogleTest finds this overload through the argument's type, so it must stay in the same
// namespace as LevelCase. Failures then show the case's description and not its raw bytes.
void PrintTo (const LevelCase& c, std::ostream* os)
{
    *os << c.what;
}

// Multiplying a float by 64 is exact, so the neighbours of 1/64 and 1 really test the cut: the
// float just below 1/64 gives a little less than 1 and stays on frame 0. The values from 1.0e30 up
// do not fit an int and must be limited before conversion; NaN has to end on frame 0.
const LevelCase levelCases[] = {
    { "negative", -0.25f, 0 },
    { "minus infinity", -std::numeric_limits<float>::infinity(), 0 },
    { "not a number", std::numeric_limits<float>::quiet_NaN(), 0 },
    { "zero", 0.0f, 0 },
    { "one 64th", 1.0f / 64.0f, 1 },
    { "just below one 64th", std::nextafter (1.0f / 64.0f, 0.0f), 0 },
    { "half", 0.5f, 32 },
    { "63/64", 63.0f / 64.0f, 63 },
    { "just below one", std::nextafter (1.0f, 0.0f), 63 },
    { "one", 1.0f, 63 },
    { "five", 5.0f, 63 },
    { "beyond the int range", 1.0e30f, 63 },
    { "infinity", std::numeric_limits<float>::infinity(), 63 },
};

class MeterLevelTest : public DrawingTest, public ::testing::WithParamInterface<LevelCase>
{
};

TEST_P (MeterLevelTest, ShowsTheLevelsFrameOfTheVuStrip)
{
    // 64 x 276 = 17664 rows. With another height the frame borders used for the comparison would
    // no longer be those of the strip.
    ASSERT_EQ (vuStrip().getHeight(), vuFrames * vuFrameHeight);
    // The meter is given the address of the level, so the atomic is declared first and thus
    // outlives it. The same order holds in the tests below.
    std::atomic<float> level { GetParam().level };
    FilmStripComponent meter (&level, 1.0f);
    meter.setImage (vuStrip(), vuFrames);
    meter.setSize (vuFrameWidth, vuFrameHeight);

    // The result lists the frames that match, and it must equal a list of one. A second matching
    // frame would fail too, so the case also proves that the shown frame can be told from its
    // neighbours.
    EXPECT_EQ (drawing::framesMatching (drawing::render (meter), meter.getLocalBounds(), vuStrip(), vuFrameHeight, vuFrames),
               std::vector<int> { GetParam().expectedFrame });
}

INSTANTIATE_TEST_SUITE_P (Levels, MeterLevelTest, ::testing::ValuesIn (levelCases));

TEST_F (DrawingTest, MeterFramesAreTruncatedBandsOfTheStrip)
{
    // 100 rows in 3 frames: frames of 33 rows at rows 0, 33 and 66; row 99 is never shown.
    const auto strip = drawing::solidStrip (10, 33, { juce::Colours::red, juce::Colours::lime, juce::Colours::blue }, 1);
    ASSERT_EQ (strip.getHeight(), 100);

    // With 3 frames 0.34 gives 1.02 and so frame 1, 0.67 gives 2.01 and so frame 2, and 1.0 gives
    // 3, which is held at frame 2. Both middle values lie just past a border.
    const std::pair<float, juce::Colour> cases[] = {
        { 0.0f, juce::Colours::red }, { 0.34f, juce::Colours::lime }, { 0.67f, juce::Colours::blue },
        { 1.0f, juce::Colours::blue },
    };

    for (const auto& [value, colour] : cases)
    {
        std::atomic<float> level { value };
        FilmStripComponent meter (&level, 1.0f);
        meter.setImage (strip, 3);
        meter.setSize (10, 33);
        EXPECT_TRUE (drawing::allPixelsAre (drawing::render (meter), meter.getLocalBounds(), colour)) << "level " << value;
    }
}

TEST_F (DrawingTest, MeterScalesTheWholeFrameIntoItsBounds)
{
    // One frame in four quadrants: a part of the frame at its own size would
    // show only the top-left colour.
    juce::Image frame (juce::Image::ARGB, vuFrameWidth, vuFrameHeight, true);
    {
        juce::Graphics g (frame);
        const int midX = vuFrameWidth / 2, midY = vuFrameHeight / 2;
        g.setColour (juce::Colours::red);    g.fillRect (0, 0, midX, midY);
        g.setColour (juce::Colours::lime);   g.fillRect (midX, 0, midX, midY);
        g.setColour (juce::Colours::blue);   g.fillRect (0, midY, midX, midY);
        g.setColour (juce::Colours::yellow); g.fillRect (midX, midY, midX, midY);
    }

    std::atomic<float> level { 0.0f };
    FilmStripComponent meter (&level, 1.0f);
    // With a single frame the level has no influence, so just the scaling is under test.
    meter.setImage (frame, 1);
    meter.setSize (199, 138);
    // The meter is exactly half the frame's size, which puts the seams at x = 99.5 and y = 69. The
    // boxes below cover columns 2 to 96 and 102 to 196, and rows 2 to 66 and 71 to 135, so
    // smoothing at the seams and the outer edges stays outside them.
    const auto image = drawing::render (meter);

    // The quadrants' insides, clear of the blurred seams.
    EXPECT_TRUE (drawing::allPixelsAre (image, { 2, 2, 95, 65 }, juce::Colours::red));
    EXPECT_TRUE (drawing::allPixelsAre (image, { 102, 2, 95, 65 }, juce::Colours::lime));
    EXPECT_TRUE (drawing::allPixelsAre (image, { 2, 71, 95, 65 }, juce::Colours::blue));
    EXPECT_TRUE (drawing::allPixelsAre (image, { 102, 71, 95, 65 }, juce::Colours::yellow));
}

TEST_F (DrawingTest, MeterDrawsAtItsOpacityOverWhatLiesBehind)
{
    const auto strip = drawing::solidStrip (20, 10, { juce::Colours::red });
    std::atomic<float> level { 0.0f };
    FilmStripComponent meter (&level, 0.5f);
    meter.setImage (strip, 1);
    meter.setSize (20, 10);

    // JUCE may skip painting what lies behind an opaque component, so a meter that lets its
    // background through must not claim to be opaque.
    EXPECT_FALSE (meter.isOpaque());
    const auto image = drawing::render (meter, juce::Colours::blue);
    // Half of red is 127.5, rounded to 128, and the blue behind keeps the remaining 127. The last
    // argument allows each channel to be off by 1 for rounding in the blend.
    EXPECT_TRUE (drawing::allPixelsAre (image, meter.getLocalBounds(), juce::Colour (128, 0, 127), 1));
}

TEST_F (DrawingTest, MeterWithoutADrawableFrameDrawsNothing)
{
    std::atomic<float> level { 0.5f };
    const auto tooShort = drawing::solidStrip (10, 1, { juce::Colours::red, juce::Colours::red });

    // Two rows divided among 3 frames give a height of 0, and a count of 0 must not be used as a
    // divisor. Each case has to end in an empty picture and not in a crash.
    const std::pair<juce::Image, size_t> cases[] = {
        { {}, 64 },      // a null image
        { tooShort, 3 }, // fewer rows than frames: frames 0 rows high
        { tooShort, 0 }, // no frames at all
    };

    for (const auto& [strip, frames] : cases)
    {
        FilmStripComponent meter (&level, 1.0f);
        meter.setImage (strip, frames);
        meter.setSize (10, 10);
        EXPECT_EQ (drawing::paintedPixels (drawing::render (meter), meter.getLocalBounds()), 0) << frames << " frames";
    }
}

TEST_F (DrawingTest, MeterLooksEveryFiveMillisecondsOnceItHasAStrip)
{
    std::atomic<float> level { 0.5f };
    FilmStripComponent meter (&level, 1.0f);
    meter.setSize (10, 10);

    EXPECT_FALSE (meter.isTimerRunning());
    EXPECT_EQ (drawing::paintedPixels (drawing::render (meter), meter.getLocalBounds()), 0);

    meter.setImage (drawing::solidStrip (10, 10, { juce::Colours::red, juce::Colours::lime }), 2);
    EXPECT_TRUE (meter.isTimerRunning());
    EXPECT_EQ (meter.getTimerInterval(), 5);
    EXPECT_TRUE (drawing::allPixelsAre (drawing::render (meter), meter.getLocalBounds(), juce::Colours::lime));
}

TEST_F (DrawingTest, MeterRepaintsOnlyWhenTheFrameToShowIsNotTheOneOnScreen)
{
    // Four frames of a quarter of the level range each.
    const std::vector<juce::Colour> colours { juce::Colours::red, juce::Colours::lime, juce::Colours::blue,
                                              juce::Colours::yellow };
    const auto strip = drawing::solidStrip (8, 8, colours);
    const auto otherStrip = drawing::solidStrip (8, 8, { juce::Colours::cyan, juce::Colours::orange,
                                                         juce::Colours::pink, juce::Colours::white });
    std::atomic<float> level { 0.0f };
    FilmStripComponent meter (&level, 1.0f);
    meter.setSize (8, 8);
    RepaintQueue screen (meter);
    screen.paintPending();

    struct Step
    {
        const char* what;
        std::function<void()> before; // runs before the timer's tick
        bool repaints;                // whether the tick asks for a repaint
        juce::Colour shown;           // the whole meter on screen afterwards
    };

    const Step steps[] = {
        { "a new strip", [&] { meter.setImage (strip, colours.size()); }, true, juce::Colours::red },
        { "an idle tick", [] {}, false, juce::Colours::red },
        { "another idle tick", [] {}, false, juce::Colours::red },
        { "a level within the same frame", [&] { level = 0.2f; }, false, juce::Colours::red },
        { "a level of another frame", [&] { level = 0.5f; }, true, juce::Colours::blue },
        { "idle after it", [] {}, false, juce::Colours::blue },
        // A control overlapping a corner repaints it after the level moved:
        // the rest of the meter still shows the earlier frame.
        { "a corner repainted with a new frame",
          [&] { level = 0.8f; meter.repaint (0, 0, 3, 3); screen.paintPending(); }, true, juce::Colours::yellow },
        { "a corner repainted with the same frame", [&] { meter.repaint (0, 0, 3, 3); screen.paintPending(); },
          false, juce::Colours::yellow },
        { "a repaint asked for by someone else", [&] { level = 0.3f; meter.repaint(); screen.paintPending(); },
          false, juce::Colours::lime },
        { "hidden and shown again",
          [&] { meter.setVisible (false); level = 0.0f; meter.setVisible (true); screen.paintPending(); }, false,
          juce::Colours::red },
        { "a strip of the same frame count", [&] { meter.setImage (otherStrip, 4); }, true, juce::Colours::cyan },
        // Nothing drawn: the background shows.
        { "a null strip", [&] { meter.setImage ({}, 4); }, true, juce::Colours::black },
        { "idle without a strip", [] {}, false, juce::Colours::black },
    };

    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.what);
        step.before();
        ASSERT_FALSE (screen.hasPending());

        meter.timerCallback();
        EXPECT_EQ (screen.hasPending(), step.repaints);
        screen.paintPending();
        EXPECT_TRUE (drawing::allPixelsAre (screen.getCanvas(), meter.getLocalBounds(), step.shown));
    }
}

TEST_F (DrawingTest, MeterPaintsWhileAnotherThreadWritesTheLevel)
{
    // As the audio thread does: a store per sample, no lock.
    const std::vector<juce::Colour> colours { juce::Colours::red, juce::Colours::lime, juce::Colours::blue,
                                              juce::Colours::yellow };
    std::atomic<float> level { 0.0f };
    // Atomic because the writer polls it while this thread clears it.
    std::atomic<bool> running { true };
    FilmStripComponent meter (&level, 1.0f);
    meter.setImage (drawing::solidStrip (8, 8, colours), colours.size());
    meter.setSize (8, 8);

    std::thread writer ([&]
    {
        for (int i = 0; running.load(); ++i)
            level.store ((float) (i % 1000) / 1000.0f);
    });

    // Which frame a paint catches is up to timing, so pixel (0, 0) serves as the reference: it
    // must be one of the four colours, and the rest of the picture must agree with it. The checks
    // are EXPECT and not ASSERT because an early return would destroy a thread that is still
    // joinable, which ends the program.
    for (int paint = 0; paint < 200; ++paint)
    {
        const auto image = drawing::render (meter);
        const auto shown = image.getPixelAt (0, 0);
        EXPECT_NE (std::find (colours.begin(), colours.end(), shown), colours.end()) << shown.toDisplayString (true);
        EXPECT_TRUE (drawing::allPixelsAre (image, image.getBounds(), shown)) << "a frame is shown whole";
    }

    // The writer loops until this flag drops, so it must be cleared before join(), which would
    // otherwise wait forever.
    running = false;
    writer.join();
}
} // namespace
