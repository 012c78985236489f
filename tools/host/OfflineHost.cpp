/*
 * Plays the part of a plug-in host around one processor, with no audio device. The constructor
 * creates the processor and sets its bus layout, prepare() must come before any processing, and
 * process() then works in place on the caller's buffer. Preparation is repeated whenever a block
 * exceeds the prepared size, so preparedBlockSize and prepareCount change during processing too.
 * Parameters and saved state go straight to the same processor.
 */
#include "tools/host/OfflineHost.h"

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();

namespace
{
juce::AudioProcessor::BusesLayout layoutFor (const juce::AudioChannelSet& set)
{
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (set);
    layout.outputBuses.add (set);
    return layout;
}

juce::AudioChannelSet channelSetFor (int numChannels)
{
    return numChannels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
}
} // namespace

OfflineHost::OfflineHost (int channels)
    : numChannels (channels)
{
    jassert (numChannels == 1 || numChannels == 2);

    {
        // Hosts describe the plug-in with a throw-away instance before making the real one.
        std::unique_ptr<juce::AudioProcessor> temporary (createPluginFilter());
        // Copied out here because the temporary instance is destroyed at the end of this block,
        // before the real one is created.
        describedName = temporary->getName();
        supportsMono = temporary->checkBusesLayoutSupported (layoutFor (juce::AudioChannelSet::mono()));
        supportsStereo = temporary->checkBusesLayoutSupported (layoutFor (juce::AudioChannelSet::stereo()));
    }

    processor.reset (createPluginFilter());
    processor->setBusesLayout (layoutFor (channelSetFor (numChannels)));
}

OfflineHost::~OfflineHost()
{
    // A positive preparedBlockSize means prepareToPlay has run, so releaseResources is called only
    // to match it.
    if (processor != nullptr && preparedBlockSize > 0)
        processor->releaseResources();
}

void OfflineHost::prepare (double rate)
{
    sampleRate = rate;
    prepareProcessor (initialBlockSize);
}

void OfflineHost::prepareProcessor (int blockSize)
{
    // Set first so that the processor already reports the new rate and block size while
    // prepareToPlay runs.
    processor->setRateAndBufferSizeDetails (sampleRate, blockSize);
    processor->prepareToPlay (sampleRate, blockSize);
    preparedBlockSize = blockSize;
    ++prepareCount;
}

void OfflineHost::process (juce::AudioBuffer<float>& buffer)
{
    jassert (preparedBlockSize > 0);
    jassert (buffer.getNumChannels() >= numChannels);

    if (bypassed)
        return; // the wrapper's own bypass: the input passes through untouched

    // Held to the end, so a repeated preparation, the suspension check and the processing form one
    // step for anyone else taking this lock.
    const juce::ScopedLock lock (processor->getCallbackLock());

    // A block larger than any before: prepare again, on the audio thread, right before it.
    if (buffer.getNumSamples() > preparedBlockSize)
        prepareProcessor (buffer.getNumSamples());

    if (processor->isSuspended())
    {
        buffer.clear();
        return;
    }

    // Refers to the caller's samples without copying and shows the processor only its own
    // channels; any further channels stay as they are.
    juce::AudioBuffer<float> view (buffer.getArrayOfWritePointers(), numChannels, buffer.getNumSamples());
    processor->processBlock (view, midi);
}

void OfflineHost::processInBlocks (juce::AudioBuffer<float>& signal, int blockSize)
{
    jassert (blockSize > 0);

    for (int start = 0; start < signal.getNumSamples(); start += blockSize)
    {
        // The last block may be shorter: 1000 samples in blocks of 480 give 480, 480 and 40.
        const int length = juce::jmin (blockSize, signal.getNumSamples() - start);
        juce::AudioBuffer<float> block (signal.getArrayOfWritePointers(), numChannels, start, length);
        process (block);
    }
}

// Takes the value in the parameter's own units, not 0 to 1. On failure the parameter is left alone
// and error says why; on success error is not touched.
bool OfflineHost::setParameter (const juce::String& id, float value, juce::String& error)
{
    for (auto* parameter : processor->getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);

        if (ranged == nullptr || ranged->getParameterID() != id)
            continue;

        const auto& range = ranged->getNormalisableRange();

        // Written as a negated range test so that NaN, which fails every comparison, is rejected
        // too.
        if (! (value >= range.start && value <= range.end))
        {
            error = "value " + juce::String (value) + " for " + id + " is outside "
                  + juce::String (range.start) + " to " + juce::String (range.end);
            return false;
        }

        ranged->setValueNotifyingHost (ranged->convertTo0to1 (value));
        return true;
    }

    error = "unknown parameter ID '" + id + "'";
    return false;
}

juce::MemoryBlock OfflineHost::getState()
{
    juce::MemoryBlock chunk;
    processor->getStateInformation (chunk);
    return chunk;
}

void OfflineHost::setState (const juce::MemoryBlock& chunk)
{
    processor->setStateInformation (chunk.getData(), static_cast<int> (chunk.getSize()));
}
