#pragma once

// The time step of an LSTM layer over raw arrays, as a template over the
// lane width (SimdMath.h): the two halves that LstmLayer::step and
// updateCellState run, and the fused whole step with the dense output that
// the block runs of LstmNetwork use. Internal to the model library.
//
// Bit-exact: every lane keeps the fixed order of operations (no FMA, no
// reassociation; the library is built with -ffp-contract=off). Reordering
// is allowed only between independent lanes, blocks and gates.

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

template <int N>
class LstmLayer;

template <int N>
LayerArrays arraysOf (LstmLayer<N>& layer) noexcept
{
    return { layer.hidden,
             layer.cell,
             &layer.inputWeights[0][0][0],
             &layer.firstInputWeights[0][0],
             &layer.recurrentWeights[0][0][0],
             &layer.bias[0][0],
             &layer.gateValues[0][0] };
}

// The dense layer's arrays.
struct DenseArrays
{
    const float* weights; // [40]
    float bias;
};

// One channel's part of a block run: its state, its samples and, for the
// two-input network, the second input of every sample.
struct ChannelBlock
{
    float* hidden;
    float* cell;
    float* gateValues;
    const float* in;
    const float* conditioning; // two-input network only
    float* out;
};

// A block run steps the network once per sample and writes out[i] = y + in[i]
// for one channel, with weights[0] and dense[0], or for two, each with its
// own entry of weights and dense (only the weight arrays are read from
// `weights`; the state comes from the channel blocks).
using BlockRun = void (*) (const LayerArrays* weights, const DenseArrays* dense, const ChannelBlock* channels, int numSamples) noexcept;

// The 8-lane kernels, built in their own translation unit for AVX2 (never
// with FMA, which would change the results). Call only when
// lstmWideKernelAvailable() says so.
void lstmWideSigmoidGates1 (const LayerArrays& layer, const float* x) noexcept;
void lstmWideSigmoidGates2 (const LayerArrays& layer, const float* x) noexcept;
void lstmWideSigmoidGates3 (const LayerArrays& layer, const float* x) noexcept;
void lstmWideCandidateAndState1 (const LayerArrays& layer, const float* x) noexcept;
void lstmWideCandidateAndState2 (const LayerArrays& layer, const float* x) noexcept;
void lstmWideCandidateAndState3 (const LayerArrays& layer, const float* x) noexcept;
void lstmWideRun1 (const LayerArrays* weights, const DenseArrays* dense, const ChannelBlock* channels, int numSamples) noexcept;
void lstmWideRun2 (const LayerArrays* weights, const DenseArrays* dense, const ChannelBlock* channels, int numSamples) noexcept;
void lstmWideRunPair1 (const LayerArrays* weights, const DenseArrays* dense, const ChannelBlock* channels, int numSamples) noexcept;
void lstmWideRunPair2 (const LayerArrays* weights, const DenseArrays* dense, const ChannelBlock* channels, int numSamples) noexcept;

