#pragma once

// The time step of an LSTM layer over raw arrays, as a template over the
// lane width (SimdMath.h). Internal to the model library.

#include "SimdMath.h"

#ifndef MORVANE_STORE_GATE_VALUES
 #define MORVANE_STORE_GATE_VALUES 1
#endif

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

//==============================================================================
// The whole time step for C channels that share one set of weights, with the
// dense output. Each lane goes through the same operations in the same order
// as in the two halves above (and the scalar reference); what changes is how
// many independent chains run side by side. The recurrent sums are bound by
// the add latency when one gate runs alone, so the 8-lane form accumulates
// two gates of one channel, or one gate of two channels, in one pass: ten
// chains, each weight row loaded once per pass.

// Pre-activations of gates [gate, gate + G) for channels [c0, c0 + CC), into
// pre[(g * C + c) * kBlocks + b].
template <class L, int N, int C, int G, int CC>
inline void accumulateGates (const LayerArrays& w, int gate, int c0, const ChannelBlock* ch, const float (*x)[4],
                             typename L::V* pre) noexcept
{
    using V = typename L::V;
    constexpr int kBlocks = kUnits / L::kLanes;
    V acc[G][CC][kBlocks];

    MORVANE_UNROLL
    for (int g = 0; g < G; ++g)
        MORVANE_UNROLL
        for (int c = 0; c < CC; ++c)
            MORVANE_UNROLL
            for (int b = 0; b < kBlocks; ++b)
                acc[g][c][b] = L::zero();

    for (int k = 0; k < kUnits; ++k)
    {
        V h[CC];
        MORVANE_UNROLL
        for (int c = 0; c < CC; ++c)
            h[c] = L::broadcast (ch[c0 + c].hidden[k]);
        MORVANE_UNROLL
        for (int g = 0; g < G; ++g)
        {
            const float* row = w.recurrentWeights + ((gate + g) * kUnits + k) * kUnits;
            MORVANE_UNROLL
            for (int b = 0; b < kBlocks; ++b)
            {
                const V weight = L::load (row + b * L::kLanes);
                MORVANE_UNROLL
                for (int c = 0; c < CC; ++c)
                    acc[g][c][b] = L::add (acc[g][c][b], L::mul (weight, h[c]));
            }
        }
    }

    MORVANE_UNROLL
    for (int g = 0; g < G; ++g)
    {
        const float* bias = w.bias + (gate + g) * kUnits;
        MORVANE_UNROLL
        for (int c = 0; c < CC; ++c)
        {
            MORVANE_UNROLL
            for (int b = 0; b < kBlocks; ++b)
                acc[g][c][b] = L::add (acc[g][c][b], L::load (bias + b * L::kLanes));

            if constexpr (N == 1)
            {
                const V sample = L::broadcast (x[c0 + c][0]);
                const float* weights = w.firstInputWeights + (gate + g) * kUnits;
                MORVANE_UNROLL
                for (int b = 0; b < kBlocks; ++b)
                    acc[g][c][b] = L::add (acc[g][c][b], L::mul (L::load (weights + b * L::kLanes), sample));
            }
            else
            {
                const float* weights = w.inputWeights + (gate + g) * N * kUnits;
                MORVANE_UNROLL
                for (int b = 0; b < kBlocks; ++b)
                {
                    auto sum = L::zero();
                    for (int j = 0; j < N; ++j)
                        sum = L::add (sum, L::mul (L::load (weights + j * kUnits + b * L::kLanes), L::broadcast (x[c0 + c][j])));
                    acc[g][c][b] = L::add (acc[g][c][b], sum);
                }
            }

            MORVANE_UNROLL
            for (int b = 0; b < kBlocks; ++b)
                pre[((gate + g) * C + c0 + c) * kBlocks + b] = acc[g][c][b];
        }
    }
}

template <int N>
inline void inputOf (const ChannelBlock& channel, int i, float* x) noexcept
{
    x[0] = channel.in[i];
    if constexpr (N == 2)
        x[1] = channel.conditioning[i];
}

// Runs fn (first, count) over [0, total) in groups of K blocks.
template <int K, int Total, class Fn>
inline void inGroups (Fn&& fn) noexcept
{
    static_assert (Total % K == 0, "activation groups must tile the blocks");
    for (int b = 0; b < Total; b += K)
        fn (b);
}

// The pre-activations of all four gates for C channels, into
// pre[(gate * C + channel) * kBlocks + block].
template <class L, int N, int C>
inline void stepSums (const LayerArrays& w, const ChannelBlock* ch, const float (*x)[4], typename L::V* pre) noexcept
{
    if constexpr (L::kLanes == 8 && C == 1)
    {
        accumulateGates<L, N, C, 2, 1> (w, 0, 0, ch, x, pre);
        accumulateGates<L, N, C, 2, 1> (w, 2, 0, ch, x, pre);
    }
    else if constexpr (L::kLanes == 8)
    {
        static_assert (C == 2, "pairs only");
        for (int gate = 0; gate < 4; ++gate)
            accumulateGates<L, N, C, 1, 2> (w, gate, 0, ch, x, pre);
    }
    else
    {
        for (int gate = 0; gate < 4; ++gate)
            for (int c = 0; c < C; ++c)
                accumulateGates<L, N, C, 1, 1> (w, gate, c, ch, x, pre);
    }
}

