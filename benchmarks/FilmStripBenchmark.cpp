// The VU strip's own share of a repaint: one frame of the 398 x 17664 strip
// drawn into the meter's on-screen rectangle through the editor's scale
// transform, with the software renderer, at the smallest, default and largest
// editor widths. The strip repaints 200 times a second, so the core share is
// 200 x the time per paint. The background behind the meter is not included.
#include "editor/FilmStripComponent.h"
#include "processor/EmbeddedResources.h"

#include <benchmark/benchmark.h>

#include <atomic>

namespace
{
constexpr int designWidth = 1413, designHeight = 610;
const juce::Rectangle<int> meterDesignBounds { 496, 95, 398, 276 };

void meterPaint (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI gui;
    const int width = (int) state.range (0);
    const float scale = (float) width / (float) designWidth;

    std::atomic<float> level { 0.3f };
    FilmStripComponent meter (&level, 1.0f);
    meter.setImage (juce::ImageCache::getFromMemory (EmbeddedResources::VU_png, EmbeddedResources::VU_pngSize), 64);
    meter.setBounds (meterDesignBounds);
    meter.setTransform (juce::AffineTransform::scale (scale));

    juce::Image target (juce::Image::ARGB, width, (int) (width * designHeight / designWidth), true);
    const auto onScreen = meterDesignBounds.toFloat().transformedBy (meter.getTransform()).getSmallestIntegerContainer();
    int frame = 0;

    for (auto _ : state)
    {
        // A moving level, so every paint draws another band.
        level = (float) (frame++ % 64) / 64.0f;
        juce::Graphics g (target);
        g.reduceClipRegion (onScreen);
        g.addTransform (meter.getTransform()); // as a parent paints a transformed child
        g.setOrigin (meter.getPosition());
        meter.paintEntireComponent (g, false);
    }

    if (target.getPixelAt (onScreen.getCentreX(), onScreen.getCentreY()).getAlpha() == 0)
        state.SkipWithError ("the meter drew nothing");

    // Seconds of painting per second of display: the share of one core.
    state.counters["core_share_at_200Hz"] =
        benchmark::Counter ((double) state.iterations() / 200.0, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
} // namespace

BENCHMARK (meterPaint)->Arg (353)->Arg (494)->Arg (1413)->Unit (benchmark::kMicrosecond);

BENCHMARK_MAIN();
