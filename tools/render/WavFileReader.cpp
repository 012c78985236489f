/*
 * Walks the chunks of a WAV file and turns the audio into one float array per channel. read checks
 * the header, hands the format chunk to readFormat, only notes where the data chunk lies, and
 * after the walk seeks back to it and calls readData. Decoding waits because the two chunks may
 * come in either order. readFormat is the gate for the rest: decode and the frame arithmetic rely
 * on the sample sizes and the non-zero frame size it lets through. Both helpers report a bare
 * reason, and read puts the file name before it.
 */
#include "tools/render/WavFileReader.h"

#include <cstring>
#include <limits>
#include <vector>

namespace
{
// Each byte is widened to unsigned before the shift; b[3] << 24 as a plain int could run into the
// sign bit.
juce::uint32 le32 (const juce::uint8* b)
{
    return static_cast<juce::uint32> (b[0]) | (static_cast<juce::uint32> (b[1]) << 8)
           | (static_cast<juce::uint32> (b[2]) << 16) | (static_cast<juce::uint32> (b[3]) << 24);
}

// Yields 0 to 65535, never a negative number, so a tag can be compared with 0xfffe; decode casts
// to int16 where it needs signed samples.
int le16 (const juce::uint8* b)
{
    return static_cast<int> (b[0]) | (static_cast<int> (b[1]) << 8);
}

juce::String chunkName (const char id[4])
{
    juce::String name;
    for (int i = 0; i < 4; ++i)
        name << (id[i] >= 32 && id[i] < 127 ? juce::String::charToString (static_cast<juce::juce_wchar> (id[i])) : juce::String ("?"));
    return name;
}

juce::String bytes (juce::int64 n)
{
    return juce::String (n) + (n == 1 ? " byte" : " bytes");
}

// One sample of the given layout as float. Doubles beyond float's range
// become infinite by hand: the plain conversion would be undefined.
float decode (const juce::uint8* b, int bits, bool isFloat)
{
    if (isFloat && bits == 32)
    {
        const auto v = le32 (b);
        float f;
        std::memcpy (&f, &v, sizeof f);
        return f;
    }
    if (isFloat)
    {
        const auto v = static_cast<juce::uint64> (le32 (b)) | (static_cast<juce::uint64> (le32 (b + 4)) << 32);
        double d;
        std::memcpy (&d, &v, sizeof d);
        constexpr double largest = std::numeric_limits<float>::max();
        if (d > largest)
            return std::numeric_limits<float>::infinity();
        if (d < -largest)
            return -std::numeric_limits<float>::infinity();
        return static_cast<float> (d);
    }
    switch (bits)
    {
        // 8-bit samples are unsigned around 128: 0 gives -1, 128 gives 0 and 255 gives 127/128.
        case 8: return static_cast<float> (static_cast<int> (b[0]) - 128) / 128.0f;
        // The int16 cast restores the sign: 0x8000 reads as 32768, becomes -32768 and gives -1.
        case 16: return static_cast<float> (static_cast<juce::int16> (le16 (b))) / 32768.0f;
        case 24:
        {
            const auto u = static_cast<juce::uint32> (b[0]) | (static_cast<juce::uint32> (b[1]) << 8)
                           | (static_cast<juce::uint32> (b[2]) << 16);
            // Moves the 24-bit sign to bit 31, then shifts back with sign: 0x800000 becomes
            // 0x80000000, then -8388608, and gives -1.
            const auto v = static_cast<juce::int32> (u << 8) >> 8;
            return static_cast<float> (static_cast<double> (v) / 8388608.0);
        }
        // Only 32-bit integers come here, as readFormat refuses other depths.
        default: return static_cast<float> (static_cast<double> (static_cast<juce::int32> (le32 (b))) / 2147483648.0);
    }
}
} // namespace

