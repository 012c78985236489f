// The signal chain against a per-sample computation composed here from the
// same filter designs, plus the chain's edge cases.
#include "ProcessorFixture.h"

#include "model/LstmModelSet.h"

#include <cstring>
#include <limits>

namespace
{
using Design = juce::dsp::IIR::ArrayCoefficients<float>;

// A gain that ramps linearly to each new target over a fixed number of samples.
struct LinearRamp
{
    // Ramp length in samples; it must be above zero, because setTargetDecibels() divides by it.
    int steps;
    float current = 0.0f, target = 0.0f, step = 0.0f;
    int countdown = 0;

    // Called at the start of every block, so an unchanged target returns early and leaves a
    // running ramp alone. A new target starts from the value reached so far and takes the full
    // number of steps again, however short the distance left.
    void setTargetDecibels (float dB)
    {
        // At -100 dB and below the gain is exactly 0 rather than about 10^-5, so the mute is true
        // silence. Above that, 20 dB is a factor of 10: -20 dB gives 0.1.
        const float value = dB > -100.0f ? std::pow (10.0f, dB * 0.05f) : 0.0f;
        if (value == target)
            return;
        target = value;
        countdown = steps;
        step = (target - current) / static_cast<float> (countdown);
    }

    // The first call after a new target already moves one step: from 0 to 1 over 4 steps the
    // results are 0.25, 0.5, 0.75 and 1.
    float next()
    {
        if (countdown <= 0)
            return target;
        --countdown;
        // The last step takes the target itself, so rounding gathered over thousands of additions
        // stays neither in the settled gain nor in the start of the next ramp.
        current = countdown > 0 ? current + step : target;
        return current;
    }
};

// Transposed direct form II, as a biquad or first-order section.
struct Section
{
    // The coefficients are stored divided by a0; s1 and s2 carry the state from sample to sample.
    // The setters leave that state as it is, and a fresh section starts from silence.
    float b0 = 0, b1 = 0, b2 = 0, a1 = 0, a2 = 0, s1 = 0, s2 = 0;

    // The array holds b0, b1, a0, a1. With b2 and a2 at zero, s2 stays zero and process() works as
    // a first-order filter.
    void setFirstOrder (std::array<float, 4> c)
    {
        const float a0 = 1.0f / c[2];
        b0 = c[0] * a0; b1 = c[1] * a0; a1 = c[3] * a0; b2 = a2 = 0.0f;
    }

    // The array holds b0, b1, b2, a0, a1, a2, so the divisor is the fourth entry here and the
    // third in the first-order case.
    void setSecondOrder (std::array<float, 6> c)
    {
        const float a0 = 1.0f / c[3];
        b0 = c[0] * a0; b1 = c[1] * a0; b2 = c[2] * a0; a1 = c[4] * a0; a2 = c[5] * a0;
    }

    float process (float x)
    {
        const float y = b0 * x + s1;
        // s1 needs the s2 of the previous sample, so it must be updated before s2 is.
        s1 = b1 * x - a1 * y + s2;
        s2 = b2 * x - a2 * y;
        return y;
    }
};

struct Settings
{
    // Filled by position in the test below, so the order of these fields matters. The gains are in
    // decibels, lp and hp in hertz.
    float drive, output, intrim, outtrim, drymix, lp, hp;
};

// One channel of the chain, sample by sample.
struct ReferenceChannel
{
    // Filters and network keep state between samples, so each channel needs a ReferenceChannel of
    // its own with its own loaded model.
    Section inLow, inHigh, post, outLow;
    LstmModelSet model;

    // The wet path is input gain, low-pass, high-pass, network, high-pass, fade, low-pass, output
    // gain; the dry path takes the sample before all of it. The fade sits ahead of the last
    // low-pass, so the network and the filters before it run on during the mute, while that
    // low-pass is fed zeros and later smooths the faded signal.
    float process (float x, float inGain, float outGain, float dry, float trim, float fade)
    {
        float wet = inHigh.process (inLow.process (x * inGain));
        float y = 0.0f;
        model.process (&wet, &y, 1);
        return trim * (outGain * outLow.process (fade * post.process (y)) + dry * x);
    }
};
} // namespace

using AudioChain = ProcessorFixture;

