// Loading the Boost-selected model and the fade that hides each load.
#include "ProcessorFixture.h"

#include "model/LstmModelSet.h"
#include "processor/EmbeddedResources.h"

#include <atomic>
#include <cstring>
#include <thread>

namespace
{
// Reads a resource model directly into a set, so the tests have reference weights that no
// processor has handled. A failed read is recorded as a test failure but the set is still
// returned, so the comparison that asked for it goes on.
LstmModelSet loaded (const char* file)
{
    LstmModelSet set;
    EXPECT_TRUE (set.loadJson ((MORVANE_RESOURCES_DIR + std::string ("/") + file).c_str()));
    return set;
}

// The counterpart for edited text, which has no resource file of its own. The length is passed
// along, so the text needs no terminator.
LstmModelSet loadedFromText (const std::string& text)
{
    LstmModelSet set;
    EXPECT_TRUE (set.loadJsonFromMemory (text.data(), text.size()));
    return set;
}

// Compares the object's own storage, so T has to hold its numbers inline: a member that pointed to
// its data would be compared by address. Unlike ==, it tells 0.0 from -0.0 and finds a NaN equal
// to the same NaN.
template <class T>
bool sameBytes (const T& a, const T& b)
{
    return std::memcmp (&a, &b, sizeof (T)) == 0;
}

// Every weight of the single-input network, to the bit.
bool sameWeights (const LstmModelSet& a, const LstmModelSet& b)
{
    const auto& x = a.network1;
    const auto& y = b.network1;
    // The input size is compared as well as the weights, because network1 is the one network
    // looked at here.
    return a.inputSize == b.inputSize && sameBytes (x.layer.inputWeights, y.layer.inputWeights)
        && sameBytes (x.layer.firstInputWeights, y.layer.firstInputWeights)
        && sameBytes (x.layer.recurrentWeights, y.layer.recurrentWeights) && sameBytes (x.layer.bias, y.layer.bias)
        && sameBytes (x.dense.weights, y.dense.weights) && sameBytes (x.dense.bias, y.dense.bias);
}

// The reference for both the bytes and the length of the soft model file. The length is given
// explicitly, so the string does not depend on where a zero byte stands in the resource.
const std::string softText (EmbeddedResources::MRVSoft_json, static_cast<size_t> (EmbeddedResources::MRVSoft_jsonSize));

// The soft model's text with one piece replaced, then brought back to the
// file's size: spaces after commas dropped, or trailing spaces added.
std::string editedSoftText (const std::string& from, const std::string& to)
{
    auto text = softText;
    const auto at = text.find (from);
    // Records which piece was missing before replace() throws, as it does for a position of npos.
    EXPECT_NE (at, std::string::npos) << from;
    text.replace (at, from.size(), to);
    // Each turn drops one space, from the front of the text, until the length fits; JSON gives
    // such spaces no meaning. An input size of 2147483647 in place of 1 is nine characters longer,
    // so nine spaces go.
    for (size_t i = text.find (", "); text.size() > softText.size() && i != std::string::npos; i = text.find (", ", i))
        text.erase (i + 1, 1);
    // The min keeps the unsigned subtraction from wrapping when the text is still too long; the
    // check below then reports it. "[[1e300]" in place of the 21 characters of the first weight
    // leaves 13 spaces to add.
    text.append (softText.size() - std::min (softText.size(), text.size()), ' ');
    EXPECT_EQ (text.size(), softText.size());
    return text;
}

struct ModelSwitch : ProcessorFixture
{
    // Both channels hold the same sine, which starts at phase 0 in every call, so consecutive
    // blocks do not join into a continuous wave.
    static juce::AudioBuffer<float> block (int samples, float value = 0.1f)
    {
        juce::AudioBuffer<float> b (2, samples);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < samples; ++i)
                b.setSample (ch, i, value * std::sin (0.03f * static_cast<float> (i)));
        return b;
    }

