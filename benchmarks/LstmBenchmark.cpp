// Time per sample of one channel's network set: the vector time step (4-lane
// and, where available, 8-lane kernels) against the plain scalar loop, with
// the shipped soft model on a plucked-string signal (the headline) and with
// random weights on a sine. Prints the ratios and the arithmetic rate they
// imply at the end of the run.

#include "model/LstmModelSet.h"
#include "tests/model/ScalarReference.h"
#include "PluckedString.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace
{
// Every process call in this file takes this many samples, and both the items count and the
// ns-per-sample division in ReportRuns use it, so a run with another block length would report
// wrong times.
constexpr int kBlock = 512;

// Draws every weight uniformly from -0.3 to 0.3 for the 4 gates and 40 units of the layer, then
// for the dense sum. The order of the draws fixes which weight gets which number.
template <int N>
void fillRandomWeights (LstmNetwork<N>& network, std::mt19937& random)
{
    std::uniform_real_distribution<float> weight (-0.3f, 0.3f);
    auto& layer = network.layer;
    for (int g = 0; g < 4; ++g)
        for (int u = 0; u < 40; ++u)
        {
            for (int j = 0; j < N; ++j)
                layer.inputWeights[g][j][u] = weight (random);
            // Input 0's weights are held twice. Both copies must agree, or code that reads one
            // would compute a different network from code that reads the other.
            layer.firstInputWeights[g][u] = layer.inputWeights[g][0][u];
            for (int k = 0; k < 40; ++k)
                layer.recurrentWeights[g][k][u] = weight (random);
            layer.bias[g][u] = weight (random);
        }
    for (auto& w : network.dense.weights)
        w = weight (random);
}

std::unique_ptr<LstmModelSet> makeRandomSet()
{
    auto set = std::make_unique<LstmModelSet>();
    // The fixed seed gives the scalar, narrow and wide runs identical weights. The second network
    // continues the same sequence, so its weights differ from the first's.
    std::mt19937 random (1);
    fillRandomWeights (set->network1, random);
    fillRandomWeights (set->network2, random);
    return set;
}

// Returns null when the file cannot be loaded, and callers must check for that before use. The
// directory macro has to be a string literal, since it is joined to the file name at compile time.
std::unique_ptr<LstmModelSet> makeSoftSet()
{
    auto set = std::make_unique<LstmModelSet>();
    if (! set->loadJson (MORVANE_RESOURCES_DIR "/MRVSoft.json"))
        return nullptr;
    return set;
}

enum class Material { softPluck, randomSine };

// Two seconds of input; each iteration takes the next block of it.
std::vector<float> makeSignal (Material material)
{
    // 200 x 512 = 102,400 samples, about 2.13 s at 48 kHz. runPair starts its right channel 50
    // blocks in, so the signal must stay longer than that.
    if (material == Material::softPluck)
        return pluckedString (200 * kBlock, 48000.0, 0.5f);
    // The sine is a single block, which Blocks hands out again on every call.
    std::vector<float> signal (kBlock);
    for (int i = 0; i < kBlock; ++i)
        signal[static_cast<size_t> (i)] = 0.5f * std::sin (0.05f * static_cast<float> (i));
    return signal;
}

// A null result means the state is already marked as skipped, so the caller only has to return.
std::unique_ptr<LstmModelSet> makeSet (benchmark::State& state, Material material)
{
    auto set = material == Material::softPluck ? makeSoftSet() : makeRandomSet();
    if (set == nullptr)
        state.SkipWithError ("cannot load the soft model");
    return set;
}

// Holds a reference, so the signal must outlive it and contain at least one whole block.
struct Blocks
{
    const std::vector<float>& signal;
    size_t offset = 0;
    const float* next()
    {
        const float* block = signal.data() + offset;
        // Wraps when no whole block would follow. With 102,400 samples, offset 101,376 moves on to
        // 101,888, the last block, and from there 101,888 + 1,024 is past the end, so the next
        // offset is 0. A one-block signal stays at 0.
        offset = offset + 2 * kBlock > signal.size() ? 0 : offset + kBlock;
        return block;
    }
};

enum class Kernel { narrow, wide, scalar };

// The switch takes no model set, so each benchmark calls this first rather than rely on what the
// previous one left. After SkipWithError the caller carries on, but its timing loop runs no
// iterations.
void setKernel (benchmark::State& state, Kernel kernel)
{
    if (kernel == Kernel::wide && ! lstmWideKernelAvailable())
        state.SkipWithError ("no AVX2 on this processor");
    setLstmWideKernelEnabled (kernel == Kernel::wide);
}

// The set is built once and not reset between blocks, so its recurrent state runs on through the
// signal. Loading and signal generation stay outside the timed loop.
void runProcess (benchmark::State& state, Kernel kernel, Material material)
{
    setKernel (state, kernel);
    auto set = makeSet (state, material);
    if (set == nullptr)
        return;
    const auto signal = makeSignal (material);
    Blocks blocks { signal };
    std::vector<float> out (kBlock);
    for (auto _ : state)
    {
        const float* in = blocks.next();
        if (kernel == Kernel::scalar)
            scalarref::process (*set, in, out.data(), kBlock);
        else
            set->process (in, out.data(), kBlock);
        // Together with ClobberMemory this makes the compiler treat the output as read, so the
        // work cannot be optimised away.
        benchmark::DoNotOptimize (out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed (state.iterations() * kBlock);
}

void runConditioned (benchmark::State& state, Kernel kernel)
{
    setKernel (state, kernel);
    auto set = makeRandomSet();
    const auto signal = makeSignal (Material::randomSine);
    const float* in = signal.data();
    std::vector<float> out (kBlock);
    // Runs 1, 2, ... 21, then 0 and up again, so two successive blocks never share a value.
    float drive = 0.0f;
    for (auto _ : state)
    {
        // A new value every block, so that every block ramps.
        drive = drive > 20.0f ? 0.0f : drive + 1.0f;
        if (kernel == Kernel::scalar)
            scalarref::processConditioned (*set, in, drive, out.data(), kBlock);
        else
            set->processConditioned (in, drive, out.data(), kBlock);
        benchmark::DoNotOptimize (out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed (state.iterations() * kBlock);
}

// Both channels' sets of the soft model, as the processor runs them: stepped
// together in one pass, or one set after the other. Time per sample is per
// channel, so the figures compare directly with soft/process.
void runPair (benchmark::State& state, Kernel kernel, bool together)
{
    setKernel (state, kernel);
    auto left = makeSoftSet();
    if (left == nullptr)
    {
        state.SkipWithError ("cannot load the soft model");
        return;
    }
    // Copying the loaded set avoids a second parse and gives the right channel the same weights in
    // an object of its own.
    auto right = std::make_unique<LstmModelSet> (*left);
    const auto signal = makeSignal (Material::softPluck);
    // The right channel reads 25,600 samples ahead, about 0.53 s or two notes on, so the two
    // channels process different input.
    Blocks leftBlocks { signal }, rightBlocks { signal, 50 * kBlock };
    std::vector<float> leftOut (kBlock), rightOut (kBlock);
    for (auto _ : state)
    {
        const float* leftIn = leftBlocks.next();
        const float* rightIn = rightBlocks.next();
        if (together)
        {
            LstmModelSet::processPair (*left, *right, leftIn, leftOut.data(), rightIn, rightOut.data(), kBlock);
        }
        else
        {
            left->process (leftIn, leftOut.data(), kBlock);
            right->process (rightIn, rightOut.data(), kBlock);
        }
        benchmark::DoNotOptimize (leftOut.data());
        benchmark::DoNotOptimize (rightOut.data());
        benchmark::ClobberMemory();
    }
    // Two channels per iteration, hence twice the samples of runProcess.
    state.SetItemsProcessed (state.iterations() * kBlock * 2);
}

// Collects ns per sample of every benchmark and prints the comparison last.
class SummaryReporter : public benchmark::ConsoleReporter
{
public:
    // Runs that were skipped or failed leave no entry, and Finalize then omits their rows.
    void ReportRuns (const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns (runs);
        // With --benchmark_repetitions the median stands for the benchmark.
        for (const auto& run : runs)
        {
            if (run.error_occurred || run.iterations <= 0)
                continue;
            const std::string name = run.run_name.function_name;
            // ns per sample and channel; the pairs run two channels
            const int channels = name.rfind ("pair/", 0) == 0 ? 2 : 1;
            // Holds only while every registration below uses kNanosecond. 51,200 ns per iteration
            // gives 100 ns per sample for one channel, and a pair needs 102,400 ns for the same
            // figure.
            const double ns = run.GetAdjustedRealTime() / (kBlock * channels); // time unit is ns
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median")
                medians[name] = ns;
            else if (run.run_type == Run::RT_Iteration)
                nsPerSample[name] = ns;
        }
    }

    // Medians replace the single-run figures here, after all reports are in, so the order in which
    // they arrived does not matter.
    void Finalize() override
    {
        ConsoleReporter::Finalize();
        for (const auto& [name, ns] : medians)
            nsPerSample[name] = ns;
        // 4 gates x 40 units x (40 + n) multiply-adds at 2 flops, 200
        // activations at about 22 flops each, the cell update and the dense sum.
        auto flopsPerSample = [] (int n) { return 2.0 * 4 * 40 * (40 + n) + 200 * 22.0 + 40 * 4 + 80; };
        std::printf ("\n%-28s %12s %14s %14s\n", "benchmark", "ns/sample", "vs scalar", "GFLOP/s");
        for (const char* kind : { "soft/process", "random/process", "random/processConditioned" })
        {
            const std::string base = kind;
            const int n = base == "random/processConditioned" ? 2 : 1;
            const auto scalar = nsPerSample.find (base + "/scalar");
            for (const char* variant : { "scalar", "narrow", "wide" })
            {
                const auto found = nsPerSample.find (base + "/" + variant);
                if (found == nsPerSample.end())
                    continue;
                // Above 1 is faster than scalar: 2000 ns against 500 ns prints 4.00x. If a filter
                // left the scalar run out, the ratio prints as 0.00x.
                const double ratio = scalar != nsPerSample.end() ? scalar->second / found->second : 0.0;
                // Flops per nanosecond equal GFLOP/s without scaling. One input counts 13,120 +
                // 4,400 + 160 + 80 = 17,760 flops, so 1000 ns per sample is 17.76.
                std::printf ("%-28s %12.1f %13.2fx %14.2f\n", found->first.c_str(), found->second, ratio,
                             flopsPerSample (n) / found->second);
            }
        }
        std::printf ("(flops counted per sample: %.0f for 1 input, %.0f for 2)\n", flopsPerSample (1), flopsPerSample (2));

        std::printf ("\n%-28s %12s %14s\n", "stereo pair, soft model", "ns/channel", "vs separate");
        for (const char* variant : { "narrow", "wide" })
        {
            const auto separate = nsPerSample.find (std::string ("pair/separate/") + variant);
            const auto together = nsPerSample.find (std::string ("pair/together/") + variant);
            // The comparison needs both figures, so a lone one is dropped.
            if (separate == nsPerSample.end() || together == nsPerSample.end())
                continue;
            std::printf ("%-28s %12.1f %13.2fx\n", separate->first.c_str(), separate->second, 1.0);
            std::printf ("%-28s %12.1f %13.2fx\n", together->first.c_str(), together->second, separate->second / together->second);
        }
    }

private:
    std::map<std::string, double> nsPerSample, medians;
};
} // namespace

// The names given here are the keys Finalize looks up, so a renamed benchmark still runs but
// disappears from the summary.
BENCHMARK_CAPTURE (runProcess, softScalar, Kernel::scalar, Material::softPluck)->Name ("soft/process/scalar")->Unit (benchmark::kNanosecond);
BENCHMARK_CAPTURE (runProcess, softNarrow, Kernel::narrow, Material::softPluck)->Name ("soft/process/narrow")->Unit (benchmark::kNanosecond);
BENCHMARK_CAPTURE (runProcess, softWide, Kernel::wide, Material::softPluck)->Name ("soft/process/wide")->Unit (benchmark::kNanosecond);
BENCHMARK_CAPTURE (runProcess, scalar, Kernel::scalar, Material::randomSine)->Name ("random/process/scalar")->Unit (benchmark::kNanosecond);
BENCHMARK_CAPTURE (runProcess, narrow, Kernel::narrow, Material::randomSine)->Name ("random/process/narrow")->Unit (benchmark::kNanosecond);
BENCHMARK_CAPTURE (runProcess, wide, Kernel::wide, Material::randomSine)->Name ("random/process/wide")->Unit (benchmark::kNanosecond);
BENCHMARK_CAPTURE (runConditioned, scalar, Kernel::scalar)->Name ("random/processConditioned/scalar")->Unit (benchmark::kNanosecond);
BENCHMARK_CAPTURE (runConditioned, narrow, Kernel::narrow)->Name ("random/processConditioned/narrow")->Unit (benchmark::kNanosecond);
BENCHMARK_CAPTURE (runConditioned, wide, Kernel::wide)->Name ("random/processConditioned/wide")->Unit (benchmark::kNanosecond);
// The "pair/" prefix is what makes ReportRuns divide by two channels.
BENCHMARK_CAPTURE (runPair, separateNarrow, Kernel::narrow, false)->Name ("pair/separate/narrow")->Unit (benchmark::kNanosecond);
BENCHMARK_CAPTURE (runPair, togetherNarrow, Kernel::narrow, true)->Name ("pair/together/narrow")->Unit (benchmark::kNanosecond);
BENCHMARK_CAPTURE (runPair, separateWide, Kernel::wide, false)->Name ("pair/separate/wide")->Unit (benchmark::kNanosecond);
BENCHMARK_CAPTURE (runPair, togetherWide, Kernel::wide, true)->Name ("pair/together/wide")->Unit (benchmark::kNanosecond);

int main (int argc, char** argv)
{
    benchmark::Initialize (&argc, argv);
    // Initialize has removed the flags it knows, so a mistyped one is still there and ends the
    // program before anything runs.
    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;
    SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks (&reporter);
    benchmark::Shutdown();
    return 0;
}