// The run is 40960 samples long and the gain ramps take 24000, so the comparison covers the mute,
// the fade, the ramps and about 66 blocks at settled gains.
TEST_F (AudioChain, MatchesAPerSampleReferenceOfTheWholeChain)
{
    constexpr double rate = 48000.0;
    constexpr int blockSize = 256;
    const Settings s { -12.0f, 14.0f, 3.0f, -2.0f, -20.0f, 8000.0f, 120.0f };

    OfflineHost host (2);
    for (auto [id, v] : { std::pair { "driveKnob", s.drive }, { "outputKnob", s.output }, { "intrimKnob", s.intrim },
                          { "outtrimKnob", s.outtrim }, { "drymixKnob", s.drymix }, { "lpKnob", s.lp }, { "hpKnob", s.hp } })
        set (host, id, v);
    host.prepare (rate);

    auto input = testSignal (2, blockSize * 160, rate);
    // Different material per channel, so a swapped or shared state would show.
    input.applyGain (1, 0, input.getNumSamples(), 0.5f);
    auto output = input;
    run (host, output, blockSize);

    const int rampSteps = static_cast<int> (std::floor (0.5 * rate));
    LinearRamp inGain { rampSteps }, outGain { rampSteps }, dry { rampSteps }, trim { rampSteps };
    ReferenceChannel channels[2];
    // The coefficients are set once because no knob moves during the run. Two corners come from
    // the settings; 15 kHz and 20 Hz are fixed.
    for (auto& c : channels)
    {
        ASSERT_TRUE (c.model.loadJson ((MORVANE_RESOURCES_DIR + std::string ("/MRVSoft.json")).c_str()));
        c.inLow.setFirstOrder (Design::makeFirstOrderLowPass (rate, 15000.0f));
        c.inHigh.setFirstOrder (Design::makeFirstOrderHighPass (rate, s.hp));
        c.outLow.setFirstOrder (Design::makeFirstOrderLowPass (rate, s.lp));
        c.post.setSecondOrder (Design::makeHighPass (rate, 20.0f));
    }

    double worst = 0.0;
    for (int i = 0; i < input.getNumSamples(); ++i)
    {
        const int block = i / blockSize + 1;
        // Targets are taken at block starts only. After the first block these calls change
        // nothing, since the settings stay the same: the input gain is 3 - 12 = -9 dB and the
        // output gain 14 - 9.5 = 4.5 dB.
        if (i % blockSize == 0)
        {
            inGain.setTargetDecibels (s.intrim + s.drive);
            outGain.setTargetDecibels (s.output - 9.5f);
            dry.setTargetDecibels (s.drymix);
            trim.setTargetDecibels (s.outtrim);
        }

        // Blocks 1 to 28 mute the wet signal; 29 and 30 ramp it back in.
        const float j = static_cast<float> (i % blockSize) / static_cast<float> (blockSize);
        // j runs from 0 to just under 1 within a block, so sample 128 of block 29 has a fade of
        // 0.25 and the same sample of block 30 has 0.75.
        const float fade = block <= 28 ? 0.0f : block == 29 ? 0.5f * j : block == 30 ? 0.5f + 0.5f * j : 1.0f;

        // The gains advance once per sample, outside the channel loop, so both channels get the
        // same values; inside it they would ramp twice as fast.
        const float gIn = inGain.next(), gOut = outGain.next(), gDry = dry.next(), gTrim = trim.next();
        for (int ch = 0; ch < 2; ++ch)
        {
            const float expected = channels[ch].process (input.getSample (ch, i), gIn, gOut, gDry, gTrim, fade);
            const float actual = output.getSample (ch, i);
            // The error is absolute for small values and relative for large ones: the added 1
            // keeps samples near zero from being divided by almost nothing.
            const double error = std::abs (static_cast<double> (actual) - expected) / (1.0 + std::abs (expected));
            worst = std::max (worst, error);
            ASSERT_LT (error, 1e-4) << "channel " << ch << " sample " << i << " expected " << expected << " got " << actual;
        }
    }
    EXPECT_LT (worst, 1e-4);
}

