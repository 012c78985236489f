// Feeds arbitrary bytes to the processor's setStateInformation as a state
// chunk (a host's project chunk or a preset file). Besides crashes, hangs,
// leaks and undefined behaviour it checks the promises made about chunks:
//   - a chunk the checker refuses leaves the saved state byte for byte as it was;
//   - whatever is taken, every parameter stays finite and within its range,
//     the state saved afterwards passes the checker again and round-trips
//     byte for byte, and a block of audio processed afterwards is finite.

#include "processor/GuipluginAudioProcessor.h"
#include "processor/StateChunkReader.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

namespace
{
struct Harness
{
    juce::ScopedJuceInitialiser_GUI juce;
    GuipluginAudioProcessor processor;
    juce::StringArray ids;
    juce::AudioBuffer<float> block { 2, 64 };
    juce::MidiBuffer midi;

    Harness()
    {
        for (auto* parameter : processor.getParameters())
            ids.add (static_cast<juce::RangedAudioParameter*> (parameter)->getParameterID());
        processor.prepareToPlay (48000.0, block.getNumSamples());
    }
};

std::unique_ptr<Harness> harness;
juce::File home;

void fault (const char* what)
{
    std::fprintf (stderr, "setStateInformation: %s\n", what);
    std::abort();
}

void tearDown()
{
    harness.reset();
    home.deleteRecursively();
}
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    // The processor writes its model files into Documents: keep them in a
    // folder of our own, never the user's.
    char pattern[] = "/tmp/morvane-fuzz-state-XXXXXX";
    const char* folder = ::mkdtemp (pattern);
    if (folder == nullptr)
        fault ("cannot make a temporary HOME");
    ::setenv ("HOME", folder, 1);
    home = juce::File (folder);
    home.getChildFile ("Documents").createDirectory();

    harness = std::make_unique<Harness>();
    std::atexit (tearDown);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    auto& h = *harness;

    juce::MemoryBlock before;
    h.processor.getStateInformation (before);

    const bool acceptable = StateChunkReader (h.ids).read (data, size);
    h.processor.setStateInformation (data, static_cast<int> (juce::jmin (size, static_cast<std::size_t> (0x7fffffff))));

    juce::MemoryBlock after;
    h.processor.getStateInformation (after);

    if (! acceptable && after != before)
        fault ("a refused chunk changed the state");

    if (! StateChunkReader (h.ids).read (after.getData(), after.getSize()))
        fault ("the state saved after a chunk does not pass the checker");

    // What is saved holds only what this version knows, so it round-trips.
    h.processor.setStateInformation (after.getData(), static_cast<int> (after.getSize()));
    juce::MemoryBlock again;
    h.processor.getStateInformation (again);
    if (again != after)
        fault ("the state saved after a chunk does not round-trip");

    for (auto* parameter : h.processor.getParameters())
    {
        auto* ranged = static_cast<juce::RangedAudioParameter*> (parameter);
        const float v = h.processor.getValueTreeState().getRawParameterValue (ranged->getParameterID())->load();
        const auto& range = ranged->getNormalisableRange();

        if (! std::isfinite (v) || v < range.start || v > range.end)
            fault ("a parameter is non-finite or out of its range");
    }

    for (int ch = 0; ch < h.block.getNumChannels(); ++ch)
        for (int i = 0; i < h.block.getNumSamples(); ++i)
            h.block.setSample (ch, i, 0.5f * std::sin (0.05f * static_cast<float> (i)));

    h.processor.fadeCountdown = 0;  // hear the network, not the post-load mute
    h.processor.processBlock (h.block, h.midi);

    for (int ch = 0; ch < h.block.getNumChannels(); ++ch)
        for (int i = 0; i < h.block.getNumSamples(); ++i)
            if (! std::isfinite (h.block.getSample (ch, i)))
                fault ("the audio after a chunk is not finite");

    return 0;
}
