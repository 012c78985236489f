#include "processor/GuipluginAudioProcessor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace
{
struct StateChunk : ::testing::Test
{
    juce::ScopedJuceInitialiser_GUI juce;
    GuipluginAudioProcessor processor;

    float value (const char* id) { return processor.getValueTreeState().getRawParameterValue (id)->load(); }

    void set (const char* id, float v)
    {
        auto* p = processor.getValueTreeState().getParameter (id);
        p->setValueNotifyingHost (p->convertTo0to1 (v));
    }

    juce::MemoryBlock chunkOf (const juce::ValueTree& tree)
    {
        juce::MemoryBlock block;
        juce::MemoryOutputStream stream (block, false);
        tree.writeToStream (stream);
        return block;
    }

    void restore (const juce::MemoryBlock& block)
    {
        processor.setStateInformation (block.getData(), static_cast<int> (block.getSize()));
    }

    std::vector<float> allValues()
    {
        std::vector<float> values;
        for (auto* p : processor.getParameters())
            values.push_back (p->getValue());
        return values;
    }
};

juce::ValueTree paramChild (const char* id, double v)
{
    juce::ValueTree child ("PARAM");
    child.setProperty ("id", id, nullptr);
    child.setProperty ("value", v, nullptr);
    return child;
}
} // namespace

TEST_F (StateChunk, NewProcessorWritesElevenParamsAtTheirDefaults)
{
    juce::MemoryBlock block;
    processor.getStateInformation (block);
    const auto tree = juce::ValueTree::readFromData (block.getData(), block.getSize());

    ASSERT_TRUE (tree.isValid());
    EXPECT_EQ (tree.getType().toString(), "Morvane");
    ASSERT_EQ (tree.getNumChildren(), 11);

    for (auto* parameter : processor.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
        const auto child = tree.getChildWithProperty ("id", ranged->getParameterID());
        ASSERT_TRUE (child.isValid()) << ranged->getParameterID();
        EXPECT_EQ (child.getType().toString(), "PARAM");
        EXPECT_EQ (static_cast<float> (static_cast<double> (child["value"])),
                   ranged->convertFrom0to1 (ranged->getDefaultValue()));
    }
}

TEST_F (StateChunk, RoundTripChangesNothingAndCarriesChangedValues)
{
    set ("driveKnob", -12.5f);
    set ("boostButton", 1.0f);
    set ("lpKnob", 8000.0f);

    juce::MemoryBlock block;
    processor.getStateInformation (block);
    const auto before = allValues();
    restore (block);
    EXPECT_EQ (allValues(), before);

    GuipluginAudioProcessor other;
    other.setStateInformation (block.getData(), static_cast<int> (block.getSize()));
    EXPECT_EQ (other.getValueTreeState().getRawParameterValue ("driveKnob")->load(), -12.5f);
    EXPECT_EQ (other.getValueTreeState().getRawParameterValue ("boostButton")->load(), 1.0f);
    EXPECT_EQ (other.getValueTreeState().getRawParameterValue ("lpKnob")->load(), 8000.0f);
}

TEST_F (StateChunk, ChunkNamingTwoParametersChangesOnlyThose)
{
    set ("outputKnob", 10.0f);
    juce::ValueTree tree ("Morvane");
    tree.appendChild (paramChild ("driveKnob", -6.0), nullptr);
    tree.appendChild (paramChild ("powerButton", 1.0), nullptr);

    restore (chunkOf (tree));

    EXPECT_EQ (value ("driveKnob"), -6.0f);
    EXPECT_EQ (value ("powerButton"), 1.0f);
    EXPECT_EQ (value ("outputKnob"), 10.0f);
    EXPECT_EQ (value ("lpKnob"), 20000.0f);
    EXPECT_EQ (value ("linkOnOfFButton"), 1.0f);
}

TEST_F (StateChunk, StoredValuesOutsideTheRangeAreClamped)
{
    juce::ValueTree tree ("Morvane");
    tree.appendChild (paramChild ("lpKnob", 50000.0), nullptr);
    tree.appendChild (paramChild ("hpKnob", 5.0), nullptr);
    restore (chunkOf (tree));

    EXPECT_EQ (value ("lpKnob"), 20000.0f);
    EXPECT_EQ (value ("hpKnob"), 20.0f);
}

TEST_F (StateChunk, BytesWithoutAValidTreeChangeNothing)
{
    set ("driveKnob", -3.0f);
    const auto before = allValues();

    const char zeroFirst[] = { 0, 1, 2, 3 };
    processor.setStateInformation (nullptr, 0);
    processor.setStateInformation (zeroFirst, 0);
    processor.setStateInformation (zeroFirst, sizeof (zeroFirst));
    processor.setStateInformation (zeroFirst, -5);

    EXPECT_EQ (allValues(), before);
}

TEST_F (StateChunk, AValidTreeOfAnotherTypeIsInstalled)
{
    juce::ValueTree tree ("SomethingElse");
    tree.appendChild (paramChild ("driveKnob", -20.0), nullptr);
    restore (chunkOf (tree));

    EXPECT_EQ (value ("driveKnob"), -20.0f);

    juce::MemoryBlock block;
    processor.getStateInformation (block);
    EXPECT_EQ (juce::ValueTree::readFromData (block.getData(), block.getSize()).getType().toString(), "SomethingElse");
}

TEST_F (StateChunk, WritingReplacesWhateverTheBlockHeld)
{
    juce::MemoryBlock fresh;
    processor.getStateInformation (fresh);

    juce::MemoryBlock block (1000, true);
    processor.getStateInformation (block);
    EXPECT_EQ (block, fresh);
}

// Hosts may save and restore the chunk on a thread of their own while the
// message thread changes parameters and the tree.
TEST_F (StateChunk, StateCallsAreSafeOffTheMessageThread)
{
    juce::MemoryBlock initial;
    processor.getStateInformation (initial);

    std::atomic<bool> done { false };
    std::thread hostThread ([&] {
        for (int i = 0; i < 300; ++i)
        {
            juce::MemoryBlock block;
            processor.getStateInformation (block);
            EXPECT_TRUE (juce::ValueTree::readFromData (block.getData(), block.getSize()).isValid());
            processor.setStateInformation (i % 2 == 0 ? initial.getData() : block.getData(),
                                           static_cast<int> (i % 2 == 0 ? initial.getSize() : block.getSize()));
        }
        done = true;
    });

    for (int i = 0; ! done; ++i)
    {
        set ("driveKnob", -static_cast<float> (i % 36));
        processor.getValueTreeState().copyState(); // what the parameter-state timer does: copy values into the tree
    }

    hostThread.join();
}