TEST_F (AudioChain, GainsRampInFromZeroAcrossBlocksAndRestartFromTheValueReached)
{
    // While the fade mutes the wet signal, the output is trim x dry x input:
    // with both at 0 dB and a constant input of 1 it shows the two ramps.
    constexpr double rate = 8000.0;
    // Half a second at 8 kHz. Both runs together make 16 blocks of 500, well inside the 28 muted
    // ones.
    const int steps = 4000;
    OfflineHost host (1);
    set (host, "drymixKnob", 0.0f);
    host.prepare (rate);

    auto ones = constant (1, 3000, 1.0f);
    run (host, ones, 500);

    for (int i : { 0, 499, 500, 1999, 2999 })
    {
        // The first sample is already one step up the ramp, hence i + 1: at i = 1999 both gains
        // are 0.5 and the output is 0.25.
        const float r = static_cast<float> (i + 1) / steps;
        EXPECT_NEAR (ones.getSample (0, i), r * r, 1e-4) << i; // the ramp accumulates float steps
    }

    // Dry Mix to -6 dB at sample 3000: the dry gain ramps from 0.75 to 10^(-6/20)
    // over a full 4000 samples while the trim finishes its own ramp.
    set (host, "drymixKnob", -6.0f);
    auto more = constant (1, 5000, 1.0f);
    run (host, more, 500);

    const float from = 3000.0f / steps, to = std::pow (10.0f, -0.3f);
    for (int i : { 0, 999, 1999, 3999, 4999 })
    {
        // The trim has 1000 samples left and reaches 1 at i = 999. At i = 1999 the dry gain is
        // halfway from 0.75 to 0.501, about 0.626.
        const float trimGain = std::min (1.0f, static_cast<float> (3000 + i + 1) / steps);
        const float dryGain = i < 4000 ? from + (to - from) * static_cast<float> (i + 1) / steps : to;
        EXPECT_NEAR (more.getSample (0, i), trimGain * dryGain, 1e-4) << i;
    }
}

TEST_F (AudioChain, PowerOnPassesTheInputBitForBitAndTouchesNothing)
{
    OfflineHost host (2);
    set (host, "powerButton", 1.0f);
    // A gain of about 2, so a dry path that still ran would change the samples.
    set (host, "drymixKnob", 6.0f);
    host.prepare (48000.0);
    auto& processor = processorOf (host);

    const auto input = testSignal (2, 4096, 48000.0);
    auto output = input;
    run (host, output, 512);

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < input.getNumSamples(); ++i)
            ASSERT_EQ (output.getSample (ch, i), input.getSample (ch, i));

    // The model loads while processing, not in prepare(), and 3 is the countdown an unused
    // processor holds, as the next test shows. Together the three values tell that nothing was
    // loaded, faded or metered.
    EXPECT_FALSE (processor.isModelLoaded());
    EXPECT_EQ (processor.fadeCountdown.load(), 3);
    EXPECT_EQ (processor.meterLevel.load(), 0.0f);
}

TEST_F (AudioChain, BeforePrepareToPlayTheBufferIsLeftAlone)
{
    GuipluginAudioProcessor processor;
    const auto input = testSignal (2, 256, 48000.0);
    auto buffer = input;
    juce::MidiBuffer midi;
    processor.processBlock (buffer, midi);

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 256; ++i)
            ASSERT_EQ (buffer.getSample (ch, i), input.getSample (ch, i));
    EXPECT_EQ (processor.fadeCountdown.load(), 3);
}

TEST_F (AudioChain, DryMixAtMinus100IsSilenceAndJustAboveIsNot)
{
    for (const float drymix : { -100.0f, -99.9f })
    {
        SCOPED_TRACE (drymix);
        OfflineHost host (1);
        set (host, "drymixKnob", drymix);
        host.prepare (8000.0);
        auto ones = constant (1, 8000, 1.0f);
        run (host, ones, 250); // 32 blocks: the last is past the fade, so only look at the muted ones

        // Sample 6749 ends block 27: the 4000-sample ramps are done and the wet signal is still
        // muted, so the value is the dry gain alone. At -99.9 dB that is about 1.01e-5, which the
        // tolerance of 1e-9 tells apart from zero.
        const float last = ones.getSample (0, 27 * 250 - 1);
        if (drymix == -100.0f)
            EXPECT_EQ (last, 0.0f);
        else
            EXPECT_NEAR (last, std::pow (10.0f, -99.9f / 20.0f), 1e-9f);
    }
}

TEST_F (AudioChain, MonoModelsChannelZeroLikeStereoAndStereoChannelsMatch)
{
    constexpr double rate = 44100.0;
    // Sixty blocks reach past the mute and the fade, so the network's output is compared too. The
    // stereo check relies on testSignal() giving both channels the same samples.
    const auto input = testSignal (2, 512 * 60, rate, 7);

    OfflineHost stereo (2);
    stereo.prepare (rate);
    auto stereoOut = input;
    run (stereo, stereoOut, 512);

    juce::AudioBuffer<float> monoOut (1, input.getNumSamples());
    monoOut.copyFrom (0, 0, input, 0, 0, input.getNumSamples());
    OfflineHost mono (1);
    mono.prepare (rate);
    run (mono, monoOut, 512);

    bool anyNonZero = false;
    for (int i = 0; i < input.getNumSamples(); ++i)
    {
        ASSERT_EQ (stereoOut.getSample (0, i), stereoOut.getSample (1, i)) << i;
        ASSERT_EQ (monoOut.getSample (0, i), stereoOut.getSample (0, i)) << i;
        // Keeps two silent outputs from passing as a match.
        anyNonZero |= monoOut.getSample (0, i) != 0.0f;
    }
    EXPECT_TRUE (anyNonZero);
}

