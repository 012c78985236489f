// morvane-render's handling of its command line and files.
#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_events/juce_events.h>
#include <juce_data_structures/juce_data_structures.h>
#include <gtest/gtest.h>

namespace
{
struct RenderCli : ::testing::Test
{
    juce::ScopedJuceInitialiser_GUI juce;
    juce::TemporaryFile folderHolder;
    juce::File folder;

    void SetUp() override
    {
        folder = folderHolder.getFile();
        folder.createDirectory();
    }

    void TearDown() override { folder.deleteRecursively(); }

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

    Result run (const juce::StringArray& args)
    {
        juce::ChildProcess process;
        juce::StringArray command { MORVANE_RENDER };
        command.addArray (args);
        EXPECT_TRUE (process.start (command, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr));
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
    EXPECT_EQ (reader->lengthInSamples, 3000);
    EXPECT_EQ (reader->sampleRate, 48000.0);

    juce::MemoryBlock chunk;
    ASSERT_TRUE (state.loadFileAsData (chunk));
    const auto tree = juce::ValueTree::readFromData (chunk.getData(), chunk.getSize());
    EXPECT_EQ (static_cast<double> (tree.getChildWithProperty ("id", "driveKnob")["value"]), -10.0);

    // The saved state feeds a later render.
    const auto again = run ({ in.getFullPathName(), folder.getChildFile ("again.wav").getFullPathName(),
                              "--state", state.getFullPathName(), "--bypass" });
    EXPECT_EQ (again.exitCode, 0) << again.output;
}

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
        EXPECT_FALSE (out.exists());
        EXPECT_EQ (folder.findChildFiles (juce::File::findFiles, false, "*.partial").size(), 0);
    }
}
