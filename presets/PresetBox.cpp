#include "presets/PresetBox.h"

namespace
{
// Full paths, compared without regard to case on every platform (the
// framework's File comparison is case-sensitive where file names are); names
// that differ only in case keep a fixed order.
struct CaseInsensitivePathOrder
{
    static int compareElements (const juce::File& a, const juce::File& b)
    {
        const auto& left = a.getFullPathName();
        const auto& right = b.getFullPathName();

        if (const int order = left.compareIgnoreCase (right); order != 0)
            return order;

        return left.compare (right);
    }
};
} // namespace

PresetBox::ScopedStateChangesIgnored::ScopedStateChangesIgnored (PresetBox& boxToQuiet)
    : box (boxToQuiet), previous (boxToQuiet.ignoreStateChanges)
{
    box.ignoreStateChanges = true;
}

PresetBox::ScopedStateChangesIgnored::~ScopedStateChangesIgnored() { box.ignoreStateChanges = previous; }

PresetBox::PresetBox (ProcessorPresetManager& manager)
    : juce::ComboBox (juce::String()),
      presetManager (manager),
      presetFolder (manager.presetFolder),
      presetExtension (manager.presetExtension)
{
    setTextWhenNothingSelected ("No Preset Selected");
    setTextWhenNoChoicesAvailable ("No Presets In Directory");
    onChange = [this] { onPresetSelected(); };

    referToStateValues();
    presetManager.getValueTreeState().state.addListener (this);

    // Nothing is selected and no text shown yet, so this posts no change:
    // building the box never loads a preset.
    refreshPresetList();
}

PresetBox::~PresetBox()
{
    // The dialogs answer this box's buttons: one left open after its editor
    // closed would act for a view that is gone and keep the next editor's
    // buttons from asking.
    presetManager.closeDialog();
    presetManager.getValueTreeState().state.removeListener (this);
}

void PresetBox::referToStateValues()
{
    auto& state = presetManager.getValueTreeState().state;
    currentPresetValue.referTo (state.getPropertyAsValue (presetManager.currentPresetId, nullptr, true));
    presetModifiedValue.referTo (state.getPropertyAsValue (presetManager.presetModifiedId, nullptr, true));
}

void PresetBox::valueTreeRedirected (juce::ValueTree&)
{
    // The box and its views belong to the message thread; a host may restore
    // on its own thread, which must not wait for this one.
    if (juce::MessageManager::existsAndIsCurrentThread())
        followCurrentTree();
    else
        treeFollower.triggerAsyncUpdate();
}

void PresetBox::followCurrentTree()
{
    referToStateValues();

    // A load through the box shows the picked item; anything else that
    // replaced the tree shows what it brought.
    if (! ignoreStateChanges)
        showCurrentPreset();
}

void PresetBox::refreshPresetList()
{
    presetManager.presetFiles.clearQuick();

    // Posts a change when something was selected or shown; it arrives after
    // the refresh and loads whatever is selected then.
    clear (juce::sendNotificationAsync);

    addPresetsFromFolder (*getRootMenu(), presetFolder);
    nextItemId = 1;

    showCurrentPreset();
}

void PresetBox::showCurrentPreset()
{
    setText (currentPresetValue.toString(), juce::dontSendNotification);

    // No item carries the marked text, so from here on nothing is selected.
    if (static_cast<bool> (presetModifiedValue.getValue()))
        setText (getItemText (getSelectedItemIndex()) + "*", juce::dontSendNotification);
}

std::filesystem::path PresetBox::resolvedPathOf (const juce::File& folder) const
{
   #if JUCE_WINDOWS
    const std::filesystem::path path (folder.getFullPathName().toWideCharPointer());
   #else
    const std::filesystem::path path (folder.getFullPathName().toRawUTF8());
   #endif
    std::error_code error;
    auto real = std::filesystem::canonical (path, error);
    return error ? std::filesystem::path() : real;
}

void PresetBox::addPresetsFromFolder (juce::PopupMenu& menu, const juce::File& folder)
{
    // A link back up the tree would make the scan endless. A path that
    // cannot be resolved (some network and virtual volumes) says nothing
    // about loops: its empty result would equal every other such path.
    const auto realPath = resolvedPathOf (folder);

    if (! realPath.empty()
        && std::find (foldersBeingListed.begin(), foldersBeingListed.end(), realPath) != foldersBeingListed.end())
        return;

    foldersBeingListed.push_back (realPath);
    const juce::ScopeGuard leaving { [this] { foldersBeingListed.pop_back(); } };

    juce::Array<juce::File> files;
    CaseInsensitivePathOrder order;

    for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFilesAndDirectories))
    {
        const auto& file = entry.getFile();

        // The extension test comes first: a folder named like a preset is
        // listed as one (and loads nothing).
        if (file.hasFileExtension (presetExtension))
        {
            files.addSorted (order, file);
        }
        else if (file.isDirectory())
        {
            juce::PopupMenu subMenu;
            addPresetsFromFolder (subMenu, file);
            menu.addSubMenu (file.getFileNameWithoutExtension(), subMenu, true);
        }
    }

    for (const auto& file : files)
    {
        menu.addItem (nextItemId++, file.getFileNameWithoutExtension(), true, false);
        presetManager.presetFiles.add (file);
    }
}

void PresetBox::onPresetSelected()
{
    const ScopedStateChangesIgnored ignored (*this);

    // No selection loads nothing; an item without a listed file asks.
    presetManager.loadPresetAt (getSelectedItemIndex(), this);
}

void PresetBox::valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier& property)
{
    // The tree is the message thread's; a host restoring a chunk on its own
    // thread brings its own flag with it.
    if (! juce::MessageManager::existsAndIsCurrentThread())
        return;

    if (ignoreStateChanges)
        return;

    if (property == presetManager.currentPresetId || property == presetManager.presetModifiedId)
        return;

    auto& state = presetManager.getValueTreeState().state;

    if (! static_cast<bool> (state[presetManager.presetModifiedId]))
        state.setProperty (presetManager.presetModifiedId, true, nullptr);
}

void PresetBox::saveCurrentPreset()
{
    // The box may be gone when the user answers the dialog.
    presetManager.savePreset (this, juce::File(), [safeThis = juce::Component::SafePointer<PresetBox> (this)] (bool saved) {
        if (saved && safeThis != nullptr)
            safeThis->refreshPresetList();
    });
}

void PresetBox::deleteSelectedPreset()
{
    const int index = getSelectedItemIndex();
    const auto& files = presetManager.presetFiles;
    const auto file = juce::isPositiveAndBelow (index, files.size()) ? files[index] : juce::File();

    if (! file.existsAsFile())
        return;

    // The views are written next: a restore on another thread that the box
    // has not followed yet must not leave them on the replaced tree.
    treeFollower.handleUpdateNowIfNeeded();
    presetManager.deletePreset (file);

    presetModifiedValue = false;
    currentPresetValue = juce::String();

    refreshPresetList();
    setSelectedItemIndex (-1, juce::sendNotificationSync);
}

void PresetBox::selectNextPreset()
{
    const int n = getNumItems();

    if (n == 0)
    {
        setSelectedItemIndex (-1, juce::sendNotificationAsync);
        return;
    }

    setSelectedItemIndex ((getSelectedItemIndex() + 1) % n, juce::sendNotificationAsync);
}

void PresetBox::selectPreviousPreset()
{
    int i = getSelectedItemIndex();

    if (i <= 0)
        i = getNumItems();

    setSelectedItemIndex (i - 1, juce::sendNotificationAsync);
}
