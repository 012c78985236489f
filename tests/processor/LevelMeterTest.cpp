// The level follower, the RMS ring and the meter level the processor publishes.
#include "ProcessorFixture.h"

#include "processor/LevelFollower.h"
#include "processor/RmsMeter.h"

TEST (LevelFollower, AttacksAtOnceAndReleasesByItsDecay)
{
    LevelFollower follower (48000.0f);
    EXPECT_EQ (follower.releaseDecay, std::exp (-1.0f / (48000.0f * 0.8f)));
    EXPECT_EQ (follower.releaseCoefficient, 1.0f - follower.releaseDecay);

    EXPECT_EQ (follower.process (-0.5f), 0.5f); // magnitude, instantly
    EXPECT_EQ (follower.lastInput, 0.5f);
    const float afterOne = follower.process (0.0f);
    EXPECT_FLOAT_EQ (afterOne, 0.5f * follower.releaseDecay);
    EXPECT_EQ (follower.currentCoefficient, follower.releaseCoefficient);

    // Equal input and NaN both take the release path.
    follower.process (afterOne);
    EXPECT_EQ (follower.currentCoefficient, follower.releaseCoefficient);
    follower.process (std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ (follower.currentCoefficient, follower.releaseCoefficient);

    follower.setSampleRate (44100.0f);
    EXPECT_EQ (follower.envelope, 0.0f);
    EXPECT_EQ (follower.releaseDecay, std::exp (-1.0f / (44100.0f * 0.8f)));
}

TEST (RmsMeter, RingHoldsTheWholeBlocksOfItsWindow)
{
    struct Case { float rate, block; int ms; size_t length; };
    for (const auto& c : { Case { 44100.0f, 1024.0f, 300, 12 }, Case { 48000.0f, 512.0f, 300, 28 },
                           Case { 48000.0f, 16384.0f, 300, 0 }, Case { 48000.0f, 0.0f, 300, 0 },
                           Case { 0.0f, 0.0f, 300, 0 }, Case { 48000.0f, -512.0f, 300, 0 } })
    {
        RmsMeter meter;
        meter.squares.assign (100, 7.0f);
        meter.writeIndex = 5;
        meter.prepare (c.rate, c.block, c.ms);
        EXPECT_EQ (meter.squares.size(), c.length);
        EXPECT_EQ (meter.writeIndex, 0u);
        EXPECT_EQ (meter.getRms(), 0.0f);
    }

    RmsMeter meter;
    meter.prepare (1000.0f, 100.0f, 400); // four values
    for (float x : { 1.0f, -1.0f, 1.0f, -1.0f, 3.0f })
        meter.push (x); // the fifth overwrites the first
    EXPECT_FLOAT_EQ (meter.getRms(), std::sqrt (12.0f / 4.0f));

    RmsMeter empty;
    empty.prepare (48000.0f, 16384.0f, 300);
    empty.push (1.0f);
    EXPECT_EQ (empty.getRms(), 0.0f);
}

namespace
{
// With the wet signal muted and the dry path at 0 dB, the output is the input
// itself once the gains have ramped in, so the meter sees what we feed.
struct MeterLevel : ProcessorFixture
{
    static constexpr double rate = 8000.0;
    OfflineHost host { 2 };

    void SetUp() override
    {
        set (host, "drymixKnob", 0.0f);
        host.prepare (rate);
        feed (0.0f, 0.0f, 1); // loads the model and starts its fade...
        processorOf (host).fadeCountdown = 1 << 20; // ...which then lasts throughout
        feed (0.0f, 0.0f, 4000); // gains ramped in
    }

    float meter() { return processorOf (host).meterLevel.load(); }

    void feed (float left, float right, int samples)
    {
        juce::AudioBuffer<float> b (2, samples);
        for (int i = 0; i < samples; ++i)
        {
            b.setSample (0, i, left);
            b.setSample (1, i, right);
        }
        run (host, b, 100);
    }
};
} // namespace

TEST_F (MeterLevel, FullScalePeakShowsAsPointSixAtOnceAndDecays)
{
    feed (-1.0f, 0.0f, 1);
    EXPECT_FLOAT_EQ (meter(), 0.6f);

    const int m = 3200; // 0.4 s at 8 kHz
    feed (0.0f, 0.0f, m);
    const float decay = LevelFollower (static_cast<float> (rate)).releaseDecay;
    EXPECT_NEAR (meter(), 0.6 * std::pow (static_cast<double> (decay), 2.0 * m), 1e-4);
    EXPECT_NEAR (meter(), 0.6 * std::exp (-1.0), 2e-3);
}

TEST_F (MeterLevel, OnlyChannelZeroIsMetered)
{
    feed (0.0f, 1.0f, 500);
    EXPECT_EQ (meter(), 0.0f);
}

TEST_F (MeterLevel, PrepareToPlayRestartsTheEnvelope)
{
    feed (1.0f, 0.0f, 1);
    feed (0.1f, 0.0f, 1);
    EXPECT_GT (meter(), 0.5f);

    host.prepare (rate);
    feed (0.1f, 0.0f, 1);
    EXPECT_FLOAT_EQ (meter(), static_cast<float> (0.1f * 0.6));
}
