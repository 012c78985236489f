// The processor's cost: a stereo block at 48 kHz through the whole chain, the
// same block through the two network sets alone, and the model-switch block.
// The input is a plucked-string signal, the two channels a little apart.
#include "PluckedString.h"
#include "processor/GuipluginAudioProcessor.h"
#include "processor/EmbeddedResources.h"
#include "tools/host/OfflineHost.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;

constexpr int sourceBlocks = 200;
// Drive at a playing setting rather than its -36 dB default, so the network
// works on guitar-level input.
constexpr float drive = -12.0f;

juce::AudioBuffer<float> signal()
{
    const auto pluck = pluckedString (sourceBlocks * blockSize + 7, sampleRate, 0.5f);
    juce::AudioBuffer<float> buffer (2, sourceBlocks * blockSize);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.setSample (ch, i, pluck[static_cast<size_t> (i + 7 * ch)] * (ch == 0 ? 1.0f : 0.8f));
    return buffer;
}

// Copies the next block of the source into block.
struct Blocks
{
    const juce::AudioBuffer<float>& source;
    int next = 0;
    void copyTo (juce::AudioBuffer<float>& block)
    {
        for (int ch = 0; ch < 2; ++ch)
            block.copyFrom (ch, 0, source, ch, next * blockSize, blockSize);
        next = (next + 1) % sourceBlocks;
    }
};

void setDrive (OfflineHost& host)
{
    juce::String error;
    host.setParameter ("driveKnob", drive, error);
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
    setDrive (host);
    host.prepare (sampleRate);
    const auto source = signal();
    Blocks blocks { source };
    juce::AudioBuffer<float> buffer (2, blockSize);
    blocks.copyTo (buffer);
    host.process (buffer); // the model load
    static_cast<GuipluginAudioProcessor&> (host.getProcessor()).fadeCountdown = 0;

    for (auto _ : state)
    {
        blocks.copyTo (buffer);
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
    auto source = signal();
    source.applyGain (juce::Decibels::decibelsToGain (drive));
    Blocks blocks { source };
    juce::AudioBuffer<float> buffer (2, blockSize);
    for (auto _ : state)
    {
        blocks.copyTo (buffer);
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
    setDrive (host);
    host.prepare (sampleRate);
    const auto source = signal();
    Blocks blocks { source };
    juce::AudioBuffer<float> buffer (2, blockSize);
    bool boost = false;

    for (auto _ : state)
    {
        boost = ! boost;
        juce::String error;
        state.PauseTiming();
        host.setParameter ("boostButton", boost ? 1.0f : 0.0f, error);
        blocks.copyTo (buffer);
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
