#pragma once

// A guitar-like test signal: Karplus-Strong plucked strings, a new note every
// quarter second over a few open-string pitches, peaking near the given level.
// Real playing drives the network across both branches of its tanh far more
// than a sine does, which is what the headline figures need.

#include <cstddef>
#include <cstdint>
#include <vector>

inline std::vector<float> pluckedString (int numSamples, double sampleRate, float peak)
{
    std::vector<float> out (static_cast<std::size_t> (numSamples), 0.0f);
    const double pitches[] = { 82.41, 110.0, 146.83, 196.0, 246.94, 329.63, 98.0, 130.81 };
    const int noteLength = static_cast<int> (sampleRate / 4.0);
    std::uint32_t noise = 12345u;
    std::vector<float> line;
    int note = 0;
    for (int start = 0; start < numSamples; start += noteLength, ++note)
    {
        const auto period = static_cast<std::size_t> (sampleRate / pitches[note % 8]);
        line.assign (period, 0.0f);
        for (auto& s : line)
        {
            noise = noise * 1664525u + 1013904223u;
            s = static_cast<float> (static_cast<double> (noise >> 8) / 8388608.0 - 1.0);
        }
        std::size_t pos = 0;
        for (int i = start; i < numSamples && i < start + 2 * noteLength; ++i)
        {
            const std::size_t next = (pos + 1) % period;
            // Averaging two neighbours with a little loss: the string's decay.
            const float s = 0.498f * (line[pos] + line[next]);
            line[pos] = s;
            pos = next;
            out[static_cast<std::size_t> (i)] += 0.6f * peak * s;
        }
    }
    return out;
}
