/*
 * Runs the two halves of an LSTM time step on the 8-lane or the 4-lane kernels and fills a layer's
 * input weights. One flag, shared by all layers, picks the lane width. For each sample step must
 * run before updateCellState, which reads the three gate rows that step has just stored.
 */
#include "LstmLayer.h"

#include "LstmKernel.h"

#include <atomic>
#include <cstring>

namespace
{
#if defined(MORVANE_WIDE_KERNEL)
bool detectWideKernel() noexcept
{
    // Detection runs from a static initialiser, so the processor data is set up explicitly before
    // the query.
    __builtin_cpu_init();
    return __builtin_cpu_supports ("avx2") != 0;
}

const bool wideKernelAvailable = detectWideKernel();
std::atomic<bool> wideKernelEnabled { wideKernelAvailable };
#else
constexpr bool wideKernelAvailable = false;
#endif

#if defined(MORVANE_WIDE_KERNEL)
using WideKernel = void (*) (const LayerArrays&, const float*) noexcept;
// Indexed by N - 1, so the order must stay one, two, three inputs.
constexpr WideKernel wideSigmoidGates[] = { lstmWideSigmoidGates1, lstmWideSigmoidGates2, lstmWideSigmoidGates3 };
constexpr WideKernel wideCandidateAndState[] = { lstmWideCandidateAndState1, lstmWideCandidateAndState2, lstmWideCandidateAndState3 };
#endif
} // namespace

bool lstmWideKernelAvailable() noexcept { return wideKernelAvailable; }
bool lstmWideKernelEnabled() noexcept
{
#if defined(MORVANE_WIDE_KERNEL)
    return wideKernelEnabled.load (std::memory_order_relaxed);
#else
    return false;
#endif
}

void setLstmWideKernelEnabled (bool enabled) noexcept
{
#if defined(MORVANE_WIDE_KERNEL)
    // Without AVX2 a request to enable stores false, so the dispatch below cannot reach an illegal
    // instruction. Relaxed order is enough because the flag guards no other data.
    wideKernelEnabled.store (enabled && wideKernelAvailable, std::memory_order_relaxed);
#else
    (void) enabled;
#endif
}

template <int N>
void LstmLayer<N>::step (const float* x) noexcept
{
    const LayerArrays arrays = arraysOf (*this);
#if defined(MORVANE_WIDE_KERNEL)
    if (wideKernelEnabled.load (std::memory_order_relaxed))
    {
        wideSigmoidGates[N - 1](arrays, x);
        return;
    }
#endif
    sigmoidGates<Sse2Lanes, N> (arrays, x);
}

template <int N>
void LstmLayer<N>::updateCellState (const float* x) noexcept
{
    // Overwrites the hidden state that step reads, so it runs once per sample.
    const LayerArrays arrays = arraysOf (*this);
#if defined(MORVANE_WIDE_KERNEL)
    if (wideKernelEnabled.load (std::memory_order_relaxed))
    {
        wideCandidateAndState[N - 1](arrays, x);
        return;
    }
#endif
    candidateAndState<Sse2Lanes, N> (arrays, x);
}

template <int N>
void LstmLayer<N>::reset() noexcept
{
    // gateValues needs no clearing: a time step rewrites each row before reading it.
    std::memset (hidden, 0, sizeof hidden);
    std::memset (cell, 0, sizeof cell);
}

template <int N>
void LstmLayer<N>::setInputWeights (const std::vector<std::vector<float>>& transposed)
{
    // Forget gate (0), unit 5 reads file row 40 * 1 + 5 = 45.
    for (int gate = 0; gate < kGates; ++gate)
        for (int unit = 0; unit < kUnits; ++unit)
            for (int j = 0; j < N; ++j)
                inputWeights[gate][j][unit] = transposed[static_cast<size_t> (j)][static_cast<size_t> (kUnits * kModelFileGateBlock[gate] + unit)];

    for (int gate = 0; gate < kGates; ++gate)
        for (int unit = 0; unit < kUnits; ++unit)
            firstInputWeights[gate][unit] = transposed[0][static_cast<size_t> (kUnits * kModelFileGateBlock[gate] + unit)];
}

template class LstmLayer<1>;
template class LstmLayer<2>;
template class LstmLayer<3>;
