/*
 * Checks the fast exponential, sigmoid and tanh, mostly down to the last bit, so that a changed
 * constant or order of operations can show up as a failure. The scalar functions are held against
 * fixed bit patterns and, within a tolerance, against the standard library. The four-lane forms
 * are then held against the scalar ones, which makes the scalar results the reference for both.
 */
#include "model/FastMath.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

namespace
{
// Copying the bytes is the defined way to read a float's representation. Comparing bits separates
// values that == treats as equal: 0.0f gives 0x00000000 and -0.0f gives 0x80000000.
std::uint32_t bitsOf (float value)
{
    std::uint32_t bits;
    std::memcpy (&bits, &value, sizeof bits);
    return bits;
}

float withBits (std::uint32_t bits)
{
    float value;
    std::memcpy (&value, &bits, sizeof value);
    return value;
}

using Function = float (*) (float);

const float kInfinity = std::numeric_limits<float>::infinity();
const float kNaN = std::numeric_limits<float>::quiet_NaN();
// Hides fastmath::kRange inside this namespace, even under a using-directive, so the constants
// test has to qualify the header's own value.
const float kRange = withBits (0x42B0C0A5u); // 88.37626

TEST (FastMath, ConstantsAreTheNearestFloatsToTheirDecimals)
{
    struct Constant { float value; std::uint32_t bits; double decimal; };
    using namespace fastmath;
    const Constant constants[] = {
        { kLog2e, kLog2eBits, 1.442695 }, { kRound, kRoundBits, 8388608.0 },
        { kLn2High, kLn2HighBits, 0.693359375 }, { kLn2Low, kLn2LowBits, 0.00021219444 },
        { kExpP0, kExpP0Bits, 0.0013997796 }, { kExpP1, kExpP1Bits, 0.008395563 },
        { kExpP2, kExpP2Bits, 0.0416654 }, { kExpP3, kExpP3Bits, 0.16666277 },
        { kExpP4, kExpP4Bits, 0.5 }, { fastmath::kRange, kRangeBits, 88.37626 },
        { kTanhSwitch, kTanhSwitchBits, 0.625 }, { kTanhQ0, kTanhQ0Bits, -0.0057049887 },
        { kTanhQ1, kTanhQ1Bits, 0.020639088 }, { kTanhQ2, kTanhQ2Bits, -0.053739715 },
        { kTanhQ3, kTanhQ3Bits, 0.13331442 }, { kTanhQ4, kTanhQ4Bits, -0.3333328 },
    };
    for (const auto& c : constants)
    {
        // Two separate checks: the float constant agrees with its bit constant, and the decimal,
        // rounded from double to float, lands on those same bits. Editing only one of the three
        // makes a line fail.
        EXPECT_EQ (bitsOf (c.value), c.bits) << c.decimal;
        EXPECT_EQ (bitsOf (static_cast<float> (c.decimal)), c.bits) << c.decimal;
    }
}

// Results worked out independently (numpy float32, operation by operation).
TEST (FastMath, MatchesIndependentlyComputedResults)
{
    // The neighbours 0x3F1FFFFF and 0x3F200000 take different tanh branches and must give the
    // adjacent floats 0x3F0DFA3F and 0x3F0DFA40, so the switch leaves no larger step. Subnormal
    // results such as 0x006CB2BC would fail if they were flushed to zero.
    struct Case { Function function; std::uint32_t input; std::uint32_t expected; };
    const Case cases[] = {
        { fastExp, 0xC2AF0000u, 0x006CB2BCu }, // -87.5, a subnormal result
        { fastExp, 0xC1A20000u, 0x30DC9EF1u }, // -20.25
        { fastExp, 0xBF800000u, 0x3EBC5AB2u }, // -1
        { fastExp, 0xBE99999Au, 0x3F3DA643u }, // -0.3
        { fastExp, 0x3E99999Au, 0x3FACC82Cu }, // 0.3
        { fastExp, 0x3F000000u, 0x3FD3094Cu }, // 0.5
        { fastExp, 0x3F800000u, 0x402DF854u }, // 1
        { fastExp, 0x40B00000u, 0x4374B122u }, // 5.5
        { fastExp, 0x42200000u, 0x5C51106Au }, // 40
        { fastExp, 0x42B00000u, 0x7EF882B7u }, // 88
        { fastSigmoid, 0xC2B00000u, 0x0041EDC4u }, // -88
        { fastSigmoid, 0xC1480000u, 0x367A172Du }, // -12.5
        { fastSigmoid, 0xC0000000u, 0x3DF420A9u }, // -2
        { fastSigmoid, 0xBDCCCCCDu, 0x3EF335EDu }, // -0.1
        { fastSigmoid, 0x3DCCCCCDu, 0x3F066509u }, // 0.1
        { fastSigmoid, 0x3F333333u, 0x3F2B0E5Au }, // 0.7
        { fastSigmoid, 0x40400000u, 0x3F73DBE6u }, // 3
        { fastSigmoid, 0x41880000u, 0x3F800000u }, // 17
        { fastTanh, 0x3DCCCCCDu, 0x3DCC1EBCu }, // 0.1
        { fastTanh, 0xBECCCCCDu, 0xBEC288ACu }, // -0.4
        { fastTanh, 0x3F1FFFFFu, 0x3F0DFA3Fu }, // just below 0.625: polynomial
        { fastTanh, 0x3F200000u, 0x3F0DFA40u }, // 0.625: exponential form
        { fastTanh, 0xBF200000u, 0xBF0DFA40u }, // -0.625
        { fastTanh, 0x3F800000u, 0x3F42F7D6u }, // 1
        { fastTanh, 0x40400000u, 0x3F7EBBE9u }, // 3
        { fastTanh, 0xC1180000u, 0xBF800000u }, // -9.5
    };
    for (const auto& c : cases)
        EXPECT_EQ (bitsOf (c.function (withBits (c.input))), c.expected) << std::hex << "input 0x" << c.input;
}

TEST (FastMath, SpecialValues)
{
    // Bit comparison matters here: tanh(-0) must keep its sign, and the saturated results must be
    // exactly 0, 1 or -1. The bounds themselves already saturate, at the full range for the
    // sigmoid and at half of it for the tanh.
    struct Case { const char* name; Function function; float input; float expected; };
    const Case cases[] = {
        { "exp(0)", fastExp, 0.0f, 1.0f },
        { "exp(-0)", fastExp, -0.0f, 1.0f },
        { "sigmoid(0)", fastSigmoid, 0.0f, 0.5f },
        { "sigmoid(-0)", fastSigmoid, -0.0f, 0.5f },
        { "sigmoid(-range)", fastSigmoid, -kRange, 0.0f },
        { "sigmoid(-1000)", fastSigmoid, -1000.0f, 0.0f },
        { "sigmoid(range)", fastSigmoid, kRange, 1.0f },
        { "sigmoid(+inf)", fastSigmoid, kInfinity, 1.0f },
        { "sigmoid(-inf)", fastSigmoid, -kInfinity, 0.0f },
        { "tanh(0)", fastTanh, 0.0f, 0.0f },
        { "tanh(-0)", fastTanh, -0.0f, -0.0f },
        { "tanh(range/2)", fastTanh, kRange / 2.0f, 1.0f },
        { "tanh(-range/2)", fastTanh, -kRange / 2.0f, -1.0f },
        { "tanh(+inf)", fastTanh, kInfinity, 1.0f },
        { "tanh(-inf)", fastTanh, -kInfinity, -1.0f },
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ (bitsOf (c.function (c.input)), bitsOf (c.expected)) << c.name;
        float lanes[4] = { c.input, c.input, c.input, c.input };
        float out[4];
        if (c.function == fastExp)
            fastExp4 (lanes, out);
        else if (c.function == fastSigmoid)
            fastSigmoid4 (lanes, out);
        else
            fastTanh4 (lanes, out);
        EXPECT_EQ (bitsOf (out[0]), bitsOf (c.expected)) << c.name << " (vector)";
    }

    // Just inside the range the formulas still run.
    EXPECT_GT (fastSigmoid (-std::nextafter (kRange, 0.0f)), 0.0f);
    EXPECT_LT (std::fabs (fastTanh (std::nextafter (kRange / 2.0f, 0.0f))), 1.0f + 1e-6f);

    EXPECT_TRUE (std::isnan (fastSigmoid (kNaN)));
    EXPECT_TRUE (std::isnan (fastTanh (kNaN)));
    EXPECT_TRUE (std::isnan (fastExp (kNaN)));
}

TEST (FastMath, ApproximatesTheRealFunctions)
{
    // The ratio measures relative error, as the results run from about 1.6e-38 to about 1e38 and
    // an absolute tolerance would say nothing at the small end. The limits keep std::exp in the
    // normal, finite range.
    for (float x = -87.0f; x < 88.0f; x += 0.37f)
        EXPECT_NEAR (fastExp (x) / std::exp (x), 1.0f, 2e-6f) << x;
    // Absolute error suits outputs bounded by 1, and the reference is computed in double so that
    // its own rounding does not use up the 3e-7.
    for (float x = -20.0f; x < 20.0f; x += 0.013f)
    {
        EXPECT_NEAR (fastSigmoid (x), 1.0 / (1.0 + std::exp (-static_cast<double> (x))), 3e-7) << x;
        EXPECT_NEAR (fastTanh (x), std::tanh (static_cast<double> (x)), 3e-7) << x;
    }
}

// The vector forms mask per lane and skip branches per block; any mixture of
// lanes must give each lane the scalar result.
TEST (FastMath, VectorFormsMatchScalarLaneByLane)
{
    std::vector<float> values = { 0.0f, -0.0f, 0.3f, -0.6f, 0.625f, -0.625f, std::nextafter (0.625f, 0.0f),
                                  1.0f, -3.0f, 44.0f, -44.2f, kRange, -kRange, kRange / 2.0f, 100.0f, -100.0f,
                                  kInfinity, -kInfinity, kNaN, 1e-30f, -1e-30f, 1e-40f };
    std::mt19937 random (7);
    std::uniform_real_distribution<float> small (-0.7f, 0.7f), wide (-120.0f, 120.0f);
    for (int i = 0; i < 400; ++i)
        values.push_back (i % 2 == 0 ? small (random) : wide (random));
    // Blocks that are all below, all above and mixed around the tanh switch.
    for (int i = 0; i < 40; ++i)
        values.push_back (small (random) * 0.8f);
    for (int i = 0; i < 40; ++i)
        values.push_back (2.0f + std::fabs (wide (random)));
    // Where the exponential's rounding of t = x * log2(e) meets a tie (t = k
    // + 1/2, odd and even k, both signs), and the floats around the bounds
    // at which the sigmoid and the tanh saturate.
    const float log2e = withBits (0x3FB8AA3Bu);
    // Even and odd k separate the rounding rules: 2.5 goes to 2 when ties go to even but to 3 when
    // they go away from zero, while 1.5 goes to 2 either way. The largest, k = 126, gives x near
    // 87.68, still inside the range the exponential is tested on.
    for (int k : { 0, 1, 2, 5, 40, 61, 126 })
        for (float sign : { 1.0f, -1.0f })
        {
            const float tie = sign * (static_cast<float> (k) + 0.5f);
            float x = tie / log2e;
            // The division may miss the tie by a few floats, so x walks towards it; the step limit
            // ends the walk where no float multiplies to the tie exactly.
            for (int step = 0; step < 64 && x * log2e != tie; ++step)
                x = std::nextafter (x, x * log2e < tie ? kInfinity : -kInfinity);
            for (float v : { std::nextafter (x, -kInfinity), x, std::nextafter (x, kInfinity) })
                values.push_back (v);
        }
    for (float bound : { kRange, kRange / 2.0f })
        for (float sign : { 1.0f, -1.0f })
        {
            float v = sign * bound;
            // Backs up three floats so that the next loop adds three below the bound, the bound
            // itself and three above.
            for (int step = 0; step < 3; ++step)
                v = std::nextafter (v, -kInfinity);
            for (int step = 0; step < 7; ++step, v = std::nextafter (v, kInfinity))
                values.push_back (v);
        }

    struct VectorCase { Function scalar; void (*vector) (const float*, float*) noexcept; const char* name; bool boundedInput; };
    const VectorCase functions[] = { { fastExp, fastExp4, "exp", true }, { fastSigmoid, fastSigmoid4, "sigmoid", false }, { fastTanh, fastTanh4, "tanh", false } };

    for (const auto& function : functions)
    {
        std::vector<float> inputs;
        // NaN fails the fabs comparison, so it is let through explicitly; otherwise the
        // exponential would not be compared on it here.
        for (float v : values)
            if (! function.boundedInput || std::fabs (v) < kRange || std::isnan (v))
                inputs.push_back (v);
        // The vector forms read four floats at a time, so a short last block would read past the
        // end of the vector.
        while (inputs.size() % 4 != 0)
            inputs.push_back (0.5f);

        for (size_t i = 0; i < inputs.size(); i += 4)
        {
            float out[4];
            function.vector (&inputs[i], out);
            for (int lane = 0; lane < 4; ++lane)
            {
                const float expected = function.scalar (inputs[i + lane]);
                if (std::isnan (expected))
                    EXPECT_TRUE (std::isnan (out[lane])) << function.name << "(" << inputs[i + lane] << ")";
                else
                    EXPECT_EQ (bitsOf (out[lane]), bitsOf (expected)) << function.name << "(" << inputs[i + lane] << ")";
            }
        }
    }
}
} // namespace
