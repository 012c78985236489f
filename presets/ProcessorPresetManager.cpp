#include "presets/ProcessorPresetManager.h"

#include "presets/PresetBox.h"
#include "processor/FileReplacement.h"

ProcessorPresetManager::ProcessorPresetManager (juce::AudioProcessor& processorToUse,
                                                juce::AudioProcessorValueTreeState& stateToUse,
                                                const juce::File& folder,
                                                const juce::String& extension)
    : presetFolder (folder),
      presetExtension (extension),
      processor (processorToUse),
      valueTreeState (stateToUse),
      fileDialog (std::make_unique<PresetFileDialog>())
{
    if (! presetFolder.exists())
        presetFolder.createDirectory();

    // Every construction starts on the default preset, unmodified; a state the
    // host restores later replaces both.
    valueTreeState.state.setProperty (currentPresetId, "Default", nullptr);
    valueTreeState.state.setProperty (presetModifiedId, false, nullptr);

    createDefaultPresetIfMissing();
}

ProcessorPresetManager::~ProcessorPresetManager() = default;

void ProcessorPresetManager::createDefaultPresetIfMissing()
{
    const auto file = presetFolder.getChildFile ("Default" + presetExtension);

    if (! file.existsAsFile())
        savePreset (nullptr, file);
}

void ProcessorPresetManager::savePresetToFile (juce::File file) { savePreset (nullptr, file); }
void ProcessorPresetManager::loadPresetFromFile (juce::File file) { loadPreset (file, nullptr); }

void ProcessorPresetManager::setFileDialog (std::unique_ptr<PresetFileDialog> dialog)
{
    fileDialog = std::move (dialog);
    dialogShown = false;
}

void ProcessorPresetManager::closeDialog()
{
    if (dialogShown && fileDialog != nullptr)
        fileDialog->close();

    dialogShown = false;
}

void ProcessorPresetManager::showDialog (const PresetFileDialog::Request& request,
                                         PresetFileDialog::Completion onChosen)
{
    // One dialog at a time: a second click while one is shown does nothing.
    if (dialogShown || fileDialog == nullptr)
        return;

    dialogShown = true;

    // The dialog is owned here and deleting it drops the completion, so the
    // completion never outlives this manager.
    fileDialog->launch (request, [this, done = std::move (onChosen)] (const juce::File& chosen) {
        dialogShown = false;
        done (chosen);
    });
}

//==============================================================================
// Saving

void ProcessorPresetManager::savePreset (juce::ValueTree::Listener* excludedListener, juce::File file,
                                         SaveCompletion onFinished)
{
    if (file != juce::File())
    {
        const bool saved = writePreset (excludedListener, file);

        if (onFinished)
            onFinished (saved);

        return;
    }

    askForFileToSave ("Choose output file location...",
                      presetFolder.getNonexistentChildFile ("New Preset", presetExtension, true),
                      excludedListener, std::move (onFinished));
}

void ProcessorPresetManager::askForFileToSave (const juce::String& title, const juce::File& proposed,
                                               juce::ValueTree::Listener* excludedListener, SaveCompletion onFinished)
{
    PresetFileDialog::Request request;
    request.mode = PresetFileDialog::Mode::save;
    request.title = title;
    request.initialFileOrDirectory = proposed;
    request.filePatterns = "*" + presetExtension;

    // The excluded listener is only compared with the tree's listeners, never
    // called, so it does no harm when its box is gone by the time the user answers.
    showDialog (request, [this, excludedListener, done = std::move (onFinished)] (const juce::File& chosen) mutable {
        // A cancelled dialog changes nothing: no file, no name, no flag.
        if (chosen == juce::File())
        {
            if (done)
                done (false);
            return;
        }

        // A name typed without the extension would give a file that no menu
        // or dialog lists.
        const auto file = chosen.hasFileExtension (presetExtension)
                              ? chosen
                              : chosen.getSiblingFile (chosen.getFileName() + presetExtension);

        // The dialog's overwrite warning saw the name without the extension:
        // an existing file under the full name is replaced only once the user
        // has confirmed that name.
        if (file != chosen && file.exists())
        {
            askForFileToSave (file.getFileName() + " exists already: save to replace it, or choose another name",
                              file, excludedListener, std::move (done));
            return;
        }

        const bool saved = writePreset (excludedListener, file);

        if (done)
            done (saved);
    });
}

