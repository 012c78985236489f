// The built plug-in binaries, loaded through JUCE's VST3 and LV2 hosting as a
// real host loads them: identity, parameters, audio and the state chunk.
#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_processors/juce_audio_processors.h>
#include <gtest/gtest.h>

#include <cmath>

namespace
{
// The name chooses the class in makeFormat, switches the version check on and becomes the suffix
// of the test's name. The identifier is the bundle path again for VST3 but a URI for LV2.
struct HostedFormat
{
    const char* name;
    const char* bundle;
    const char* identifier; // what the format's scan reports for the bundle
    bool keepsParameterOrder; // LV2 parameters reach the host as an unordered set
};

// Any name other than "VST3" yields the LV2 format, so a further format needs its own branch here.
std::unique_ptr<juce::AudioPluginFormat> makeFormat (const std::string& name)
{
    if (name == "VST3")
        return std::make_unique<juce::VST3PluginFormat>();
    return std::make_unique<juce::LV2PluginFormat>();
}

// A new instance is scanned for and created for each test. Parameter changes therefore don't carry
// over, and the parameter test can expect current values to equal the defaults.
class HostedBinary : public ::testing::TestWithParam<HostedFormat>
{
protected:
    void SetUp() override
    {
        format = makeFormat (GetParam().name);
        const juce::File bundle (GetParam().bundle);
        // LV2 hosts scan folders and then address plug-ins by URI.
        format->searchPathsForPlugins (juce::FileSearchPath (bundle.getParentDirectory().getFullPathName()), false);
        juce::OwnedArray<juce::PluginDescription> found;
        format->findAllTypesForFile (found, GetParam().identifier);
        // A fatal failure here makes GoogleTest skip the test body, so the tests can use the
        // instance without checking it. TearDown still runs then, and resetting an empty pointer
        // does nothing.
        ASSERT_EQ (found.size(), 1) << "no plug-in found in " << GetParam().bundle;
        // The description is copied because found owns the original and deletes it when SetUp
        // returns.
        description = *found[0];

        juce::String error;
        instance = format->createInstanceFromDescription (description, 48000.0, 512, error);
        ASSERT_NE (instance, nullptr) << error;
    }

    void TearDown() override
    {
        // The instance goes before the format that created it.
        instance.reset();
        format.reset();
    }

    // The result is null when no parameter has that name, so callers assert on it first. It
    // belongs to the instance and must not be used after TearDown.
    juce::AudioProcessorParameter* findParameter (const juce::String& name)
    {
        for (auto* p : instance->getParameters())
            if (p->getName (100) == name)
                return p;
        return nullptr;
    }

    // This must stay the first member: members are destroyed in reverse order, so JUCE is still
    // initialised while the others go.
    juce::ScopedJuceInitialiser_GUI juce;
    std::unique_ptr<juce::AudioPluginFormat> format;
    juce::PluginDescription description;
    std::unique_ptr<juce::AudioPluginInstance> instance;
};

struct ExpectedParameter
{
    const char* name;
    float minimum, maximum, defaultValue;
    bool isSwitch;
};

// As the host sees them: names, ranges in the parameter's own units, defaults.
const ExpectedParameter expectedParameters[] = {
    { "Drive", -36.0f, 0.0f, -36.0f, false },
    { "Output Knob", 0.0f, 36.0f, 36.0f, false },
    { "Input Adj", -12.0f, 12.0f, 0.0f, false },
    { "Output Adj", -12.0f, 12.0f, 0.0f, false },
    { "Dry Mix", -100.0f, 12.0f, -100.0f, false },
    { "Low Pass", 2000.0f, 20000.0f, 20000.0f, false },
    { "High Pass", 20.0f, 2000.0f, 20.0f, false },
    { "Model", 0.0f, 4.0f, 0.0f, false },
    { "Link", 0.0f, 1.0f, 1.0f, true },
    { "Boost Switch", 0.0f, 1.0f, 0.0f, true },
    { "Power Switch", 0.0f, 1.0f, 0.0f, true },
};
} // namespace

TEST_P (HostedBinary, DescribesItselfAsMorvaneByQuillhart)
{
    EXPECT_EQ (description.name, "Morvane");
    EXPECT_EQ (description.manufacturerName, "Quillhart");
    EXPECT_FALSE (description.isInstrument);
    EXPECT_EQ (instance->getMainBusNumInputChannels(), 2);
    EXPECT_EQ (instance->getMainBusNumOutputChannels(), 2);
    if (std::string (GetParam().name) == "VST3")
    {
        EXPECT_EQ (description.version, "1.0.1");
    }
}

