#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

// Reads a whole WAV file (RIFF/WAVE) into float samples without trusting its
// header: every chunk length is checked against the bytes the file really
// holds before anything is read or allocated, and a file that claims more
// than it holds, or lacks its format or data chunk, is refused with a message
// that says what is wrong.
//
// Accepted: integer PCM of 8, 16, 24 or 32 bits and IEEE float of 32 or 64
// bits, plain or as WAVE_FORMAT_EXTENSIBLE, any number of channels.
class WavFileReader
{
public:
    // On success fills the sample rate and the samples (one channel of the
    // buffer per channel of the file) and returns true; on failure returns
    // false with error set and the buffer left empty.
    bool read (const juce::File& file, juce::String& error);

    double getSampleRate() const noexcept { return sampleRate; }
    int getNumChannels() const noexcept { return samples.getNumChannels(); }
    int getNumFrames() const noexcept { return samples.getNumSamples(); }
    juce::AudioBuffer<float>& getSamples() noexcept { return samples; }

private:
    struct Format
    {
        bool isFloat = false;
        int channels = 0;
        int bitsPerSample = 0;
        int blockAlign = 0;
        double sampleRate = 0.0;
    };

    bool readFormat (juce::InputStream&, juce::uint32 chunkSize, Format&, juce::String& error);
    bool readData (juce::InputStream&, const Format&, juce::int64 numFrames, juce::String& error);

    double sampleRate = 0.0;
    juce::AudioBuffer<float> samples;
};