void ProcessorPresetManager::setPresetProperty (juce::ValueTree::Listener* excludedListener,
                                                const juce::Identifier& id, const juce::var& value)
{
    auto& state = valueTreeState.state;

    if (excludedListener != nullptr)
        state.setPropertyExcludingListener (excludedListener, id, value, nullptr);
    else
        state.setProperty (id, value, nullptr);
}

bool ProcessorPresetManager::writePreset (juce::ValueTree::Listener* excludedListener, const juce::File& file)
{
    auto& state = valueTreeState.state;

    struct Previous
    {
        bool present;
        juce::var value;
    };

    const Previous previousName { state.hasProperty (currentPresetId), state[currentPresetId] };
    const Previous previousModified { state.hasProperty (presetModifiedId), state[presetModifiedId] };

    // Set before the state is taken, so the file records its own name and false.
    setPresetProperty (excludedListener, currentPresetId, file.getFileNameWithoutExtension());
    setPresetProperty (excludedListener, presetModifiedId, false);

    juce::MemoryBlock chunk;
    processor.getStateInformation (chunk);

    if (replaceFileContent (file, chunk.getData(), chunk.getSize()))
        return true;

    // Nothing was saved: the state must not claim otherwise.
    const auto restore = [&] (const juce::Identifier& id, const Previous& previous) {
        if (previous.present)
            setPresetProperty (excludedListener, id, previous.value);
        else
            state.removeProperty (id, nullptr);
    };

    restore (currentPresetId, previousName);
    restore (presetModifiedId, previousModified);
    return false;
}

//==============================================================================
// Loading

void ProcessorPresetManager::loadPreset (juce::File file, PresetBox* box)
{
    if (file.exists())
    {
        readPreset (file, box);
        return;
    }

    PresetFileDialog::Request request;
    request.mode = PresetFileDialog::Mode::open;
    request.title = "Choose preset...";
    request.initialFileOrDirectory = presetFolder;
    request.filePatterns = "*" + presetExtension;

    // A box closes the dialog when it goes; should one be gone all the same,
    // the load happens without it.
    showDialog (request, [this, safeBox = juce::Component::SafePointer<PresetBox> (box)] (const juce::File& chosen) {
        if (chosen != juce::File())
            readPreset (chosen, safeBox.getComponent());

        // The box still shows the item whose file was missing: after a cancel
        // or any answer it shows what is loaded now.
        if (auto* asking = safeBox.getComponent())
            asking->showCurrentPreset();
    });
}

void ProcessorPresetManager::readPreset (const juce::File& file, PresetBox* box)
{
    // A folder, a missing or unreadable file, or one far too large to be a
    // preset leaves the state, the properties and the box's views as they were.
    if (! file.existsAsFile() || file.getSize() > maximumPresetFileSize)
        return;

    juce::FileInputStream stream (file);

    if (! stream.openedOk())
        return;

    juce::MemoryBlock block;
    stream.readIntoMemoryBlock (block, static_cast<ssize_t> (maximumPresetFileSize + 1));

    if (block.getSize() > static_cast<size_t> (maximumPresetFileSize))
        return;

    if (box == nullptr)
    {
        processor.setStateInformation (block.getData(), static_cast<int> (block.getSize()));
        return;
    }

    // Setting the state puts a new tree object in place; the box binds its
    // views to it when the tree tells it so.
    const PresetBox::ScopedStateChangesIgnored ignored (*box);
    processor.setStateInformation (block.getData(), static_cast<int> (block.getSize()));
}

void ProcessorPresetManager::loadPresetAt (int index, PresetBox* box)
{
    if (index == -1)
        return;

    loadPreset (juce::isPositiveAndBelow (index, presetFiles.size()) ? presetFiles.getReference (index) : juce::File(),
                box);
}

bool ProcessorPresetManager::deletePreset (juce::File file)
{
    return file.existsAsFile() && file.deleteFile();
}
