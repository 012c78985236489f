#include "processor/GuipluginAudioProcessor.h"
#include "editor/GuipluginAudioProcessorEditor.h"

#include "processor/EmbeddedResources.h"
#include "processor/FileReplacement.h"
#include "processor/StateChunkReader.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>

#if ! JUCE_WINDOWS
 #include <sys/stat.h>
#endif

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
   #if JUCE_WINDOWS
    // A read-only attribute, no group or other bits: the framework's call
    // clears exactly that.
    folder.setReadOnly (false, false);
   #else
    // The framework's call would also make the folder writable by group and
    // others; give the owner write permission and nothing more.
    struct stat info;
    const auto path = folder.getFullPathName().toRawUTF8();

    if (::stat (path, &info) == 0)
        ::chmod (path, (info.st_mode & 07777) | S_IWUSR);
   #endif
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
    replaceFileContent (file, block.getData(), block.getSize());
}

namespace
{
// The soft model (Boost off) and the hard one (Boost on): file name and embedded text.
struct EmbeddedModel
{
    const char* fileName;
    const char* data;
    int size;

    bool holds (const void* bytes, juce::int64 count) const
    {
        return count == size && std::memcmp (bytes, data, static_cast<size_t> (size)) == 0;
    }
};

const EmbeddedModel embeddedModels[] = {
    { "MR1.json", EmbeddedResources::MRVSoft_json, EmbeddedResources::MRVSoft_jsonSize },
    { "MR2.json", EmbeddedResources::MRVHard_json, EmbeddedResources::MRVHard_jsonSize },
};

constexpr size_t numEmbeddedModels = std::size (embeddedModels);

// Each embedded model loaded once per process, on first use. Loading is a
// pure function of the bytes, so a file that holds exactly an embedded
// model's bytes loads to exactly these weights: a model switch copies them
// instead of parsing the text on the audio thread again.
struct LoadedEmbeddedModels
{
    std::array<LstmModelSet, numEmbeddedModels> sets;
    std::array<bool, numEmbeddedModels> loaded {};
};

const LoadedEmbeddedModels& loadedEmbeddedModels()
{
    static const auto models = [] {
        auto result = std::make_unique<LoadedEmbeddedModels>();
        for (size_t i = 0; i < numEmbeddedModels; ++i)
            result->loaded[i] = result->sets[i].loadJsonFromMemory (embeddedModels[i].data,
                                                                    static_cast<size_t> (embeddedModels[i].size));
        return result;
    }();
    return *models;
}
} // namespace

void GuipluginAudioProcessor::writeEmbeddedModels()
{
    suspendProcessing (true);

    for (const auto& model : embeddedModels)
        replaceFileContent (getDocumentsChildFile (model.fileName), model.data, static_cast<size_t> (model.size));

    modelFiles.clearQuick();
    for (const auto& model : embeddedModels)
        modelFiles.add (getDocumentsChildFile (model.fileName));

    modelPaths.clear();
    for (const auto& file : modelFiles)
        modelPaths.push_back (file.getFullPathName());

    // What a model switch needs, made here on the message thread: the read
    // buffer (one byte more than the largest model, to see a longer file) and
    // the embedded models' weights.
    size_t largest = 0;
    for (const auto& model : embeddedModels)
        largest = std::max (largest, static_cast<size_t> (model.size));
    modelFileBytes.setSize (largest + 1);
    loadedEmbeddedModels();

    suspendProcessing (false);
}

juce::File GuipluginAudioProcessor::getPresetFolder()
{
    const auto documents = juce::File::getSpecialLocation (juce::File::userDocumentsDirectory);
    clearReadOnlyForOwner (documents);
    return documents.getChildFile ("Quillhart/Presets/Morvane/");
}

void GuipluginAudioProcessor::restoreModelFile (size_t index)
{
    JUCE_ASSERT_MESSAGE_THREAD
    const auto& model = embeddedModels[index];
    const auto& file = modelFiles.getReference (static_cast<int> (index));
    file.getParentDirectory().createDirectory();
    replaceFileContent (file, model.data, static_cast<size_t> (model.size));
}

