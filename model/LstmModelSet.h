#pragma once

#include "LstmNetwork.h"

#include <nlohmann/json_fwd.hpp>

#include <cstddef>
#include <cstdint>
#include <vector>

// One audio channel's networks: the same LSTM shape over 1, 2 or 3 inputs.
// The whole set lives inside the object; running it never allocates, locks
// or throws. Calls on one set must not overlap.
class LstmModelSet
{
public:
    // Zeroes the state of the running network: network1 when inputSize is
    // 1, network2 otherwise.
    void reset() noexcept;

    // out[i] = network1(in[i]) + in[i]. in and out may be the same array.
    void process (const float* in, float* out, int numSamples) noexcept;

    // Runs network2 on (in[i], conditioning value), the conditioning value
    // ramping across the block from the previous call's value to value.
    void processConditioned (const float* in, float value, float* out, int numSamples) noexcept;

    // The two channels' sets in one pass: the same results, bit for bit, as
    // left.process (leftIn, leftOut, n) followed by right.process (rightIn,
    // rightOut, n). When both network1s hold the same weights (as they do
    // after loading one file into both) the two are stepped together, one
    // copy of the weights serving both; otherwise, as two sets' weights do
    // not fit the cache together, one set runs after the other.
    static void processPair (LstmModelSet& left, LstmModelSet& right, const float* leftIn, float* leftOut,
                             const float* rightIn, float* rightOut, int numSamples) noexcept;

    // The same for processConditioned, both sets given the same value.
    static void processConditionedPair (LstmModelSet& left, LstmModelSet& right, const float* leftIn, float* leftOut,
                                        const float* rightIn, float* rightOut, float value, int numSamples) noexcept;

    // Reads a model file (UTF-8 path) into memory once and loads it as
    // loadJsonFromMemory does. On success stores the file's input size and,
    // for sizes 1 to 3, fills that network's weights. On any failure returns
    // false and leaves the set exactly as it was.
    bool loadJson (const char* path) noexcept;

    // The same load from a model text already in memory: the first JSON value
    // of the bytes is parsed once; whatever follows it is not read.
    bool loadJsonFromMemory (const void* data, std::size_t size) noexcept;

    // Fills one network from the parsed model document; all six parameter
    // arrays are read and checked before anything is written. A weight or bias
    // that is not a finite float refuses the whole model.
    template <int N>
    bool setWeights (LstmNetwork<N>& network, const nlohmann::json& document) noexcept;

    // Gives this set exactly what loading source's last successfully loaded
    // model text would give it: source's input size and, for sizes 1 to 3,
    // that network's weights. Like a load, it keeps every network's state.
    void copyLoadedModel (const LstmModelSet& source) noexcept;

    std::int32_t inputSize = 1;
    float lastConditioning = 0.0f;
    float conditioningStep = 0.0f;
    bool conditioningRamp = false;
    LstmNetwork<1> network1;
    LstmNetwork<2> network2;
    LstmNetwork<3> network3;
    alignas (16) float conditionedInput[2] {};

private:
    static constexpr int kConditioningChunk = 64;

    // processConditioned in three parts, shared with the pair: the block's
    // ramp, the conditioning values of samples [first, first + count), and
    // the fields left behind by the last sample.
    bool beginConditionedBlock (float value, int numSamples) noexcept;
    void conditioningValues (float value, int first, int count, float* values) const noexcept;
    void endConditionedBlock (float value, bool ran, float lastSample, float lastValue) noexcept;
};

// matrix must have at least one row and no row shorter than the first.
std::vector<std::vector<float>> transposeMatrix (const std::vector<std::vector<float>>& matrix);
