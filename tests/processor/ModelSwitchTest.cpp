// Loading the Boost-selected model and the fade that hides each load.
#include "ProcessorFixture.h"

#include "model/LstmModelSet.h"

namespace
{
LstmModelSet loaded (const char* file)
{
    LstmModelSet set;
    EXPECT_TRUE (set.loadJson ((MORVANE_RESOURCES_DIR + std::string ("/") + file).c_str()));
    return set;
}

bool sameWeights (const LstmModelSet& a, const LstmModelSet& b)
{
    return a.inputSize == b.inputSize && a.network1.dense.bias == b.network1.dense.bias
        && std::equal (std::begin (a.network1.dense.weights), std::end (a.network1.dense.weights),
                       std::begin (b.network1.dense.weights));
}

struct ModelSwitch : ProcessorFixture
{
    static juce::AudioBuffer<float> block (int samples, float value = 0.1f)
    {
        juce::AudioBuffer<float> b (2, samples);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < samples; ++i)
                b.setSample (ch, i, value * std::sin (0.03f * static_cast<float> (i)));
        return b;
    }

    static void processOne (OfflineHost& host, int samples = 64)
    {
        auto b = block (samples);
        host.process (b);
    }
};
} // namespace

TEST_F (ModelSwitch, FirstProcessedBlockLoadsTheModelThatBoostSelects)
{
    const std::pair<float, const char*> cases[] = { { 0.0f, "MRVSoft.json" }, { 1.0f, "MRVHard.json" } };
    for (const auto& [boost, file] : cases)
    {
        SCOPED_TRACE (file);
        OfflineHost host (2);
        set (host, "boostButton", boost);
        host.prepare (48000.0);
        auto& processor = processorOf (host);
        EXPECT_FALSE (processor.isModelLoaded());

        processOne (host);
        EXPECT_TRUE (processor.isModelLoaded());
        EXPECT_TRUE (sameWeights (processor.getLeftModel(), loaded (file)));
        EXPECT_TRUE (sameWeights (processor.getRightModel(), loaded (file)));
        EXPECT_EQ (processor.fadeCountdown.load(), 29);
        EXPECT_FALSE (processor.isSuspended());
    }
}

TEST_F (ModelSwitch, FadeMutesTwentyEightBlocksThenRampsInOverTwo)
{
    // Two processors on the same input; the second has its fade cut short, so
    // it shows the wet signal the first one fades.
    constexpr int n = 256;
    OfflineHost faded (2), reference (2);
    for (auto* h : { &faded, &reference })
    {
        set (*h, "drymixKnob", -100.0f);
        h->prepare (48000.0);
    }

    auto input = testSignal (2, n * 40, 48000.0);
    auto a = input, b = input;
    std::vector<int> countdownRead;

    for (int k = 0; k < 40; ++k)
    {
        juce::AudioBuffer<float> blockA (a.getArrayOfWritePointers(), 2, k * n, n);
        juce::AudioBuffer<float> blockB (b.getArrayOfWritePointers(), 2, k * n, n);
        faded.process (blockA);
        reference.process (blockB);
        processorOf (reference).fadeCountdown = 0;
        countdownRead.push_back (processorOf (faded).fadeCountdown.load());

        const int blockNumber = k + 1;
        SCOPED_TRACE ("block " + std::to_string (blockNumber));
        const float peakB = std::max (blockB.getMagnitude (0, 0, n), blockB.getMagnitude (1, 0, n));

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < n; ++i)
            {
                const float j = static_cast<float> (i) / n;
                const float fade = blockNumber <= 28 ? 0.0f
                                 : blockNumber == 29 ? 0.5f * j
                                 : blockNumber == 30 ? 0.5f + 0.5f * j
                                                     : 1.0f;
                if (blockNumber <= 28)
                {
                    ASSERT_EQ (blockA.getSample (ch, i), 0.0f);
                }
                else
                {
                    // The output low-pass after the fade smears the ramp by a sample or two.
                    ASSERT_NEAR (blockA.getSample (ch, i), fade * blockB.getSample (ch, i), 0.01f * peakB) << i;
                }
            }
    }

    EXPECT_EQ (countdownRead[0], 29);
    EXPECT_EQ (countdownRead[27], 2);
    EXPECT_EQ (countdownRead[29], 0);
    EXPECT_EQ (countdownRead[39], 0);
}

TEST_F (ModelSwitch, DrySignalIsNeverFaded)
{
    OfflineHost host (2);
    set (host, "drymixKnob", 0.0f);
    set (host, "outtrimKnob", 0.0f);
    host.prepare (8000.0);
    auto& processor = processorOf (host);

    auto ones = constant (2, 8000, 1.0f);
    run (host, ones, 400, [&] (int, juce::AudioBuffer<float>&) {
        processor.fadeCountdown = 1000; // mute the wet signal throughout
    });

    // Once the gains have ramped in, the output is the dry input exactly.
    for (int i = 4000; i < 8000; ++i)
        ASSERT_EQ (ones.getSample (0, i), 1.0f) << i;
}

