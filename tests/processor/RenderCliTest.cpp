// morvane-render's handling of its command line and files.
#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_events/juce_events.h>
#include <juce_data_structures/juce_data_structures.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace
{
// Runs the real command-line program as a child process, with its files in a folder that belongs
// to one test.
struct RenderCli : ::testing::Test
{
    juce::ScopedJuceInitialiser_GUI juce;
    // Used just for its unique name, at which SetUp makes a folder.
    juce::TemporaryFile folderHolder;
    juce::File folder;

    void SetUp() override
    {
        folder = folderHolder.getFile();
        folder.createDirectory();
    }

    void TearDown() override { folder.deleteRecursively(); }

    // Writes a valid 24-bit file at 48 kHz. The writer owns the stream and completes the file when
    // it is destroyed at the return, so a caller can hand the file to the program at once.
    juce::File writeWav (const char* name, int channels, int samples)
    {
        const auto file = folder.getChildFile (name);
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (
            wav.createWriterFor (new juce::FileOutputStream (file), 48000.0, static_cast<unsigned> (channels), 24, {}, 0));
        juce::AudioBuffer<float> buffer (channels, samples);
        for (int ch = 0; ch < channels; ++ch)
            for (int i = 0; i < samples; ++i)
                buffer.setSample (ch, i, 0.3f * std::sin (0.01f * static_cast<float> (i)));
        writer->writeFromAudioSampleBuffer (buffer, 0, samples);
        return file;
    }

    struct Result
    {
        int exitCode;
        juce::String output;
    };

    // Starts the program with the given arguments and returns its exit code together with standard
    // output and error in one string, so that a test finds a message wherever it was printed.
    Result run (const juce::StringArray& args)
    {
        juce::ChildProcess process;
        juce::StringArray command { MORVANE_RENDER };
        command.addArray (args);
        EXPECT_TRUE (process.start (command, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr));
        // Reading comes before waiting: a child that fills its output pipe would stall if no one
        // emptied it.
        const auto output = process.readAllProcessOutput();
        process.waitForProcessToFinish (60000);
        return { static_cast<int> (process.getExitCode()), output };
    }
};
} // namespace

TEST_F (RenderCli, RendersAWavFileAndSavesTheState)
{
    const auto in = writeWav ("in.wav", 2, 3000);
    const auto out = folder.getChildFile ("out.wav");
    const auto state = folder.getChildFile ("state.bin");

    const auto result = run ({ in.getFullPathName(), out.getFullPathName(), "--block", "100",
                               "--set", "driveKnob=-10", "--save-state", state.getFullPathName() });
    ASSERT_EQ (result.exitCode, 0) << result.output;

    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (out.createInputStream().release(), true));
    ASSERT_NE (reader, nullptr);
    EXPECT_EQ (reader->numChannels, 2u);
    // 3000 samples in blocks of 100 make 30 whole blocks, and the output must not gain or lose
    // samples.
    EXPECT_EQ (reader->lengthInSamples, 3000);
    EXPECT_EQ (reader->sampleRate, 48000.0);

    juce::MemoryBlock chunk;
    ASSERT_TRUE (state.loadFileAsData (chunk));
    // The state file is a JUCE value tree with one child per parameter, found by its id, and it
    // holds the plain value -10.
    const auto tree = juce::ValueTree::readFromData (chunk.getData(), chunk.getSize());
    EXPECT_EQ (static_cast<double> (tree.getChildWithProperty ("id", "driveKnob")["value"]), -10.0);

    // The saved state feeds a later render.
    const auto again = run ({ in.getFullPathName(), folder.getChildFile ("again.wav").getFullPathName(),
                              "--state", state.getFullPathName(), "--bypass" });
    EXPECT_EQ (again.exitCode, 0) << again.output;
}

