// The processor's cost: a stereo block at 48 kHz through the whole chain, the
// same block through the two network sets alone, and the model-switch block.
#include "processor/GuipluginAudioProcessor.h"
#include "processor/EmbeddedResources.h"
#include "tools/host/OfflineHost.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;

juce::AudioBuffer<float> signal()
{
    juce::AudioBuffer<float> buffer (2, blockSize);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < blockSize; ++i)
            buffer.setSample (ch, i, 0.3f * std::sin (0.02f * static_cast<float> (i + ch)));
    return buffer;
}

// Real-time factor on one core: seconds of audio per second of processing.
void reportRealTime (benchmark::State& state)
{
    state.counters["x_realtime"] = benchmark::Counter (static_cast<double> (state.iterations()) * blockSize / sampleRate,
                                                       benchmark::Counter::kIsRate);
}

void processBlockStereo (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;
    OfflineHost host (2);
    host.prepare (sampleRate);
    const auto source = signal();
    auto buffer = source;
    host.process (buffer); // the model load
    static_cast<GuipluginAudioProcessor&> (host.getProcessor()).fadeCountdown = 0;

    for (auto _ : state)
    {
        buffer.makeCopyOf (source, true);
        host.process (buffer);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }
    reportRealTime (state);
}

void networkSetsAlone (benchmark::State& state)
{
    LstmModelSet left, right;
    const auto path = GuipluginAudioProcessor::getDocumentsChildFile ("bench-model.json");
    GuipluginAudioProcessor::writeBlockToFile (
        juce::MemoryBlock (EmbeddedResources::MRVSoft_json, EmbeddedResources::MRVSoft_jsonSize), path);
    left.loadJson (path.getFullPathName().toRawUTF8());
    right.loadJson (path.getFullPathName().toRawUTF8());
    path.deleteFile();

    // As in the chain: the input at the network's level, denormals flushed.
    juce::ScopedNoDenormals noDenormals;
    const auto source = signal();
    auto buffer = source;
    for (auto _ : state)
    {
        buffer.makeCopyOf (source, true);
        left.process (buffer.getReadPointer (0), buffer.getWritePointer (0), blockSize);
        right.process (buffer.getReadPointer (1), buffer.getWritePointer (1), blockSize);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }
    reportRealTime (state);
}

void modelSwitchBlock (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;
    OfflineHost host (2);
    host.prepare (sampleRate);
    const auto source = signal();
    auto buffer = source;
    bool boost = false;

    for (auto _ : state)
    {
        boost = ! boost;
        juce::String error;
        state.PauseTiming();
        host.setParameter ("boostButton", boost ? 1.0f : 0.0f, error);
        buffer.makeCopyOf (source, true);
        state.ResumeTiming();
        host.process (buffer); // reset, four parses, then the block itself
    }
    state.SetLabel ("ms per block is Time");
}
} // namespace

BENCHMARK (processBlockStereo)->Unit (benchmark::kMicrosecond);
BENCHMARK (networkSetsAlone)->Unit (benchmark::kMicrosecond);
BENCHMARK (modelSwitchBlock)->Unit (benchmark::kMillisecond);

int main (int argc, char** argv)
{
    // Model files go to a scratch home, never the user's Documents folder.
    const auto home = juce::File::createTempFile ("morvane-bench");
    home.getChildFile ("Documents").createDirectory();
    ::setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);

    benchmark::Initialize (&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    home.deleteRecursively();
    return 0;
}
