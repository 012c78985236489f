/*
 * Holds the LSTM model set to bit-exact results, against a scalar reference, against separate
 * single-set runs and against worked-out conditioning ramps. A typical test builds a set from a
 * seed, copies it before anything runs, drives both over the same blocks and compares samples,
 * hidden and cell state, or the whole object byte by byte. State and the last conditioning value
 * carry over between calls, so the order of the blocks and the moment of the copy matter. Tests
 * built on the fixture run on both kernels.
 */
#include "ScalarReference.h"

#include "model/LstmModelSet.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace
{
std::uint32_t bitsOf (float value)
{
    std::uint32_t bits;
    std::memcpy (&bits, &value, sizeof bits);
    return bits;
}

// Draws weights from [-scale, scale) in a fixed order, so the generator's state on entry decides
// the whole network; moving a loop would change the weights drawn after it. Hidden and cell state
// are left as constructed.
template <int N>
void fillRandomWeights (LstmNetwork<N>& network, std::mt19937& random, float scale)
{
    std::uniform_real_distribution<float> weight (-scale, scale);
    auto& layer = network.layer;
    for (auto& gate : layer.inputWeights)
        for (auto& row : gate)
            for (auto& w : row)
                w = weight (random);
    // The two arrangements of input 0 are kept equal by the loader.
    for (int g = 0; g < 4; ++g)
        for (int u = 0; u < 40; ++u)
            layer.firstInputWeights[g][u] = layer.inputWeights[g][0][u];
    for (auto& gate : layer.recurrentWeights)
        for (auto& row : gate)
            for (auto& w : row)
                w = weight (random);
    for (auto& gate : layer.bias)
        for (auto& b : gate)
            b = weight (random);
    for (auto& w : network.dense.weights)
        w = weight (random);
    network.dense.bias = weight (random);
}

// One generator runs through the three networks in turn, so they get different weights from one
// seed. The conditioning fields and inputSize keep their constructed values, on which several
// tests rely. Larger scales push the gates harder towards saturation.
std::unique_ptr<LstmModelSet> randomSet (unsigned seed, float scale = 0.4f)
{
    auto set = std::make_unique<LstmModelSet>();
    std::mt19937 random (seed);
    fillRandomWeights (set->network1, random, scale);
    fillRandomWeights (set->network2, random, scale);
    fillRandomWeights (set->network3, random, scale);
    return set;
}

// Copies the running state along with the weights, so a twin taken before a call starts from the
// same point and one taken after it is a snapshot.
std::unique_ptr<LstmModelSet> copyOf (const LstmModelSet& set)
{
    return std::make_unique<LstmModelSet> (set);
}

std::vector<float> randomSignal (unsigned seed, int length, float amplitude)
{
    std::mt19937 random (seed);
    std::uniform_real_distribution<float> sample (-amplitude, amplitude);
    std::vector<float> signal (static_cast<size_t> (length));
    for (auto& s : signal)
        s = sample (random);
    return signal;
}

// Compares the recurrent memory after a run: two sets may have given equal samples so far and
// still differ here, which would only surface in a later block. A fatal assertion leaves this
// helper only; the calling test carries on.
template <int N>
void expectSameState (const LstmNetwork<N>& actual, const LstmNetwork<N>& expected, const char* where)
{
    for (int u = 0; u < 40; ++u)
    {
        ASSERT_EQ (bitsOf (actual.layer.hidden[u]), bitsOf (expected.layer.hidden[u])) << where << " hidden[" << u << "]";
        ASSERT_EQ (bitsOf (actual.layer.cell[u]), bitsOf (expected.layer.cell[u])) << where << " cell[" << u << "]";
    }
}

void expectSameSamples (const std::vector<float>& actual, const std::vector<float>& expected, const char* where)
{
    ASSERT_EQ (actual.size(), expected.size());
    for (size_t i = 0; i < actual.size(); ++i)
        ASSERT_EQ (bitsOf (actual[i]), bitsOf (expected[i])) << where << " sample " << i << ": " << actual[i] << " vs " << expected[i];
}

// Runs every test of the suite once with the 4-lane kernel and, where the
// processor has it, once with the 8-lane kernel.
class KernelTest : public ::testing::TestWithParam<bool>
{
protected:
    // The kernel choice outlives the test, so the old setting is read before it is replaced and
    // put back afterwards; otherwise later tests would run on whichever kernel came last.
    void SetUp() override
    {
        if (GetParam() && ! lstmWideKernelAvailable())
            GTEST_SKIP() << "no AVX2 on this processor";
        previous = lstmWideKernelEnabled();
        setLstmWideKernelEnabled (GetParam());
    }
    // Also runs after a skip, when SetUp has not stored anything, so it relies on the false that
    // previous starts with.
    void TearDown() override { setLstmWideKernelEnabled (previous); }

    bool previous = false;
};

INSTANTIATE_TEST_SUITE_P (Kernels, KernelTest, ::testing::Values (false, true),
                          [] (const auto& info) { return info.param ? "Wide" : "Narrow"; });

TEST_P (KernelTest, ProcessMatchesScalarReferenceBitForBit)
{
    for (float scale : { 0.15f, 0.4f, 1.5f })
    {
        auto set = randomSet (11, scale);
        auto reference = copyOf (*set);
        int block = 0;
        // The set and its copy run through the five blocks without a reset, so an error in the
        // carried state would spread into later ones.
        for (int length : { 1, 7, 64, 512, 33 })
        {
            // The last block drives the gates far into saturation.
            const float amplitude = block == 4 ? 60.0f : 1.5f;
            const auto in = randomSignal (100 + static_cast<unsigned> (block), length, amplitude);
            std::vector<float> out (in.size()), expected (in.size());
            set->process (in.data(), out.data(), length);
            scalarref::process (*reference, in.data(), expected.data(), length);
            expectSameSamples (out, expected, "process");
            expectSameState (set->network1, reference->network1, "process");
            ++block;
        }
    }
}

TEST_P (KernelTest, ProcessConditionedMatchesScalarReferenceBitForBit)
{
    for (float scale : { 0.15f, 0.4f, 1.5f })
    {
        auto set = randomSet (12, scale);
        auto reference = copyOf (*set);
        // Ramps up, down, none (same value twice) and from the start at 0.
        const float values[] = { 3.5f, -12.0f, -12.0f, 0.25f, 24.0f, 24.0f };
        const int lengths[] = { 64, 100, 31, 1, 512, 9 };
        // Each ramp starts from the previous value: block 0 goes from 0 to 3.5 over 64 samples, a
        // step of 0.0546875, and the one-sample block 3 jumps from -12 to 0.25 at once.
        for (int b = 0; b < 6; ++b)
        {
            const auto in = randomSignal (200 + static_cast<unsigned> (b), lengths[b], 1.5f);
            std::vector<float> out (in.size()), expected (in.size());
            set->processConditioned (in.data(), values[b], out.data(), lengths[b]);
            scalarref::processConditioned (*reference, in.data(), values[b], expected.data(), lengths[b]);
            expectSameSamples (out, expected, "processConditioned");
            expectSameState (set->network2, reference->network2, "processConditioned");
        }
    }
}

TEST_P (KernelTest, ThreeInputLayerMatchesScalarReference)
{
    auto set = randomSet (13);
    auto reference = copyOf (*set);
    const auto in = randomSignal (300, 3 * 200, 2.0f);
    // Each step takes three consecutive floats, so the 600 values make 200 steps. The bare network
    // outputs are compared, without the input that the set's block calls add.
    for (size_t i = 0; i < in.size(); i += 3)
    {
        const float y = set->network3.step (&in[i]);
        const float expected = scalarref::timeStep (reference->network3, &in[i]);
        ASSERT_EQ (bitsOf (y), bitsOf (expected)) << "step " << i / 3;
    }
    expectSameState (set->network3, reference->network3, "network3");
}

// The stereo pair against the two sets run one after the other. Each case
// changes one weight of the right set (or none): a pair that took the left
// weights for both channels where they differ would show at once.
struct PairCase
{
    const char* name;
    void (*change) (LstmModelSet& left, LstmModelSet& right);
};

// The changed elements include first and last ones, such as bias [0][0] and [3][39], so a weight
// comparison that stops short would be noticed. The first-input case alters only one of the two
// arrangements of input 0, which breaks their equality in the right set.
const PairCase pairCases[] = {
    { "same weights", [] (LstmModelSet&, LstmModelSet&) {} },
    { "recurrent weight", [] (LstmModelSet&, LstmModelSet& s) { s.network1.layer.recurrentWeights[2][39][7] += 0.25f; s.network2.layer.recurrentWeights[0][0][0] += 0.25f; } },
    { "first-input weight", [] (LstmModelSet&, LstmModelSet& s) { s.network1.layer.firstInputWeights[3][39] = -s.network1.layer.firstInputWeights[3][39]; } },
    { "input weight", [] (LstmModelSet&, LstmModelSet& s) { s.network2.layer.inputWeights[1][1][20] += 0.5f; } },
    { "bias", [] (LstmModelSet&, LstmModelSet& s) { s.network1.layer.bias[0][0] += 0.125f; s.network2.layer.bias[3][39] += 0.125f; } },
    { "dense weight", [] (LstmModelSet&, LstmModelSet& s) { s.network1.dense.weights[17] *= 2.0f; s.network2.dense.weights[0] *= 2.0f; } },
    { "dense bias, sign of zero", [] (LstmModelSet& l, LstmModelSet& r) {
          // -0.0f == 0.0f is true although the bits differ, so a comparison by value would take
          // these sets for equal; the outputs must still match the separate runs bit for bit.
          l.network1.dense.bias = l.network2.dense.bias = -0.0f;
          r.network1.dense.bias = r.network2.dense.bias = 0.0f; } },
};

TEST_P (KernelTest, StereoPairMatchesTwoSeparateSetsBitForBit)
{
    for (const auto& c : pairCases)
    {
        auto left = randomSet (71);
        auto right = copyOf (*left);
        c.change (*left, *right);
        auto leftAlone = copyOf (*left);
        auto rightAlone = copyOf (*right);

        int block = 0;
        for (int length : { 1, 64, 0, 37, 512, 2 })
        {
            // Different material per channel, the last block far into saturation.
            const float amplitude = block == 4 ? 40.0f : 1.2f;
            const auto leftIn = randomSignal (700 + static_cast<unsigned> (block), length, amplitude);
            const auto rightIn = randomSignal (800 + static_cast<unsigned> (block), length, 0.7f * amplitude);
            std::vector<float> leftOut (leftIn.size(), 9.0f), rightOut (rightIn.size(), 9.0f);
            std::vector<float> leftExpected (leftIn.size(), 9.0f), rightExpected (rightIn.size(), 9.0f);

            // Even blocks use the plain calls and odd ones the conditioned calls, so a set
            // alternates between its networks and neither call may disturb the other's state.
            // Block 2 has length 0, and block 4 sends 512 saturating samples through processPair.
            if (block % 2 == 0)
            {
                LstmModelSet::processPair (*left, *right, leftIn.data(), leftOut.data(), rightIn.data(), rightOut.data(), length);
                leftAlone->process (leftIn.data(), leftExpected.data(), length);
                rightAlone->process (rightIn.data(), rightExpected.data(), length);
            }
            else
            {
                // In place, as the processor runs it; a new value every block.
                const float value = 2.0f * static_cast<float> (block) - 3.0f;
                leftOut = leftIn;
                rightOut = rightIn;
                LstmModelSet::processConditionedPair (*left, *right, leftOut.data(), leftOut.data(), rightOut.data(),
                                                      rightOut.data(), value, length);
                leftAlone->processConditioned (leftIn.data(), value, leftExpected.data(), length);
                rightAlone->processConditioned (rightIn.data(), value, rightExpected.data(), length);
            }
            SCOPED_TRACE (std::string (c.name) + ", block " + std::to_string (block));
            expectSameSamples (leftOut, leftExpected, "left");
            expectSameSamples (rightOut, rightExpected, "right");
            ++block;
        }
        SCOPED_TRACE (c.name);
        expectSameState (left->network1, leftAlone->network1, "left network1");
        expectSameState (right->network1, rightAlone->network1, "right network1");
        expectSameState (left->network2, leftAlone->network2, "left network2");
        expectSameState (right->network2, rightAlone->network2, "right network2");
        // The state checks above name the unit that differs; the byte comparison also covers
        // weights, conditioning fields and whatever else the object holds, so a pair call must
        // leave its bookkeeping exactly as two single calls do.
        EXPECT_EQ (std::memcmp (left.get(), leftAlone.get(), sizeof (LstmModelSet)), 0) << c.name;
        EXPECT_EQ (std::memcmp (right.get(), rightAlone.get(), sizeof (LstmModelSet)), 0) << c.name;
    }
}

TEST_P (KernelTest, StereoPairRampsEachSetFromItsOwnLastValue)
{
    auto left = randomSet (81);
    auto right = copyOf (*left);
    right->lastConditioning = -6.0f; // e.g. a set reset and reloaded at another time
    auto leftAlone = copyOf (*left);
    auto rightAlone = copyOf (*right);

    const auto leftIn = randomSignal (82, 100, 0.9f);
    const auto rightIn = randomSignal (83, 100, 0.9f);
    // With 100 samples the first block steps by 0.05 on the left (0 to 5) and by 0.11 on the right
    // (-6 to 5). The second holds 5 in both, and the third steps both by -0.06, since they now
    // share a last value.
    for (float value : { 5.0f, 5.0f, -1.0f })
    {
        std::vector<float> leftOut (100), rightOut (100), leftExpected (100), rightExpected (100);
        LstmModelSet::processConditionedPair (*left, *right, leftIn.data(), leftOut.data(), rightIn.data(), rightOut.data(), value, 100);
        leftAlone->processConditioned (leftIn.data(), value, leftExpected.data(), 100);
        rightAlone->processConditioned (rightIn.data(), value, rightExpected.data(), 100);
        expectSameSamples (leftOut, leftExpected, "left");
        expectSameSamples (rightOut, rightExpected, "right");
        EXPECT_EQ (std::memcmp (left.get(), leftAlone.get(), sizeof (LstmModelSet)), 0);
        EXPECT_EQ (std::memcmp (right.get(), rightAlone.get(), sizeof (LstmModelSet)), 0);
    }
}

// processPair runs distinct weights one set after the other; the pair run
// itself must still give each channel its own network.
TEST_P (KernelTest, PairRunOfDifferentNetworksMatchesSeparateRuns)
{
    auto left = randomSet (91);
    auto right = randomSet (92);
    auto leftAlone = copyOf (*left);
    auto rightAlone = copyOf (*right);
    const auto leftIn = randomSignal (93, 200, 1.5f);
    const auto rightIn = randomSignal (94, 200, 1.5f);
    std::vector<float> leftOut (200), rightOut (200), leftExpected (200), rightExpected (200);

    // The result is compared with that of process as it stands, so runPair has to add the input to
    // the network's output itself.
    LstmNetwork<1>::runPair (left->network1, leftIn.data(), nullptr, leftOut.data(), right->network1, rightIn.data(), nullptr,
                             rightOut.data(), 200);
    leftAlone->process (leftIn.data(), leftExpected.data(), 200);
    rightAlone->process (rightIn.data(), rightExpected.data(), 200);
    expectSameSamples (leftOut, leftExpected, "left");
    expectSameSamples (rightOut, rightExpected, "right");
    expectSameState (left->network1, leftAlone->network1, "left");
    expectSameState (right->network1, rightAlone->network1, "right");
}

TEST (LstmModelSet, UnloadedSetPassesInputThrough)
{
    // With the weights as constructed the network yields 0 for finite input, so the output is the
    // input added to 0. Even 1e20f stays harmless, as its product with a zero weight is 0.
    auto set = std::make_unique<LstmModelSet>();
    const std::vector<float> in = { 0.5f, -0.0f, 0.0f, -1.25f, 1e-30f, -7.0f, 1e20f };
    std::vector<float> expected = in;
    expected[1] = 0.0f; // the network's value is +0, and +0 + -0 is +0

    std::vector<float> out (in.size());
    set->process (in.data(), out.data(), static_cast<int> (in.size()));
    expectSameSamples (out, expected, "process");

    set->processConditioned (in.data(), 5.0f, out.data(), static_cast<int> (in.size()));
    expectSameSamples (out, expected, "processConditioned");
}

TEST (LstmModelSet, EmptyBlocksWriteNothingButMoveTheConditioningValue)
{
    auto set = randomSet (21);
    const auto before = copyOf (*set);
    const float in[2] = { 0.1f, 0.2f };
    float out[2] = { 42.0f, 42.0f };

    // Negative lengths are treated like 0. The 42s show that nothing was written, and the second
    // pass finds the conditioning value already at 8.
    for (int numSamples : { 0, -5 })
    {
        set->process (in, out, numSamples);
        set->processConditioned (in, 8.0f, out, numSamples);
        EXPECT_EQ (out[0], 42.0f);
        EXPECT_EQ (out[1], 42.0f);
    }
    expectSameState (set->network1, before->network1, "empty process");
    expectSameState (set->network2, before->network2, "empty processConditioned");
    EXPECT_EQ (set->lastConditioning, 8.0f);

    // The next block ramps from 8: one sample reaches the value at once,
    // two samples pass the midpoint first.
    set->processConditioned (in, 10.0f, out, 2);
    // (10 - 8) / 2 = 1, so the two samples get 9 and 10, and conditionedInput[1] is left holding
    // the value of the last sample.
    EXPECT_TRUE (set->conditioningRamp);
    EXPECT_EQ (set->conditioningStep, 1.0f);
    EXPECT_EQ (set->conditionedInput[1], 10.0f);
}

// In place, out[i] overwrites in[i], so a sample must have served both as network input and as the
// part added to the output before it is written. The conditioned run repeats this with a ramp from
// 0 to 2 over 300 samples.
TEST (LstmModelSet, InPlaceMatchesSeparateBuffers)
{
    auto separate = randomSet (31);
    auto inPlace = copyOf (*separate);
    const auto in = randomSignal (32, 300, 1.0f);

    std::vector<float> out (in.size());
    separate->process (in.data(), out.data(), 300);
    std::vector<float> buffer = in;
    inPlace->process (buffer.data(), buffer.data(), 300);
    expectSameSamples (buffer, out, "process in place");

    separate->processConditioned (in.data(), 2.0f, out.data(), 300);
    buffer = in;
    inPlace->processConditioned (buffer.data(), 2.0f, buffer.data(), 300);
    expectSameSamples (buffer, out, "processConditioned in place");
}

// Feeds network2 of a copy with explicit conditioning values and returns what
// the set should output for them.
std::vector<float> withConditioning (LstmModelSet& copy, const std::vector<float>& in, const std::vector<float>& conditioning)
{
    // The calls advance the state of copy.network2, so they must follow the order of the set's own
    // blocks, and conditioning needs at least as many values as in. The input is added because the
    // set outputs the network's value plus the input.
    std::vector<float> out (in.size());
    for (size_t i = 0; i < in.size(); ++i)
    {
        const float x[2] = { in[i], conditioning[i] };
        out[i] = scalarref::timeStep (copy.network2, x) + in[i];
    }
    return out;
}

TEST (LstmModelSet, ConditioningRampsAcrossEachBlock)
{
    auto set = randomSet (41);
    auto reference = copyOf (*set);
    const auto in = randomSignal (42, 8, 0.5f);
    std::vector<float> out (8);

    struct Block { float value; std::vector<float> expected; };
    // The steps are 0.5, 0 and -1, exact in float, so the expected lists can be written out: the
    // third block runs from 4 to -4 over 8 samples and its first sample gets 3.
    const Block blocks[] = {
        // The first block after construction starts from 0.
        { 4.0f, { 0.5f, 1.0f, 1.5f, 2.0f, 2.5f, 3.0f, 3.5f, 4.0f } },
        // Unchanged value: fed as it is.
        { 4.0f, { 4.0f, 4.0f, 4.0f, 4.0f, 4.0f, 4.0f, 4.0f, 4.0f } },
        { -4.0f, { 3.0f, 2.0f, 1.0f, 0.0f, -1.0f, -2.0f, -3.0f, -4.0f } },
    };
    for (const auto& block : blocks)
    {
        set->processConditioned (in.data(), block.value, out.data(), 8);
        expectSameSamples (out, withConditioning (*reference, in, block.expected), "ramp");
        EXPECT_EQ (set->lastConditioning, block.value);
    }

    // A reset keeps the last value: the next ramp starts from -4, and the
    // network starts again from zero state.
    set->inputSize = 2;
    set->reset();
    reference->network2.reset();
    set->processConditioned (in.data(), 0.0f, out.data(), 8);
    expectSameSamples (out, withConditioning (*reference, in, { -3.5f, -3.0f, -2.5f, -2.0f, -1.5f, -1.0f, -0.5f, 0.0f }), "after reset");
}

TEST (LstmModelSet, RampValuesComeFromTheBlockStart)
{
    // With steps that are not exact in float, sample i must get
    // start + (i + 1) * step, not a running sum of steps.
    auto set = randomSet (43);
    auto reference = copyOf (*set);
    const auto in = randomSignal (44, 7, 0.5f);
    std::vector<float> out (7);

    float start = 0.0f;
    for (float value : { 1.0f, 0.1f, -2.3f })
    {
        // From 0 to 1 in 7 samples the step is about 0.142857, which float cannot hold exactly, so
        // repeated addition and one multiplication can end on different floats.
        const float step = (value - start) / 7.0f;
        std::vector<float> ramp (7);
        for (int i = 0; i < 7; ++i)
            ramp[static_cast<size_t> (i)] = static_cast<float> (i + 1) * step + start;
        EXPECT_NE (ramp[0], start);

        set->processConditioned (in.data(), value, out.data(), 7);
        expectSameSamples (out, withConditioning (*reference, in, ramp), "uneven ramp");
        // The last ramp value may differ from the target by a rounding error, yet the next ramp
        // starts from the target itself, as the assignment below assumes.
        EXPECT_EQ (set->conditionedInput[1], ramp[6]);
        start = value;
    }
}

TEST (LstmModelSet, ResetZeroesOnlyTheRunningNetwork)
{
    struct Case { std::int32_t inputSize; bool zeroesNetwork1; };
    // Only inputSize 1 selects network1; 2, 3, 0 and -1 fall to network2.
    const Case cases[] = { { 1, true }, { 2, false }, { 3, false }, { 0, false }, { -1, false } };
    const auto in = randomSignal (51, 16, 0.8f);
    std::vector<float> out (in.size());

    for (const auto& c : cases)
    {
        auto set = randomSet (52);
        // Both networks run first so that both carry non-zero state; otherwise a reset that
        // cleared the wrong one could go unnoticed.
        set->process (in.data(), out.data(), 16);
        set->processConditioned (in.data(), 3.0f, out.data(), 16);
        set->inputSize = c.inputSize;
        const auto before = copyOf (*set);

        set->reset();

        const auto& zeroed = c.zeroesNetwork1 ? set->network1.layer.hidden : set->network2.layer.hidden;
        const auto& zeroedCell = c.zeroesNetwork1 ? set->network1.layer.cell : set->network2.layer.cell;
        for (int u = 0; u < 40; ++u)
        {
            EXPECT_EQ (bitsOf (zeroed[u]), 0u) << "inputSize " << c.inputSize;
            EXPECT_EQ (bitsOf (zeroedCell[u]), 0u) << "inputSize " << c.inputSize;
        }
        if (c.zeroesNetwork1)
            expectSameState (set->network2, before->network2, "untouched network2");
        else
            expectSameState (set->network1, before->network1, "untouched network1");

        // Nothing else moves: restore the zeroed state and compare the bytes.
        auto restore = [] (auto& layer, const auto& original) {
            // Puts back just the two arrays that reset clears. The byte comparison then fails if
            // reset changed anything besides, network3 and lastConditioning included.
            std::memcpy (layer.hidden, original.hidden, sizeof layer.hidden);
            std::memcpy (layer.cell, original.cell, sizeof layer.cell);
        };
        if (c.zeroesNetwork1)
            restore (set->network1.layer, before->network1.layer);
        else
            restore (set->network2.layer, before->network2.layer);
        EXPECT_EQ (std::memcmp (set.get(), before.get(), sizeof (LstmModelSet)), 0) << "inputSize " << c.inputSize;
    }
}

TEST (LstmModelSet, NaNPoisonsTheNetworkUntilReset)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const auto in = randomSignal (61, 32, 0.5f);
    std::vector<float> out (in.size());

    // A NaN sample in process.
    {
        auto set = randomSet (62);
        auto fresh = copyOf (*set);
        std::vector<float> poisoned = in;
        poisoned[3] = nan;
        set->process (poisoned.data(), out.data(), 32);
        // Sample 3 is the first to see the NaN, and the recurrent state carries it into the rest
        // of the block and through the clean block that follows.
        for (size_t i = 3; i < out.size(); ++i)
            EXPECT_TRUE (std::isnan (out[i])) << i;
        set->process (in.data(), out.data(), 32);
        for (float y : out)
            EXPECT_TRUE (std::isnan (y));
        EXPECT_TRUE (std::isnan (set->network1.layer.hidden[0]));
        EXPECT_TRUE (std::isnan (set->network1.layer.cell[0]));

        set->reset();
        std::vector<float> expected (in.size());
        set->process (in.data(), out.data(), 32);
        fresh->process (in.data(), expected.data(), 32);
        expectSameSamples (out, expected, "after reset");
    }

    // A NaN conditioning value makes the whole block NaN, and the next one.
    {
        auto set = randomSet (63);
        set->processConditioned (in.data(), nan, out.data(), 32);
        for (float y : out)
            EXPECT_TRUE (std::isnan (y));
        // Moves the last conditioning value from NaN to 1. Reset keeps that value, so without this
        // block the one after the reset would ramp from NaN.
        set->processConditioned (in.data(), 1.0f, out.data(), 32);
        for (float y : out)
            EXPECT_TRUE (std::isnan (y));
        // Without this, reset would clear network1 and leave the NaN in network2.
        set->inputSize = 2;
        set->reset();
        set->processConditioned (in.data(), 1.0f, out.data(), 32);
        for (float y : out)
            EXPECT_FALSE (std::isnan (y));
    }
}
} // namespace