// Each case spoils one argument or the input file and expects a non-zero exit, a message that
// contains the given words, and a folder without new output.
TEST_F (RenderCli, BadInputGetsAClearErrorAndNoOutputFile)
{
    const auto good = writeWav ("good.wav", 1, 500);
    const auto surround = writeWav ("surround.wav", 6, 500);
    const auto text = folder.getChildFile ("text.wav");
    text.replaceWithText ("not audio at all");
    const auto out = folder.getChildFile ("out.wav");
    const auto in = good.getFullPathName();
    const auto o = out.getFullPathName();

    struct Case { juce::StringArray args; const char* message; };
    // The mono file is valid, so where it is the input the failure has to come from the other
    // arguments.
    const Case cases[] = {
        { { in }, "usage" },
        { { in, o, "extra" }, "usage" },
        { { folder.getChildFile ("missing.wav").getFullPathName(), o }, "cannot read" },
        { { text.getFullPathName(), o }, "not a WAV" },
        { { surround.getFullPathName(), o }, "mono or stereo" },
        { { in, o, "--set", "noSuchKnob=1" }, "unknown parameter" },
        { { in, o, "--set", "lpKnob=50000" }, "outside" },
        { { in, o, "--set", "driveKnob" }, "ID=VALUE" },
        { { in, o, "--set", "driveKnob=abc" }, "ID=VALUE" },
        { { in, o, "--block", "0" }, "--block" },
        { { in, o, "--block", "-4" }, "--block" },
        { { in, o, "--block" }, "needs a value" },
        { { in, o, "--state", folder.getChildFile ("nostate").getFullPathName() }, "cannot read state" },
        { { in, o, "--frobnicate" }, "unknown option" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.args.joinIntoString (" "));
        const auto result = run (c.args);
        EXPECT_NE (result.exitCode, 0);
        EXPECT_TRUE (result.output.contains (c.message)) << result.output;
        // The cases share this output path, so a file left behind by one would also show up in
        // those that follow.
        EXPECT_FALSE (out.exists());
        // An unfinished output must not stay behind under a temporary name either.
        EXPECT_EQ (folder.findChildFiles (juce::File::findFiles, false, "*.partial").size(), 0);
    }
}

//==============================================================================
// WAV headers are not trusted