namespace
{
constexpr int kUnits = 40;

// a[u] = (R + bias[u]) + X for each unit of gates [gate, gate + G), into
// pre[g * kBlocks + b]: R sums h[k] times row k of the gate's recurrent
// weights over ascending k, starting from zero; X is the sample times the
// first-input row for one input, otherwise the sum over the inputs in order,
// starting from zero. These orders fix the rounding. Several gates in one
// pass over the hidden state give more independent chains.
template <class L, int N, int G>
inline void accumulateGates (const LayerArrays& w, int gate, const float* hidden, const float* x, typename L::V* pre) noexcept
{
    using V = typename L::V;
    constexpr int kBlocks = kUnits / L::kLanes;
    V acc[G][kBlocks];

    MORVANE_UNROLL
    for (int g = 0; g < G; ++g)
        MORVANE_UNROLL
        for (int b = 0; b < kBlocks; ++b)
            acc[g][b] = L::zero();

    for (int k = 0; k < kUnits; ++k)
    {
        const V h = L::broadcast (hidden[k]);
        MORVANE_UNROLL
        for (int g = 0; g < G; ++g)
        {
            const float* row = w.recurrentWeights + ((gate + g) * kUnits + k) * kUnits;
            MORVANE_UNROLL
            for (int b = 0; b < kBlocks; ++b)
                acc[g][b] = L::add (acc[g][b], L::mul (L::load (row + b * L::kLanes), h));
        }
    }

    MORVANE_UNROLL
    for (int g = 0; g < G; ++g)
    {
        const float* bias = w.bias + (gate + g) * kUnits;
        MORVANE_UNROLL
        for (int b = 0; b < kBlocks; ++b)
            acc[g][b] = L::add (acc[g][b], L::load (bias + b * L::kLanes));

        if constexpr (N == 1)
        {
            const V sample = L::broadcast (x[0]);
            const float* weights = w.firstInputWeights + (gate + g) * kUnits;
            MORVANE_UNROLL
            for (int b = 0; b < kBlocks; ++b)
                acc[g][b] = L::add (acc[g][b], L::mul (L::load (weights + b * L::kLanes), sample));
        }
        else
        {
            const float* weights = w.inputWeights + (gate + g) * N * kUnits;
            MORVANE_UNROLL
            for (int b = 0; b < kBlocks; ++b)
            {
                auto sum = L::zero();
                for (int j = 0; j < N; ++j)
                    sum = L::add (sum, L::mul (L::load (weights + j * kUnits + b * L::kLanes), L::broadcast (x[j])));
                acc[g][b] = L::add (acc[g][b], sum);
            }
        }

        MORVANE_UNROLL
        for (int b = 0; b < kBlocks; ++b)
            pre[g * kBlocks + b] = acc[g][b];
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
        accumulateGates<L, N, 1> (layer, gate, layer.hidden, x, acc);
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
    accumulateGates<L, N, 1> (layer, 3, layer.hidden, x, acc);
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

//==============================================================================
// The whole time step of one channel with the dense output, as the block runs
// use it. Each lane goes through the same operations in the same order as in
// the two halves above (and the scalar reference); what changes is how many
// independent chains run side by side. One gate of five 8-lane blocks alone
// is bound by the add latency, so the 8-lane form accumulates two gates in
// one pass over the hidden state: ten chains, as the 4-lane form has with one
// gate of ten blocks.

// The pre-activations of all four gates, into pre[gate * kBlocks + block].
template <class L, int N>
inline void stepSums (const LayerArrays& w, const float* hidden, const float* x, typename L::V* pre) noexcept
{
    constexpr int kGatesPerPass = L::kLanes == 8 ? 2 : 1;
    for (int gate = 0; gate < 4; gate += kGatesPerPass)
        accumulateGates<L, N, kGatesPerPass> (w, gate, hidden, x, pre + gate * (kUnits / L::kLanes));
}

// The rest of the step from the pre-activations: the gate values, the new
// cell and hidden state, and the dense output, returned.
template <class L>
inline float stepTail (const DenseArrays& dense, const ChannelBlock& ch, const typename L::V* pre) noexcept
{
    using V = typename L::V;
    constexpr int kBlocks = kUnits / L::kLanes;
    constexpr int kGroup = L::kTanhGroup;
    constexpr int kGateGroup = L::kGateGroup;
    constexpr int kOutputGroup = L::kOutputGroup;
    static_assert (kBlocks % kGroup == 0 && (2 * kBlocks) % kGateGroup == 0 && kBlocks % kOutputGroup == 0,
                   "activation groups must tile the rows");

    // Forget and input gates and the candidates, the new cell state; the
    // output gate only then, beside the cell's tanh: it is not needed before.
    V act[4 * kBlocks], cell[kBlocks], tanhCell[kBlocks];
    for (int b = 0; b < 2 * kBlocks; b += kGateGroup)
        fastSigmoidBlocks<L, kGateGroup> (pre + b, act + b);
    for (int b = 0; b < kBlocks; b += kGroup)
        fastTanhBlocks<L, kGroup> (pre + 3 * kBlocks + b, act + 3 * kBlocks + b);
    MORVANE_UNROLL
    for (int b = 0; b < kBlocks; ++b)
    {
        const int offset = b * L::kLanes;
        cell[b] = L::add (L::mul (act[b], L::load (ch.cell + offset)), L::mul (act[kBlocks + b], act[3 * kBlocks + b]));
        L::store (ch.cell + offset, cell[b]);
    }
    for (int b = 0; b < kBlocks; b += kOutputGroup)
        fastSigmoidBlocks<L, kOutputGroup> (pre + 2 * kBlocks + b, act + 2 * kBlocks + b);
    for (int b = 0; b < kBlocks; b += kGroup)
        fastTanhBlocks<L, kGroup> (cell + b, tanhCell + b);
    MORVANE_UNROLL
    for (int b = 0; b < kBlocks; ++b)
        for (int gate = 0; gate < 4; ++gate)
            L::store (ch.gateValues + gate * kUnits + b * L::kLanes, act[gate * kBlocks + b]);

    __m128 sums = _mm_setzero_ps();
    MORVANE_UNROLL
    for (int b = 0; b < kBlocks; ++b)
    {
        const V h = L::mul (act[2 * kBlocks + b], tanhCell[b]);
        L::store (ch.hidden + b * L::kLanes, h);
        // Four partial sums over u mod 4, ascending u.
        sums = L::addQuarters (sums, L::mul (L::load (dense.weights + b * L::kLanes), h));
    }
    // ((s0 + s2) + (s1 + s3)) + bias
    const __m128 pairs = _mm_add_ps (sums, _mm_movehl_ps (sums, sums));
    const __m128 total = _mm_add_ss (pairs, _mm_shuffle_ps (pairs, pairs, 1));
    return _mm_cvtss_f32 (_mm_add_ss (total, _mm_set_ss (dense.bias)));
}

template <int N>
inline void inputOf (const ChannelBlock& channel, int i, float* x) noexcept
{
    x[0] = channel.in[i];
    if constexpr (N == 2)
        x[1] = channel.conditioning[i];
}

// A block of samples of one channel; for N = 2 the second input comes from
// the channel's conditioning values.
template <class L, int N>
inline void runBlock (const LayerArrays* weights, const DenseArrays* dense, const ChannelBlock* ch, int numSamples) noexcept
{
    static_assert (N == 1 || N == 2, "the set runs the one- and two-input networks");
    alignas (32) typename L::V pre[4 * kUnits / L::kLanes];
    for (int i = 0; i < numSamples; ++i)
    {
        float x[4] {};
        inputOf<N> (*ch, i, x);
        stepSums<L, N> (weights[0], ch->hidden, x, pre);
        ch->out[i] = stepTail<L> (dense[0], *ch, pre) + x[0];
    }
}

// Two channels, each with its own weights (which may be the same arrays),
// stepped half a step apart. In program order each channel's activations
// (the long dependent part of a step) are followed by the other channel's
// sums, which do not depend on them, so the two overlap.
template <class L, int N>
inline void runStaggered (const LayerArrays* weights, const DenseArrays* dense, const ChannelBlock* ch, int numSamples) noexcept
{
    static_assert (N == 1 || N == 2, "the set runs the one- and two-input networks");
    alignas (32) typename L::V pre[2][4 * kUnits / L::kLanes];
    float x[2][4] {};

    inputOf<N> (ch[0], 0, x[0]);
    stepSums<L, N> (weights[0], ch[0].hidden, x[0], pre[0]);
    for (int i = 0; i < numSamples; ++i)
    {
        const float y0 = stepTail<L> (dense[0], ch[0], pre[0]);
        inputOf<N> (ch[1], i, x[1]);
        stepSums<L, N> (weights[1], ch[1].hidden, x[1], pre[1]);
        ch[0].out[i] = y0 + x[0][0];

        const float y1 = stepTail<L> (dense[1], ch[1], pre[1]);
        if (i + 1 < numSamples)
        {
            inputOf<N> (ch[0], i + 1, x[0]);
            stepSums<L, N> (weights[0], ch[0].hidden, x[0], pre[0]);
        }
        ch[1].out[i] = y1 + x[1][0];
    }
}
} // namespace
