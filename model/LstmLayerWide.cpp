// Built with AVX2 enabled (and FMA not), see CMakeLists.txt. Only functions
// with internal linkage and the entry points below live here, so no AVX2
// code can stand in for a baseline inline function elsewhere.

#include "LstmKernel.h"

#if defined(__AVX2__)

void lstmWideSigmoidGates1 (const LayerArrays& layer, const float* x) noexcept { sigmoidGates<Avx2Lanes, 1> (layer, x); }
void lstmWideSigmoidGates2 (const LayerArrays& layer, const float* x) noexcept { sigmoidGates<Avx2Lanes, 2> (layer, x); }
void lstmWideSigmoidGates3 (const LayerArrays& layer, const float* x) noexcept { sigmoidGates<Avx2Lanes, 3> (layer, x); }
void lstmWideCandidateAndState1 (const LayerArrays& layer, const float* x) noexcept { candidateAndState<Avx2Lanes, 1> (layer, x); }
void lstmWideCandidateAndState2 (const LayerArrays& layer, const float* x) noexcept { candidateAndState<Avx2Lanes, 2> (layer, x); }
void lstmWideCandidateAndState3 (const LayerArrays& layer, const float* x) noexcept { candidateAndState<Avx2Lanes, 3> (layer, x); }

void lstmWideRun1 (const LayerArrays* weights, const DenseArrays* dense, const ChannelBlock* channels, int numSamples) noexcept
{
    runBlock<Avx2Lanes, 1> (weights, dense, channels, numSamples);
}
void lstmWideRun2 (const LayerArrays* weights, const DenseArrays* dense, const ChannelBlock* channels, int numSamples) noexcept
{
    runBlock<Avx2Lanes, 2> (weights, dense, channels, numSamples);
}
void lstmWideRunPair1 (const LayerArrays* weights, const DenseArrays* dense, const ChannelBlock* channels, int numSamples) noexcept
{
    runStaggered<Avx2Lanes, 1> (weights, dense, channels, numSamples);
}
void lstmWideRunPair2 (const LayerArrays* weights, const DenseArrays* dense, const ChannelBlock* channels, int numSamples) noexcept
{
    runStaggered<Avx2Lanes, 2> (weights, dense, channels, numSamples);
}

#endif
