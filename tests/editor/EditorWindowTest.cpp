// The editor window: its opening size from the stored scale, the stored scale
// itself, the size limits, the one scale transform on every child, and the
// meter's repaints within the scaled window.
#include "DrawingSupport.h"
#include "EditorFixture.h"
#include "RepaintQueue.h"

#include "processor/EmbeddedResources.h"

#include <cmath>

namespace
{
using Editor = GuipluginAudioProcessorEditor;

// The division runs in float and just its quotient is widened, so the float rounding stays in the
// result. For 494 and 1000 a quotient in double would miss it by more than the 1.0e-15 that the
// comparisons below allow.
double singlePrecisionRatio (int width)
{
    return static_cast<double> (static_cast<float> (width) / 1413.0f);
}
} // namespace

using EditorWindow = EditorFixture;

TEST_F (EditorWindow, ProcessorMakesTheEditorEachTimeTheViewOpens)
{
    EXPECT_TRUE (processor->hasEditor());

    // The unique_ptr destroys each editor at the end of its pass, so the second one is made after
    // the first has gone, as when a host closes and reopens the view.
    for (int opening = 0; opening < 2; ++opening)
    {
        std::unique_ptr<juce::AudioProcessorEditor> made (processor->createEditor());
        ASSERT_NE (dynamic_cast<Editor*> (made.get()), nullptr);
        EXPECT_EQ (&made->processor, processor.get());
    }
}

TEST_F (EditorWindow, FirstOpeningStoresTheSinglePrecisionRatioAndTheNextOpensAtTheSameSize)
{
    ASSERT_FALSE (settingsFile().exists());

    open();
    EXPECT_EQ (editor->getWidth(), 494);
    EXPECT_EQ (editor->getHeight(), 213);
    close();

    ASSERT_TRUE (settingsFile().existsAsFile());
    // The single-precision quotient (as far as its text keeps it), which lies
    // just below 494 / 1413: truncating it would open at 493.
    const double stored = storedRatioText().getDoubleValue();
    EXPECT_NEAR (stored, singlePrecisionRatio (494), 1.0e-15) << storedRatioText();
    EXPECT_LT (stored * 1413.0, 494.0);

    open();
    EXPECT_EQ (editor->getWidth(), 494);
    EXPECT_EQ (editor->getHeight(), 213);
}

TEST_F (EditorWindow, SizeSurvivesRepeatedOpeningsAcrossTheRange)
{
    // Both limits, and widths whose single-precision ratio times 1413 lies
    // just below the width (494, 640, 1000, 1130).
    for (const int width : { 353, 494, 640, 1000, 1130, 1412, 1413 })
    {
        SCOPED_TRACE (width);
        // The height the constrainer gives that width on a resize.
        const int height = juce::roundToInt (width / (1413.0 / 610.0));
        open().setSize (width, height);

        for (int opening = 0; opening < 4; ++opening)
        {
            SCOPED_TRACE (opening);
            close();
            EXPECT_NEAR (storedRatioText().getDoubleValue(), singlePrecisionRatio (width), 1.0e-15);

            open();
            EXPECT_EQ (editor->getWidth(), width);
            EXPECT_EQ (editor->getHeight(), height);
        }

        close();
    }

    EXPECT_EQ (storedRatioText().getDoubleValue(), 1.0) << "width 1413 stores 1";
}

TEST_F (EditorWindow, OpeningSizeForStoredRatios)
{
    // Both sides are the design size times the ratio with the fraction cut off: 0.8 gives 1130.4 x
    // 488, so 1130 x 488. The two small ratios part ways here: 0.0001 gives 0 x 0, no area, and
    // falls back to the default, while 0.1 gives 141 x 61, a real area that is raised to the lower
    // limit.
    const struct { const char* stored; int width, height; } cases[] = {
        { "0.8", 1130, 488 },
        { "1", 1413, 610 },
        // Text that is no number, and ratios that give no area: the default scale.
        { "abc", 494, 213 },
        { "", 494, 213 },
        { "0", 494, 213 },
        { "-0.5", 494, 213 },
        { "0.0001", 494, 213 },
        // Beyond the limits: the nearest limit.
        { "10", 1413, 610 },
        { "1e300", 1413, 610 },
        { "0.1", 353, 152 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.stored);
        // The text is replaced while no editor is open, and the next open() reads it. The close()
        // at the end of each pass keeps that order.
        storeRatioText (c.stored);
        open();
        EXPECT_EQ (editor->getWidth(), c.width);
        EXPECT_EQ (editor->getHeight(), c.height);
        close();
    }
}

