#include "PresetFixture.h"

#include <atomic>
#include <thread>

namespace
{
// Counts the calls that reach the box's listener off the message thread.
struct WatchedPresetBox : PresetBox
{
    using PresetBox::PresetBox;

    void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property) override
    {
        if (! juce::MessageManager::existsAndIsCurrentThread())
            ++offMessageThread;
        PresetBox::valueTreePropertyChanged (tree, property);
    }

    std::atomic<int> offMessageThread { 0 };
};

using PresetThreads = PresetFixture;
} // namespace

// The audio thread and a host thread change parameters and the host thread
// takes chunks while the message thread runs the parameter state's timer: the
// box hears every change on the message thread only, and raises the flag there.
TEST_F (PresetThreads, ParameterChangesAndChunksOffTheMessageThreadNeverCallTheBoxThere)
{
    WatchedPresetBox box (manager());
    std::atomic<bool> stop { false };
    std::atomic<int> invalidChunks { 0 }, chunksTaken { 0 };

    std::thread audio ([&] {
        for (int i = 0; ! stop; ++i)
        {
            set ("driveKnob", -static_cast<float> (i % 36));
            std::this_thread::yield();
        }
    });

    std::thread host ([&] {
        for (int i = 0; ! stop; ++i)
        {
            set ("outtrimKnob", static_cast<float> (i % 12));
            juce::MemoryBlock block;
            processor->getStateInformation (block);
            if (! juce::ValueTree::readFromData (block.getData(), block.getSize()).isValid())
                ++invalidChunks;
            ++chunksTaken;
        }
    });

    // Run the message loop until the timer has flushed changes into the tree.
    const auto end = juce::Time::getMillisecondCounter() + 3000;
    while ((! modified() || chunksTaken < 50) && juce::Time::getMillisecondCounter() < end)
    {
        if (! juce::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (1);
    }

    stop = true;
    audio.join();
    host.join();

    EXPECT_TRUE (modified());
    EXPECT_GE (chunksTaken.load(), 50);
    EXPECT_EQ (invalidChunks.load(), 0);
    EXPECT_EQ (box.offMessageThread.load(), 0);
}

// A preset saved on the message thread while a host thread takes chunks: each
// chunk holds one consistent tree, and the file holds its name and false.
TEST_F (PresetThreads, SavingWhileAHostTakesChunks)
{
    std::atomic<bool> stop { false };
    std::atomic<int> invalidChunks { 0 };

    std::thread host ([&] {
        while (! stop)
        {
            juce::MemoryBlock block;
            processor->getStateInformation (block);
            const auto tree = juce::ValueTree::readFromData (block.getData(), block.getSize());
            if (! tree.isValid() || tree.getNumChildren() != 11)
                ++invalidChunks;
        }
    });

    for (int i = 0; i < 50; ++i)
    {
        setPresetProperties ("Edited", true);
        manager().savePresetToFile (preset ("Take " + juce::String (i % 5)));
    }

    stop = true;
    host.join();

    EXPECT_EQ (invalidChunks.load(), 0);
    const auto tree = treeOf (preset ("Take 4"));
    EXPECT_EQ (tree["Current_Selected_Preset"].toString(), "Take 4");
    EXPECT_EQ (tree["Preset_Has_Been_Modified"], juce::var (false));
}
