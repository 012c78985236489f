#pragma once

#include <juce_events/juce_events.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>

// Puts model files back from the message thread when a model load on the
// audio thread found one missing or damaged (another instance deleted the
// shared file, say). Writing a file creates folders, allocates and syncs to
// the disk, none of which the audio thread may do: it only raises a flag,
// and a timer on the message thread does the writing.
class ModelFileRestorer : private juce::Timer
{
public:
    // restore is called on the message thread with the index of a file to put back.
    explicit ModelFileRestorer (std::function<void (size_t index)> restore);
    ~ModelFileRestorer() override;

    // Audio thread: one lock-free atomic operation, no allocation, no system call.
    void request (size_t index) noexcept;

private:
    // Message thread: puts back every file asked for since the last tick.
    void timerCallback() override;

    static constexpr size_t maximumFiles = 32;

    std::function<void (size_t)> restoreFile;
    std::atomic<std::uint32_t> requested { 0 };

    static_assert (std::atomic<std::uint32_t>::is_always_lock_free);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ModelFileRestorer)
};
