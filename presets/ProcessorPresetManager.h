#pragma once

#include "presets/PresetFileDialog.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>

class PresetBox;

// Keeps the product's presets as files. A preset file is one state chunk of
// the processor, byte for byte, named after the preset and kept in the preset
// folder or a sub-folder of it. The manager also keeps the two preset
// properties on the root of the parameter state tree: the current preset's
// name and whether the state changed since it was saved or loaded.
//
// Created by the processor's constructor and owned by it. Message thread only.
class ProcessorPresetManager
{
public:
    ProcessorPresetManager (juce::AudioProcessor& processor,
                            juce::AudioProcessorValueTreeState& valueTreeState,
                            const juce::File& presetFolder,
                            const juce::String& presetExtension);
    ~ProcessorPresetManager();

    // Writes "Default" + extension into the preset folder when it is not there;
    // an existing default preset is never rewritten or read.
    void createDefaultPresetIfMissing();

    // Told whether the file now holds the new chunk; false after a cancelled
    // dialog or a failed write, which leave the file and both properties as
    // they were.
    using SaveCompletion = std::function<void (bool saved)>;

    // Writes the current state to file; an empty juce::File asks the user
    // through the save dialog, and the rest runs when the dialog has closed.
    // A name chosen without the extension gets it; should a file of that full
    // name exist, the dialog asks again with it, so that nothing is replaced
    // unconfirmed.
    // The two preset properties are set to the file's name and false before the
    // state is taken, through setPropertyExcludingListener when excludedListener
    // is given.
    void savePreset (juce::ValueTree::Listener* excludedListener, juce::File file,
                     SaveCompletion onFinished = {});

    // Reads file into the processor. A file that does not exist asks the user
    // through the open dialog. When box is given, the box ignores the state
    // changes of the load, and once the open dialog has closed it shows what
    // is loaded.
    void loadPreset (juce::File file, PresetBox* box);

    void savePresetToFile (juce::File file);
    void loadPresetFromFile (juce::File file);

    // -1: nothing; an index within presetFiles: that file; any other: the open dialog.
    void loadPresetAt (int index, PresetBox* box);

    // Deletes file when it is a file (not a folder); returns whether it was deleted.
    bool deletePreset (juce::File file);

    // Replaces the dialog that save and load use to ask the user; a dialog
    // still shown is closed without effect.
    void setFileDialog (std::unique_ptr<PresetFileDialog> dialog);

    // True while a save or open dialog is shown; other requests for a dialog
    // are ignored meanwhile.
    bool isDialogShown() const { return dialogShown; }

    // Closes a shown dialog without effect: nothing is saved or loaded.
    void closeDialog();

    juce::AudioProcessorValueTreeState& getValueTreeState() const { return valueTreeState; }

    const juce::Identifier presetModifiedId { "Preset_Has_Been_Modified" };
    const juce::Identifier currentPresetId { "Current_Selected_Preset" };

    // The files of the preset box's last scan, in menu order: entry i is the
    // file of the box's item at index i. Filled by the box, kept after it is gone.
    juce::Array<juce::File> presetFiles;

    const juce::File presetFolder;
    const juce::String presetExtension;

    // A preset file larger than this is refused unread: a state chunk is a few
    // hundred bytes.
    static constexpr juce::int64 maximumPresetFileSize = 1 << 20;

private:
    void askForFileToSave (const juce::String& title, const juce::File& proposed,
                           juce::ValueTree::Listener* excludedListener, SaveCompletion onFinished);
    bool writePreset (juce::ValueTree::Listener* excludedListener, const juce::File& file);
    void readPreset (const juce::File& file, PresetBox* box);
    void showDialog (const PresetFileDialog::Request& request, PresetFileDialog::Completion onChosen);
    void setPresetProperty (juce::ValueTree::Listener* excludedListener, const juce::Identifier& id,
                            const juce::var& value);

    juce::AudioProcessor& processor;
    juce::AudioProcessorValueTreeState& valueTreeState;

    std::unique_ptr<PresetFileDialog> fileDialog;
    bool dialogShown = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ProcessorPresetManager)
};
