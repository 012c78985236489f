#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <mutex>

// A copy of the parameter state tree that any thread may take a state chunk
// from. The host may ask for the chunk on a thread of its own while the
// message thread changes the tree, and the parameter state's own copy first
// writes the parameter values into the live tree, which would call the tree's
// listeners (the preset box among them) on the host's thread. Here the live
// tree is only read, on the thread that changes it, and the chunk's thread
// reads a published copy and writes the current parameter values into a
// copy of its own.
class StateSnapshot : private juce::ValueTree::Listener
{
public:
    // Follows valueTreeState's tree from now on, through replacements too.
    explicit StateSnapshot (juce::AudioProcessorValueTreeState& valueTreeState);
    ~StateSnapshot() override;

    // The state tree as it stands, with every parameter at its current value,
    // also a change that the parameter state has not yet copied into its tree.
    // Safe on any thread; never touches the live tree.
    juce::ValueTree copyWithCurrentValues() const;

private:
    void publish();

    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override { publish(); }
    void valueTreeChildAdded (juce::ValueTree&, juce::ValueTree&) override { publish(); }
    void valueTreeChildRemoved (juce::ValueTree&, juce::ValueTree&, int) override { publish(); }
    void valueTreeChildOrderChanged (juce::ValueTree&, int, int) override { publish(); }
    void valueTreeRedirected (juce::ValueTree&) override { publish(); }

    juce::AudioProcessorValueTreeState& valueTreeState;

    // Published copies are never changed; the lock guards only which one is current.
    mutable std::mutex publishedLock;
    juce::ValueTree published;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StateSnapshot)
};
