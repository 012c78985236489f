#pragma once

// The time step of an LSTM layer over raw arrays, as a template over the
// lane width (SimdMath.h). Internal to the model library.

#include "SimdMath.h"

// A layer's arrays as plain pointers, so that kernels built for another
// instruction set can work on any of the three layer types.
struct LayerArrays
{
    float* hidden;
    float* cell;
    const float* inputWeights;      // [4][n][40]
    const float* firstInputWeights; // [4][40]
    const float* recurrentWeights;  // [4][40][40]
    const float* bias;              // [4][40]
    float* gateValues;              // [4][40]
};

// The 8-lane kernels, built in their own translation unit for AVX2 (never
// with FMA, which would change the results). Call only when
// lstmWideKernelAvailable() says so.
void lstmWideSigmoidGates1 (const LayerArrays& layer, const float* x) noexcept;
void lstmWideSigmoidGates2 (const LayerArrays& layer, const float* x) noexcept;
void lstmWideSigmoidGates3 (const LayerArrays& layer, const float* x) noexcept;
void lstmWideCandidateAndState1 (const LayerArrays& layer, const float* x) noexcept;
void lstmWideCandidateAndState2 (const LayerArrays& layer, const float* x) noexcept;
void lstmWideCandidateAndState3 (const LayerArrays& layer, const float* x) noexcept;

namespace
{
constexpr int kUnits = 40;

// a[u] = (R + bias[u]) + X for one gate: R sums h[k] times row k of the
// gate's recurrent weights over ascending k, starting from zero; X is the
// sample times the first-input row for one input, otherwise the sum over the
// inputs in order, starting from zero. These orders fix the rounding.
template <class L, int N>
inline void gatePreActivations (const LayerArrays& layer, int gate, const float* x, typename L::V* acc) noexcept
{
    constexpr int kBlocks = kUnits / L::kLanes;
    const float* recurrent = layer.recurrentWeights + gate * kUnits * kUnits;

    MORVANE_UNROLL
    for (int b = 0; b < kBlocks; ++b)
        acc[b] = L::zero();

    for (int k = 0; k < kUnits; ++k)
    {
        const auto h = L::broadcast (layer.hidden[k]);
        const float* row = recurrent + k * kUnits;
        MORVANE_UNROLL
        for (int b = 0; b < kBlocks; ++b)
            acc[b] = L::add (acc[b], L::mul (L::load (row + b * L::kLanes), h));
    }

    const float* bias = layer.bias + gate * kUnits;
    MORVANE_UNROLL
    for (int b = 0; b < kBlocks; ++b)
        acc[b] = L::add (acc[b], L::load (bias + b * L::kLanes));

    if constexpr (N == 1)
    {
        const auto sample = L::broadcast (x[0]);
        const float* weights = layer.firstInputWeights + gate * kUnits;
        MORVANE_UNROLL
        for (int b = 0; b < kBlocks; ++b)
            acc[b] = L::add (acc[b], L::mul (L::load (weights + b * L::kLanes), sample));
    }
    else
    {
        const float* weights = layer.inputWeights + gate * N * kUnits;
        MORVANE_UNROLL
        for (int b = 0; b < kBlocks; ++b)
        {
            auto sum = L::zero();
            for (int j = 0; j < N; ++j)
                sum = L::add (sum, L::mul (L::load (weights + j * kUnits + b * L::kLanes), L::broadcast (x[j])));
            acc[b] = L::add (acc[b], sum);
        }
    }
}

template <class L, int N>
inline void sigmoidGates (const LayerArrays& layer, const float* x) noexcept
{
    constexpr int kBlocks = kUnits / L::kLanes;
    constexpr int kGroup = L::kActivationGroup;
    static_assert (kBlocks % kGroup == 0, "activation groups must tile a row");
    for (int gate = 0; gate < 3; ++gate)
    {
        typename L::V acc[kBlocks], values[kBlocks];
        gatePreActivations<L, N> (layer, gate, x, acc);
        for (int b = 0; b < kBlocks; b += kGroup)
            fastSigmoidBlocks<L, kGroup> (acc + b, values + b);
        float* out = layer.gateValues + gate * kUnits;
        MORVANE_UNROLL
        for (int b = 0; b < kBlocks; ++b)
            L::store (out + b * L::kLanes, values[b]);
    }
}

template <class L, int N>
inline void candidateAndState (const LayerArrays& layer, const float* x) noexcept
{
    constexpr int kBlocks = kUnits / L::kLanes;
    constexpr int kGroup = L::kActivationGroup;
    typename L::V acc[kBlocks], g[kBlocks], c[kBlocks], tanhC[kBlocks];
    gatePreActivations<L, N> (layer, 3, x, acc);
    for (int b = 0; b < kBlocks; b += kGroup)
        fastTanhBlocks<L, kGroup> (acc + b, g + b);

    const float* forget = layer.gateValues;
    const float* input = layer.gateValues + kUnits;
    const float* output = layer.gateValues + 2 * kUnits;
    float* candidate = layer.gateValues + 3 * kUnits;

    MORVANE_UNROLL
    for (int b = 0; b < kBlocks; ++b)
    {
        const int offset = b * L::kLanes;
        L::store (candidate + offset, g[b]);
        c[b] = L::add (L::mul (L::load (forget + offset), L::load (layer.cell + offset)),
                       L::mul (L::load (input + offset), g[b]));
        L::store (layer.cell + offset, c[b]);
    }
    for (int b = 0; b < kBlocks; b += kGroup)
        fastTanhBlocks<L, kGroup> (c + b, tanhC + b);
    MORVANE_UNROLL
    for (int b = 0; b < kBlocks; ++b)
    {
        const int offset = b * L::kLanes;
        L::store (layer.hidden + offset, L::mul (L::load (output + offset), tanhC[b]));
    }
}
} // namespace
