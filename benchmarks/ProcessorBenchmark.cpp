// The processor's cost: a stereo block at 48 kHz through the whole chain, the
// same block through the two network sets alone, the model-switch block and
// the model load it contains. The input is a plucked-string signal, the two
// channels a little apart.
#include "PluckedString.h"
#include "processor/GuipluginAudioProcessor.h"
#include "processor/EmbeddedResources.h"
#include "tools/host/OfflineHost.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <string>
#include <utility>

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

// The block that switches the model: Boost flips, so the block resets the
// sets, reads the selected file, loads it into both sets and runs. Argument:
// the block size; at 64 samples and 48 kHz a block lasts 1.33 ms.
void switchModelEveryBlock (benchmark::State& state, OfflineHost& host, bool deleteFiles = false)
{
    const int samples = static_cast<int> (state.range (0));
    setDrive (host);
    const auto source = signal();
    juce::AudioBuffer<float> buffer (2, samples);
    bool boost = false;
    auto& processor = static_cast<GuipluginAudioProcessor&> (host.getProcessor());

    for (auto _ : state)
    {
        boost = ! boost;
        juce::String error;
        state.PauseTiming();
        host.setParameter ("boostButton", boost ? 1.0f : 0.0f, error);
        if (deleteFiles)
            for (const auto& file : processor.getModelFiles())
                file.deleteFile();
        for (int ch = 0; ch < 2; ++ch)
            buffer.copyFrom (ch, 0, source, ch, 0, samples);
        state.ResumeTiming();
        host.process (buffer);
    }

    if (! processor.isModelLoaded())
        state.SkipWithError ("the model did not load");
    state.SetLabel ("ms per block is Time");
}

// The shipped model files as written: their bytes are the embedded models'.
void modelSwitchBlock (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;
    OfflineHost host (2);
    host.prepare (sampleRate);
    switchModelEveryBlock (state, host);
}

// Both files gone before every switch, as when another instance has ended:
// the switch takes the embedded model and leaves putting the file back to
// the message thread.
void modelSwitchBlockMissingFiles (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;
    OfflineHost host (2);
    host.prepare (sampleRate);
    switchModelEveryBlock (state, host, true);
}

// Both files edited to other weights of the same size, so that every switch
// parses the file's text.
void modelSwitchBlockEditedFiles (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;
    OfflineHost host (2);
    host.prepare (sampleRate);

    const std::pair<const char*, juce::MemoryBlock> files[] = {
        { "MR1.json", { EmbeddedResources::MRVSoft_json, static_cast<size_t> (EmbeddedResources::MRVSoft_jsonSize) } },
        { "MR2.json", { EmbeddedResources::MRVHard_json, static_cast<size_t> (EmbeddedResources::MRVHard_jsonSize) } },
    };
    for (auto [name, text] : files)
    {
        // The first digit after the first weight's decimal point.
        auto* bytes = static_cast<char*> (text.getData());
        const auto at = std::string (bytes, text.getSize()).find ("[[") + 5;
        bytes[at] = bytes[at] == '1' ? '2' : '1';
        GuipluginAudioProcessor::writeBlockToFile (text, GuipluginAudioProcessor::getDocumentsChildFile (name));
    }
    switchModelEveryBlock (state, host);
}

// The load alone, for reference: the soft model's text parsed from memory
// once (what a switch to an edited file costs), and four loads from the
// file, one per parse that every switch used to make.
void modelTextParse (benchmark::State& state)
{
    auto set = std::make_unique<LstmModelSet>();
    for (auto _ : state)
        benchmark::DoNotOptimize (set->loadJsonFromMemory (EmbeddedResources::MRVSoft_json,
                                                           static_cast<size_t> (EmbeddedResources::MRVSoft_jsonSize)));
    state.SetLabel ("ms per load is Time");
}

void modelFileFourLoads (benchmark::State& state)
{
    const auto path = GuipluginAudioProcessor::getDocumentsChildFile ("bench-four-loads.json");
    GuipluginAudioProcessor::writeBlockToFile (
        juce::MemoryBlock (EmbeddedResources::MRVSoft_json, static_cast<size_t> (EmbeddedResources::MRVSoft_jsonSize)), path);
    auto left = std::make_unique<LstmModelSet>();
    auto right = std::make_unique<LstmModelSet>();
    const auto text = path.getFullPathName();

    for (auto _ : state)
        for (auto* set : { left.get(), left.get(), right.get(), right.get() })
            benchmark::DoNotOptimize (set->loadJson (text.toRawUTF8()));
    path.deleteFile();
    state.SetLabel ("ms per four loads is Time");
}
} // namespace

BENCHMARK (processBlockStereo)->Unit (benchmark::kMicrosecond);
BENCHMARK (networkSetsAlone)->Unit (benchmark::kMicrosecond);
BENCHMARK (modelSwitchBlock)->Arg (64)->Arg (512)->Unit (benchmark::kMillisecond);
BENCHMARK (modelSwitchBlockMissingFiles)->Arg (64)->Unit (benchmark::kMillisecond);
BENCHMARK (modelSwitchBlockEditedFiles)->Arg (64)->Unit (benchmark::kMillisecond);
BENCHMARK (modelTextParse)->Unit (benchmark::kMillisecond);
BENCHMARK (modelFileFourLoads)->Unit (benchmark::kMillisecond);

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