namespace
{
// The cast keeps the low 16 bits, so 0xfffe is stored as the bytes fe ff although it does not fit
// a signed short.
void put16 (juce::MemoryOutputStream& out, int v) { out.writeShort (static_cast<short> (v)); }
// Goes through uint32 so that values from 2^31 to 2^32 - 1 keep their bits as well.
void put32 (juce::MemoryOutputStream& out, juce::int64 v) { out.writeInt (static_cast<int> (static_cast<juce::uint32> (v))); }

// A WAV file written by hand, so that its header can say what it likes.
struct WavSpec
{
    int tag = 1;  // 1 PCM, 3 float, 0xfffe extensible
    int subTag = 1;
    int channels = 1;
    int rate = 48000;
    int bits = 16;
    int blockAlign = -1;  // -1: the right one
    juce::MemoryBlock data;
    juce::int64 claimedDataSize = -1;  // -1: the real size
    bool withFormat = true;
    bool withData = true;
    int formatSize = -1;  // -1: 16, or 40 when extensible
    bool oddChunkFirst = false;  // a 3-byte chunk and its pad byte before the data
};

// Lays out the chunks in file order: format, an optional odd-sized chunk, then data. A field left
// at -1 gets its right value, and other values are written as given, even when they contradict
// each other.
juce::MemoryBlock makeWav (const WavSpec& s)
{
    juce::MemoryBlock block;
    juce::MemoryOutputStream out (block, false);
    out.write ("RIFF", 4);
    put32 (out, 0);  // filled in below; readers must not depend on it anyway
    out.write ("WAVE", 4);

    if (s.withFormat)
    {
        const int size = s.formatSize >= 0 ? s.formatSize : (s.tag == 0xfffe ? 40 : 16);
        out.write ("fmt ", 4);
        put32 (out, size);
        // The longest form, 40 bytes, is built in full and then cut to the wanted size. Plain
        // formats use the first 16 bytes, and a size of 12 ends just before the frame size and the
        // bit depth.
        juce::MemoryBlock fmt;
        juce::MemoryOutputStream f (fmt, false);
        put16 (f, s.tag);
        put16 (f, s.channels);
        put32 (f, s.rate);
        // Bytes per frame: two channels of 24 bits give 6.
        const int align = s.blockAlign >= 0 ? s.blockAlign : s.channels * s.bits / 8;
        put32 (f, s.rate * align);
        put16 (f, align);
        put16 (f, s.bits);
        // 22 is the length of what follows in the extensible form: 2 bytes of valid bits, 4 of
        // channel mask and 16 of sub-format, which begins with the sub-tag.
        put16 (f, 22);
        put16 (f, s.bits);
        put32 (f, 0);
        put16 (f, s.subTag);
        // The length is given because the text contains zero bytes, at which a plain string would
        // end.
        f.write ("\x00\x00\x00\x00\x10\x00\x80\x00\x00\xaa\x00\x38\x9b\x71", 14);
        // Flushing trims the block to what was written; before that it can be larger than its
        // content.
        f.flush();
        out.write (fmt.getData(), static_cast<size_t> (size));
    }

    if (s.oddChunkFirst)
    {
        out.write ("junk", 4);
        // States 3 bytes while 4 are written. RIFF chunks start at even offsets, so a reader has
        // to skip the pad byte to find the data chunk.
        put32 (out, 3);
        out.write ("abc\0", 4);
    }

    if (s.withData)
    {
        out.write ("data", 4);
        put32 (out, s.claimedDataSize >= 0 ? s.claimedDataSize : static_cast<juce::int64> (s.data.getSize()));
        out << s.data;
    }

    out.flush();
    // The RIFF size leaves out the first 8 bytes, the tag and the size field itself. It can be
    // filled in only now, when the length is known.
    const auto riffSize = static_cast<juce::uint32> (block.getSize() - 8);
    std::memcpy (static_cast<char*> (block.getData()) + 4, &riffSize, 4);
    return block;
}

// count samples of a slow ramp, as the format stores them.
juce::MemoryBlock samplesAs (int bits, bool isFloat, int count, std::vector<float>& expected)
{
    juce::MemoryBlock block;
    juce::MemoryOutputStream out (block, false);
    expected.clear();
    for (int i = 0; i < count; ++i)
    {
        // Rises from -0.75 to just under 0.75, so both signs occur and no format clips.
        const double v = -0.75 + 1.5 * i / count;
        if (isFloat && bits == 64)
        {
            out.writeDouble (v);
            expected.push_back (static_cast<float> (v));
        }
        else if (isFloat)
        {
            out.writeFloat (static_cast<float> (v));
            expected.push_back (static_cast<float> (v));
        }
        else
        {
            // Full scale is 2^(bits - 1), so at 16 bits -0.75 becomes -0.75 * 32768 = -24576.
            const auto scale = std::ldexp (1.0, bits - 1);
            const auto q = static_cast<juce::int64> (std::floor (v * scale));
            if (bits == 8)
                out.writeByte (static_cast<char> (q + 128));
            else if (bits == 16)
                put16 (out, static_cast<int> (q));
            else if (bits == 24)
            {
                // Little-endian: the low 16 bits first, then the top byte. -0.75 at 24 bits is
                // a00000 in hex and is written as 00 00 a0.
                put16 (out, static_cast<int> (q & 0xffff));
                out.writeByte (static_cast<char> ((q >> 16) & 0xff));
            }
            else
                put32 (out, q);
            // Taken from the rounded integer, not from v, so that the test can ask for exact
            // equality.
            expected.push_back (static_cast<float> (static_cast<double> (q) / scale));
        }
    }
    out.flush();
    return block;
}
} // namespace

TEST_F (RenderCli, ReadsEveryPcmAndFloatLayoutExactly)
{
    struct Case { const char* name; int tag, subTag, bits; bool isFloat; int channels; bool oddChunk; };
    // The odd chunk is set on two rows with different sample sizes, so that skipping it is tested
    // for integer and float data.
    const Case cases[] = {
        { "8-bit PCM", 1, 1, 8, false, 1, false },
        { "16-bit PCM", 1, 1, 16, false, 2, false },
        { "24-bit PCM", 1, 1, 24, false, 2, true },
        { "32-bit PCM", 1, 1, 32, false, 1, false },
        { "32-bit float", 3, 3, 32, true, 2, false },
        { "64-bit float", 3, 3, 64, true, 2, true },
        { "extensible 24-bit PCM", 0xfffe, 1, 24, false, 1, false },
        { "extensible 64-bit float", 0xfffe, 3, 64, true, 2, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        WavSpec spec;
        spec.tag = c.tag;
        spec.subTag = c.subTag;
        spec.bits = c.bits;
        spec.channels = c.channels;
        spec.oddChunkFirst = c.oddChunk;
        std::vector<float> expected;
        // The count is in samples, not frames, so a stereo file needs 2000 for its 1000 frames.
        spec.data = samplesAs (c.bits, c.isFloat, 1000 * c.channels, expected);

        const auto in = folder.getChildFile ("in.wav");
        const auto out = folder.getChildFile ("out.wav");
        in.replaceWithData (makeWav (spec).getData(), makeWav (spec).getSize());

        // Bypassed, the output is the input as read.
        const auto result = run ({ in.getFullPathName(), out.getFullPathName(), "--bypass" });
        ASSERT_EQ (result.exitCode, 0) << result.output;

        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (out.createInputStream().release(), true));
        ASSERT_NE (reader, nullptr);
        ASSERT_EQ (static_cast<int> (reader->numChannels), c.channels);
        ASSERT_EQ (reader->lengthInSamples, 1000);
        juce::AudioBuffer<float> buffer (c.channels, 1000);
        reader->read (&buffer, 0, 1000, 0, true, true);
        // The expected values are interleaved: frame 3 of channel 1 in a stereo file is entry 3 *
        // 2 + 1 = 7.
        for (int i = 0; i < 1000; ++i)
            for (int ch = 0; ch < c.channels; ++ch)
                ASSERT_EQ (buffer.getSample (ch, i), expected[static_cast<size_t> (i * c.channels + ch)]) << i;

        // And the plug-in itself takes it.
        EXPECT_EQ (run ({ in.getFullPathName(), out.getFullPathName() }).exitCode, 0);
        // The reader owns the open stream on out.wav, so it goes before the file is deleted.
        // Deleting the file keeps the next case from reading this one's output.
        reader.reset();
        out.deleteFile();
    }
}

