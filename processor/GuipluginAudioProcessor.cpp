#include "processor/GuipluginAudioProcessor.h"
#include "editor/GuipluginAudioProcessorEditor.h"

#include "processor/EmbeddedResources.h"

#include <sys/stat.h>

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

// Clears the read-only mark of the folder itself for its owner only.
void clearReadOnlyForOwner (const juce::File& folder)
{
    struct stat info;
    const auto path = folder.getFullPathName().toRawUTF8();

    if (::stat (path, &info) == 0)
        ::chmod (path, (info.st_mode & 07777) | S_IWUSR);
}
} // namespace

GuipluginAudioProcessor::GuipluginAudioProcessor()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      inputHighPassL (juce::dsp::IIR::Coefficients<float>::makeFirstOrderHighPass (44100.0, 20.0f)),
      inputHighPassR (juce::dsp::IIR::Coefficients<float>::makeFirstOrderHighPass (44100.0, 20.0f)),
      inputLowPassL (juce::dsp::IIR::Coefficients<float>::makeFirstOrderLowPass (44100.0, 15000.0f)),
      inputLowPassR (juce::dsp::IIR::Coefficients<float>::makeFirstOrderLowPass (44100.0, 15000.0f)),
      outputLowPassL (juce::dsp::IIR::Coefficients<float>::makeFirstOrderLowPass (44100.0, 15000.0f)),
      outputLowPassR (juce::dsp::IIR::Coefficients<float>::makeFirstOrderLowPass (44100.0, 15000.0f))
{
    writeEmbeddedModels();

    valueTreeState = std::make_unique<juce::AudioProcessorValueTreeState> (
        *this, nullptr, juce::Identifier ("Morvane"), createParameterLayout());

    auto& state = *valueTreeState;
    raw.boost = state.getRawParameterValue ("boostButton");
    raw.power = state.getRawParameterValue ("powerButton");
    raw.outtrim = state.getRawParameterValue ("outtrimKnob");
    raw.intrim = state.getRawParameterValue ("intrimKnob");
    raw.drymix = state.getRawParameterValue ("drymixKnob");
    raw.drive = state.getRawParameterValue ("driveKnob");
    raw.output = state.getRawParameterValue ("outputKnob");
    raw.lowPass = state.getRawParameterValue ("lpKnob");
    raw.highPass = state.getRawParameterValue ("hpKnob");

    stateSnapshot = std::make_unique<StateSnapshot> (state);

    // Creates the preset folder and the "Default" preset when they are missing,
    // the host's temporary processor included.
    presetManager = std::make_unique<ProcessorPresetManager> (*this, state, getPresetFolder(), ".kvp");
}

GuipluginAudioProcessor::~GuipluginAudioProcessor()
{
    for (const auto& file : modelFiles)
    {
        if (! file.existsAsFile())
            continue;

        if (file.deleteFile())
            juce::Logger::outputDebugString ("Deleted file: " + file.getFullPathName());
        else
            juce::Logger::outputDebugString ("Failed to delete file: " + file.getFullPathName());
    }
}

const juce::String GuipluginAudioProcessor::getName() const { return "Morvane"; }

//==============================================================================
// Model files

juce::File GuipluginAudioProcessor::getDocumentsChildFile (const juce::String& name)
{
    return juce::File::getSpecialLocation (juce::File::userDocumentsDirectory).getChildFile (name);
}

void GuipluginAudioProcessor::writeBlockToFile (const juce::MemoryBlock& block, const juce::File& file)
{
    // A file output stream appends to an existing file, so delete it first:
    // every write replaces the whole content.
    if (file.existsAsFile())
        file.deleteFile();

    juce::FileOutputStream stream (file, 16384);

    if (stream.openedOk())
    {
        stream.write (block.getData(), block.getSize());
        stream.flush();
    }
}

namespace
{
// The soft model (Boost off) and the hard one (Boost on): file name and embedded text.
struct EmbeddedModel
{
    const char* fileName;
    const char* data;
    int size;

