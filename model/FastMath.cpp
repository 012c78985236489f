/*
 * Provides exp, sigmoid and tanh for one float or four. The scalar sigmoid and tanh handle large
 * inputs themselves and call fastExp only inside kRange; the four-lane forms delegate to shared
 * templates.
 */
#include "FastMath.h"

#include "SimdMath.h"

#include <cmath>
#include <cstring>

namespace
{
float floatWithBits (std::uint32_t bits) noexcept
{
    float value;
    std::memcpy (&value, &bits, sizeof value);
    return value;
}

// The vector conversion turns anything outside the int32 range (NaN
// included) into INT32_MIN; the scalar form does the same instead of
// relying on an undefined cast.
std::int32_t truncateLikeSimd (float k) noexcept
{
    if (k >= -2147483648.0f && k < 2147483648.0f)
        return static_cast<std::int32_t> (k);
    return INT32_MIN;
}
} // namespace

float fastExp (float x) noexcept
{
    using namespace fastmath;
    const float t = x * kLog2e;
    const float magnitude = std::fabs (t);
    float k = t;
    // Adding and removing the large constant rounds away the fraction, so the compiler must not
    // simplify the pair.
    if (magnitude < kRound)
        k = std::copysign ((magnitude + kRound) - kRound, t);

    const float r = (x - k * kLn2High) + k * kLn2Low;
    const float p = ((((kExpP0 * r + kExpP1) * r + kExpP2) * r + kExpP3) * r + kExpP4);
    const float e = ((r * r) * p + r) + 1.0f;

    const auto exponent = static_cast<std::uint32_t> (truncateLikeSimd (k));
    // Builds 2 to the power k from its exponent bits, valid for k from -126 to 127: k = 1 gives
    // 128 << 23, which is 2.0.
    const float s = floatWithBits ((exponent + 127u) << 23);
    return s * e;
}

float fastSigmoid (float a) noexcept
{
    using namespace fastmath;
    // NaN fails both range tests and comes out as NaN.
    const float x = -a;
    if (x >= kRange)
        return 0.0f;
    if (x <= -kRange)
        return 1.0f;
    return 1.0f / (1.0f + fastExp (x));
}

float fastTanh (float a) noexcept
{
    using namespace fastmath;
    const float d = std::fabs (a);
    float t;
    // Near zero the exponential form would subtract nearly equal numbers and lose digits.
    if (d < kTanhSwitch)
    {
        const float m = d * d;
        const float q = ((((kTanhQ0 * m + kTanhQ1) * m + kTanhQ2) * m + kTanhQ3) * m + kTanhQ4);
        t = ((q * m) * d) + d;
    }
    else if (2.0f * d >= kRange)
    {
        t = 1.0f;
    }
    else
    {
        t = 1.0f - 2.0f * (1.0f / (fastExp (2.0f * d) + 1.0f));
    }
    return std::copysign (t, a);
}

void fastExp4 (const float* in, float* out) noexcept
{
    // All four inputs are loaded before the store, so out may equal in.
    _mm_storeu_ps (out, fastExpLanes<Sse2Lanes> (_mm_loadu_ps (in)));
}

void fastSigmoid4 (const float* in, float* out) noexcept
{
    _mm_storeu_ps (out, fastSigmoidLanes<Sse2Lanes> (_mm_loadu_ps (in)));
}

void fastTanh4 (const float* in, float* out) noexcept
{
    _mm_storeu_ps (out, fastTanhLanes<Sse2Lanes> (_mm_loadu_ps (in)));
}