// The header's claims are checked against the bytes that are really there, and a mismatch ends
// with a message instead of a rendered file.
TEST_F (RenderCli, WavFilesThatClaimWhatTheyDoNotHoldAreRefused)
{
    std::vector<float> unused;
    // 48000 mono samples of 2 bytes make 96000 bytes, the figure one of the messages below has to
    // quote.
    const auto oneSecond = samplesAs (16, false, 48000, unused);  // 96 KB

    // Starts from a valid 16-bit mono file and lets the case change it, so the message can be
    // traced to that change.
    auto spec = [&] (auto change) {
        WavSpec s;
        s.data = oneSecond;
        change (s);
        return makeWav (s);
    };

    struct Case { const char* name; juce::MemoryBlock bytes; const char* message; };
    // The 12-bit case sets the frame size to 2 because 12 / 8 rounds down to 1, and the test is
    // about the bit depth. A frame size of 3 contradicts 16-bit mono, which needs 2. The partial
    // frame has 95998 bytes at 4 per stereo frame, half a frame short. The bare header passes its
    // length of 12 because it contains zero bytes.
    const Case cases[] = {
        { "96 KB claiming 1 GB", spec ([] (WavSpec& s) { s.claimedDataSize = 1 << 30; }), "claims 1073741824 bytes of audio" },
        { "claiming four times the data", spec ([] (WavSpec& s) { s.claimedDataSize = 4 * 96000; }), "holds only 96000 bytes" },
        { "no data chunk", spec ([] (WavSpec& s) { s.withData = false; }), "no data chunk" },
        { "no format chunk", spec ([] (WavSpec& s) { s.withFormat = false; }), "no format" },
        { "a 12-byte format chunk", spec ([] (WavSpec& s) { s.formatSize = 12; }), "too short" },
        { "12-bit samples", spec ([] (WavSpec& s) { s.bits = 12; s.blockAlign = 2; }), "12-bit integer samples are not supported" },
        { "A-law", spec ([] (WavSpec& s) { s.tag = 6; }), "format 6 is not supported" },
        { "a frame size that does not fit", spec ([] (WavSpec& s) { s.blockAlign = 3; }), "frame size" },
        { "a partial last frame", spec ([] (WavSpec& s) { s.channels = 2; s.data.setSize (s.data.getSize() - 2); }), "whole number" },
        { "a sample rate of 0", spec ([] (WavSpec& s) { s.rate = 0; }), "sample rate of 0" },
        { "a RIFF header alone", juce::MemoryBlock ("RIFF\0\0\0\0WAVE", 12), "no format" },
    };

    const auto out = folder.getChildFile ("out.wav");

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto in = folder.getChildFile ("bad.wav");
        in.replaceWithData (c.bytes.getData(), c.bytes.getSize());
        const auto result = run ({ in.getFullPathName(), out.getFullPathName() });
        EXPECT_NE (result.exitCode, 0);
        EXPECT_TRUE (result.output.contains (c.message)) << result.output;
        // None of the cases may create the output, so the path stays free from one case to the
        // next.
        EXPECT_FALSE (out.exists());
    }
}