    // For tests that look at what a block does to the processor (a load, a countdown step) and not
    // at the sound; the output is dropped.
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
        // Preparing loads nothing: the load is left to the first processed block, which is why
        // Boost can be set beforehand.
        EXPECT_FALSE (processor.isModelLoaded());

        processOne (host);
        EXPECT_TRUE (processor.isModelLoaded());
        EXPECT_TRUE (sameWeights (processor.getLeftModel(), loaded (file)));
        EXPECT_TRUE (sameWeights (processor.getRightModel(), loaded (file)));
        // The load sets the count to 30 and the same block then takes its own step, so 29 is what
        // a load leaves after a short block.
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
        // At -100 the dry path adds nothing, which the exact zeros during the mute depend on.
        set (*h, "drymixKnob", -100.0f);
        h->prepare (48000.0);
    }

    auto input = testSignal (2, n * 40, 48000.0);
    // The host processes in place, so each processor needs its own copy of the input. The block
    // buffers in the loop refer to these two without copying.
    auto a = input, b = input;
    std::vector<int> countdownRead;

    for (int k = 0; k < 40; ++k)
    {
        juce::AudioBuffer<float> blockA (a.getArrayOfWritePointers(), 2, k * n, n);
        juce::AudioBuffer<float> blockB (b.getArrayOfWritePointers(), 2, k * n, n);
        faded.process (blockA);
        reference.process (blockB);
        // Cleared after each block, since the load inside the first block sets the count anew. The
        // reference is therefore muted in block 1 too, which does no harm: up to block 28 the
        // faded output is compared with zero and not with the reference.
        processorOf (reference).fadeCountdown = 0;
        countdownRead.push_back (processorOf (faded).fadeCountdown.load());

        const int blockNumber = k + 1;
        SCOPED_TRACE ("block " + std::to_string (blockNumber));
        // The tolerance follows the louder channel of the reference block, so it is one percent of
        // the level at that moment instead of a fixed amount.
        const float peakB = std::max (blockB.getMagnitude (0, 0, n), blockB.getMagnitude (1, 0, n));

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < n; ++i)
            {
                // Runs from 0 to 255/256 within a block, so block 29 climbs from 0 to just under
                // 0.5 and block 30 goes on from exactly 0.5 to just under 1, without a step
                // between them.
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

    // The entry at index k was read after block k + 1 and holds 30 - (k + 1): 29 after the first
    // block, 2 after the twenty-eighth, 0 after the thirtieth. From there it stays at 0.
    EXPECT_EQ (countdownRead[0], 29);
    EXPECT_EQ (countdownRead[27], 2);
    EXPECT_EQ (countdownRead[29], 0);
    EXPECT_EQ (countdownRead[39], 0);
}