TEST_F (EditorWindow, OpeningSizeForRatiosThatAreNoFiniteNumber)
{
    // Converting a NaN or an infinity to int is undefined in C++, so these have to be sorted out
    // before the size is computed. NaN and minus infinity count as no usable ratio, plus infinity
    // as a ratio above the upper limit.
    EXPECT_EQ (Editor::getInitialSize (std::nan ("")), juce::Rectangle<int> (494, 213));
    EXPECT_EQ (Editor::getInitialSize (-HUGE_VAL), juce::Rectangle<int> (494, 213));
    EXPECT_EQ (Editor::getInitialSize (HUGE_VAL), juce::Rectangle<int> (1413, 610));
}

TEST_F (EditorWindow, ClosingBeforeTheSaveDelayStillWritesTheNewRatio)
{
    // This first round leaves a ratio in the file, so the second one has to replace an older value
    // and not merely create the file.
    open();
    close();
    // 1000 / (1413 / 610) is 431.7, so 431 is the height in proportion.
    open().setSize (1000, 431);
    close(); // well within the 3000 ms save delay

    EXPECT_NEAR (storedRatioText().getDoubleValue(), singlePrecisionRatio (1000), 1.0e-15);
}

TEST_F (EditorWindow, ResizingKeepsTheLimitsAndTheAspectRatio)
{
    open();
    // An expectedWidth of -1 means the width is not fixed in advance; that request is held only to
    // the limits and the proportion.
    const struct { int width, height, expectedWidth; } requests[] = {
        { 3000, 1300, 1413 },
        { 100, 40, 353 },
        { 799, 345, 799 },
        { 1000, 100, -1 }, // out of proportion: the constrainer picks a size in proportion
    };

    for (const auto& r : requests)
    {
        SCOPED_TRACE (juce::String (r.width) + " x " + juce::String (r.height));
        // Unlike setSize, this passes the request through the editor's constrainer, which is what
        // applies the limits and the ratio.
        editor->setBoundsConstrained ({ 0, 0, r.width, r.height });
        const int w = editor->getWidth(), h = editor->getHeight();
        if (r.expectedWidth > 0)
        {
            EXPECT_EQ (w, r.expectedWidth);
        }
        EXPECT_GE (w, 353);
        EXPECT_LE (w, 1413);
        // One pixel of slack allows for whole-pixel heights: a width of 799 asks for 344.9, so 344
        // and 345 both pass.
        EXPECT_NEAR (h, w / (1413.0 / 610.0), 1.0);
    }
}

TEST_F (EditorWindow, EveryChildShowsItsDesignRectangleScaledByTheWidth)
{
    open();
    for (const int width : { 353, 494, 777, 1413 })
    {
        editor->setSize (width, static_cast<int> (width / (1413.0 / 610.0)));
        const float ratio = static_cast<float> (width) / 1413.0f;

        for (const auto& d : designLayout)
        {
            SCOPED_TRACE (juce::String (d.name) + " at " + juce::String (width));
            auto& c = designChild (d.name);

            // The child lays itself out in design pixels...
            EXPECT_EQ (c.getBounds(), d.bounds);
            // ...and shows scaled about the editor's origin.
            const auto shown = editor->getLocalArea (&c, c.getLocalBounds().toFloat());
            EXPECT_NEAR (shown.getX(), d.bounds.getX() * ratio, 1.0e-3);
            EXPECT_NEAR (shown.getY(), d.bounds.getY() * ratio, 1.0e-3);
            EXPECT_NEAR (shown.getWidth(), d.bounds.getWidth() * ratio, 1.0e-3);
            EXPECT_NEAR (shown.getHeight(), d.bounds.getHeight() * ratio, 1.0e-3);
        }
    }
}

