/*
 * Checks what the processor tells a host about itself: its bus layouts, fixed answers, factory
 * function and parameter table. The last two tests turn to the offline host that other tests rely
 * on, and check when it prepares again and which parameter values it refuses. The tests share no
 * state beyond the JUCE environment, so they can run in any order. Parameter ids, ranges and
 * defaults are compared exactly, so a change to the published parameters has to be made in the
 * table here as well.
 */
#include "processor/GuipluginAudioProcessor.h"
#include "tools/host/OfflineHost.h"

#include <gtest/gtest.h>

namespace
{
// Keeps JUCE initialised for the length of a test, because the processors are created and
// destroyed inside the test body. The alias below makes Processor the suite name that gtest shows.
struct JuceEnvironment : ::testing::Test
{
    juce::ScopedJuceInitialiser_GUI juce;
};

using Processor = JuceEnvironment;

// Builds a layout with exactly one input bus and one output bus, the shape that the layout test
// asks about.
juce::AudioProcessor::BusesLayout layout (const juce::AudioChannelSet& in, const juce::AudioChannelSet& out)
{
    juce::AudioProcessor::BusesLayout l;
    l.inputBuses.add (in);
    l.outputBuses.add (out);
    return l;
}
} // namespace

// Input and output must have the same channel set, and that set must be mono or stereo. Equal sets
// alone are not enough, as the disabled, 5.1 and LCR rows show.
TEST_F (Processor, AcceptsOnlyMatchingMonoOrStereoLayouts)
{
    using Set = juce::AudioChannelSet;
    struct Case { const char* name; Set in, out; bool accepted; };
    const Case cases[] = {
        { "mono/mono", Set::mono(), Set::mono(), true },
        { "stereo/stereo", Set::stereo(), Set::stereo(), true },
        { "mono/stereo", Set::mono(), Set::stereo(), false },
        { "stereo/mono", Set::stereo(), Set::mono(), false },
        { "disabled/stereo", Set::disabled(), Set::stereo(), false },
        { "disabled/disabled", Set::disabled(), Set::disabled(), false },
        { "5.1/5.1", Set::create5point1(), Set::create5point1(), false },
        { "LCR/LCR", Set::createLCR(), Set::createLCR(), false },
    };

    GuipluginAudioProcessor processor;
    for (const auto& c : cases)
        EXPECT_EQ (processor.checkBusesLayoutSupported (layout (c.in, c.out)), c.accepted) << c.name;
}