TEST_F (ModelSwitch, DrySignalIsNeverFaded)
{
    OfflineHost host (2);
    // With dry mix and output trim both at 0 the dry path has a gain of one, so an input of ones
    // can be compared exactly.
    set (host, "drymixKnob", 0.0f);
    set (host, "outtrimKnob", 0.0f);
    host.prepare (8000.0);
    auto& processor = processorOf (host);

    auto ones = constant (2, 8000, 1.0f);
    // The callback runs after each block, so the first block is muted by the count its own load
    // set and the later ones by the 1000 stored here. Storing it again each time keeps the count
    // far from the ramp.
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

    // The step is taken from whatever the count holds at that moment, so a value stored from
    // outside goes on from 50 to 49 and is not overwritten.
    processor.fadeCountdown = 50; // what the editor stores after a preset step
    processOne (host);
    EXPECT_EQ (processor.fadeCountdown.load(), 49);

    // A powerButton of 1 takes the block out of the normal processing, so the fade does not run
    // down while nothing of it would be heard.
    set (host, "powerButton", 1.0f);
    processOne (host);
    EXPECT_EQ (processor.fadeCountdown.load(), 49);

    // Power goes back to 0 first, so that the host's bypass alone accounts for the count standing
    // still.
    set (host, "powerButton", 0.0f);
    host.setBypassed (true);
    processOne (host);
    EXPECT_EQ (processor.fadeCountdown.load(), 49);
    host.setBypassed (false);

    // A later load replaces the running count with 30.
    set (host, "boostButton", 1.0f);
    processOne (host);
    EXPECT_EQ (processor.fadeCountdown.load(), 29);

    // With Boost unchanged there is no new load, and a finished count stays at 0 instead of going
    // negative.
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
    // Blocks that pass while power is at 1 leave the soft model in place, however many there are;
    // the change of Boost stays pending until processing resumes.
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
    // Constructing the processor writes the model files, so it has to come before the soft file's
    // size is read and its contents are replaced.
    auto& processor = processorOf (host);
    const auto soft = documents().getChildFile ("MR1.json");

    // A soft model file of the right size but not a model: nothing rewrites it.
    ASSERT_TRUE (soft.replaceWithText (juce::String::repeatedString ("x", static_cast<int> (soft.getSize()))));
    // With the dry path silent, the sound measured further down can come from the wet path alone.
    set (host, "drymixKnob", -100.0f);
    host.prepare (48000.0);

    processOne (host);
    EXPECT_FALSE (processor.isModelLoaded());
    EXPECT_FALSE (processor.isSuspended());
    EXPECT_EQ (processor.fadeCountdown.load(), 29);

    // Without the network the wet signal is the filtered input.
    processor.fadeCountdown = 0;
    auto b = block (512, 0.5f);
    // 60 blocks of 512 samples are 0.64 s at 48 kHz, which gives the gains time to settle. The
    // block is filled anew each time because the host overwrites it, and the output of the last
    // one is what gets measured.
    for (int i = 0; i < 60; ++i)
    {
        b = block (512, 0.5f);
        host.process (b);
    }
    EXPECT_GT (b.getMagnitude (0, 0, 512), 0.0f);

    set (host, "boostButton", 1.0f);
    processOne (host);
    EXPECT_TRUE (processor.isModelLoaded());

    // The soft file still holds the x's, so going back to it fails again, and the processor stops
    // reporting a model although the hard one had loaded.
    set (host, "boostButton", 0.0f);
    processOne (host);
    EXPECT_FALSE (processor.isModelLoaded());

    // A missing file is written again from the embedded model before the load.
    soft.deleteFile();
    // A load is tried when Boost changes, so the test has to leave the soft model and come back
    // for the file to matter again.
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
    // Confirms the starting point: the files are gone before the first block, so the load below
    // cannot be reading them.
    EXPECT_FALSE (documents().getChildFile ("MR1.json").exists());

    processOne (host);
    EXPECT_TRUE (processorOf (host).isModelLoaded());
}