bool WavFileReader::read (const juce::File& file, juce::String& error)
{
    // Clears the last result first, so a reader used again cannot show old audio or an old rate
    // after a failure.
    samples.setSize (0, 0);
    sampleRate = 0.0;

    juce::FileInputStream stream (file);
    if (! stream.openedOk())
    {
        error = "cannot read input file " + file.getFullPathName();
        return false;
    }

    const auto name = file.getFileName();
    const juce::int64 fileSize = stream.getTotalLength();
    juce::uint8 header[12];

    if (fileSize < 12 || stream.read (header, 12) != 12 || std::memcmp (header, "RIFF", 4) != 0
        || std::memcmp (header + 8, "WAVE", 4) != 0)
    {
        error = name + " is not a WAV file (no RIFF/WAVE header)";
        return false;
    }

    Format format;
    bool haveFormat = false;
    // -1 means no data chunk yet; a size of 0 could not say so, because an empty data chunk is
    // accepted and yields zero frames.
    juce::int64 dataStart = -1, dataSize = 0;

    // The chunks up to the end of the file. The RIFF size in the header is
    // not trusted: only the bytes that are there count.
    while (stream.getPosition() + 8 <= fileSize)
    {
        juce::uint8 chunkHeader[8];
        if (stream.read (chunkHeader, 8) != 8)
            break;

        char id[4];
        std::memcpy (id, chunkHeader, 4);
        const juce::uint32 size = le32 (chunkHeader + 4);
        const juce::int64 left = fileSize - stream.getPosition();

        if (static_cast<juce::int64> (size) > left)
        {
            error = name + (std::memcmp (id, "data", 4) == 0
                                ? juce::String (": the data chunk claims ") + bytes (size) + " of audio but the file holds only " + bytes (left)
                                : ": the '" + chunkName (id) + "' chunk claims " + bytes (size) + " but the file holds only " + bytes (left))
                    + " (the file is cut short or its header is wrong)";
            return false;
        }

        // An odd chunk is followed by a pad byte that its size leaves out: 5 bytes starting at 20
        // put the next chunk at 26. This is worked out before readFormat moves the stream.
        const auto next = stream.getPosition() + size + (size & 1);

        if (std::memcmp (id, "fmt ", 4) == 0)
        {
            if (haveFormat)
            {
                error = name + " has two format chunks";
                return false;
            }
            if (! readFormat (stream, size, format, error))
            {
                error = name + ": " + error;
                return false;
            }
            haveFormat = true;
        }
        else if (std::memcmp (id, "data", 4) == 0)
        {
            if (dataStart >= 0)
            {
                error = name + " has two data chunks";
                return false;
            }
            dataStart = stream.getPosition();
            dataSize = size;
        }

        // Skips unknown chunks and whatever readFormat left unread. The last chunk may lack its
        // pad byte, which would put next one past the end, hence the clamp.
        if (! stream.setPosition (juce::jmin (next, fileSize)))
            break;
    }

    if (! haveFormat)
    {
        error = name + " has no format ('fmt ') chunk";
        return false;
    }
    if (dataStart < 0)
    {
        error = name + " has no data chunk: there is no audio in it";
        return false;
    }
    // The frame size is at least 1 here, so the division is defined. With 4-byte frames, 4002
    // bytes leave 2 over and are refused.
    if (dataSize % format.blockAlign != 0)
    {
        error = name + ": the data chunk holds " + bytes (dataSize) + ", not a whole number of "
                + juce::String (format.blockAlign) + "-byte frames";
        return false;
    }

    const juce::int64 numFrames = dataSize / format.blockAlign;
    // The buffer counts samples in int, while a chunk of one-byte frames can claim up to
    // 4294967295.
    if (numFrames > std::numeric_limits<int>::max())
    {
        error = name + " is too long";
        return false;
    }

    stream.setPosition (dataStart);
    if (! readData (stream, format, numFrames, error))
    {
        error = name + ": " + error;
        samples.setSize (0, 0);
        return false;
    }

    sampleRate = format.sampleRate;
    return true;
}

