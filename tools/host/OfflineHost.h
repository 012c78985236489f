#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

// A small host of our own that drives the processor the way a plug-in host
// wrapper does: a temporary processor first, then the instance; prepareToPlay
// with the largest block size seen; processBlock per buffer under the callback
// lock; bypass without calling the processor; and the state chunk.
class OfflineHost
{
public:
    // Builds the temporary processor (name and layouts asked, then deleted),
    // then the instance, with the given main-bus channel count (1 or 2).
    explicit OfflineHost (int numChannels = 2);
    ~OfflineHost();

    juce::AudioProcessor& getProcessor() { return *processor; }

    // The temporary processor's answers.
    const juce::String& getDescribedName() const { return describedName; }
    bool describedMono() const { return supportsMono; }
    bool describedStereo() const { return supportsStereo; }

    int getNumChannels() const { return numChannels; }

    // Prepares at the given rate with the host's starting block size; a larger
    // block passed to process later prepares again just before it.
    void prepare (double sampleRate);

    // Processes one host buffer in place. Requires prepare().
    void process (juce::AudioBuffer<float>& buffer);

    // Renders a whole signal in blocks of blockSize samples.
    void processInBlocks (juce::AudioBuffer<float>& signal, int blockSize);

    void setBypassed (bool shouldBypass) { bypassed = shouldBypass; }
    bool isBypassed() const { return bypassed; }

    int getPreparedBlockSize() const { return preparedBlockSize; }
    int getPrepareCount() const { return prepareCount; }

    // Sets a parameter by ID to a value in its own units. Returns false for an
    // unknown ID or a value outside the parameter's range.
    bool setParameter (const juce::String& id, float value, juce::String& error);

    juce::MemoryBlock getState();
    void setState (const juce::MemoryBlock& chunk);

    static constexpr int initialBlockSize = 1024;

private:
    void prepareProcessor (int blockSize);

    int numChannels;
    juce::String describedName;
    bool supportsMono = false;
    bool supportsStereo = false;

    std::unique_ptr<juce::AudioProcessor> processor;
    juce::MidiBuffer midi;
    double sampleRate = 0.0;
    int preparedBlockSize = 0;
    int prepareCount = 0;
    bool bypassed = false;
};
