#pragma once

#include "DenseLayer.h"
#include "LstmLayer.h"

// An LSTM layer of 40 units over N inputs followed by a dense layer to one
// output. The skip connection belongs to the set, not to the network.
template <int N>
class LstmNetwork
{
public:
    static constexpr int kInputs = N;

    // One time step with input x (N floats); returns the network's value.
    float step (const float* x) noexcept
    {
        layer.step (x);
        layer.updateCellState (x);
        return dense.forward (layer.hidden);
    }

    // numSamples time steps in one call, the same results as step():
    // out[i] = value + in[i]. The first input is in[i]; for N = 2 the second
    // is conditioning[i] (ignored for N = 1). in and out may be the same
    // array. N = 1 and 2 only.
    void run (const float* in, const float* conditioning, float* out, int numSamples) noexcept;

    // Runs first and second over their own samples in one pass, the same
    // results as first.run() and second.run(). The two are stepped half a
    // step apart, so that one's sums overlap the other's activations; when
    // they hold the same weights (sameWeights) both read first's, one copy
    // in the cache. N = 1 and 2 only.
    static void runPair (LstmNetwork& first, const float* firstIn, const float* firstConditioning, float* firstOut,
                         LstmNetwork& second, const float* secondIn, const float* secondConditioning, float* secondOut,
                         int numSamples) noexcept;

    // True when every weight that a time step reads is bit for bit the same.
    bool sameWeights (const LstmNetwork& other) const noexcept;

    void reset() noexcept { layer.reset(); }

    LstmLayer<N> layer;
    DenseLayer dense;
};

extern template class LstmNetwork<1>;
extern template class LstmNetwork<2>;
