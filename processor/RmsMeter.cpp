#include "processor/RmsMeter.h"

#include <cmath>

void RmsMeter::prepare (float sampleRate, float blockSize, int windowMilliseconds)
{
    const float blocks = static_cast<float> (windowMilliseconds) * sampleRate / (blockSize * 1000.0f);
    // A block size of 0 gives an infinite count (and 0 / 0 a NaN), which must
    // not reach the integer conversion; neither has any whole blocks to hold.
    const bool usable = std::isfinite (blocks) && blocks > 0.0f && blockSize > 0.0f;
    const auto length = usable ? static_cast<std::size_t> (blocks) : std::size_t { 0 };
    squares.assign (length, 0.0f);
    writeIndex = 0;
}

void RmsMeter::push (float sample) noexcept
{
    if (squares.empty())
        return;

    squares[writeIndex] = sample * sample;
    writeIndex = (writeIndex + 1) % squares.size();
}

float RmsMeter::getRms() const noexcept
{
    if (squares.empty())
        return 0.0f;

    float sum = 0.0f;
    for (const float square : squares)
        sum += square;

    return std::sqrt (sum / static_cast<float> (squares.size()));
}