juce::int64 GuipluginAudioProcessor::readModelFile (const juce::File& file)
{
    // Missing is the common case once another instance has ended; asking
    // first spares the stream's error text, an allocation on the audio thread.
    if (! file.existsAsFile())
        return -1;

    // juce::File opens the path as Unicode on every platform.
    juce::FileInputStream stream (file);
    if (! stream.openedOk() || modelFileBytes.getSize() == 0)
        return -1;

    const auto capacity = static_cast<int> (modelFileBytes.getSize());
    juce::int64 total = 0;
    while (total < capacity)
    {
        const int read = stream.read (static_cast<char*> (modelFileBytes.getData()) + total,
                                      capacity - static_cast<int> (total));
        if (read <= 0)
            break;
        total += read;
    }
    return stream.getStatus().wasOk() ? total : -1;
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

    leftModel.reset();
    rightModel.reset();

    // The model is loaded once, checked, and only then given to both sets,
    // so that a refused model leaves them exactly as they were. The path is
    // always one of modelPaths: element i is embedded model i.
    const LstmModelSet* model = nullptr;
    const auto index = static_cast<size_t> (std::find (modelPaths.begin(), modelPaths.end(), path) - modelPaths.begin());

    if (index < numEmbeddedModels)
    {
        const auto& embedded = embeddedModels[index];
        const auto& cache = loadedEmbeddedModels();

        // The file's bytes are read once. The files are shared by every
        // instance: another instance, or the host's temporary processor, may
        // have deleted the file or be putting it back. Missing or not of the
        // model's size, it is taken as the embedded model, and put back from
        // the message thread.
        const auto size = readModelFile (modelFiles.getReference (static_cast<int> (index)));
        const bool intact = size == embedded.size;
        if (! intact)
            modelFileRestorer.request (index);

        // A file of the right size whose bytes differ is parsed; so is the
        // embedded text itself if it did not load at construction.
        const void* text = intact ? modelFileBytes.getData() : embedded.data;
        if (cache.loaded[index] && (! intact || embedded.holds (text, size)))
            model = &cache.sets[index];
        else if (modelBeingLoaded.loadJsonFromMemory (text, static_cast<size_t> (embedded.size)))
            model = &modelBeingLoaded;
    }

    // The chain runs a single-input network or one conditioned on Drive; a
    // file of another input size loads no network it could run.
    if (model != nullptr && (model->inputSize == 1 || model->inputSize == 2))
    {
        leftModel.copyLoadedModel (*model);
        rightModel.copyLoadedModel (*model);
        conditionedModel = model->inputSize != 1;
        modelLoaded = true;
    }
    else
    {
        modelLoaded = false;
    }

    suspendProcessing (false);
}

namespace
{
// Up to this many samples a block is one step of the fade schedule.
constexpr int fadeStepSamples = 512;

// One step of the schedule over samples [start, start + length) of every channel.
void applyFadeStep (juce::AudioBuffer<float>& buffer, int remaining, int start, int length)
{
    if (remaining >= 3)
    {
        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
            buffer.clear (ch, start, length);
        return;
    }

    // Two ramp steps bring the wet signal back from silence to unity.
    const float from = remaining == 2 ? 0.0f : 0.5f;
    const float to = remaining == 2 ? 0.5f : 1.0f;

    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        buffer.applyGainRamp (ch, start, length, from, to);
}
} // namespace

void GuipluginAudioProcessor::applyFade (juce::AudioBuffer<float>& buffer)
{
    const int remaining = fadeCountdown.load();

    if (remaining <= 0)
        return;

    // A block larger than one step counts for as many steps as it holds whole,
    // each over an equal part of it, so that the mute and the ramps last about
    // as long as with 512-sample blocks whatever the host's block size.
    const int numSamples = buffer.getNumSamples();
    const int steps = juce::jmax (1, numSamples / fadeStepSamples);
    const int counted = juce::jmin (steps, remaining);

    for (int step = 0; step < counted; ++step)
    {
        const auto start = static_cast<int> (static_cast<juce::int64> (numSamples) * step / steps);
        const auto end = static_cast<int> (static_cast<juce::int64> (numSamples) * (step + 1) / steps);
        applyFadeStep (buffer, remaining - step, start, end - start);
    }

    // Counted down from what is there now, not stored: a count the editor
    // stored meanwhile is kept. Never below zero.
    int current = fadeCountdown.load();
    while (! fadeCountdown.compare_exchange_weak (current, current - juce::jmin (current, counted)))
    {
    }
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
    *postHighPassCoefficients = *juce::dsp::IIR::Coefficients<float>::makeHighPass (sampleRate, 20.0f);

    leftModel.reset();
    rightModel.reset();

    const auto numOutputs = static_cast<juce::uint32> (getTotalNumOutputChannels());

    for (auto* filter : { &postHighPassL, &postHighPassR, &inputHighPassL, &inputHighPassR, &inputLowPassL,
                          &inputLowPassR, &outputLowPassL, &outputLowPassR })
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

    silenceNonFinite (buffer);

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

    auto leftBlock = block.getSingleChannelBlock (0);
    postHighPassL.process (juce::dsp::ProcessContextReplacing<float> (leftBlock));
    if (right != nullptr)
    {
        auto rightBlock = block.getSingleChannelBlock (1);
        postHighPassR.process (juce::dsp::ProcessContextReplacing<float> (rightBlock));
    }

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

    resetNonFiniteState (buffer);

    updateMeter (buffer);
}