bool WavFileReader::readFormat (juce::InputStream& stream, juce::uint32 chunkSize, Format& format, juce::String& error)
{
    if (chunkSize < 16)
    {
        error = "the format chunk is " + bytes (chunkSize) + ", too short";
        return false;
    }

    // Has room for the extensible layout; a shorter chunk leaves zeros behind it, and read skips
    // the rest of a longer one.
    juce::uint8 fmt[40] = {};
    const int wanted = static_cast<int> (juce::jmin<juce::uint32> (chunkSize, sizeof fmt));
    if (stream.read (fmt, wanted) != wanted)
    {
        error = "the format chunk is cut short";
        return false;
    }

    int tag = le16 (fmt);
    constexpr int pcm = 1, ieeeFloat = 3, extensible = 0xfffe;

    if (tag == extensible)
    {
        // The sub-format GUID's first two bytes carry the real tag.
        if (chunkSize < 40 || le16 (fmt + 16) < 22)
        {
            error = "the extensible format chunk is too short";
            return false;
        }
        tag = le16 (fmt + 24);
    }

    format.channels = le16 (fmt + 2);
    format.sampleRate = static_cast<double> (le32 (fmt + 4));
    format.blockAlign = le16 (fmt + 12);
    format.bitsPerSample = le16 (fmt + 14);
    format.isFloat = tag == ieeeFloat;

    const int bits = format.bitsPerSample;

    if (tag != pcm && tag != ieeeFloat)
    {
        error = "format " + juce::String (tag) + " is not supported (only integer PCM and IEEE float)";
        return false;
    }
    if (format.isFloat ? (bits != 32 && bits != 64) : (bits != 8 && bits != 16 && bits != 24 && bits != 32))
    {
        error = juce::String (bits) + "-bit " + (format.isFloat ? "float" : "integer")
                + " samples are not supported (integer: 8, 16, 24 or 32 bits; float: 32 or 64 bits)";
        return false;
    }
    if (format.channels < 1)
    {
        error = "the format chunk gives no channels";
        return false;
    }
    if (format.sampleRate < 1.0)
    {
        error = "the format chunk gives a sample rate of 0";
        return false;
    }
    // Refuses padded containers: 24-bit stereo must use 6 bytes a frame, not 8. The product is at
    // most 65535 * 64, well within int.
    if (format.blockAlign != format.channels * bits / 8)
    {
        error = "the format chunk's frame size (" + bytes (format.blockAlign) + ") does not match "
                + juce::String (format.channels) + " channels of " + juce::String (bits) + " bits";
        return false;
    }
    return true;
}

bool WavFileReader::readData (juce::InputStream& stream, const Format& format, juce::int64 numFrames, juce::String& error)
{
    // numFrames comes from a chunk length already checked against the file's
    // size, so this allocation is bounded by what the file holds.
    samples.setSize (format.channels, static_cast<int> (numFrames));

    const int bytesPerSample = format.bitsPerSample / 8;
    // About 1 MiB at a time and always whole frames, so no sample is split between reads: 6-byte
    // frames give 174762 frames, or 1048572 bytes.
    const int framesPerPiece = juce::jmax (1, (1 << 20) / format.blockAlign);
    std::vector<juce::uint8> piece (static_cast<size_t> (framesPerPiece) * static_cast<size_t> (format.blockAlign));

    for (juce::int64 start = 0; start < numFrames; start += framesPerPiece)
    {
        const int frames = static_cast<int> (juce::jmin<juce::int64> (framesPerPiece, numFrames - start));
        const int wanted = frames * format.blockAlign;

        if (stream.read (piece.data(), wanted) != wanted)
        {
            error = "reading the audio data failed";
            return false;
        }

        for (int ch = 0; ch < format.channels; ++ch)
        {
            float* out = samples.getWritePointer (ch, static_cast<int> (start));
            // Samples are interleaved, so each channel starts at its own offset and steps by a
            // whole frame: for 16-bit stereo, channel 1 reads bytes 2-3, then 6-7.
            const juce::uint8* in = piece.data() + ch * bytesPerSample;
            for (int i = 0; i < frames; ++i, in += format.blockAlign)
                out[i] = decode (in, format.bitsPerSample, format.isFloat);
        }
    }
    return true;
}
