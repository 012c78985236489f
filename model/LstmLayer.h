#pragma once

#include <vector>

// One LSTM layer of 40 units over N inputs (N = 1, 2 or 3).
//
// Per-gate members hold their gates in the order forget, input, output,
// candidate. Every row of 40 values is 10 consecutive blocks of 4 floats;
// rows start on 32-byte boundaries so that both the 4-lane and the 8-lane
// kernels load whole blocks.
template <int N>
class LstmLayer
{
public:
    static_assert (N >= 1 && N <= 3, "the networks take 1, 2 or 3 inputs");

    static constexpr int kInputs = N;
    static constexpr int kUnits = 40;
    static constexpr int kGates = 4;

    enum Gate
    {
        forgetGate = 0,
        inputGate = 1,
        outputGate = 2,
        candidateGate = 3
    };

    // First half of a time step: forget, input and output gate values from
    // the input x (N floats) and the previous hidden state.
    void step (const float* x) noexcept;

    // Second half: the candidate values, then the new cell and hidden state.
    void updateCellState (const float* x) noexcept;

    void reset() noexcept;

    // transposed: row j holds input j's 160 gate weights in model-file row
    // order. Fills inputWeights and firstInputWeights.
    void setInputWeights (const std::vector<std::vector<float>>& transposed);

    alignas (32) float hidden[kUnits] {};
    alignas (32) float cell[kUnits] {};
    alignas (32) float inputWeights[kGates][N][kUnits] {};
    alignas (32) float firstInputWeights[kGates][kUnits] {};
    alignas (32) float recurrentWeights[kGates][kUnits][kUnits] {};
    alignas (32) float bias[kGates][kUnits] {};
    alignas (32) float gateValues[kGates][kUnits] {};
};

// Row offset in the model file's gate order (input, forget, candidate,
// output) of each gate in storage order (forget, input, output, candidate).
constexpr int kModelFileGateBlock[4] = { 1, 0, 3, 2 };

// Selects the lane width of the time step for every layer. The 8-lane
// kernel gives bit-identical results; it is used when the processor
// supports it unless switched off here.
bool lstmWideKernelAvailable() noexcept;
bool lstmWideKernelEnabled() noexcept;
void setLstmWideKernelEnabled (bool enabled) noexcept;

extern template class LstmLayer<1>;
extern template class LstmLayer<2>;
extern template class LstmLayer<3>;