TEST_F (ModelSwitch, WhatTheSharedFileHoldsDecidesTheLoad)
{
    const auto firstWeight = std::string ("[[0.7526541948318481]");
    // Changes one digit of the first weight and keeps the length, so no space is dropped or added
    // and the text differs from the original in that weight alone.
    const auto otherWeights = editedSoftText (firstWeight, "[[0.2526541948318481]");
    const auto inputSize = [] (const char* value) { return editedSoftText ("\"input_size\": 1,", std::string ("\"input_size\": ") + value + ","); };

    // What the block after the change must lead to: the built-in soft weights, the weights in the
    // file, or no model at all with the earlier weights left in memory.
    enum class Result { embedded, fileWeights, refused };
    struct Case
    {
        const char* name;
        std::function<void (const juce::File&)> change;
        Result result;
        bool fileRestored;
    };
    // The text is captured by value, since the strings passed in are temporaries that are gone by
    // the time a case runs its change.
    auto writeText = [] (const std::string& text) {
        return [text] (const juce::File& f) { ASSERT_TRUE (f.replaceWithData (text.data(), text.size())); };
    };

    // The size decides first. A file that is missing or of another size is passed over for the
    // embedded model and later put back. A file of the right size is read as it stands: other
    // weights are used, and contents that are no usable model are refused, but neither gets
    // rewritten.
    const Case cases[] = {
        { "as written", [] (const juce::File&) {}, Result::embedded, false },
        { "deleted by another instance", [] (const juce::File& f) { f.deleteFile(); }, Result::embedded, true },
        { "cut short", writeText (softText.substr (0, softText.size() / 2)), Result::embedded, true },
        { "a byte longer", writeText (softText + " "), Result::embedded, true },
        { "the right size, other weights", writeText (otherWeights), Result::fileWeights, false },
        { "the right size, not a model", writeText (std::string (softText.size(), 'x')), Result::refused, false },
        { "the right size, a weight of 1e300", writeText (editedSoftText (firstWeight, "[[1e300]")), Result::refused, false },
        { "input size 0", writeText (inputSize ("0")), Result::refused, false },
        { "input size 4", writeText (inputSize ("4")), Result::refused, false },
        { "input size -1", writeText (inputSize ("-1")), Result::refused, false },
        { "input size 2147483647", writeText (inputSize ("2147483647")), Result::refused, false },
    };

    const auto hard = loaded ("MRVHard.json");
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // A fresh processor for each case writes the model files again, so no case inherits the
        // file the one before had changed.
        OfflineHost host (2);
        auto& processor = processorOf (host);
        set (host, "boostButton", 1.0f);
        host.prepare (48000.0);
        processOne (host); // the hard model, so that a refused load has something to keep
        ASSERT_TRUE (processor.isModelLoaded());

        // The file's bytes, or nothing when there is no file.
        const auto soft = documents().getChildFile ("MR1.json");
        const auto contentOf = [&soft] {
            juce::MemoryBlock bytes;
            soft.loadFileAsData (bytes);
            return bytes.isEmpty() ? std::string() : std::string (static_cast<const char*> (bytes.getData()), bytes.getSize());
        };
        c.change (soft);
        // Taken after the change, so it records the altered file, and a write by the block below
        // would show against it.
        const auto before = contentOf();

        set (host, "boostButton", 0.0f);
        processOne (host);
        EXPECT_FALSE (processor.isSuspended());
        EXPECT_EQ (processor.fadeCountdown.load(), 29);

        switch (c.result)
        {
            case Result::embedded:
            case Result::fileWeights:
            {
                const auto expected = c.result == Result::embedded ? loaded ("MRVSoft.json") : loadedFromText (otherWeights);
                EXPECT_TRUE (processor.isModelLoaded());
                EXPECT_TRUE (sameWeights (processor.getLeftModel(), expected));
                EXPECT_TRUE (sameWeights (processor.getRightModel(), expected));
                break;
            }
            case Result::refused:
                EXPECT_FALSE (processor.isModelLoaded());
                // A refusal has to come before anything is copied into the live models, so the
                // hard weights are still there to the bit.
                EXPECT_TRUE (sameWeights (processor.getLeftModel(), hard)) << "a refused model changed the weights";
                EXPECT_TRUE (sameWeights (processor.getRightModel(), hard)) << "a refused model changed the weights";
                break;
        }

        // The audio thread never writes the file: writing creates folders,
        // allocates and syncs to the disk. A file to put back goes back from
        // the message thread.
        EXPECT_EQ (contentOf(), before) << "the audio thread wrote the model file";
        EXPECT_EQ (soft.existsAsFile(), ! before.empty());

        // The first wait ends as soon as the file is back. The second has to sit out its full 600
        // ms, because it proves that nothing happens; it is kept short since eight of the cases
        // take it.
        if (c.fileRestored)
            EXPECT_TRUE (pumpMessagesUntil ([&] { return contentOf() == softText; })) << "the file was not put back";
        else
            EXPECT_FALSE (pumpMessagesUntil ([&] { return contentOf() != before; }, 600)) << "the file was rewritten";
    }
}

