// Feeds arbitrary bytes to LstmModelSet::loadJsonFromMemory as a model text.
// Besides crashes, leaks and undefined behaviour it checks the loader's
// promises: a false result leaves the set exactly as it was; a true one loads
// only finite weights and gives what copying the loaded model into another
// set gives; and a loaded set runs a few samples whatever weights it holds.

#include "model/LstmModelSet.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace
{
LstmModelSet set;
LstmModelSet before;
LstmModelSet copy;

bool same (const LstmModelSet& a, const LstmModelSet& b)
{
    return std::memcmp (static_cast<const void*> (&a), static_cast<const void*> (&b), sizeof (LstmModelSet)) == 0;
}

bool finite (const float* values, std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i)
        if (! std::isfinite (values[i]))
            return false;
    return true;
}

template <int N>
bool finiteWeights (const LstmNetwork<N>& network)
{
    const auto& layer = network.layer;
    constexpr auto floats = [] (const auto& array) { return sizeof (array) / sizeof (float); };
    return finite (&layer.inputWeights[0][0][0], floats (layer.inputWeights))
        && finite (&layer.firstInputWeights[0][0], floats (layer.firstInputWeights))
        && finite (&layer.recurrentWeights[0][0][0], floats (layer.recurrentWeights))
        && finite (&layer.bias[0][0], floats (layer.bias))
        && finite (network.dense.weights, floats (network.dense.weights))
        && finite (&network.dense.bias, 1);
}

[[noreturn]] void fail (const char* message)
{
    std::fprintf (stderr, "%s\n", message);
    std::abort();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    std::memcpy (static_cast<void*> (&before), &set, sizeof set);
    if (! set.loadJsonFromMemory (data, size))
    {
        if (! same (before, set))
            fail ("loadJsonFromMemory returned false but changed the set");
        return 0;
    }

    std::memcpy (static_cast<void*> (&copy), &before, sizeof before);
    copy.copyLoadedModel (set);
    if (! same (copy, set))
        fail ("copyLoadedModel gave another set than the load");

    const bool finite = set.inputSize == 1   ? finiteWeights (set.network1)
                      : set.inputSize == 2 ? finiteWeights (set.network2)
                      : set.inputSize == 3 ? finiteWeights (set.network3)
                                           : true;
    if (! finite)
        fail ("a weight that is not a finite float was loaded");

    set.reset();
    float samples[16];
    for (int i = 0; i < 16; ++i)
        samples[i] = 0.1f * static_cast<float> (i - 8);
    set.process (samples, samples, 16);
    set.processConditioned (samples, 3.0f, samples, 16);
    return 0;
}
