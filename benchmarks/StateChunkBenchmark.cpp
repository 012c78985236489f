// What the state chunk costs now that it is taken from a published copy of the
// tree: the chunk itself, against the parameter state's own locked copy that
// writes into the live tree; and what a value written into the live tree costs
// now that each write republishes the copy.
#include "processor/GuipluginAudioProcessor.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace
{
void chunkFromThePublishedCopy (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;
    GuipluginAudioProcessor processor;

    for (auto _ : state)
    {
        juce::MemoryBlock block;
        processor.getStateInformation (block);
        benchmark::DoNotOptimize (block.getData());
    }
}

void chunkFromTheLockedCopy (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;
    GuipluginAudioProcessor processor;

    for (auto _ : state)
    {
        juce::MemoryBlock block;
        juce::MemoryOutputStream stream (block, false);
        processor.getValueTreeState().copyState().writeToStream (stream);
        benchmark::DoNotOptimize (block.getData());
    }
}

// Which tree the value goes into: a copy nobody listens to, the live tree as
// the processor has it (the parameter state and one published copy follow it),
// or the live tree with a second published copy, whose extra cost is what one
// republication costs.
enum class Target
{
    unfollowedCopy,
    liveTree,
    liveTreeWithSecondSnapshot
};

void valueIntoTree (benchmark::State& state, Target target)
{
    juce::ScopedJuceInitialiser_GUI juce;
    GuipluginAudioProcessor processor;
    auto& parameters = processor.getValueTreeState();
    auto unfollowed = parameters.copyState();
    std::unique_ptr<StateSnapshot> second;

    if (target == Target::liveTreeWithSecondSnapshot)
        second = std::make_unique<StateSnapshot> (parameters);

    auto child = (target == Target::unfollowedCopy ? unfollowed : parameters.state).getChildWithProperty ("id", "driveKnob");

    double value = -36.0;
    for (auto _ : state)
    {
        value = value < -1.0 ? value + 0.5 : -36.0;
        child.setProperty ("value", value, nullptr);
    }
}
} // namespace

BENCHMARK (chunkFromThePublishedCopy);
BENCHMARK (chunkFromTheLockedCopy);
BENCHMARK_CAPTURE (valueIntoTree, unfollowedCopy, Target::unfollowedCopy);
BENCHMARK_CAPTURE (valueIntoTree, liveTree, Target::liveTree);
BENCHMARK_CAPTURE (valueIntoTree, liveTreeWithSecondSnapshot, Target::liveTreeWithSecondSnapshot);

// Every processor writes model files and a preset folder into the Documents
// folder; give them a temporary home.
int main (int argc, char** argv)
{
    std::string pattern = (std::filesystem::temp_directory_path() / "morvane-bench-XXXXXX").string();
    if (::mkdtemp (pattern.data()) == nullptr)
        return 2;
    std::filesystem::create_directory (std::filesystem::path (pattern) / "Documents");
    ::setenv ("HOME", pattern.c_str(), 1);

    benchmark::Initialize (&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    std::error_code ignored;
    std::filesystem::remove_all (pattern, ignored);
    return 0;
}