TEST_F (AudioChain, StaysFiniteAcrossSampleRatesAndBlockSizes)
{
    // At 8 and 22.05 kHz the 15 kHz corner of the reference's input low-pass lies above half the
    // sample rate, so these rates are an edge case for the filter design.
    for (const double rate : { 8000.0, 22050.0, 44100.0, 192000.0, 384000.0 })
    {
        for (const int blockSize : { 1, 17, 512, 4096 })
        {
            SCOPED_TRACE (juce::String (rate) + " Hz, blocks of " + juce::String (blockSize));
            OfflineHost host (2);
            set (host, "driveKnob", 0.0f);
            set (host, "drymixKnob", 12.0f);
            set (host, "hpKnob", 2000.0f);
            host.prepare (rate);

            // A quarter of a second is half the ramp time, so the gains get halfway to their
            // targets by the end.
            auto signal = testSignal (2, static_cast<int> (rate * 0.25), rate);
            signal.applyGain (2.0f);
            float peak = 0.0f;
            run (host, signal, blockSize, [&] (int, juce::AudioBuffer<float>& block) {
                processorOf (host).fadeCountdown = 0; // hear the network, not the fade
                for (int ch = 0; ch < 2; ++ch)
                    for (int i = 0; i < block.getNumSamples(); ++i)
                    {
                        const float v = block.getSample (ch, i);
                        // A failed ASSERT in a lambda leaves the lambda only, so the test itself
                        // goes on after it.
                        ASSERT_TRUE (std::isfinite (v));
                        peak = std::max (peak, std::abs (v));
                    }
            });
            // Finite samples alone could still be runaway growth or plain silence; the two bounds
            // rule those out.
            EXPECT_LT (peak, 1000.0f);
            EXPECT_GT (peak, 0.0f);
        }
    }
}

namespace
{
// Compares representations, not values: a NaN matches an identical NaN, and 0.0 differs from -0.0,
// both unlike with ==.
bool sameBits (float a, float b)
{
    return std::memcmp (&a, &b, sizeof a) == 0;
}
} // namespace

// Non-finite input samples are taken as silence before anything of the chain
// sees them, so a burst of them gives exactly the output of zeros there.
TEST_F (AudioChain, NonFiniteInputSamplesAreTakenAsSilence)
{
    constexpr double rate = 48000.0;
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    constexpr float inf = std::numeric_limits<float>::infinity();

    for (const float boost : { 0.0f, 1.0f })
    {
        for (const float drive : { -36.0f, 0.0f })
        {
            SCOPED_TRACE ("Boost " + juce::String (boost) + ", Drive " + juce::String (drive));
            const auto clean = testSignal (2, 512 * 40, rate, 3);

            auto burst = clean, zeroed = clean;
            for (int i = 0; i < 100; ++i)
            {
                // The burst covers samples 200 to 299 of the block with index 33, so it starts and
                // ends inside a block.
                const int at = 512 * 33 + 200 + i;
                // A period of 3 against the channels' period of 2 gives each channel all three
                // kinds within six samples: left gets NaN, -inf, inf and right gets inf, NaN,
                // -inf.
                const float bad = i % 3 == 0 ? nan : (i % 3 == 1 ? inf : -inf);
                burst.setSample (i % 2, at, bad);  // left and right in turn
                zeroed.setSample (i % 2, at, 0.0f);
            }
            burst.setSample (0, 0, nan);  // the very first sample too
            zeroed.setSample (0, 0, 0.0f);

            std::vector<juce::AudioBuffer<float>*> runs { &burst, &zeroed };
            for (auto* signal : runs)
            {
                // Each signal gets a new host, so both start from the same state and only the
                // replaced samples can account for a difference.
                OfflineHost host (2);
                set (host, "boostButton", boost);
                set (host, "driveKnob", drive);
                set (host, "drymixKnob", 6.0f);  // the dry path too
                host.prepare (rate);
                run (host, *signal, 512, [&] (int, juce::AudioBuffer<float>&) { processorOf (host).fadeCountdown = 0; });
            }

            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < clean.getNumSamples(); ++i)
                {
                    ASSERT_TRUE (std::isfinite (burst.getSample (ch, i))) << ch << ", " << i;
                    ASSERT_TRUE (sameBits (burst.getSample (ch, i), zeroed.getSample (ch, i))) << ch << ", " << i;
                }
        }
    }
}