TEST_F (EditorWindow, BackgroundFillsTheEditorExactly)
{
    const auto background = juce::ImageCache::getFromMemory (EmbeddedResources::morvane_back_png,
                                                             EmbeddedResources::morvane_back_pngSize);
    // The full-size comparison below reads the same coordinates in both pictures, up to (1412,
    // 609), so the image must have exactly the design size.
    ASSERT_EQ (background.getWidth(), 1413);
    ASSERT_EQ (background.getHeight(), 610);

    open();
    for (const int width : { 353, 1413 })
    {
        SCOPED_TRACE (width);
        const int height = static_cast<int> (width / (1413.0 / 610.0));
        editor->setSize (width, height);

        // The canvas starts fully transparent, so a corner that the background misses keeps alpha
        // 0.
        juce::Image canvas (juce::Image::ARGB, width, height, true);
        {
            juce::Graphics g (canvas);
            // Calling paint directly draws the editor's own content without its children, so no
            // knob or button covers the background. The inner scope ends the Graphics object
            // before pixels are read.
            editor->paint (g);
        }

        // Every corner is covered (the resampled edge may lose a trace of
        // coverage), and at full size the picture is the image itself.
        for (const auto p : { juce::Point<int> (0, 0), { width - 1, 0 }, { 0, height - 1 }, { width - 1, height - 1 } })
            EXPECT_GE (canvas.getPixelAt (p.x, p.y).getAlpha(), 250) << p.toString();

        // At 353 the picture is resampled and its pixels have no exact counterpart in the image,
        // so only the full width is compared by colour.
        if (width == 1413)
        {
            for (const auto p : { juce::Point<int> (0, 0), { 700, 300 }, { 1412, 609 } })
                EXPECT_EQ (canvas.getPixelAt (p.x, p.y).getARGB(), background.getPixelAt (p.x, p.y).getARGB());
        }
    }
}

TEST_F (EditorWindow, MeterRepaintsOnlyForANewFrameAtEveryScale)
{
    open();
    auto& vu = childOfType<FilmStripComponent>();
    auto& previous = child<juce::Button> ("Previous Preset Button");
    RepaintQueue screen (*editor, juce::Colours::transparentBlack);

    for (const int width : { 353, 494, 777, 1413 })
    {
        SCOPED_TRACE (width);
        editor->setSize (width, juce::roundToInt (width / (1413.0 / 610.0)));
        screen.fitContent();
        screen.paintPending();
        const auto vuOnScreen = editor->getLocalArea (&vu, vu.getLocalBounds());

        processor->meterLevel = 0.0f;
        vu.timerCallback();
        screen.paintPending();
        vu.timerCallback();
        EXPECT_FALSE (screen.hasPending()) << "idle";

        processor->meterLevel = 0.5f;
        vu.timerCallback();
        EXPECT_EQ (screen.getPending().getBounds(), vuOnScreen);
        screen.paintPending();
        vu.timerCallback();
        EXPECT_FALSE (screen.hasPending()) << "the scaled paint counts as covering the whole meter";

        // The previous button overlaps the meter's top-right corner; pressing
        // it repaints that corner with the level's new frame.
        processor->meterLevel = 0.9f;
        previous.setState (juce::Button::buttonDown);
        screen.paintPending();
        previous.setState (juce::Button::buttonNormal);
        screen.paintPending();
        vu.timerCallback();
        EXPECT_TRUE (screen.hasPending()) << "the rest of the meter still shows the earlier frame";
        screen.paintPending();

        // As a paint of the whole editor shows it; the meter's resampled
        // edge may differ by a level between the two paths.
        const auto whole = drawing::render (*editor);
        const auto shown = screen.getCanvas().getClippedImage (vuOnScreen);
        EXPECT_TRUE (drawing::sameImage (shown, whole.getClippedImage (vuOnScreen), 2));
    }
}