TEST_F (ModelSwitch, InstancesComingAndGoingNeverLeaveAStretchWithoutAModel)
{
    // Construction writes the shared files and destruction deletes them; here
    // instances come and go on this (the message) thread while an audio
    // thread flips Boost, each flip loading a model.
    OfflineHost host (2);
    host.prepare (48000.0);
    auto& processor = processorOf (host);
    std::atomic<bool> done { false };
    // A plain int is enough: the audio thread alone changes it, and this thread reads it after the
    // join.
    int stretchesWithoutModel = 0;

    std::thread audio ([&] {
        for (int stretch = 0; stretch < 90; ++stretch)
        {
            set (host, "boostButton", stretch % 2 == 0 ? 0.0f : 1.0f);
            for (int block = 0; block < 4; ++block)
            {
                processOne (host, 512);
                // The load belongs to the first block of a stretch, so that block must already
                // have a model; the other three give the files time to come and go between loads.
                if (block == 0 && ! processor.isModelLoaded())
                    ++stretchesWithoutModel;
            }
        }
        done = true;
    });

    int instances = 0;
    while (! done)
    {
        GuipluginAudioProcessor other;
        ++instances;
    }
    audio.join();

    EXPECT_EQ (stretchesWithoutModel, 0) << "over " << instances << " instances";
}

TEST_F (ModelSwitch, MuteLastsAboutAsLongAsAt512SamplesForLargerBlocks)
{
    // 28 steps of 512 samples at 48 kHz is 0.3 s; smaller blocks keep the
    // schedule of 28 blocks.
    struct Case { int blockSize; int firstSound; int countdownAfterFirstBlock; };
    // The ramp begins at a gain of exactly 0, so the first sound is one sample after the mute
    // ends. A block counts one step per whole 512 samples, but at least one: 1000 samples take 1,
    // 4096 take 8 (30 - 8 = 22), and 65536 would take 128, so the count ends at 0.
    const Case cases[] = {
        { 64, 28 * 64 + 1, 29 },  { 512, 28 * 512 + 1, 29 },    { 1000, 28 * 1000 + 1, 29 },
        { 4096, 28 * 512 + 1, 22 }, { 65536, 28 * 512 + 1, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.blockSize);
        OfflineHost host (2);
        set (host, "drymixKnob", -100.0f);
        host.prepare (48000.0);
        auto& processor = processorOf (host);

        auto signal = testSignal (2, 65536, 48000.0);
        std::vector<int> countdown;
        run (host, signal, c.blockSize, [&] (int, juce::AudioBuffer<float>&) { countdown.push_back (processor.fadeCountdown.load()); });

        int first = 0;
        // The length check comes first, so an output that is silent throughout ends the search at
        // 65536 and fails the comparison instead of reading past the end.
        while (first < signal.getNumSamples() && signal.getSample (0, first) == 0.0f)
            ++first;
        EXPECT_EQ (first, c.firstSound);
        EXPECT_EQ (countdown.front(), c.countdownAfterFirstBlock);
        EXPECT_EQ (countdown.back(), 0);
    }
}

TEST_F (ModelSwitch, ALargeBlockCountsDownFromWhatTheEditorStored)
{
    OfflineHost host (2);
    host.prepare (48000.0);
    auto& processor = processorOf (host);
    processOne (host, 4096);
    EXPECT_EQ (processor.fadeCountdown.load(), 22);

    processor.fadeCountdown = 50;
    // 4096 samples are eight steps of 512, taken from the stored value: 50 - 8 = 42.
    processOne (host, 4096);
    EXPECT_EQ (processor.fadeCountdown.load(), 42);

    processor.fadeCountdown = 3; // fewer steps left than the block holds: never below 0
    processOne (host, 4096);
    EXPECT_EQ (processor.fadeCountdown.load(), 0);
}
