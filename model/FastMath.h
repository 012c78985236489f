#pragma once

#include <cstdint>

// Fast approximations of exp, the logistic sigmoid and tanh. Their exact
// results are part of the sound, so every constant is written as its bit
// pattern and every operation happens in a fixed order. The vector kernels
// (SimdMath.h) repeat the same operations lane by lane.

namespace fastmath
{
// Exact float for a bit pattern of a normal number, usable in constant
// expressions (C++17 has no constexpr bit_cast).
constexpr float floatFromBits (std::uint32_t bits)
{
    const int exponent = static_cast<int> ((bits >> 23) & 0xFFu) - 127;
    double value = 1.0 + static_cast<double> (bits & 0x7FFFFFu) / 8388608.0;
    for (int e = 0; e < exponent; ++e)
        value *= 2.0;
    for (int e = 0; e > exponent; --e)
        value /= 2.0;
    return static_cast<float> ((bits >> 31) != 0 ? -value : value);
}

constexpr std::uint32_t kLog2eBits = 0x3FB8AA3Bu;        // 1.442695
constexpr std::uint32_t kRoundBits = 0x4B000000u;        // 2^23
constexpr std::uint32_t kLn2HighBits = 0x3F318000u;      // 0.693359375
constexpr std::uint32_t kLn2LowBits = 0x395E8083u;       // 0.00021219444, added
constexpr std::uint32_t kExpP0Bits = 0x3AB778CFu;        // 0.0013997796
constexpr std::uint32_t kExpP1Bits = 0x3C098D8Bu;        // 0.008395563
constexpr std::uint32_t kExpP2Bits = 0x3D2AA957u;        // 0.0416654
constexpr std::uint32_t kExpP3Bits = 0x3E2AA9A5u;        // 0.16666277
constexpr std::uint32_t kExpP4Bits = 0x3F000000u;        // 0.5
constexpr std::uint32_t kRangeBits = 0x42B0C0A5u;        // 88.37626
constexpr std::uint32_t kTanhSwitchBits = 0x3F200000u;   // 0.625
constexpr std::uint32_t kTanhQ0Bits = 0xBBBAF0EAu;       // -0.0057049887
constexpr std::uint32_t kTanhQ1Bits = 0x3CA9134Eu;       // 0.020639088
constexpr std::uint32_t kTanhQ2Bits = 0xBD5C1E2Du;       // -0.053739715
constexpr std::uint32_t kTanhQ3Bits = 0x3E088393u;       // 0.13331442
constexpr std::uint32_t kTanhQ4Bits = 0xBEAAAA99u;       // -0.3333328

constexpr float kLog2e = floatFromBits (kLog2eBits);
constexpr float kRound = floatFromBits (kRoundBits);
constexpr float kLn2High = floatFromBits (kLn2HighBits);
constexpr float kLn2Low = floatFromBits (kLn2LowBits);
constexpr float kExpP0 = floatFromBits (kExpP0Bits);
constexpr float kExpP1 = floatFromBits (kExpP1Bits);
constexpr float kExpP2 = floatFromBits (kExpP2Bits);
constexpr float kExpP3 = floatFromBits (kExpP3Bits);
constexpr float kExpP4 = floatFromBits (kExpP4Bits);
constexpr float kRange = floatFromBits (kRangeBits);
constexpr float kTanhSwitch = floatFromBits (kTanhSwitchBits);
constexpr float kTanhQ0 = floatFromBits (kTanhQ0Bits);
constexpr float kTanhQ1 = floatFromBits (kTanhQ1Bits);
constexpr float kTanhQ2 = floatFromBits (kTanhQ2Bits);
constexpr float kTanhQ3 = floatFromBits (kTanhQ3Bits);
constexpr float kTanhQ4 = floatFromBits (kTanhQ4Bits);
} // namespace fastmath

// Scalar forms. fastExp is meant for |x| < 88.37626; the other two handle
// every input, infinities and NaN included.
float fastExp (float x) noexcept;
float fastSigmoid (float a) noexcept;
float fastTanh (float a) noexcept;

// Four lanes at once through the vector code that the network runs, so that
// the two forms can be held against each other.
void fastExp4 (const float* in, float* out) noexcept;
void fastSigmoid4 (const float* in, float* out) noexcept;
void fastTanh4 (const float* in, float* out) noexcept;