    juce::MemoryBlock block() const { return { data, static_cast<size_t> (size) }; }
};

const EmbeddedModel embeddedModels[] = {
    { "MR1.json", EmbeddedResources::MRVSoft_json, EmbeddedResources::MRVSoft_jsonSize },
    { "MR2.json", EmbeddedResources::MRVHard_json, EmbeddedResources::MRVHard_jsonSize },
};
} // namespace

void GuipluginAudioProcessor::writeEmbeddedModels()
{
    suspendProcessing (true);

    for (const auto& model : embeddedModels)
        writeBlockToFile (model.block(), getDocumentsChildFile (model.fileName));

    modelFiles.clearQuick();
    for (const auto& model : embeddedModels)
        modelFiles.add (getDocumentsChildFile (model.fileName));

    modelPaths.clear();
    for (const auto& file : modelFiles)
        modelPaths.push_back (file.getFullPathName());

    suspendProcessing (false);
}

juce::File GuipluginAudioProcessor::getPresetFolder()
{
    const auto documents = juce::File::getSpecialLocation (juce::File::userDocumentsDirectory);
    // The framework's call would also make the folder writable by group and
    // others; give the owner write permission and nothing more.
    clearReadOnlyForOwner (documents);
    return documents.getChildFile ("Quillhart/Presets/Morvane/");
}

void GuipluginAudioProcessor::restoreModelFile (const juce::String& path)
{
    // The files are shared by every instance: another instance, or the host's
    // temporary processor, may have deleted or rewritten them. Put the embedded
    // model back before loading so this instance never loses its model.
    for (size_t i = 0; i < modelPaths.size(); ++i)
    {
        if (modelPaths[i] != path)
            continue;

        const auto& model = embeddedModels[i];
        const juce::File file (path);

        if (file.existsAsFile() && file.getSize() == model.size)
            return;

        file.getParentDirectory().createDirectory();
        writeBlockToFile (model.block(), file);
    }
}

//==============================================================================
// Model switching and the post-load fade

void GuipluginAudioProcessor::checkModelSwitch (bool boost)
{
    if (! modelLoadedOnce || boost != lastBoost)
    {
        loadModel (modelPaths[boost ? 1 : 0]);
        modelLoadedOnce = true;
        lastBoost = boost;
    }
}

void GuipluginAudioProcessor::loadModel (juce::String path)
{
    suspendProcessing (true);
    fadeCountdown = 30;

    restoreModelFile (path);

    // Points into the text that modelPaths holds (juce::String shares its text).
    currentModelPath = path.toRawUTF8();

    leftModel.reset();
    rightModel.reset();

    const bool leftLoaded = leftModel.loadJson (currentModelPath);
    const bool rightLoaded = rightModel.loadJson (currentModelPath);

    if (leftLoaded && rightLoaded)
    {
        conditionedModel = leftModel.inputSize != 1;
        modelLoaded = true;
    }
    else
    {
        modelLoaded = false;
    }

    suspendProcessing (false);
}

void GuipluginAudioProcessor::applyFade (juce::AudioBuffer<float>& buffer)
{
    const int remaining = fadeCountdown.load();

    if (remaining <= 0)
        return;

    const int numSamples = buffer.getNumSamples();

    if (remaining >= 3)
    {
        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
            buffer.clear (ch, 0, numSamples);
    }
    else
    {
        // Two ramp blocks bring the wet signal back from silence to unity.
        const float from = remaining == 2 ? 0.0f : 0.5f;
        const float to = remaining == 2 ? 0.5f : 1.0f;

        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
            buffer.applyGainRamp (ch, 0, numSamples, from, to);
    }

    // fetch_sub rather than a store: a count the editor stored meanwhile is kept.
    fadeCountdown.fetch_sub (1);
}

//==============================================================================
// Audio callback

