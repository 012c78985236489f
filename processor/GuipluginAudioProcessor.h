#pragma once

#include "model/LstmModelSet.h"
#include "presets/ProcessorPresetManager.h"
#include "processor/LevelFollower.h"
#include "processor/ModelFileRestorer.h"
#include "processor/RmsMeter.h"
#include "processor/StateSnapshot.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_dsp/juce_dsp.h>

#include <array>
#include <atomic>
#include <memory>
#include <vector>

// The plug-in's processor: one per plug-in instance, created by the host
// wrapper through createPluginFilter.
class GuipluginAudioProcessor : public juce::AudioProcessor
{
public:
    GuipluginAudioProcessor();
    ~GuipluginAudioProcessor() override;

    const juce::String getName() const override;

    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    using juce::AudioProcessor::processBlock;

    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    bool isMidiEffect() const override;

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;

    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    static juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();
    juce::AudioProcessorValueTreeState& getValueTreeState();
    ProcessorPresetManager& getPresetManager();

    // Model files and the preset folder in the user's Documents folder.
    static juce::File getDocumentsChildFile (const juce::String& name);
    static void writeBlockToFile (const juce::MemoryBlock& block, const juce::File& file);
    void writeEmbeddedModels();
    static juce::File getPresetFolder();

    const juce::Array<juce::File>& getModelFiles() const { return modelFiles; }
    const std::vector<juce::String>& getModelPaths() const { return modelPaths; }
    bool isModelLoaded() const { return modelLoaded; }
    const LstmModelSet& getLeftModel() const { return leftModel; }
    const LstmModelSet& getRightModel() const { return rightModel; }

private:
    void loadModel (juce::String path);
    void checkModelSwitch (bool boost);
    void restoreModelFile (size_t index);
    juce::int64 readModelFile (const juce::File& file);
    void applyFade (juce::AudioBuffer<float>& buffer);
    void designFirstOrderFilters (double sampleRate, float highPassHz, float lowPassHz);
    void updateMeter (const juce::AudioBuffer<float>& buffer);
    void silenceNonFinite (juce::AudioBuffer<float>& buffer) noexcept;
    void resetNonFiniteState (juce::AudioBuffer<float>& buffer) noexcept;

    // Members in construction order.
    juce::dsp::IIR::Filter<float> inputHighPassL, inputHighPassR;
    juce::dsp::IIR::Filter<float> inputLowPassL, inputLowPassR;
    juce::dsp::IIR::Filter<float> outputLowPassL, outputLowPassR;

    juce::Array<juce::File> modelFiles;
    std::vector<juce::String> modelPaths;

    // Model files that a load found missing or damaged go back on the message thread.
    ModelFileRestorer modelFileRestorer { [this] (size_t index) { restoreModelFile (index); } };

    // A model file's bytes during a load; sized once by writeEmbeddedModels.
    juce::MemoryBlock modelFileBytes;
    // Where a model text that is not an embedded model's is loaded and checked
    // before both channel sets take it.
    LstmModelSet modelBeingLoaded;

    bool conditionedModel = false;

public:
    // Processed blocks left of the post-load fade: 3 or more mute the wet
    // signal, 2 and 1 ramp it back in. The editor stores into it.
    std::atomic<int> fadeCountdown { 3 };

private:
    bool modelLoaded = false;

public:
    // Peak envelope of the output's channel 0, 0.6 at full scale; read by the meter.
    std::atomic<float> meterLevel { 0.0f };

private:
    std::unique_ptr<juce::AudioProcessorValueTreeState> valueTreeState;
    // Where state chunks come from, on any thread; follows valueTreeState's tree.
    std::unique_ptr<StateSnapshot> stateSnapshot;
    std::unique_ptr<ProcessorPresetManager> presetManager;

    std::array<std::unique_ptr<LevelFollower>, 4> levelFollowers;
    std::array<RmsMeter, 4> rmsMeters;

    LstmModelSet leftModel, rightModel;

    // The fixed 20 Hz high-pass after the networks: one filter per channel,
    // both on one coefficient set, so that one channel's state can be cleared
    // without touching the other's.
    juce::dsp::IIR::Coefficients<float>::Ptr postHighPassCoefficients { new juce::dsp::IIR::Coefficients<float>() };
    juce::dsp::IIR::Filter<float> postHighPassL { postHighPassCoefficients }, postHighPassR { postHighPassCoefficients };

    juce::dsp::Gain<float> inputGain, outputTrimGain, dryGain, outputGain;

    bool modelLoadedOnce = false;
    bool lastBoost = false;

    std::atomic<bool> prepared { false };

    // Held from prepareToPlay so that processBlock never allocates.
    juce::AudioBuffer<float> dryCopy;

    // The parameter state's atomic values, looked up once.
    struct RawParameters
    {
        std::atomic<float>* boost = nullptr;
        std::atomic<float>* power = nullptr;
        std::atomic<float>* outtrim = nullptr;
        std::atomic<float>* intrim = nullptr;
        std::atomic<float>* drymix = nullptr;
        std::atomic<float>* drive = nullptr;
        std::atomic<float>* output = nullptr;
        std::atomic<float>* lowPass = nullptr;
        std::atomic<float>* highPass = nullptr;
    } raw;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GuipluginAudioProcessor)
};