TEST_F (ModelSwitch, CountdownStepsOncePerProcessedBlockAndKeepsLaterStores)
{
    OfflineHost host (2);
    host.prepare (48000.0);
    auto& processor = processorOf (host);

    processOne (host);
    EXPECT_EQ (processor.fadeCountdown.load(), 29);

    processOne (host, 0); // a block of no samples still counts
    EXPECT_EQ (processor.fadeCountdown.load(), 28);

    processor.fadeCountdown = 50; // what the editor stores after a preset step
    processOne (host);
    EXPECT_EQ (processor.fadeCountdown.load(), 49);

    set (host, "powerButton", 1.0f);
    processOne (host);
    EXPECT_EQ (processor.fadeCountdown.load(), 49);

    set (host, "powerButton", 0.0f);
    host.setBypassed (true);
    processOne (host);
    EXPECT_EQ (processor.fadeCountdown.load(), 49);
    host.setBypassed (false);

    // A later load replaces the running count with 30.
    set (host, "boostButton", 1.0f);
    processOne (host);
    EXPECT_EQ (processor.fadeCountdown.load(), 29);

    processor.fadeCountdown = 0;
    processOne (host);
    EXPECT_EQ (processor.fadeCountdown.load(), 0);
}

TEST_F (ModelSwitch, BoostChangedWhilePowerIsOnLoadsOnTheFirstProcessedBlockAfter)
{
    OfflineHost host (2);
    host.prepare (48000.0);
    auto& processor = processorOf (host);
    processOne (host);
    ASSERT_TRUE (sameWeights (processor.getLeftModel(), loaded ("MRVSoft.json")));

    set (host, "powerButton", 1.0f);
    set (host, "boostButton", 1.0f);
    for (int i = 0; i < 3; ++i)
        processOne (host);
    EXPECT_TRUE (sameWeights (processor.getLeftModel(), loaded ("MRVSoft.json")));

    set (host, "powerButton", 0.0f);
    processOne (host);
    EXPECT_TRUE (sameWeights (processor.getLeftModel(), loaded ("MRVHard.json")));
    EXPECT_EQ (processor.fadeCountdown.load(), 29);

    // Switched in two consecutive blocks: each block loads.
    set (host, "boostButton", 0.0f);
    processOne (host);
    EXPECT_TRUE (sameWeights (processor.getLeftModel(), loaded ("MRVSoft.json")));
    set (host, "boostButton", 1.0f);
    processOne (host);
    EXPECT_TRUE (sameWeights (processor.getLeftModel(), loaded ("MRVHard.json")));
}

TEST_F (ModelSwitch, FailedLoadSkipsTheNetworkStillFadesAndBoostRetries)
{
    OfflineHost host (2);
    auto& processor = processorOf (host);
    const auto soft = documents().getChildFile ("MR1.json");

    // A soft model file of the right size but not a model: nothing rewrites it.
    ASSERT_TRUE (soft.replaceWithText (juce::String::repeatedString ("x", static_cast<int> (soft.getSize()))));
    set (host, "drymixKnob", -100.0f);
    host.prepare (48000.0);

    processOne (host);
    EXPECT_FALSE (processor.isModelLoaded());
    EXPECT_FALSE (processor.isSuspended());
    EXPECT_EQ (processor.fadeCountdown.load(), 29);

    // Without the network the wet signal is the filtered input.
    processor.fadeCountdown = 0;
    auto b = block (512, 0.5f);
    for (int i = 0; i < 60; ++i)
    {
        b = block (512, 0.5f);
        host.process (b);
    }
    EXPECT_GT (b.getMagnitude (0, 0, 512), 0.0f);

    set (host, "boostButton", 1.0f);
    processOne (host);
    EXPECT_TRUE (processor.isModelLoaded());

    set (host, "boostButton", 0.0f);
    processOne (host);
    EXPECT_FALSE (processor.isModelLoaded());

    // A missing file is written again from the embedded model before the load.
    soft.deleteFile();
    set (host, "boostButton", 1.0f);
    processOne (host);
    set (host, "boostButton", 0.0f);
    processOne (host);
    EXPECT_TRUE (processor.isModelLoaded());
    EXPECT_TRUE (sameWeights (processor.getLeftModel(), loaded ("MRVSoft.json")));
}

TEST_F (ModelSwitch, AnotherInstanceDeletingTheFilesCannotTakeTheModelAway)
{
    OfflineHost host (2);
    host.prepare (48000.0);
    {
        GuipluginAudioProcessor other; // writes both files, then deletes them
    }
    EXPECT_FALSE (documents().getChildFile ("MR1.json").exists());

    processOne (host);
    EXPECT_TRUE (processorOf (host).isModelLoaded());
}
