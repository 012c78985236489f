#pragma once

#include <cstddef>
#include <vector>

// Root-mean-square over a ring of squared values.
class RmsMeter
{
public:
    // The ring holds as many values as whole blocks fit in the window.
    void prepare (float sampleRate, float blockSize, int windowMilliseconds);
    void push (float sample) noexcept;
    float getRms() const noexcept;

    std::size_t writeIndex = 0;
    std::vector<float> squares;
};
