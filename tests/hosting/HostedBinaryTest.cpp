// The built plug-in binaries, loaded through JUCE's VST3 and LV2 hosting as a
// real host loads them: identity, parameters, audio and the state chunk.
#include <juce_audio_processors/juce_audio_processors.h>
#include <gtest/gtest.h>

#include <cmath>

namespace
{
struct HostedFormat
{
    const char* name;
    const char* bundle;
    const char* identifier; // what the format's scan reports for the bundle
    bool keepsParameterOrder; // LV2 parameters reach the host as an unordered set
};

std::unique_ptr<juce::AudioPluginFormat> makeFormat (const std::string& name)
{
    if (name == "VST3")
        return std::make_unique<juce::VST3PluginFormat>();
    return std::make_unique<juce::LV2PluginFormat>();
}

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
        ASSERT_EQ (found.size(), 1) << "no plug-in found in " << GetParam().bundle;
        description = *found[0];

        juce::String error;
        instance = format->createInstanceFromDescription (description, 48000.0, 512, error);
        ASSERT_NE (instance, nullptr) << error;
    }

    void TearDown() override
    {
        instance.reset();
        format.reset();
    }

    juce::AudioProcessorParameter* findParameter (const juce::String& name)
    {
        for (auto* p : instance->getParameters())
            if (p->getName (100) == name)
                return p;
        return nullptr;
    }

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

    int position = 0;
    for (const auto& expected : expectedParameters)
    {
        SCOPED_TRACE (expected.name);
        const int index = names.indexOf (expected.name);
        ASSERT_GE (index, 0) << "missing";
        if (GetParam().keepsParameterOrder)
        {
            EXPECT_GE (index, position) << "out of order";
            position = index;
        }

        auto* p = instance->getParameters()[index];
        EXPECT_TRUE (p->isAutomatable());
        EXPECT_NEAR (p->getDefaultValue(),
                     (expected.defaultValue - expected.minimum) / (expected.maximum - expected.minimum), 1e-6);
        EXPECT_NEAR (p->getValue(), p->getDefaultValue(), 1e-6);

        // The host's text for the ends of the range shows the parameter's own units.
        const auto low = p->getText (0.0f, 100).getFloatValue();
        const auto high = p->getText (1.0f, 100).getFloatValue();
        if (expected.isSwitch)
        {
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
    runOneBlock();
    instance->releaseResources();

    EXPECT_NEAR (drive->getValue(), 0.75f, 1e-4);
    EXPECT_EQ (boost->getValue(), 1.0f);
}

INSTANTIATE_TEST_SUITE_P (Formats, HostedBinary,
                          ::testing::Values (HostedFormat { "VST3", MORVANE_VST3_BUNDLE, MORVANE_VST3_BUNDLE, true },
                                             HostedFormat { "LV2", MORVANE_LV2_BUNDLE, MORVANE_LV2_URI, false }),
                          [] (const auto& info) { return std::string (info.param.name); });
