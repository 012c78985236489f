#pragma once

#include "processor/GuipluginAudioProcessor.h"
#include "tools/host/OfflineHost.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>

namespace juce
{
// The framework's own message pump on Linux: delivers timer callbacks and
// other messages without a modal loop.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

// A processor driven through the offline host, with helpers to set
// parameters and run signals block by block.
struct ProcessorFixture : ::testing::Test
{
    // As a member it is built before the test body runs and destroyed after it, so it outlives the
    // hosts and processors made there.
    juce::ScopedJuceInitialiser_GUI juce;

    static GuipluginAudioProcessor& processorOf (OfflineHost& host)
    {
        // The cast is not checked at run time, so the host must hold this processor class.
        return static_cast<GuipluginAudioProcessor&> (host.getProcessor());
    }

    static void set (OfflineHost& host, const char* id, float value)
    {
        juce::String error;
        // A failed ASSERT leaves this helper, not the calling test, which carries on.
        ASSERT_TRUE (host.setParameter (id, value, error)) << error;
    }

    // A guitar-ish test signal: decaying partials plus a little noise.
    static juce::AudioBuffer<float> testSignal (int channels, int samples, double rate, unsigned seed = 1)
    {
        juce::AudioBuffer<float> buffer (channels, samples);
        std::mt19937 rng (seed);
        std::uniform_real_distribution<float> noise (-0.01f, 0.01f);

        for (int i = 0; i < samples; ++i)
        {
            const auto t = static_cast<double> (i) / rate;
            // The decay restarts every half second, falling from 1 to about 0.37.
            const auto env = std::exp (-2.0 * std::fmod (t, 0.5));
            const auto v = static_cast<float> (0.4 * env * (std::sin (2.0 * juce::MathConstants<double>::pi * 110.0 * t)
                                                            + 0.5 * std::sin (2.0 * juce::MathConstants<double>::pi * 330.0 * t)))
                         + noise (rng);
            for (int ch = 0; ch < channels; ++ch)
                buffer.setSample (ch, i, v);
        }
        return buffer;
    }

    static juce::AudioBuffer<float> constant (int channels, int samples, float value)
    {
        juce::AudioBuffer<float> buffer (channels, samples);
        for (int ch = 0; ch < channels; ++ch)
            juce::FloatVectorOperations::fill (buffer.getWritePointer (ch), value, samples);
        return buffer;
    }

    // Runs the signal through in blocks, calling perBlock (block index, block) after each.
    static void run (OfflineHost& host, juce::AudioBuffer<float>& signal, int blockSize,
                     const std::function<void (int, juce::AudioBuffer<float>&)>& perBlock = {})
    {
        int index = 0;
        for (int start = 0; start < signal.getNumSamples(); start += blockSize, ++index)
        {
            // The last block may be shorter: 65536 samples in blocks of 1000 end with one of 536.
            const int length = juce::jmin (blockSize, signal.getNumSamples() - start);
            juce::AudioBuffer<float> block (signal.getArrayOfWritePointers(), signal.getNumChannels(), start, length);
            host.process (block);
            if (perBlock)
                perBlock (index, block);
        }
    }

    // Runs the message loop until done() holds or the time is up; says whether it held.
    static bool pumpMessagesUntil (const std::function<bool()>& done, int milliseconds = 5000)
    {
        const auto end = juce::Time::getMillisecondCounter() + static_cast<juce::uint32> (milliseconds);
        while (! done())
        {
            if (juce::Time::getMillisecondCounter() > end)
                return false;
            if (! juce::dispatchNextMessageOnSystemQueue (true))
                juce::Thread::sleep (2);
        }
        return true;
    }

    static juce::File documents() { return juce::File::getSpecialLocation (juce::File::userDocumentsDirectory); }
};
