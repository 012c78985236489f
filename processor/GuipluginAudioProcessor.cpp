#include "processor/GuipluginAudioProcessor.h"

namespace
{
// Every parameter's unit label is its ID text, and its ID carries version hint 0.
std::unique_ptr<juce::AudioParameterFloat> makeFloat (const char* id, const char* name,
                                                      float minimum, float maximum, float step,
                                                      float defaultValue)
{
    return std::make_unique<juce::AudioParameterFloat> (
        juce::ParameterID { id }, name,
        juce::NormalisableRange<float> (minimum, maximum, step, 1.0f, false),
        defaultValue,
        juce::AudioParameterFloatAttributes().withLabel (id));
}

std::unique_ptr<juce::AudioParameterBool> makeBool (const char* id, const char* name, bool defaultValue)
{
    return std::make_unique<juce::AudioParameterBool> (
        juce::ParameterID { id }, name, defaultValue,
        juce::AudioParameterBoolAttributes().withLabel (id));
}
} // namespace

GuipluginAudioProcessor::GuipluginAudioProcessor()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true))
{
    valueTreeState = std::make_unique<juce::AudioProcessorValueTreeState> (
        *this, nullptr, juce::Identifier ("Morvane"), createParameterLayout());
}

GuipluginAudioProcessor::~GuipluginAudioProcessor() = default;

const juce::String GuipluginAudioProcessor::getName() const { return "Morvane"; }

void GuipluginAudioProcessor::prepareToPlay (double, int) {}

void GuipluginAudioProcessor::releaseResources() {}

void GuipluginAudioProcessor::processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) {}

double GuipluginAudioProcessor::getTailLengthSeconds() const { return 0.0; }
bool GuipluginAudioProcessor::acceptsMidi() const { return false; }
bool GuipluginAudioProcessor::producesMidi() const { return false; }
bool GuipluginAudioProcessor::isMidiEffect() const { return false; }

juce::AudioProcessorEditor* GuipluginAudioProcessor::createEditor() { return nullptr; }
bool GuipluginAudioProcessor::hasEditor() const { return false; }

int GuipluginAudioProcessor::getNumPrograms() { return 1; }
int GuipluginAudioProcessor::getCurrentProgram() { return 0; }
void GuipluginAudioProcessor::setCurrentProgram (int) {}
const juce::String GuipluginAudioProcessor::getProgramName (int) { return {}; }
void GuipluginAudioProcessor::changeProgramName (int, const juce::String&) {}

bool GuipluginAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto output = layouts.getMainOutputChannelSet();

    if (output != juce::AudioChannelSet::mono() && output != juce::AudioChannelSet::stereo())
        return false;

    return layouts.getMainInputChannelSet() == output;
}

juce::AudioProcessorValueTreeState::ParameterLayout GuipluginAudioProcessor::createParameterLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    layout.add (makeFloat ("driveKnob", "Drive", -36.0f, 0.0f, 0.0001f, -36.0f));
    layout.add (makeFloat ("outputKnob", "Output Knob", 0.0f, 36.0f, 0.0001f, 36.0f));
    layout.add (makeFloat ("intrimKnob", "Input Adj", -12.0f, 12.0f, 0.1f, 0.0f));
    layout.add (makeFloat ("outtrimKnob", "Output Adj", -12.0f, 12.0f, 0.1f, 0.0f));
    layout.add (makeFloat ("drymixKnob", "Dry Mix", -100.0f, 12.0f, 0.1f, -100.0f));
    layout.add (makeFloat ("lpKnob", "Low Pass", 2000.0f, 20000.0f, 0.1f, 20000.0f));
    layout.add (makeFloat ("hpKnob", "High Pass", 20.0f, 2000.0f, 0.1f, 20.0f));
    layout.add (makeFloat ("modelKnob", "Model", 0.0f, 4.0f, 1.0f, 0.0f));
    layout.add (makeBool ("linkOnOfFButton", "Link", true));
    layout.add (makeBool ("boostButton", "Boost Switch", false));
    layout.add (makeBool ("powerButton", "Power Switch", false));
    return layout;
}

juce::AudioProcessorValueTreeState& GuipluginAudioProcessor::getValueTreeState() { return *valueTreeState; }

void GuipluginAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    // The host may ask from any thread: copyState takes the parameter state's
    // lock, so the message thread cannot change the tree mid-write.
    juce::MemoryOutputStream stream (destData, false);
    valueTreeState->copyState().writeToStream (stream);
}

void GuipluginAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    auto tree = juce::ValueTree::readFromData (data, static_cast<size_t> (juce::jmax (0, sizeInBytes)));

    if (! tree.isValid())
        return;

    // A chunk that leaves out a parameter must leave it as it is. The parameter
    // state would add the missing child without a value and so reset the
    // parameter to its default; give the child the current value instead.
    for (auto* parameter : getParameters())
    {
        auto* ranged = static_cast<juce::RangedAudioParameter*> (parameter);
        const auto& id = ranged->getParameterID();

        if (! tree.getChildWithProperty ("id", id).isValid())
        {
            juce::ValueTree child ("PARAM");
            child.setProperty ("id", id, nullptr);
            child.setProperty ("value", ranged->convertFrom0to1 (ranged->getValue()), nullptr);
            tree.appendChild (child, nullptr);
        }
    }

    valueTreeState->replaceState (tree);
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new GuipluginAudioProcessor();
}
