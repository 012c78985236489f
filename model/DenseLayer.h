#pragma once

// The output layer: 40 hidden values to one output.
class DenseLayer
{
public:
    static constexpr int kInputs = 40;

    // y = (sum of weights[u] * hidden[u]) + bias, summed as four partial
    // sums over u mod 4 so that the vector and scalar forms agree.
    float forward (const float* hidden) const noexcept;

    alignas (32) float weights[kInputs] {};
    float bias = 0.0f;
};
