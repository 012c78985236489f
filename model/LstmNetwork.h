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

    void reset() noexcept { layer.reset(); }

    LstmLayer<N> layer;
    DenseLayer dense;
};