TEST_F (AudioChain, WithPowerOnNonFiniteSamplesPassUntouched)
{
    OfflineHost host (2);
    set (host, "powerButton", 1.0f);
    host.prepare (48000.0);

    auto input = testSignal (2, 1024, 48000.0);
    input.setSample (0, 10, std::numeric_limits<float>::quiet_NaN());
    input.setSample (1, 700, -std::numeric_limits<float>::infinity());
    auto output = input;
    run (host, output, 512);

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < input.getNumSamples(); ++i)
            ASSERT_TRUE (sameBits (output.getSample (ch, i), input.getSample (ch, i))) << ch << ", " << i;
}

// Finite input can still overflow inside the chain: near float's limit at the
// highest input gain. The block's output is never handed on non-finite, and
// the poisoned filter and network state is cleared for the next block.
TEST_F (AudioChain, StateThatOverflowsIsClearedForTheNextBlock)
{
    constexpr double rate = 48000.0;
    OfflineHost host (2);
    set (host, "intrimKnob", 12.0f);
    set (host, "driveKnob", 0.0f);
    set (host, "drymixKnob", 12.0f);
    host.prepare (rate);

    auto signal = testSignal (2, 512 * 40, rate, 5);
    // Input trim and drive add up to 12 dB, a gain of 3.98. At sample 15360 the ramp has reached
    // 0.64 of that, about 2.55, and 3.0e38 times 2.55 exceeds float's maximum of about 3.4e38.
    for (int i = 512 * 30; i < 512 * 30 + 64; ++i)
        signal.setSample (1, i, i % 2 == 0 ? 3.0e38f : -3.0e38f);  // right channel only

    std::vector<float> rightPeaks;
    run (host, signal, 512, [&] (int index, juce::AudioBuffer<float>& block) {
        processorOf (host).fadeCountdown = 0;
        float peak = 0.0f;
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < block.getNumSamples(); ++i)
            {
                ASSERT_TRUE (std::isfinite (block.getSample (ch, i))) << "block " << index;
                if (ch == 1)
                    peak = std::max (peak, std::abs (block.getSample (ch, i)));
            }
        // Not reached by a block that fails the ASSERT above, so the count of 40 checked below
        // also shows that every block got here.
        rightPeaks.push_back (peak);
    });

    // The right channel plays on after the overflow, with sound rather than silence.
    ASSERT_EQ (rightPeaks.size(), 40u);
    // The overflow falls in block 30. Blocks 30 and 31 are checked for finite samples only; from
    // 32 on the channel must be audible.
    for (size_t b = 32; b < 40; ++b)
        EXPECT_GT (rightPeaks[b], 0.01f) << "block " << b;
}

// Each channel has its own chain state: an overflow on one channel clears
// that channel's state alone, and the other channel's output is exactly what
// it would have been without it.
TEST_F (AudioChain, AnOverflowOnOneChannelLeavesTheOtherChannelBitIdentical)
{
    constexpr double rate = 48000.0;

    for (const float boost : { 0.0f, 1.0f })
    {
        // Each channel takes the overflow in turn, because state leaking from the first channel to
        // the second need not leak the other way.
        for (const int broken : { 0, 1 })
        {
            SCOPED_TRACE ("Boost " + juce::String (boost) + ", overflow on channel " + juce::String (broken));
            const auto clean = testSignal (2, 512 * 24, rate, 7);
            auto overflowing = clean, rendered = clean;
            // One sample in the 13th of 24 blocks: the output before it must match as well, and
            // the eleven blocks after it show whether anything carried over.
            overflowing.setSample (broken, 512 * 12 + 100, 3.0e38f);

            bool overflowed = false;
            for (auto* signal : { &rendered, &overflowing })
            {
                OfflineHost host (2);
                set (host, "boostButton", boost);
                set (host, "driveKnob", 0.0f);
                set (host, "intrimKnob", 12.0f);
                set (host, "outputKnob", 0.0f);
                host.prepare (rate);
                run (host, *signal, 512, [&] (int, juce::AudioBuffer<float>&) { processorOf (host).fadeCountdown = 0; });
            }

            const int other = 1 - broken;
            for (int i = 0; i < clean.getNumSamples(); ++i)
            {
                ASSERT_TRUE (sameBits (overflowing.getSample (other, i), rendered.getSample (other, i))) << "sample " << i;
                // If the huge sample left the broken channel unchanged, the match on the other
                // channel would prove nothing.
                overflowed = overflowed || ! sameBits (overflowing.getSample (broken, i), rendered.getSample (broken, i));
            }
            EXPECT_TRUE (overflowed) << "the broken channel showed no trace of the overflow";
        }
    }
}
