// What painting the open editor costs with the software renderer. The VU
// strip's timer ticks 200 times a second; each tick may ask for a repaint of
// the strip's area, which draws the background behind it, the strip's frame
// and any child overlapping it. vuTick runs the real timer callback and then
// paints what it asked for, as the window would, with the level standing
// still (idle: no audio) or moving to another frame on every tick. For
// comparison, everyTick:1 repaints on every tick whatever the frame, as the
// strip did before it compared frames. The "core_%" counter is the share of
// one core that 200 ticks a second take; the full repaint is what a resize or
// an uncovered window costs once.
#include "editor/GuipluginAudioProcessorEditor.h"
#include "processor/GuipluginAudioProcessor.h"
#include "tests/editor/RepaintQueue.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>

namespace
{
struct OpenEditor
{
    juce::ScopedJuceInitialiser_GUI gui;
    GuipluginAudioProcessor processor;
    GuipluginAudioProcessorEditor editor { processor };
    FilmStripComponent* vu = nullptr;

    explicit OpenEditor (int width)
    {
        editor.setSize (width, static_cast<int> (width / GuipluginAudioProcessorEditor::aspectRatio));

        for (auto* c : editor.getChildren())
            if (auto* strip = dynamic_cast<FilmStripComponent*> (c))
                vu = strip;
    }
};

// The percent of one core that 200 of the timed steps a second take.
void reportCoreShare (benchmark::State& state, std::chrono::steady_clock::time_point started)
{
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - started;
    state.counters["core_%"] = elapsed.count() / static_cast<double> (state.iterations()) * 200.0 * 100.0;
}

enum Level { idle, moving };
enum Repaint { whenTheFrameChanges, everyTick };

void vuTick (benchmark::State& state)
{
    OpenEditor open (static_cast<int> (state.range (0)));
    const bool levelMoves = state.range (1) == moving;
    const bool repaintEveryTick = state.range (2) == everyTick;

    // The editor's background is opaque: nothing to paint behind it.
    RepaintQueue window (open.editor, juce::Colours::transparentBlack);
    window.paintPending();
    float level = 0.0f;
    open.processor.meterLevel = level;
    std::int64_t repaints = 0;
    const auto started = std::chrono::steady_clock::now();

    for (auto _ : state)
    {
        if (levelMoves)
        {
            // A moving needle, 1.28 frames further each tick: every tick
            // shows another frame, the most repainting a level can cause.
            level = level > 0.6f ? 0.0f : level + 0.02f;
            open.processor.meterLevel = level;
        }

        if (repaintEveryTick)
            open.vu->repaint();
        else
            open.vu->timerCallback();

        repaints += window.hasPending() ? 1 : 0;
        window.paintPending();
    }

    reportCoreShare (state, started);
    state.counters["repaints_%"] = 100.0 * static_cast<double> (repaints) / static_cast<double> (state.iterations());
}

void fullRepaint (benchmark::State& state)
{
    OpenEditor open (static_cast<int> (state.range (0)));
    RepaintQueue window (open.editor, juce::Colours::transparentBlack);

    for (auto _ : state)
    {
        open.editor.repaint();
        window.paintPending();
        benchmark::DoNotOptimize (window.getCanvas().getPixelAt (1, 1));
    }
}
} // namespace

BENCHMARK (vuTick)
    ->ArgNames ({ "width", "moving", "everyTick" })
    ->ArgsProduct ({ { 494, 1413 }, { idle, moving }, { whenTheFrameChanges, everyTick } })
    ->Unit (benchmark::kMicrosecond);
BENCHMARK (fullRepaint)->Arg (494)->Arg (1413)->Unit (benchmark::kMillisecond);

int main (int argc, char** argv)
{
    // Model files, presets and the settings file go to a scratch home.
    const auto home = juce::File::createTempFile ("morvane-bench");
    home.getChildFile ("Documents").createDirectory();
    ::setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
    ::setenv ("MORVANE_SETTINGS_FOLDER", home.getChildFile ("settings").getFullPathName().toRawUTF8(), 1);

    benchmark::Initialize (&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    home.deleteRecursively();
    return 0;
}
