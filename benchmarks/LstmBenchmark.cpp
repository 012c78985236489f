// Time per sample of one channel's network set: the vector time step (4-lane
// and, where available, 8-lane kernels) against the plain scalar loop.
// Prints the ratios and the arithmetic rate they imply at the end of the run.

#include "model/LstmModelSet.h"
#include "tests/model/ScalarReference.h"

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
constexpr int kBlock = 512;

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
            layer.firstInputWeights[g][u] = layer.inputWeights[g][0][u];
            for (int k = 0; k < 40; ++k)
                layer.recurrentWeights[g][k][u] = weight (random);
            layer.bias[g][u] = weight (random);
        }
    for (auto& w : network.dense.weights)
        w = weight (random);
}

std::unique_ptr<LstmModelSet> makeSet()
{
    auto set = std::make_unique<LstmModelSet>();
    std::mt19937 random (1);
    fillRandomWeights (set->network1, random);
    fillRandomWeights (set->network2, random);
    return set;
}

std::vector<float> makeSignal()
{
    std::vector<float> signal (kBlock);
    for (int i = 0; i < kBlock; ++i)
        signal[static_cast<size_t> (i)] = 0.5f * std::sin (0.05f * static_cast<float> (i));
    return signal;
}

enum class Kernel { narrow, wide, scalar };

void setKernel (benchmark::State& state, Kernel kernel)
{
    if (kernel == Kernel::wide && ! lstmWideKernelAvailable())
        state.SkipWithError ("no AVX2 on this processor");
    setLstmWideKernelEnabled (kernel == Kernel::wide);
}

void runProcess (benchmark::State& state, Kernel kernel)
{
    setKernel (state, kernel);
    auto set = makeSet();
    const auto in = makeSignal();
    std::vector<float> out (kBlock);
    for (auto _ : state)
    {
        if (kernel == Kernel::scalar)
            scalarref::process (*set, in.data(), out.data(), kBlock);
        else
            set->process (in.data(), out.data(), kBlock);
        benchmark::DoNotOptimize (out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed (state.iterations() * kBlock);
}

void runConditioned (benchmark::State& state, Kernel kernel)
{
    setKernel (state, kernel);
    auto set = makeSet();
    const auto in = makeSignal();
    std::vector<float> out (kBlock);
    float drive = 0.0f;
    for (auto _ : state)
    {
        // A new value every block, so that every block ramps.
        drive = drive > 20.0f ? 0.0f : drive + 1.0f;
        if (kernel == Kernel::scalar)
            scalarref::processConditioned (*set, in.data(), drive, out.data(), kBlock);
        else
            set->processConditioned (in.data(), drive, out.data(), kBlock);
        benchmark::DoNotOptimize (out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed (state.iterations() * kBlock);
}

// Collects ns per sample of every benchmark and prints the comparison last.
class SummaryReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns (const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns (runs);
        // With --benchmark_repetitions the median stands for the benchmark.
        for (const auto& run : runs)
        {
            if (run.error_occurred || run.iterations <= 0)
                continue;
            const std::string name = run.run_name.function_name;
            const double ns = run.GetAdjustedRealTime() / kBlock; // time unit is ns
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median")
                medians[name] = ns;
            else if (run.run_type == Run::RT_Iteration)
                nsPerSample[name] = ns;
        }
    }

    void Finalize() override
    {
        ConsoleReporter::Finalize();
        for (const auto& [name, ns] : medians)
            nsPerSample[name] = ns;
        // 4 gates x 40 units x (40 + n) multiply-adds at 2 flops, 200
        // activations at about 22 flops each, the cell update and the dense sum.
        auto flopsPerSample = [] (int n) { return 2.0 * 4 * 40 * (40 + n) + 200 * 22.0 + 40 * 4 + 80; };
        std::printf ("\n%-28s %12s %14s %14s\n", "benchmark", "ns/sample", "vs scalar", "GFLOP/s");
        for (const char* kind : { "process", "processConditioned" })
        {
            const std::string base = kind;
            const int n = base == "process" ? 1 : 2;
            const auto scalar = nsPerSample.find (base + "/scalar");
            for (const char* variant : { "scalar", "narrow", "wide" })
            {
                const auto found = nsPerSample.find (base + "/" + variant);
                if (found == nsPerSample.end())
                    continue;
                const double ratio = scalar != nsPerSample.end() ? scalar->second / found->second : 0.0;
                std::printf ("%-28s %12.1f %13.2fx %14.2f\n", found->first.c_str(), found->second, ratio,
                             flopsPerSample (n) / found->second);
            }
        }
        std::printf ("(flops counted per sample: %.0f for 1 input, %.0f for 2)\n", flopsPerSample (1), flopsPerSample (2));
    }

private:
    std::map<std::string, double> nsPerSample, medians;
};
} // namespace

BENCHMARK_CAPTURE (runProcess, scalar, Kernel::scalar)->Name ("process/scalar")->Unit (benchmark::kNanosecond);
BENCHMARK_CAPTURE (runProcess, narrow, Kernel::narrow)->Name ("process/narrow")->Unit (benchmark::kNanosecond);
BENCHMARK_CAPTURE (runProcess, wide, Kernel::wide)->Name ("process/wide")->Unit (benchmark::kNanosecond);
BENCHMARK_CAPTURE (runConditioned, scalar, Kernel::scalar)->Name ("processConditioned/scalar")->Unit (benchmark::kNanosecond);
BENCHMARK_CAPTURE (runConditioned, narrow, Kernel::narrow)->Name ("processConditioned/narrow")->Unit (benchmark::kNanosecond);
BENCHMARK_CAPTURE (runConditioned, wide, Kernel::wide)->Name ("processConditioned/wide")->Unit (benchmark::kNanosecond);

int main (int argc, char** argv)
{
    benchmark::Initialize (&argc, argv);
    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;
    SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks (&reporter);
    benchmark::Shutdown();
    return 0;
}
