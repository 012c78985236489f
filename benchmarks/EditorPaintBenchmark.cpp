// What painting the open editor costs with the software renderer. The VU
// strip repaints its own area 200 times a second; each repaint draws the
// background behind it, the strip's frame and any child overlapping it. The
// "core_%" counter is the share of one core that 200 such repaints a second
// take; the full repaint is what a resize or an uncovered window costs once.
#include "editor/GuipluginAudioProcessorEditor.h"
#include "processor/GuipluginAudioProcessor.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>

namespace
{
struct OpenEditor
{
    juce::ScopedJuceInitialiser_GUI gui;
    GuipluginAudioProcessor processor;
    GuipluginAudioProcessorEditor editor { processor };
    juce::Image canvas;

    explicit OpenEditor (int width)
    {
        editor.setSize (width, static_cast<int> (width / GuipluginAudioProcessorEditor::aspectRatio));
        canvas = juce::Image (juce::Image::RGB, editor.getWidth(), editor.getHeight(), true,
                              juce::SoftwareImageType());
    }

    juce::Rectangle<int> vuArea()
    {
        for (auto* c : editor.getChildren())
            if (auto* vu = dynamic_cast<FilmStripComponent*> (c))
                return editor.getLocalArea (vu, vu->getLocalBounds());
        return {};
    }

    void paint (juce::Rectangle<int> area)
    {
        juce::Graphics g (canvas);
        g.reduceClipRegion (area);
        editor.paintEntireComponent (g, false);
    }
};

void vuRepaint (benchmark::State& state)
{
    OpenEditor open (static_cast<int> (state.range (0)));
    const auto area = open.vuArea();
    float level = 0.0f;
    const auto started = std::chrono::steady_clock::now();

    for (auto _ : state)
    {
        // A moving needle: a different frame each repaint.
        level = level > 0.6f ? 0.0f : level + 0.013f;
        open.processor.meterLevel = level;
        open.paint (area);
        benchmark::DoNotOptimize (open.canvas.getPixelAt (area.getCentreX(), area.getCentreY()));
    }

    // Percent of one core: seconds per repaint times 200 repaints a second.
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - started;
    state.counters["core_%"] = elapsed.count() / static_cast<double> (state.iterations()) * 200.0 * 100.0;
}

void fullRepaint (benchmark::State& state)
{
    OpenEditor open (static_cast<int> (state.range (0)));

    for (auto _ : state)
    {
        open.paint (open.editor.getLocalBounds());
        benchmark::DoNotOptimize (open.canvas.getPixelAt (1, 1));
    }
}
} // namespace

BENCHMARK (vuRepaint)->Arg (494)->Arg (1413)->Unit (benchmark::kMicrosecond);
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