namespace
{
// A first-order design needs its cutoff below half the sample rate; keep every
// cutoff just under it so the chain stays stable at low rates.
float limitCutoff (float hz, double sampleRate)
{
    return juce::jmin (hz, static_cast<float> (sampleRate * 0.49));
}

void designFirstOrder (juce::dsp::IIR::Filter<float>& filter, std::array<float, 4> coefficients)
{
    // In place: the coefficient set keeps its storage, so nothing is allocated.
    *filter.coefficients = coefficients;
}
} // namespace

void GuipluginAudioProcessor::designFirstOrderFilters (double rate, float highPassHz, float lowPassHz)
{
    using Design = juce::dsp::IIR::ArrayCoefficients<float>;

    const auto highPass = Design::makeFirstOrderHighPass (rate, limitCutoff (highPassHz, rate));
    const auto lowPass = Design::makeFirstOrderLowPass (rate, limitCutoff (lowPassHz, rate));
    const auto fixedLowPass = Design::makeFirstOrderLowPass (rate, limitCutoff (15000.0f, rate));

    designFirstOrder (inputHighPassL, highPass);
    designFirstOrder (inputHighPassR, highPass);
    designFirstOrder (outputLowPassL, lowPass);
    designFirstOrder (outputLowPassR, lowPass);
    designFirstOrder (inputLowPassL, fixedLowPass);
    designFirstOrder (inputLowPassR, fixedLowPass);
}

void GuipluginAudioProcessor::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    *postHighPass.state = *juce::dsp::IIR::Coefficients<float>::makeHighPass (sampleRate, 20.0f);

    leftModel.reset();
    rightModel.reset();

    const auto numOutputs = static_cast<juce::uint32> (getTotalNumOutputChannels());
    postHighPass.prepare ({ sampleRate, static_cast<juce::uint32> (samplesPerBlock), numOutputs });

    for (auto* filter : { &inputHighPassL, &inputHighPassR, &inputLowPassL, &inputLowPassR, &outputLowPassL, &outputLowPassR })
        filter->reset();

    for (auto& meter : rmsMeters)
        meter.prepare (static_cast<float> (sampleRate), static_cast<float> (samplesPerBlock), 300);

    if (levelFollowers[0] != nullptr)
        for (auto& follower : levelFollowers)
            follower->setSampleRate (static_cast<float> (sampleRate));
    else
        for (auto& follower : levelFollowers)
            follower = std::make_unique<LevelFollower> (static_cast<float> (sampleRate));

    for (auto* gain : { &inputGain, &outputTrimGain, &dryGain, &outputGain })
    {
        gain->prepare ({ sampleRate, static_cast<juce::uint32> (samplesPerBlock), numOutputs });
        gain->setRampDurationSeconds (0.5);
    }

    designFirstOrderFilters (sampleRate, 20.0f, 20000.0f);

    dryCopy.setSize (juce::jmax (getTotalNumInputChannels(), getTotalNumOutputChannels(), 1), samplesPerBlock);

    prepared = true;
}

void GuipluginAudioProcessor::releaseResources() {}

void GuipluginAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    if (! prepared)
        return;

    juce::ScopedNoDenormals noDenormals;

    const int numSamples = buffer.getNumSamples();
    const int numInputs = getTotalNumInputChannels();
    const int numOutputs = getTotalNumOutputChannels();

    for (int ch = numInputs; ch < numOutputs; ++ch)
        buffer.clear (ch, 0, numSamples);

    const bool boost = raw.boost->load() != 0.0f;
    const bool power = raw.power->load() != 0.0f;
    const float outtrim = raw.outtrim->load();
    const float intrim = raw.intrim->load();
    const float drymix = raw.drymix->load();
    const float drive = raw.drive->load();
    const float output = raw.output->load();
    const float lowPassHz = raw.lowPass->load();
    const float highPassHz = raw.highPass->load();

    if (power)
        return;

    checkModelSwitch (boost);

    // The dry copy keeps the storage prepareToPlay gave it.
    const int numChannels = buffer.getNumChannels();
    dryCopy.setSize (numChannels, numSamples, false, false, true);
    for (int ch = 0; ch < numChannels; ++ch)
        dryCopy.copyFrom (ch, 0, buffer, ch, 0, numSamples);

    inputGain.setGainDecibels (intrim + drive);
    outputGain.setGainDecibels (output - (boost ? 16.0f : 9.5f));
    outputTrimGain.setGainDecibels (outtrim);
    dryGain.setGainDecibels (drymix);

    designFirstOrderFilters (getSampleRate(), highPassHz, lowPassHz);

    juce::dsp::AudioBlock<float> block (buffer);
    inputGain.process (juce::dsp::ProcessContextReplacing<float> (block));

    float* left = buffer.getWritePointer (0);
    float* right = numOutputs >= 2 ? buffer.getWritePointer (1) : nullptr;

    for (int i = 0; i < numSamples; ++i)
    {
        left[i] = inputHighPassL.processSample (inputLowPassL.processSample (left[i]));
        if (right != nullptr)
            right[i] = inputHighPassR.processSample (inputLowPassR.processSample (right[i]));
    }

    if (modelLoaded)
    {
        if (conditionedModel)
        {
            leftModel.processConditioned (left, drive, left, numSamples);
            if (right != nullptr)
                rightModel.processConditioned (right, drive, right, numSamples);
        }
        else
        {
            leftModel.process (left, left, numSamples);
            if (right != nullptr)
                rightModel.process (right, right, numSamples);
        }
    }

    postHighPass.process (juce::dsp::ProcessContextReplacing<float> (block));

    applyFade (buffer);

    for (int i = 0; i < numSamples; ++i)
    {
        left[i] = outputLowPassL.processSample (left[i]);
        if (right != nullptr)
            right[i] = outputLowPassR.processSample (right[i]);
    }

    outputGain.process (juce::dsp::ProcessContextReplacing<float> (block));

    juce::dsp::AudioBlock<float> dryBlock (dryCopy);
    dryGain.process (juce::dsp::ProcessContextReplacing<float> (dryBlock));

    for (int ch = 0; ch < numChannels; ++ch)
        juce::FloatVectorOperations::add (buffer.getWritePointer (ch), dryCopy.getReadPointer (ch), numSamples);

    outputTrimGain.process (juce::dsp::ProcessContextReplacing<float> (block));

    updateMeter (buffer);
}

void GuipluginAudioProcessor::updateMeter (const juce::AudioBuffer<float>& buffer)
{
    auto& follower = *levelFollowers[0];
    const float* channel0 = buffer.getReadPointer (0);

    for (int i = 0; i < buffer.getNumSamples(); ++i)
    {
        // Two steps per sample: the meter's release is twice as fast as the follower's.
        const auto v = static_cast<float> (static_cast<double> (channel0[i]) * 0.6);
        follower.process (v);
        meterLevel = follower.process (v);
    }
}

double GuipluginAudioProcessor::getTailLengthSeconds() const { return 0.0; }
bool GuipluginAudioProcessor::acceptsMidi() const { return false; }
bool GuipluginAudioProcessor::producesMidi() const { return false; }
bool GuipluginAudioProcessor::isMidiEffect() const { return false; }

juce::AudioProcessorEditor* GuipluginAudioProcessor::createEditor() { return new GuipluginAudioProcessorEditor (*this); }
bool GuipluginAudioProcessor::hasEditor() const { return true; }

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
ProcessorPresetManager& GuipluginAudioProcessor::getPresetManager() { return *presetManager; }

void GuipluginAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    // The host may ask from any thread: the chunk comes from a copy of the
    // tree, never from the live one, which belongs to the message thread.
    juce::MemoryOutputStream stream (destData, false);
    stateSnapshot->copyWithCurrentValues().writeToStream (stream);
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