namespace
{
// Bit-exact and branch-free: every sample whose exponent bits are all ones
// (infinity or NaN) becomes 0, every other sample keeps its bits. Returns
// whether any sample was replaced. Works on the bits, so no floating-point
// mode can fold the test away.
bool zeroNonFinite (float* samples, int numSamples) noexcept
{
    std::uint32_t replaced = 0;

    for (int i = 0; i < numSamples; ++i)
    {
        std::uint32_t bits;
        std::memcpy (&bits, samples + i, sizeof bits);
        const std::uint32_t nonFinite = (bits & 0x7f800000u) == 0x7f800000u;
        replaced |= nonFinite;
        bits &= nonFinite - 1u;
        std::memcpy (samples + i, &bits, sizeof bits);
    }

    return replaced != 0;
}
} // namespace

void GuipluginAudioProcessor::silenceNonFinite (juce::AudioBuffer<float>& buffer) noexcept
{
    // Hosts do pass NaN and infinite samples; one of them inside a filter or a
    // network state would silence the plug-in for good. Take them as silence
    // before the filters, the networks and the dry copy see them.
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        zeroNonFinite (buffer.getWritePointer (ch), buffer.getNumSamples());
}

void GuipluginAudioProcessor::resetNonFiniteState (juce::AudioBuffer<float>& buffer) noexcept
{
    // Finite input can still overflow (a huge sample at high gain, a model
    // whose output runs off). A non-finite output sample means the state of
    // that channel's chain may now be non-finite, and it would stay so: clear
    // it, so the next block starts clean, and never hand the host a NaN.
    std::array<bool, 2> broken {};

    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
    {
        const bool replaced = zeroNonFinite (buffer.getWritePointer (ch), buffer.getNumSamples());
        if (ch < 2)
            broken[static_cast<size_t> (ch)] = replaced;
    }

    // Only the broken channel: the other one saw nothing wrong and carries on
    // exactly as it would have.
    if (broken[0])
    {
        inputLowPassL.reset();
        inputHighPassL.reset();
        postHighPassL.reset();
        outputLowPassL.reset();
        leftModel.reset();
    }

    if (broken[1])
    {
        inputLowPassR.reset();
        inputHighPassR.reset();
        postHighPassR.reset();
        outputLowPassR.reset();
        rightModel.reset();
    }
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
    // Chunks come from hosts and preset files: the reader takes what this
    // version knows from them, within bounds, and the framework's reader
    // (which trusts every count and recurses without limit) never sees one.
    const auto& parameters = getParameters();
    juce::StringArray ids;
    for (auto* parameter : parameters)
        ids.add (static_cast<juce::RangedAudioParameter*> (parameter)->getParameterID());

    StateChunkReader reader (ids);

    if (! reader.read (data, static_cast<size_t> (juce::jmax (0, sizeInBytes))))
        return;

    // A tree of what was taken, and nothing else: what this version does not
    // know is not saved back.
    juce::ValueTree tree ("Morvane");

    if (const auto& name = reader.getPresetName())
        tree.setProperty (presetManager->currentPresetId, *name, nullptr);

    if (const auto modified = reader.getPresetModified())
        tree.setProperty (presetManager->presetModifiedId, *modified, nullptr);

    auto appendParameter = [&tree] (const juce::String& id, double value) {
        juce::ValueTree child ("PARAM");
        child.setProperty ("id", id, nullptr);
        child.setProperty ("value", value, nullptr);
        tree.appendChild (child, nullptr);
    };

    auto currentValue = [] (const juce::RangedAudioParameter& parameter) {
        return static_cast<double> (parameter.convertFrom0to1 (parameter.getValue()));
    };

    std::vector<bool> named (static_cast<size_t> (parameters.size()), false);

    for (const auto& stored : reader.getParameters())
    {
        const auto& parameter = *static_cast<juce::RangedAudioParameter*> (parameters[stored.index]);
        const auto& range = parameter.getNormalisableRange();
        named[static_cast<size_t> (stored.index)] = true;

        double value = currentValue (parameter);

        // An id alone (the previous version wrote these) means the default.
        // A value that is not a number, or not finite, would reach the audio
        // as NaN: the current one stays. Out-of-range values are limited
        // here, in double, so that nothing beyond float range becomes a float.
        if (stored.stored == StateChunkReader::Parameter::Stored::nothing)
            value = static_cast<double> (parameter.convertFrom0to1 (parameter.getDefaultValue()));
        else if (stored.stored == StateChunkReader::Parameter::Stored::number && std::isfinite (stored.value))
            value = juce::jlimit (static_cast<double> (range.start), static_cast<double> (range.end), stored.value);

        appendParameter (ids[stored.index], value);
    }

    // A chunk that leaves out a parameter leaves it as it is. The parameter
    // state would add the missing child without a value and so reset the
    // parameter to its default; give it the current value.
    for (int i = 0; i < parameters.size(); ++i)
        if (! named[static_cast<size_t> (i)])
            appendParameter (ids[i], currentValue (*static_cast<juce::RangedAudioParameter*> (parameters[i])));

    valueTreeState->replaceState (tree);
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new GuipluginAudioProcessor();
}
