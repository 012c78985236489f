/*
 * Runs whole blocks of samples through one network or two by packing raw pointers and handing them
 * to a kernel picked at run time. Hidden state, cell state and gate values are passed as pointers
 * into each network, separately from the weights, so two channels can read one set of weights
 * while each keeps its own state. The pointers are gathered anew on each call, so nothing here
 * outlives the block.
 */
#include "LstmNetwork.h"

#include "LstmKernel.h"

#include <cstring>

namespace
{
template <int N>
ChannelBlock blockOf (LstmNetwork<N>& network, const float* in, const float* conditioning, float* out) noexcept
{
    auto& layer = network.layer;
    return { layer.hidden, layer.cell, &layer.gateValues[0][0], in, conditioning, out };
}

// Single kernels get one element behind each pointer, pair kernels arrays of two, so pair must
// match what the caller built.
template <int N>
BlockRun blockRun (bool pair) noexcept
{
#if defined(MORVANE_WIDE_KERNEL)
    if (lstmWideKernelEnabled())
    {
        if constexpr (N == 1)
            return pair ? lstmWideRunPair1 : lstmWideRun1;
        else
            return pair ? lstmWideRunPair2 : lstmWideRun2;
    }
#endif
    // The lambdas capture nothing, so they convert to plain function pointers like the wide
    // kernels' names.
    if (pair)
        return [] (const LayerArrays* w, const DenseArrays* d, const ChannelBlock* ch, int n) noexcept { runStaggered<Sse2Lanes, N> (w, d, ch, n); };
    return [] (const LayerArrays* w, const DenseArrays* d, const ChannelBlock* ch, int n) noexcept { runBlock<Sse2Lanes, N> (w, d, ch, n); };
}

// Stricter than == on floats: 0.0f and -0.0f differ, while NaNs with identical bits match.
template <class T>
bool sameBits (const T& a, const T& b) noexcept
{
    return std::memcmp (&a, &b, sizeof (T)) == 0;
}
} // namespace

template <int N>
void LstmNetwork<N>::run (const float* in, const float* conditioning, float* out, int numSamples) noexcept
{
    if (numSamples <= 0)
        return;
    const ChannelBlock channel = blockOf (*this, in, conditioning, out);
    const LayerArrays weights = arraysOf (layer);
    const DenseArrays output { dense.weights, dense.bias };
    blockRun<N> (false) (&weights, &output, &channel, numSamples);
}

template <int N>
void LstmNetwork<N>::runPair (LstmNetwork& first, const float* firstIn, const float* firstConditioning, float* firstOut,
                              LstmNetwork& second, const float* secondIn, const float* secondConditioning, float* secondOut,
                              int numSamples) noexcept
{
    // An empty block returns before the weight comparison and leaves both states as they were.
    if (numSamples <= 0)
        return;
    const ChannelBlock channels[2] = { blockOf (first, firstIn, firstConditioning, firstOut),
                                       blockOf (second, secondIn, secondConditioning, secondOut) };
    // With equal weights both channels read first's, so that one copy of
    // them serves both from the cache.
    LstmNetwork& weightSource = first.sameWeights (second) ? first : second;
    // Entry 0 is first's either way; with equal weights entry 1 holds the same pointers.
    const LayerArrays weights[2] = { arraysOf (first.layer), arraysOf (weightSource.layer) };
    const DenseArrays output[2] = { { first.dense.weights, first.dense.bias }, { weightSource.dense.weights, weightSource.dense.bias } };
    blockRun<N> (true) (weights, output, channels, numSamples);
}

// Compared afresh on each runPair, so reloading one network needs no flag; the && chain stops at
// the first array that differs.
template <int N>
bool LstmNetwork<N>::sameWeights (const LstmNetwork& other) const noexcept
{
    const auto& a = layer;
    const auto& b = other.layer;
    // Only the input array for this N counts; a difference in the other does not prevent sharing.
    const bool input = N == 1 ? sameBits (a.firstInputWeights, b.firstInputWeights) : sameBits (a.inputWeights, b.inputWeights);
    return input && sameBits (a.recurrentWeights, b.recurrentWeights) && sameBits (a.bias, b.bias)
           && sameBits (dense.weights, other.dense.weights) && sameBits (dense.bias, other.dense.bias);
}

// run and runPair are defined only here, so calling them for N = 3 would fail to link.
template class LstmNetwork<1>;
template class LstmNetwork<2>;
