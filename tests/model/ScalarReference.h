/*
 * Feeds samples one at a time through timeStep, which reads and updates the hidden and cell state
 * kept in the set, so each call continues where the last one ended. Plain processing uses
 * network1; the conditioned form uses network2 with a second, ramped input. Both add the input
 * sample to the network's output.
 */
#pragma once

// A plain scalar form of the network set's time step and run operations,
// written straight from the algorithm with the same summation orders as the
// vector code. Shared by the bit-exactness test and the benchmark. Compile
// with -ffp-contract=off like the model library.

#include "model/FastMath.h"
#include "model/LstmModelSet.h"

namespace scalarref
{
template <int N>
float timeStep (LstmNetwork<N>& network, const float* x)
{
    auto& layer = network.layer;
    float inputs[4] = { 0.0f, 0.0f, 0.0f, 0.0f };
    for (int j = 0; j < N; ++j)
        inputs[j] = x[j];

    float a[4][40];
    for (int gate = 0; gate < 4; ++gate)
    {
        for (int u = 0; u < 40; ++u)
        {
            float r = 0.0f;
            for (int k = 0; k < 40; ++k)
                r += layer.recurrentWeights[gate][k][u] * layer.hidden[k];

            float sum;
            if (N == 1)
            {
                sum = layer.firstInputWeights[gate][u] * inputs[0];
            }
            else
            {
                sum = 0.0f;
                // Always adds four terms, with zeros past N, to keep the summation order fixed. N
                // can be at most 4.
                for (int j = 0; j < 4; ++j)
                    sum += (j < N ? layer.inputWeights[gate][j < N ? j : 0][u] : 0.0f) * inputs[j];
            }
            a[gate][u] = (r + layer.bias[gate][u]) + sum;
        }
    }

    // Starts only after all gate sums are done, since they read the hidden values overwritten
    // here.
    for (int u = 0; u < 40; ++u)
    {
        const float f = fastSigmoid (a[0][u]);
        const float i = fastSigmoid (a[1][u]);
        const float o = fastSigmoid (a[2][u]);
        const float g = fastTanh (a[3][u]);
        layer.cell[u] = f * layer.cell[u] + i * g;
        layer.hidden[u] = o * fastTanh (layer.cell[u]);
    }

    float partial[4] = { 0.0f, 0.0f, 0.0f, 0.0f };
    for (int u = 0; u < 40; ++u)
        partial[u % 4] += network.dense.weights[u] * layer.hidden[u];
    // Float addition depends on order, so this pairing is part of the result.
    return ((partial[0] + partial[2]) + (partial[1] + partial[3])) + network.dense.bias;
}

inline void process (LstmModelSet& set, const float* in, float* out, int numSamples)
{
    for (int i = 0; i < numSamples; ++i)
    {
        const float sample = in[i];
        out[i] = timeStep (set.network1, &sample) + sample;
    }
}

inline void processConditioned (LstmModelSet& set, const float* in, float value, float* out, int numSamples)
{
    if (numSamples > 0)
    {
        const bool ramp = value != set.lastConditioning;
        const float increment = ramp ? (value - set.lastConditioning) / static_cast<float> (numSamples) : 0.0f;
        for (int i = 0; i < numSamples; ++i)
        {
            const float sample = in[i];
            // Going from 0 to 1 over four samples gives 0.25, 0.5, 0.75 and 1.
            const float x[2] = { sample, ramp ? static_cast<float> (i + 1) * increment + set.lastConditioning : value };
            out[i] = timeStep (set.network2, x) + sample;
        }
    }
    // Also stored for an empty block, so the next block at this value has no ramp.
    set.lastConditioning = value;
}
} // namespace scalarref
