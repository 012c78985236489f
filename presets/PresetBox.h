#pragma once

#include "presets/ProcessorPresetManager.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <filesystem>
#include <vector>

// The editor's preset selector: a combo box whose popup lists the preset
// folder, sub-folders as sub-menus and preset files as items, and which loads
// the preset the user picks. It shows the current preset's name, followed by
// "*" when the state was marked modified at its last refresh, carries the save,
// delete, previous and next actions, and raises the modified flag when anything
// but the two preset properties changes in the state tree.
//
// Lives as long as the editor. Message thread only.
class PresetBox : public juce::ComboBox,
                  public juce::ValueTree::Listener
{
public:
    explicit PresetBox (ProcessorPresetManager& manager);
    ~PresetBox() override;

    // Asks for a file through the save dialog, saves, then rescans. A cancelled
    // dialog or a failed write changes nothing.
    void saveCurrentPreset();

    // Deletes the selected preset's file, clears both preset properties, rescans.
    void deleteSelectedPreset();

    // Select the item before or after the current one, wrapping; the selection loads it.
    void selectPreviousPreset();
    void selectNextPreset();

    // Binds the two property views to the tree the parameter state holds now.
    void referToStateValues();

    // Rescans the folder and shows the current name, with "*" when modified.
    void refreshPresetList();

    // Shows the current name, with "*" when modified, selecting its first
    // item without loading anything.
    void showCurrentPreset();

    // Fills menu from folder: its sub-folders first, in listing order, then its
    // preset files sorted by full path without regard to case. A sub-folder
    // that leads back to a folder being listed (a link up the tree) is skipped.
    void addPresetsFromFolder (juce::PopupMenu& menu, const juce::File& folder);

    // Loads the selected item's file.
    void onPresetSelected();

    void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property) override;

    // A restored state replaces the whole tree: the views follow it and the
    // box shows the restored name. From another thread this happens on the
    // message thread, soon after.
    void valueTreeRedirected (juce::ValueTree& tree) override;

    // While one exists, state changes do not raise the modified flag: a preset
    // load through this box is under way.
    class ScopedStateChangesIgnored
    {
    public:
        explicit ScopedStateChangesIgnored (PresetBox& box);
        ~ScopedStateChangesIgnored();

    private:
        PresetBox& box;
        const bool previous;

        JUCE_DECLARE_NON_COPYABLE (ScopedStateChangesIgnored)
    };

protected:
    // The folder's path with every link and "." or ".." resolved; empty when
    // it cannot be resolved. Virtual so that tests can have paths that fail
    // to resolve, as on some network and virtual volumes.
    virtual std::filesystem::path resolvedPathOf (const juce::File& folder) const;

private:
    void followCurrentTree();

    ProcessorPresetManager& presetManager;
    bool ignoreStateChanges = false;
    int nextItemId = 1;
    juce::File presetFolder;
    juce::String presetExtension;
    juce::Value presetModifiedValue;
    juce::Value currentPresetValue;

    // The real paths of the folders from the scan's root down to the one being listed.
    std::vector<std::filesystem::path> foldersBeingListed;

    // Brings a redirect from another thread to the message thread; declared
    // last, so a pending one is cancelled first when the box goes.
    struct TreeFollower : juce::AsyncUpdater
    {
        explicit TreeFollower (PresetBox& b) : box (b) {}
        void handleAsyncUpdate() override { box.followCurrentTree(); }
        PresetBox& box;
    };

    TreeFollower treeFollower { *this };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetBox)
};