// The rest of the step from the pre-activations: the gate values, the new
// cell and hidden state and the dense output of each channel.
template <class L, int C>
inline void stepTail (const DenseArrays* dense, const ChannelBlock* ch, typename L::V* pre, typename L::V* act, float* y) noexcept
{
    using V = typename L::V;
    constexpr int kBlocks = kUnits / L::kLanes;
    constexpr int kRow = C * kBlocks;
    constexpr int kGroup = L::kActivationGroup;
    constexpr int kSigmoidGroup = L::kSigmoidGroup;
    // Forget, input and output gates of every channel, then the candidates.
    inGroups<kSigmoidGroup, 3 * kRow> ([&] (int b) { fastSigmoidBlocks<L, kSigmoidGroup> (pre + b, act + b); });
    inGroups<kGroup, kRow> ([&] (int b) { fastTanhBlocks<L, kGroup> (pre + 3 * kRow + b, act + 3 * kRow + b); });

    V cell[kRow], tanhCell[kRow];
    MORVANE_UNROLL
    for (int c = 0; c < C; ++c)
        MORVANE_UNROLL
        for (int b = 0; b < kBlocks; ++b)
        {
            const int i = c * kBlocks + b;
            const int offset = b * L::kLanes;
#if MORVANE_STORE_GATE_VALUES
            for (int gate = 0; gate < 4; ++gate)
                L::store (ch[c].gateValues + gate * kUnits + offset, act[gate * kRow + i]);
#endif
            cell[i] = L::add (L::mul (act[i], L::load (ch[c].cell + offset)), L::mul (act[kRow + i], act[3 * kRow + i]));
            L::store (ch[c].cell + offset, cell[i]);
        }
    inGroups<kGroup, kRow> ([&] (int b) { fastTanhBlocks<L, kGroup> (cell + b, tanhCell + b); });

    MORVANE_UNROLL
    for (int c = 0; c < C; ++c)
    {
        __m128 sums = _mm_setzero_ps();
        MORVANE_UNROLL
        for (int b = 0; b < kBlocks; ++b)
        {
            const int i = c * kBlocks + b;
            const V h = L::mul (act[2 * kRow + i], tanhCell[i]);
            L::store (ch[c].hidden + b * L::kLanes, h);
            // Four partial sums over u mod 4, ascending u.
            sums = L::addQuarters (sums, L::mul (L::load (dense[c].weights + b * L::kLanes), h));
        }
        // ((s0 + s2) + (s1 + s3)) + bias
        const __m128 pairs = _mm_add_ps (sums, _mm_movehl_ps (sums, sums));
        const __m128 total = _mm_add_ss (pairs, _mm_shuffle_ps (pairs, pairs, 1));
        y[c] = _mm_cvtss_f32 (_mm_add_ss (total, _mm_set_ss (dense[c].bias)));
    }
}

template <class L, int N, int C>
inline void fullStep (const LayerArrays& w, const DenseArrays* dense, const ChannelBlock* ch, const float (*x)[4], float* y) noexcept
{
    using V = typename L::V;
    constexpr int kRow = C * (kUnits / L::kLanes);
    alignas (32) V pre[4 * kRow], act[4 * kRow];
    stepSums<L, N, C> (w, ch, x, pre);
    stepTail<L, C> (dense, ch, pre, act, y);
}

// A block of samples through fullStep; for N = 2 the second input comes from
// the channel's conditioning values. Every channel uses weights[0] and
// dense[0].
template <class L, int N, int C>
inline void runBlock (const LayerArrays* weights, const DenseArrays* dense, const ChannelBlock* ch, int numSamples) noexcept
{
    static_assert (N == 1 || N == 2, "the set runs the one- and two-input networks");
    DenseArrays shared[C];
    for (auto& d : shared)
        d = dense[0];
    for (int i = 0; i < numSamples; ++i)
    {
        float x[C][4] {};
        MORVANE_UNROLL
        for (int c = 0; c < C; ++c)
            inputOf<N> (ch[c], i, x[c]);
        float y[C];
        fullStep<L, N, C> (weights[0], shared, ch, x, y);
        MORVANE_UNROLL
        for (int c = 0; c < C; ++c)
            ch[c].out[i] = y[c] + x[c][0];
    }
}

// Two channels, each with its own weights (which may be the same arrays),
// stepped half a step apart: the sums of one channel run while the other
// works through its activations, the long dependent part of a step.
template <class L, int N>
inline void runStaggered (const LayerArrays* weights, const DenseArrays* dense, const ChannelBlock* ch, int numSamples) noexcept
{
    using V = typename L::V;
    constexpr int kRow = kUnits / L::kLanes;
    alignas (32) V pre[2][4 * kRow], act[4 * kRow];
    float x[2][4] {};
    float y;

    inputOf<N> (ch[0], 0, x[0]);
    stepSums<L, N, 1> (weights[0], ch, x, pre[0]);
    for (int i = 0; i < numSamples; ++i)
    {
        inputOf<N> (ch[1], i, x[1]);
        stepSums<L, N, 1> (weights[1], ch + 1, x + 1, pre[1]);
        stepTail<L, 1> (dense, ch, pre[0], act, &y);
        ch[0].out[i] = y + x[0][0];

        if (i + 1 < numSamples)
        {
            inputOf<N> (ch[0], i + 1, x[0]);
            stepSums<L, N, 1> (weights[0], ch, x, pre[0]);
        }
        stepTail<L, 1> (dense + 1, ch + 1, pre[1], act, &y);
        ch[1].out[i] = y + x[1][0];
    }
}
} // namespace