TEST_P (HostedBinary, PublishesTheElevenParametersInOrder)
{
    juce::StringArray names;
    for (auto* p : instance->getParameters())
        names.add (p->getName (100));

    // Holds the index of the last parameter matched. Indices may not fall from one table row to
    // the next, but gaps pass, so a host list with other parameters in between is accepted.
    int position = 0;
    for (const auto& expected : expectedParameters)
    {
        SCOPED_TRACE (expected.name);
        const int index = names.indexOf (expected.name);
        // A missing name gives -1, which must not reach the lookup below.
        ASSERT_GE (index, 0) << "missing";
        if (GetParam().keepsParameterOrder)
        {
            EXPECT_GE (index, position) << "out of order";
            position = index;
        }

        auto* p = instance->getParameters()[index];
        EXPECT_TRUE (p->isAutomatable());
        // The host sees defaults normalised to 0..1 on a linear scale: "Input Adj" gives (0 + 12)
        // / 24 = 0.5, and "Low Pass", whose default is its maximum, gives 1.
        EXPECT_NEAR (p->getDefaultValue(),
                     (expected.defaultValue - expected.minimum) / (expected.maximum - expected.minimum), 1e-6);
        EXPECT_NEAR (p->getValue(), p->getDefaultValue(), 1e-6);

        // The host's text for the ends of the range shows the parameter's own units.
        const auto low = p->getText (0.0f, 100).getFloatValue();
        // getFloatValue reads the leading number and ignores what follows, so a unit after the
        // value does no harm.
        const auto high = p->getText (1.0f, 100).getFloatValue();
        if (expected.isSwitch)
        {
            // The text of a switch need not be a number, so its two steps are checked instead.
            EXPECT_EQ (p->getNumSteps(), 2);
        }
        else
        {
            EXPECT_NEAR (low, expected.minimum, 1e-3);
            EXPECT_NEAR (high, expected.maximum, 1e-3);
        }
    }
}

TEST_P (HostedBinary, ProcessesAudioAndKeepsItFinite)
{
    instance->setPlayConfigDetails (2, 2, 48000.0, 512);
    instance->prepareToPlay (48000.0, 512);

    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;

    for (int block = 0; block < 8; ++block)
    {
        // The sine's phase runs on from block to block through block * 512 + i, so the input has
        // no jumps at block edges. The eight blocks make 4096 samples, about 85 ms, and a bad
        // value kept in the plug-in's state would surface in a later block.
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 512; ++i)
                buffer.setSample (ch, i, 0.25f * std::sin (0.05f * static_cast<float> (block * 512 + i)));

        instance->processBlock (buffer, midi);

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 512; ++i)
                ASSERT_TRUE (std::isfinite (buffer.getSample (ch, i)));
    }

    instance->releaseResources();
}

TEST_P (HostedBinary, StateChunkRoundTripsParameterValues)
{
    auto* drive = findParameter ("Drive");
    auto* boost = findParameter ("Boost Switch");
    ASSERT_NE (drive, nullptr);
    ASSERT_NE (boost, nullptr);

    instance->setPlayConfigDetails (2, 2, 48000.0, 512);
    instance->prepareToPlay (48000.0, 512);
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    // LV2 hands parameter changes to the plug-in with the next run.
    auto runOneBlock = [&] { buffer.clear(); instance->processBlock (buffer, midi); };

    // Both values differ from the defaults, which normalise to 0, and from the zeros written after
    // the save. Reading them back at the end therefore proves that the chunk restored them.
    drive->setValueNotifyingHost (0.75f);
    boost->setValueNotifyingHost (1.0f);
    runOneBlock();

    juce::MemoryBlock chunk;
    instance->getStateInformation (chunk);
    ASSERT_GT (chunk.getSize(), 0u);

    drive->setValueNotifyingHost (0.0f);
    boost->setValueNotifyingHost (0.0f);
    runOneBlock();
    instance->setStateInformation (chunk.getData(), static_cast<int> (chunk.getSize()));
    // The restored values are read after one more block, so that a format which exchanges
    // parameters during a run has had the chance to do so.
    runOneBlock();
    instance->releaseResources();

    // The drive value may pass through the parameter's own units on its way, so it gets a small
    // tolerance; the switch sits at the end of its range and must come back exactly.
    EXPECT_NEAR (drive->getValue(), 0.75f, 1e-4);
    EXPECT_EQ (boost->getValue(), 1.0f);
}

namespace
{
// The id addresses the parameter on the offline host's command line, the name finds it in the
// hosted instance. The value is in the parameter's own units, and the range, which must agree with
// expectedParameters, turns it into the host's 0..1.
struct Setting
{
    const char* id;
    const char* name;
    float value, minimum, maximum;
};

const Setting renderSettings[] = {
    { "driveKnob", "Drive", -10.0f, -36.0f, 0.0f },
    { "outputKnob", "Output Knob", 10.0f, 0.0f, 36.0f },
    { "drymixKnob", "Dry Mix", -24.0f, -100.0f, 12.0f },
    { "hpKnob", "High Pass", 80.0f, 20.0f, 2000.0f },
    { "lpKnob", "Low Pass", 12000.0f, 2000.0f, 20000.0f },
    { "boostButton", "Boost Switch", 1.0f, 0.0f, 1.0f },
};

// Two decaying sines, restarted in level every 0.4 s on the left and 0.3 s on the right. The
// channels differ in pitch, level and decay, so swapped or merged channels would not pass the
// comparison.
juce::AudioBuffer<float> guitarLikeSignal (int samples)
{
    juce::AudioBuffer<float> buffer (2, samples);
    for (int i = 0; i < samples; ++i)
    {
        const float t = static_cast<float> (i) / 48000.0f;
        buffer.setSample (0, i, 0.3f * std::exp (-3.0f * std::fmod (t, 0.4f)) * std::sin (2.0f * 3.14159265f * 98.0f * t));
        buffer.setSample (1, i, 0.2f * std::exp (-2.0f * std::fmod (t, 0.3f)) * std::sin (2.0f * 3.14159265f * 147.0f * t));
    }
    return buffer;
}

void writeFloatWav (const juce::File& file, const juce::AudioBuffer<float>& buffer)
{
    juce::WavAudioFormat wav;
    // A FileOutputStream appends to an existing file, so an old one has to go first.
    file.deleteFile();
    // At 32 bits JUCE writes WAV samples as floats, so they keep their exact values, which the
    // sample-by-sample comparison relies on. The writer owns the stream and completes the file
    // when it is destroyed at the end of this function, before the offline host is started.
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (new juce::FileOutputStream (file), 48000.0, 2, 32, {}, 0));
    ASSERT_NE (writer, nullptr);
    writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples());
}

