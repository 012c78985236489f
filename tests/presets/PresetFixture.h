#pragma once

#include "presets/PresetBox.h"
#include "processor/GuipluginAudioProcessor.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace juce
{
// The framework's own step of its dispatch loop; its public loop is compiled
// out when modal loops are off, as they are here.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);

inline void PrintTo (const File& file, std::ostream* os) { *os << file.getFullPathName(); }
} // namespace juce

// Stands in for the native chooser: records every request and lets the test
// answer it later, with a file or a cancel.
class FakeFileDialog : public PresetFileDialog
{
public:
    void launch (const Request& request, Completion onChosen) override
    {
        requests.push_back (request);
        pending = std::move (onChosen);
    }

    void close() override { pending = nullptr; }

    bool isPending() const { return pending != nullptr; }

    void choose (const juce::File& file)
    {
        ASSERT_TRUE (isPending());
        auto done = std::move (pending);
        pending = nullptr;
        done (file);
    }

    void cancel() { choose (juce::File()); }

    std::vector<Request> requests;

private:
    Completion pending;
};

// A processor in a fresh preset folder (HOME is shared by the tests of one
// process, so each test starts without the Quillhart folder), with its dialog
// replaced by a FakeFileDialog.
struct PresetFixture : ::testing::Test
{
    juce::ScopedJuceInitialiser_GUI juce;
    std::unique_ptr<GuipluginAudioProcessor> processor;
    FakeFileDialog* dialog = nullptr;

    PresetFixture()
    {
        documents().getChildFile ("Quillhart").deleteRecursively();
        makeProcessor();
    }

    void makeProcessor()
    {
        processor.reset();
        processor = std::make_unique<GuipluginAudioProcessor>();
        auto fake = std::make_unique<FakeFileDialog>();
        dialog = fake.get();
        manager().setFileDialog (std::move (fake));
    }

    static juce::File documents() { return juce::File::getSpecialLocation (juce::File::userDocumentsDirectory); }
    static juce::File folder() { return documents().getChildFile ("Quillhart/Presets/Morvane"); }
    static juce::File preset (const juce::String& relativePath) { return folder().getChildFile (relativePath + ".kvp"); }

    ProcessorPresetManager& manager() { return processor->getPresetManager(); }
    juce::AudioProcessorValueTreeState& parameters() { return processor->getValueTreeState(); }
    juce::ValueTree& state() { return parameters().state; }

    juce::String currentName() { return state()["Current_Selected_Preset"].toString(); }
    bool modified() { return state()["Preset_Has_Been_Modified"]; }

    void setPresetProperties (const juce::String& name, bool isModified)
    {
        state().setProperty ("Current_Selected_Preset", name, nullptr);
        state().setProperty ("Preset_Has_Been_Modified", isModified, nullptr);
    }

    float value (const char* id) { return parameters().getRawParameterValue (id)->load(); }

    void set (const char* id, float v)
    {
        auto* p = parameters().getParameter (id);
        p->setValueNotifyingHost (p->convertTo0to1 (v));
    }

    // What the parameter state's timer does: copy changed values into the tree.
    void flushParametersToTree() { parameters().copyState(); }

    juce::MemoryBlock chunk()
    {
        juce::MemoryBlock block;
        processor->getStateInformation (block);
        return block;
    }

    static juce::MemoryBlock bytesOf (const juce::File& file)
    {
        juce::MemoryBlock block;
        file.loadFileAsData (block);
        return block;
    }

    static juce::ValueTree treeOf (const juce::File& file)
    {
        const auto block = bytesOf (file);
        return juce::ValueTree::readFromData (block.getData(), block.getSize());
    }

    static float storedValue (const juce::ValueTree& tree, const char* id)
    {
        return tree.getChildWithProperty ("id", id)["value"];
    }

    // Saves the current state with the given parameter values as a preset file.
    void writePreset (const juce::String& relativePath, std::initializer_list<std::pair<const char*, float>> values = {})
    {
        for (const auto& [id, v] : values)
            set (id, v);

        const auto file = preset (relativePath);
        file.getParentDirectory().createDirectory();
        manager().savePresetToFile (file);
        ASSERT_TRUE (file.existsAsFile()) << file.getFullPathName();
    }

    // Runs the messages posted so far (the combo box's change notifications).
    static void dispatchPendingMessages()
    {
        while (juce::dispatchNextMessageOnSystemQueue (true))
        {
        }
    }

    // Files directly in a folder, hidden ones included.
    static juce::StringArray namesIn (const juce::File& dir)
    {
        juce::StringArray names;
        for (const auto& entry : juce::RangedDirectoryIterator (dir, false, "*", juce::File::findFilesAndDirectories))
            names.add (entry.getFile().getFileName());
        names.sort (false);
        return names;
    }
};

// Records which properties a state listener hears of.
struct PropertyRecorder : juce::ValueTree::Listener
{
    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier& property) override
    {
        heard.add (property.toString());
    }

    juce::StringArray heard;
};