TEST_F (Processor, AnswersTheHostsFixedQuestions)
{
    GuipluginAudioProcessor processor;
    EXPECT_EQ (processor.getName(), "Morvane");
    EXPECT_FALSE (processor.acceptsMidi());
    EXPECT_FALSE (processor.producesMidi());
    EXPECT_FALSE (processor.isMidiEffect());
    EXPECT_EQ (processor.getTailLengthSeconds(), 0.0);
    EXPECT_EQ (processor.getNumPrograms(), 1);

    // Only one program exists, so an index below or above the range must be harmless too: the
    // current program stays 0, and the names stay empty even after a rename.
    for (int index : { -1, 0, 5 })
    {
        processor.setCurrentProgram (index);
        EXPECT_EQ (processor.getCurrentProgram(), 0);
        EXPECT_EQ (processor.getProgramName (index), juce::String());
        processor.changeProgramName (index, "renamed");
        EXPECT_EQ (processor.getProgramName (index), juce::String());
    }

    EXPECT_EQ (processor.getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (processor.getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (processor.getMainBusNumInputChannels(), 2);
    EXPECT_EQ (processor.getMainBusNumOutputChannels(), 2);
    // The processor offers no bypass parameter of its own, so a null pointer is the expected
    // answer.
    EXPECT_EQ (processor.getBypassParameter(), nullptr);
}

TEST_F (Processor, FactoryMakesANewProcessorEachCall)
{
    // The caller owns what the factory returns. Both processors are alive at the same time, so
    // different addresses prove that they are different objects.
    std::unique_ptr<juce::AudioProcessor> a (createPluginFilter());
    std::unique_ptr<juce::AudioProcessor> b (createPluginFilter());
    ASSERT_NE (dynamic_cast<GuipluginAudioProcessor*> (a.get()), nullptr);
    EXPECT_NE (a.get(), b.get());
}

namespace
{
// One expected parameter, with its limits and default in plain units, not in the 0 to 1 form that
// hosts use. The step is not compared for bool rows.
struct ParameterRow
{
    const char* id;
    const char* name;
    bool isBool;
    float minimum, maximum, step, defaultValue;
};

// The order matters: row i is compared with the parameter at index i, the position a host sees.
const ParameterRow parameterTable[] = {
    { "driveKnob", "Drive", false, -36.0f, 0.0f, 0.0001f, -36.0f },
    { "outputKnob", "Output Knob", false, 0.0f, 36.0f, 0.0001f, 36.0f },
    { "intrimKnob", "Input Adj", false, -12.0f, 12.0f, 0.1f, 0.0f },
    { "outtrimKnob", "Output Adj", false, -12.0f, 12.0f, 0.1f, 0.0f },
    { "drymixKnob", "Dry Mix", false, -100.0f, 12.0f, 0.1f, -100.0f },
    { "lpKnob", "Low Pass", false, 2000.0f, 20000.0f, 0.1f, 20000.0f },
    { "hpKnob", "High Pass", false, 20.0f, 2000.0f, 0.1f, 20.0f },
    { "modelKnob", "Model", false, 0.0f, 4.0f, 1.0f, 0.0f },
    { "linkOnOfFButton", "Link", true, 0.0f, 1.0f, 1.0f, 1.0f },
    { "boostButton", "Boost Switch", true, 0.0f, 1.0f, 1.0f, 0.0f },
    { "powerButton", "Power Switch", true, 0.0f, 1.0f, 1.0f, 0.0f },
};
} // namespace

TEST_F (Processor, PublishesTheElevenParametersOfTheTable)
{
    GuipluginAudioProcessor processor;
    const auto& parameters = processor.getParameters();
    // Has to stop the test on a mismatch, because the loop below indexes both lists up to 11.
    ASSERT_EQ (parameters.size(), 11);

    for (int i = 0; i < 11; ++i)
    {
        const auto& row = parameterTable[i];
        SCOPED_TRACE (row.id);
        auto* p = dynamic_cast<juce::RangedAudioParameter*> (parameters[i]);
        ASSERT_NE (p, nullptr);

        EXPECT_EQ (p->getParameterID(), row.id);
        EXPECT_EQ (p->getVersionHint(), 0);
        EXPECT_EQ (p->getName (100), row.name);
        // The label repeats the id; it does not hold a unit.
        EXPECT_EQ (p->getLabel(), row.id);
        EXPECT_TRUE (p->isAutomatable());
        EXPECT_FALSE (p->isMetaParameter());
        EXPECT_EQ (p->getCategory(), juce::AudioProcessorParameter::genericParameter);
        EXPECT_EQ (dynamic_cast<juce::AudioParameterBool*> (p) != nullptr, row.isBool);

        const auto& range = p->getNormalisableRange();
        EXPECT_EQ (range.start, row.minimum);
        EXPECT_EQ (range.end, row.maximum);
        if (! row.isBool)
        {
            EXPECT_EQ (range.interval, row.step);
            EXPECT_EQ (range.skew, 1.0f);
            EXPECT_FALSE (range.symmetricSkew);
        }

        // The default is stored as 0 to 1 and converted back before comparing. For driveKnob 0
        // becomes -36, and for outputKnob 1 becomes 36. The value tree's raw value is already in
        // plain units.
        EXPECT_EQ (p->convertFrom0to1 (p->getDefaultValue()), row.defaultValue);
        EXPECT_EQ (processor.getValueTreeState().getRawParameterValue (row.id)->load(), row.defaultValue);
    }
}

TEST_F (Processor, OfflineHostDescribesWithATemporaryProcessorThenPrepares)
{
    OfflineHost host (2);
    EXPECT_EQ (host.getDescribedName(), "Morvane");
    EXPECT_TRUE (host.describedMono());
    EXPECT_TRUE (host.describedStereo());

    host.prepare (48000.0);
    EXPECT_EQ (host.getPreparedBlockSize(), OfflineHost::initialBlockSize);

    // Blocks up to the prepared size run as they come; a larger one prepares again first.
    juce::AudioBuffer<float> small (2, 512), large (2, 2048);
    small.clear();
    large.clear();
    host.process (small);
    EXPECT_EQ (host.getPrepareCount(), 1);
    host.process (large);
    EXPECT_EQ (host.getPrepareCount(), 2);
    EXPECT_EQ (host.getPreparedBlockSize(), 2048);
    // The prepared size does not shrink again, so going back to small blocks costs no further
    // preparation.
    host.process (small);
    EXPECT_EQ (host.getPrepareCount(), 2);
}

TEST_F (Processor, OfflineHostRefusesUnknownIdsAndOutOfRangeValues)
{
    OfflineHost host (1);
    juce::String error;
    EXPECT_TRUE (host.setParameter ("driveKnob", -12.0f, error));
    // Values are set in plain units and stored as 0 to 1: (-12 + 36) / 36 is about 0.667.
    EXPECT_EQ (host.getProcessor().getParameters()[0]->getValue(), (-12.0f + 36.0f) / 36.0f);

    // Ids are case-sensitive; this one differs from driveKnob by a single letter.
    EXPECT_FALSE (host.setParameter ("driveknob", -12.0f, error));
    EXPECT_TRUE (error.contains ("unknown"));
    EXPECT_FALSE (host.setParameter ("lpKnob", 50000.0f, error));
    EXPECT_TRUE (error.contains ("outside"));
    // A bool parameter has the range 0 to 1, so 2 is refused and not rounded to on.
    EXPECT_FALSE (host.setParameter ("powerButton", 2.0f, error));
}