juce::AudioBuffer<float> readWav (const juce::File& file)
{
    juce::WavAudioFormat wav;
    // The reader takes over the released stream, and the last argument has the stream deleted if
    // no reader can be made.
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (file.createInputStream().release(), true));
    juce::AudioBuffer<float> buffer (static_cast<int> (reader->numChannels), static_cast<int> (reader->lengthInSamples));
    reader->read (&buffer, 0, buffer.getNumSamples(), 0, true, true);
    return buffer;
}
} // namespace

// The same input, parameters and block size give the same output through the
// built binary as through our offline host.
TEST_P (HostedBinary, SoundsTheSameAsTheOfflineHost)
{
    constexpr int blockSize = 480;
    const auto input = guitarLikeSignal (48000 * 2);

    juce::TemporaryFile inFile (".wav"), outFile (".wav");
    writeFloatWav (inFile.getFile(), input);
    juce::StringArray command { MORVANE_RENDER, inFile.getFile().getFullPathName(), outFile.getFile().getFullPathName(),
                                "--block", juce::String (blockSize) };
    for (const auto& s : renderSettings)
        command.addArray ({ "--set", juce::String (s.id) + "=" + juce::String (s.value) });

    juce::ChildProcess render;
    ASSERT_TRUE (render.start (command));
    // This waits until the process has closed its output, and emptying the pipe keeps a talkative
    // process from blocking. The exit code is asked for after that, and the log explains a
    // failure.
    const auto log = render.readAllProcessOutput();
    ASSERT_EQ (render.getExitCode(), 0u) << log;
    const auto offline = readWav (outFile.getFile());

    for (const auto& s : renderSettings)
    {
        auto* p = findParameter (s.name);
        ASSERT_NE (p, nullptr) << s.name;
        // The same settings as on the command line, normalised: Drive at -10 becomes (-10 + 36) /
        // 36, about 0.72.
        p->setValueNotifyingHost ((s.value - s.minimum) / (s.maximum - s.minimum));
    }

    instance->setPlayConfigDetails (2, 2, 48000.0, blockSize);
    instance->prepareToPlay (48000.0, blockSize);
    auto hosted = input;
    juce::MidiBuffer midi;
    for (int start = 0; start < hosted.getNumSamples(); start += blockSize)
    {
        // This buffer refers to the samples of hosted from start onwards without copying them, so
        // processBlock writes its result straight into hosted. The 96000 samples make exactly 200
        // blocks of 480; jmin matters for a length that is no multiple of the block size.
        juce::AudioBuffer<float> block (hosted.getArrayOfWritePointers(), 2, start,
                                        juce::jmin (blockSize, hosted.getNumSamples() - start));
        instance->processBlock (block, midi);
    }
    instance->releaseResources();

    // Equal lengths have to be certain before the loop indexes both buffers with one counter.
    ASSERT_EQ (offline.getNumSamples(), hosted.getNumSamples());
    float peak = 0.0f;
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < hosted.getNumSamples(); ++i)
        {
            // The comparison is exact, without a tolerance, and stops at the first sample that
            // differs.
            ASSERT_EQ (hosted.getSample (ch, i), offline.getSample (ch, i)) << "channel " << ch << " sample " << i;
            peak = std::max (peak, std::abs (hosted.getSample (ch, i)));
        }
    // Two silent outputs would also be equal, so the signal must be shown to have come through.
    EXPECT_GT (peak, 0.01f);
}

// The last argument names the instances after their format, so a failure reads as VST3 or LV2
// rather than as an index.
INSTANTIATE_TEST_SUITE_P (Formats, HostedBinary,
                          ::testing::Values (HostedFormat { "VST3", MORVANE_VST3_BUNDLE, MORVANE_VST3_BUNDLE, true },
                                             HostedFormat { "LV2", MORVANE_LV2_BUNDLE, MORVANE_LV2_URI, false }),
                          [] (const auto& info) { return std::string (info.param.name); });
