/*
 * Drives a PresetBox against real preset files in the fixture's folder and checks what it lists,
 * selects, loads, saves and deletes, and how it follows a state restored by the host. A test first
 * writes files and sets the stored name and modified flag, then opens the box, acts on it and
 * compares the menu text, the selection, the live parameter values and the stored name. Selection
 * changes are posted, so messages must be dispatched before their effect can be checked. Parameter
 * changes must likewise be flushed into the state tree before the box can see them. The file
 * dialog is the fixture's own, and the test answers it by choosing a file or cancelling.
 */
#include "PresetFixture.h"

#include <thread>

namespace
{
// The menu as text: sub-menus in brackets, items as name#id.
juce::String describe (const juce::PopupMenu& menu)
{
    juce::StringArray parts;
    // The iterator is told not to descend, because the recursive call handles each sub-menu; a
    // recursive search would list nested items a second time.
    for (juce::PopupMenu::MenuItemIterator it (menu, false); it.next();)
    {
        const auto& item = it.getItem();
        if (item.subMenu != nullptr)
            parts.add ("[" + item.text + ": " + describe (*item.subMenu) + "]");
        else
            parts.add (item.text + "#" + juce::String (item.itemID));
    }
    // An empty menu gives an empty string, so a sub-folder without presets reads as "[Up: ]".
    return parts.joinIntoString (" ");
}

// The box is a member of the derived fixture, so it is destroyed before anything the base fixture
// owns.
struct PresetBoxTest : PresetFixture
{
    std::unique_ptr<PresetBox> box;

    // The new box is built before the old one is destroyed. A second call without box.reset()
    // therefore has two boxes on the same manager for a moment.
    void openBox() { box = std::make_unique<PresetBox> (manager()); }

    // The order matches the box's item indices, so listedFiles()[box->getSelectedItemIndex()] is
    // the selected file. With nothing selected the index is -1 and StringArray returns an empty
    // string, which fails a comparison instead of crashing.
    juce::StringArray listedFiles()
    {
        juce::StringArray names;
        for (const auto& file : manager().presetFiles)
            names.add (file.getRelativePathFrom (folder()));
        return names;
    }

    // A load replaces the state tree's object; anything else keeps it.
    struct LoadWatch
    {
        // Copying a ValueTree shares its object, and != compares that identity, not the content.
        // Property edits thus do not count as a load. Holding the copy also keeps the old object
        // alive, so a new one cannot turn up at the same address.
        explicit LoadWatch (PresetBoxTest& t) : test (t), tree (t.state()) {}
        bool loaded() const { return test.state() != tree; }
        PresetBoxTest& test;
        juce::ValueTree tree;
    };

    void pick (int index)
    {
        // ComboBox sends nothing when neither the item nor the text changes, so picking the item
        // already selected is no request to load.
        box->setSelectedItemIndex (index, juce::sendNotificationAsync);
        dispatchPendingMessages();
    }
};
} // namespace

TEST_F (PresetBoxTest, ListsSubFoldersFirstThenSortedFilesInOneDepthFirstOrder)
{
    // A Default preset exists when a test starts; it is removed where the expected list should
    // hold just the test's own files.
    preset ("Default").deleteFile();
    writePreset ("Warm");
    writePreset ("Bright");
    writePreset ("Bass/Deep");

    openBox();

    // Ids are handed out depth first, so Deep in the sub-folder takes 1 before the root files get
    // 2 and 3. They equal the index plus one, because ComboBox reserves id 0 for no selection.
    EXPECT_EQ (describe (*box->getRootMenu()), "[Bass: Deep#1] Bright#2 Warm#3");
    EXPECT_EQ (listedFiles(), juce::StringArray ("Bass/Deep.kvp", "Bright.kvp", "Warm.kvp"));
    ASSERT_EQ (box->getNumItems(), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ (box->getItemId (i), i + 1);
}

TEST_F (PresetBoxTest, FileOrderIgnoresCaseAndTheExtensionMatchesInAnyCase)
{
    preset ("Default").deleteFile();
    for (const auto* name : { "cherry", "Banana", "apple", "Bass.old/Deep" })
        writePreset (name);
    ASSERT_TRUE (preset ("Banana").moveFileTo (folder().getChildFile ("Banana.KVP")));
    folder().getChildFile ("notes.txt").replaceWithText ("not a preset");
    // A directory with the preset extension is listed as an item, not as a sub-menu.
    preset ("Folder").createDirectory();

    openBox();

    // A case-sensitive sort would put Banana before apple. The folder Bass.old appears as Bass,
    // its name cut at the dot like a file's, and notes.txt is left out.
    EXPECT_EQ (describe (*box->getRootMenu()), "[Bass: Deep#1] apple#2 Banana#3 cherry#4 Folder#5");
    EXPECT_EQ (listedFiles().size(), 5);
}

TEST_F (PresetBoxTest, AFolderNamedLikeAPresetLoadsNothingWhenPicked)
{
    preset ("Default").deleteFile();
    preset ("Folder").createDirectory();
    openBox();
    ASSERT_EQ (box->getNumItems(), 1);

    LoadWatch watch (*this);
    pick (0);

    EXPECT_FALSE (watch.loaded());
    // A directory still exists at the picked path, so no dialog opens, unlike for a file that has
    // vanished.
    EXPECT_TRUE (dialog->requests.empty());
}

TEST_F (PresetBoxTest, AnEmptyFolderShowsTheNameAndStepsToNothing)
{
    preset ("Default").deleteFile();

    // One name whose file is gone, and no name at all.
    for (const auto* name : { "Default", "" })
    {
        SCOPED_TRACE (name);
        setPresetProperties (name, false);
        openBox();

        EXPECT_EQ (box->getNumItems(), 0);
        EXPECT_EQ (box->getText(), name);
        EXPECT_EQ (box->getTextWhenNothingSelected(), "No Preset Selected");
        EXPECT_EQ (box->getTextWhenNoChoicesAvailable(), "No Presets In Directory");

        LoadWatch watch (*this);
        // With nothing selected there is nothing to delete, and the stored name must survive, as
        // the last check of the loop shows.
        box->deleteSelectedPreset();
        box->selectNextPreset();
        dispatchPendingMessages();
        // Stepping clears the displayed text, while the stored name stays as it was.
        EXPECT_EQ (box->getText(), "");
        box->selectPreviousPreset();
        dispatchPendingMessages();

        EXPECT_EQ (box->getText(), "");
        EXPECT_FALSE (watch.loaded());
        EXPECT_TRUE (dialog->requests.empty());
        EXPECT_EQ (currentName(), name);
    }
}

TEST_F (PresetBoxTest, OneSelectedItemStaysSelectedAndLoadsNothing)
{
    openBox();
    ASSERT_EQ (box->getSelectedItemIndex(), 0);

    // With one item both steps wrap from index 0 to index 0, so the selection never changes and no
    // load may follow.
    LoadWatch watch (*this);
    box->selectNextPreset();
    dispatchPendingMessages();
    box->selectPreviousPreset();
    dispatchPendingMessages();
    pick (0);

    EXPECT_EQ (box->getSelectedItemIndex(), 0);
    EXPECT_FALSE (watch.loaded());
}

TEST_F (PresetBoxTest, StepsWrapAround)
{
    writePreset ("Warm");
    writePreset ("Bright");
    setPresetProperties ("Bright", false);
    openBox(); // Bright, Default, Warm
    ASSERT_EQ (box->getSelectedItemIndex(), 0);

    // From Bright at 0, a step back wraps to Warm at 2, then goes to Default at 1; forward returns
    // to 2 and wraps to 0.
    const std::pair<bool, int> steps[] = { { false, 2 }, { false, 1 }, { true, 2 }, { true, 0 } };
    for (const auto& [forward, expected] : steps)
    {
        forward ? box->selectNextPreset() : box->selectPreviousPreset();
        dispatchPendingMessages();
        EXPECT_EQ (box->getSelectedItemIndex(), expected);
        // The stored name follows the item, which shows that the step loaded the preset and did
        // not just move the selection.
        EXPECT_EQ (currentName(), box->getItemText (expected));
    }
}

TEST_F (PresetBoxTest, TheMarkerDeselectsAndStepsFromNoSelection)
{
    writePreset ("Warm", { { "driveKnob", -10.0f } });
    writePreset ("Bright");

    struct Case
    {
        const char* name;
        bool forward;
        int expected;
    };

    // With no selection, next starts at the first item and previous at the last, here index 2 of
    // Bright, Default, Warm.
    for (const auto& c : { Case { "next", true, 0 }, Case { "previous", false, 2 } })
    {
        SCOPED_TRACE (c.name);
        // Set again in each pass, because the step of the pass before loaded another preset.
        setPresetProperties ("Warm", true);
        openBox();
        EXPECT_EQ (box->getText(), "Warm*");
        EXPECT_EQ (box->getSelectedItemIndex(), -1);

        // The marked name is text without a selected item, so delete must not take Warm for its
        // target.
        box->deleteSelectedPreset();
        EXPECT_TRUE (preset ("Warm").existsAsFile());

        c.forward ? box->selectNextPreset() : box->selectPreviousPreset();
        dispatchPendingMessages();
        EXPECT_EQ (box->getSelectedItemIndex(), c.expected);
    }

    // Picking the marked preset itself reloads it.
    set ("driveKnob", -3.0f);
    setPresetProperties ("Warm", true);
    openBox();
    // Warm is at index 2 but not selected while marked, so this is a real selection change; Drive
    // going from -3 back to -10 proves the reload.
    pick (2);
    EXPECT_EQ (value ("driveKnob"), -10.0f);
    EXPECT_FALSE (modified());
}

TEST_F (PresetBoxTest, AModifiedNameWithoutItsFileShowsTheMarkerAlone)
{
    setPresetProperties ("Removed Elsewhere", true);
    openBox();
    // An unmodified name without a file is shown in full, as the empty folder test checks; with
    // the flag set, the name is dropped.
    EXPECT_EQ (box->getText(), "*");
    EXPECT_EQ (box->getSelectedItemIndex(), -1);
}

TEST_F (PresetBoxTest, TheSubFoldersPresetOfTheSameNameComesFirst)
{
    writePreset ("Bass/Warm", { { "driveKnob", -10.0f } });
    writePreset ("Warm", { { "driveKnob", -20.0f } });
    openBox();
    // The test sets no name itself: writePreset leaves the preset written last as the current one.
    // The name alone is matched, so the first Warm in depth-first order is selected, at index 0,
    // not the root one at index 2.
    ASSERT_EQ (listedFiles()[box->getSelectedItemIndex()], "Bass/Warm.kvp");

    // Saving the root one reads back the first preset of that name.
    box->saveCurrentPreset();
    dialog->choose (preset ("Warm"));
    dispatchPendingMessages();

    EXPECT_EQ (value ("driveKnob"), -10.0f);
    EXPECT_EQ (storedValue (treeOf (preset ("Warm")), "driveKnob"), -20.0f);
}

TEST_F (PresetBoxTest, OpeningTheBoxNeverLoadsAPreset)
{
    writePreset ("Warm", { { "driveKnob", -10.0f } });
    set ("driveKnob", -3.0f);

    // A preset with its file, the same one modified, no name, and a modified name whose file does
    // not exist.
    const std::pair<const char*, bool> states[] = { { "Warm", false }, { "Warm", true }, { "", false }, { "Gone", true } };
    for (const auto& [name, isModified] : states)
    {
        SCOPED_TRACE (juce::String (name) + (isModified ? " modified" : ""));
        setPresetProperties (name, isModified);
        LoadWatch watch (*this);
        openBox();
        // A selection change posted while opening would load only now, so checking before this
        // would prove nothing.
        dispatchPendingMessages();
        EXPECT_FALSE (watch.loaded());
        EXPECT_EQ (value ("driveKnob"), -3.0f);
        box.reset();
    }
}

TEST_F (PresetBoxTest, ChangesWhileClosedLeaveTheFlagAndLaterOnesRaiseIt)
{
    set ("driveKnob", -5.0f);
    // Parameter values reach the tree with a delay; flushing brings the change in now, while no
    // box is open to raise the flag for it.
    flushParametersToTree();
    EXPECT_FALSE (modified());

    openBox();
    EXPECT_EQ (box->getText(), "Default");

    set ("driveKnob", -6.0f);
    flushParametersToTree();
    EXPECT_TRUE (modified());
    EXPECT_EQ (box->getText(), "Default"); // the marker shows from the next refresh on
    box->refreshPresetList();
    EXPECT_EQ (box->getText(), "Default*");
}

// Something writes into the tree while a load through the box runs: that does
// not raise the flag, whether the item was picked or its file had vanished and
// the open dialog found another; a change after the load does.
TEST_F (PresetBoxTest, ChangesDuringALoadThroughTheBoxDoNotRaiseTheFlag)
{
    struct WritesDuringLoad : juce::ValueTree::Listener
    {
        // The redirect happens when the load swaps the tree's object, so this write falls in the
        // middle of the load. The rising count makes each write a new value, since ValueTree does
        // not report setting an equal one.
        void valueTreeRedirected (juce::ValueTree& tree) override { tree.setProperty ("Written_During_Load", ++count, nullptr); }
        int count = 0;
    } writer;

    writePreset ("Warm", { { "driveKnob", -10.0f } });
    writePreset ("Vanishing");

    for (const bool throughDialog : { false, true })
    {
        SCOPED_TRACE (throughDialog ? "through the open dialog" : "picked");
        setPresetProperties ("Default", false);
        openBox(); // Default, Vanishing, Warm
        state().addListener (&writer);
        const int before = writer.count;

        if (throughDialog)
        {
            // The file is moved after the box has listed it, so picking index 1 meets a missing
            // file and opens the dialog.
            preset ("Vanishing").moveFileTo (preset ("Vanished"));
            pick (1);
            ASSERT_TRUE (dialog->isPending());
            dialog->choose (preset ("Warm"));
        }
        else
        {
            pick (2);
        }

        // Exactly one redirect, hence one load, on either path.
        EXPECT_EQ (writer.count, before + 1);
        EXPECT_EQ (value ("driveKnob"), -10.0f);
        EXPECT_FALSE (modified());

        set ("driveKnob", -11.0f);
        flushParametersToTree();
        EXPECT_TRUE (modified());

        state().removeListener (&writer);
        // Puts the file back so that the next pass would list the same three items.
        preset ("Vanished").moveFileTo (preset ("Vanishing"));
        box.reset();
    }
}

TEST_F (PresetBoxTest, SavingThroughTheBoxListsAndSelectsTheNewPreset)
{
    set ("driveKnob", -4.0f);
    setPresetProperties ("Default", true);
    openBox();

    box->saveCurrentPreset();
    ASSERT_TRUE (dialog->isPending());
    dialog->choose (preset ("Crunch"));
    dispatchPendingMessages();

    EXPECT_EQ (box->getText(), "Crunch");
    EXPECT_EQ (listedFiles()[box->getSelectedItemIndex()], "Crunch.kvp");
    EXPECT_EQ (currentName(), "Crunch");
    EXPECT_FALSE (modified());
    // The saved preset becomes the selection without changing the live value.
    EXPECT_EQ (value ("driveKnob"), -4.0f);
}

// A cancelled dialog and a failed write leave the box as it was and load nothing.
TEST_F (PresetBoxTest, AnUnsuccessfulSaveLeavesTheBoxAlone)
{
    writePreset ("Warm", { { "driveKnob", -10.0f } });
    setPresetProperties ("Warm", false);
    openBox();
    set ("driveKnob", -2.0f);
    flushParametersToTree(); // modified, marker not shown yet
    // A directory stands where the preset file would go, so the write fails.
    preset ("Folder").createDirectory();

    for (const bool cancel : { true, false })
    {
        SCOPED_TRACE (cancel ? "cancelled" : "failed");
        LoadWatch watch (*this);
        box->saveCurrentPreset();
        cancel ? dialog->cancel() : dialog->choose (preset ("Folder"));
        dispatchPendingMessages();

        EXPECT_FALSE (watch.loaded());
        // The flag is up but the text still lacks the marker, so the unsuccessful save did not
        // even refresh the box.
        EXPECT_EQ (box->getText(), "Warm");
        EXPECT_EQ (currentName(), "Warm");
        EXPECT_TRUE (modified());
        EXPECT_EQ (value ("driveKnob"), -2.0f);
    }
}

TEST_F (PresetBoxTest, DeletingClearsTheNameAndLoadsNothing)
{
    writePreset ("Warm", { { "driveKnob", -10.0f } });
    setPresetProperties ("Warm", false);
    set ("driveKnob", -3.0f);
    openBox();

    LoadWatch watch (*this);
    box->deleteSelectedPreset();
    dispatchPendingMessages();

    EXPECT_FALSE (preset ("Warm").exists());
    EXPECT_EQ (box->getSelectedItemIndex(), -1);
    EXPECT_EQ (box->getText(), "");
    EXPECT_EQ (listedFiles(), juce::StringArray ("Default.kvp"));
    EXPECT_EQ (currentName(), "");
    EXPECT_FALSE (modified());
    EXPECT_FALSE (watch.loaded());
    // Deleting removes the file and the name but leaves the sound: Drive keeps -3, not the deleted
    // preset's -10.
    EXPECT_EQ (value ("driveKnob"), -3.0f);
}

// A dialog left open after its editor closed would act for a view that is
// gone and keep the next editor's buttons from asking.
TEST_F (PresetBoxTest, ClosingTheBoxClosesItsDialogAndTheNextBoxCanAsk)
{
    openBox();
    box->saveCurrentPreset();
    ASSERT_TRUE (dialog->isPending());
    box.reset();
    EXPECT_FALSE (dialog->isPending());
    EXPECT_FALSE (manager().isDialogShown());
    // Closing counts as a cancel, so nothing is saved and the name stays Default.
    EXPECT_FALSE (preset ("New Preset").exists());
    EXPECT_EQ (currentName(), "Default");

    // An empty file is enough to be listed; it is deleted once the box is open, so picking it
    // opens the dialog to find a preset.
    preset ("Vanishing").create();
    openBox();
    preset ("Vanishing").deleteFile();
    pick (listedFiles().indexOf ("Vanishing.kvp"));
    ASSERT_TRUE (dialog->isPending());
    box.reset();
    EXPECT_FALSE (dialog->isPending());

    // Only a third box shows that closing an open dialog, and not just a save dialog, leaves the
    // manager able to ask.
    openBox();
    box->saveCurrentPreset();
    ASSERT_TRUE (dialog->isPending());
    dialog->choose (preset ("Later"));
    EXPECT_TRUE (preset ("Later").existsAsFile());
    EXPECT_EQ (currentName(), "Later");
}

TEST_F (PresetBoxTest, LinksBackUpTheTreeAreNotFollowed)
{
    writePreset ("Bass/Deep");
    // Both links lead back to the preset folder itself, so following them would descend without
    // end. They are listed as empty sub-menus.
    ASSERT_TRUE (folder().createSymbolicLink (folder().getChildFile ("Bass/Up"), false));
    ASSERT_TRUE (folder().createSymbolicLink (folder().getChildFile ("Loop"), false));

    openBox();

    // Sub-folders keep the directory's listing order, whatever it is.
    const auto menu = describe (*box->getRootMenu());
    // Empty sub-menus use up no ids, so Deep is 1 and Default 2 in either order.
    EXPECT_TRUE (menu == "[Bass: [Up: ] Deep#1] [Loop: ] Default#2" || menu == "[Loop: ] [Bass: [Up: ] Deep#1] Default#2")
        << menu;
}

namespace
{
// A state restored by the host while the box is open.
struct RestoreWhileOpen : PresetBoxTest
{
    // With runMessages false, the user acts before the message loop has run.
    void hostRestores (const juce::MemoryBlock& restored, bool onHostThread, bool runMessages = true)
    {
        // The join means the restore itself is complete on return, while messages it posted still
        // wait for the dispatch below.
        if (onHostThread)
            std::thread ([&] { processor->setStateInformation (restored.getData(), static_cast<int> (restored.getSize())); }).join();
        else
            processor->setStateInformation (restored.getData(), static_cast<int> (restored.getSize()));

        if (runMessages)
            dispatchPendingMessages();
    }

    // The current state, named "B" and with Drive at -20, marked modified or
    // not; the live state is left alone.
    juce::MemoryBlock stateB (bool isModified)
    {
        const auto current = chunk();
        // Reading the chunk back gives a separate tree, so the edits below cannot reach the
        // processor's.
        auto tree = juce::ValueTree::readFromData (current.getData(), current.getSize());
        tree.getChildWithProperty ("id", "driveKnob").setProperty ("value", -20.0, nullptr);
        tree.setProperty ("Current_Selected_Preset", "B", nullptr);
        tree.setProperty ("Preset_Has_Been_Modified", isModified, nullptr);
        juce::MemoryOutputStream stream;
        tree.writeToStream (stream);
        return stream.getMemoryBlock();
    }
};

// The same on the message thread and on the host's own.
struct HostRestore : RestoreWhileOpen, ::testing::WithParamInterface<bool>
{
    // Hides the base function of the same name and always runs the messages; the test parameter
    // picks the thread.
    void hostRestores (const juce::MemoryBlock& restored) { RestoreWhileOpen::hostRestores (restored, GetParam()); }
};
} // namespace

INSTANTIATE_TEST_SUITE_P (Threads, HostRestore, ::testing::Bool(),
                          [] (const auto& info) { return info.param ? "HostThread" : "MessageThread"; });

// The box's views stayed on the replaced tree: the refresh after the save read
// its name, and the change it posted loaded that preset again.
TEST_P (HostRestore, SavingAfterARestoreKeepsTheValuesAndShowsTheSavedName)
{
    writePreset ("A", { { "driveKnob", -10.0f } });
    // Taken before the later changes. Each source has its own Drive value, so a wrong load can be
    // recognised: A has -10, B has -20, and the value to be saved is -5.
    const auto b = stateB (false);
    set ("driveKnob", -30.0f);
    setPresetProperties ("Default", false);
    openBox(); // A, Default
    pick (0);
    ASSERT_EQ (value ("driveKnob"), -10.0f);
    ASSERT_EQ (currentName(), "A");

    hostRestores (b);
    // There is no file for B here, so the text can come only from the restored state.
    EXPECT_EQ (box->getText(), "B");
    EXPECT_EQ (value ("driveKnob"), -20.0f);

    set ("driveKnob", -5.0f);
    flushParametersToTree();
    box->saveCurrentPreset();
    dialog->choose (preset ("C"));
    dispatchPendingMessages();

    EXPECT_EQ (storedValue (treeOf (preset ("C")), "driveKnob"), -5.0f);
    // Loading A again would give -10 here.
    EXPECT_EQ (value ("driveKnob"), -5.0f);
    EXPECT_EQ (box->getText(), "C");
    EXPECT_EQ (currentName(), "C");
}

TEST_P (HostRestore, TheMarkerFollowsTheRestoredState)
{
    writePreset ("B");
    openBox();

    for (const bool restoredModified : { true, false })
    {
        SCOPED_TRACE (restoredModified ? "restored modified" : "restored unmodified");
        hostRestores (stateB (restoredModified));
        EXPECT_EQ (box->getText(), restoredModified ? "B*" : "B");
        EXPECT_EQ (value ("driveKnob"), -20.0f) << "nothing read the B preset file";
    }

    // A change after the restore raises the restored state's flag.
    set ("driveKnob", -6.0f);
    flushParametersToTree();
    box->refreshPresetList();
    EXPECT_EQ (box->getText(), "B*");
}

// A delete that comes after a restore on the host's thread but before the box
// has followed it clears the restored state's name, not the replaced one's.
TEST_F (RestoreWhileOpen, ADeleteBeforeTheBoxFollowedTheRestoreClearsTheRestoredName)
{
    writePreset ("A");
    openBox(); // A, Default
    ASSERT_EQ (box->getText(), "A");

    // Restores on the host's thread and leaves the messages waiting, so the box still shows A.
    hostRestores (stateB (false), true, false);
    box->deleteSelectedPreset();
    dispatchPendingMessages();

    // The file deleted is the one the box showed, while the name cleared is the restored B.
    EXPECT_FALSE (preset ("A").exists());
    EXPECT_EQ (currentName(), "");
    EXPECT_EQ (box->getText(), "");
    EXPECT_EQ (value ("driveKnob"), -20.0f);
}

// The box showed the picked item, whose file had gone, while the values of
// the previous preset stayed loaded.
TEST_F (PresetBoxTest, AfterTheOpenDialogTheBoxShowsWhatIsLoaded)
{
    writePreset ("Warm", { { "driveKnob", -10.0f } });
    writePreset ("Vanishing");

    for (const bool cancel : { true, false })
    {
        SCOPED_TRACE (cancel ? "cancelled" : "another file chosen");
        set ("driveKnob", -3.0f);
        setPresetProperties ("Default", false);
        openBox(); // Default, Vanishing, Warm
        preset ("Vanishing").moveFileTo (preset ("Vanished"));

        pick (1);
        ASSERT_TRUE (dialog->isPending());
        cancel ? dialog->cancel() : dialog->choose (preset ("Warm"));

        // Cancelling returns to Default at index 0 with Drive still -3; choosing Warm gives index
        // 2 and -10. In neither case may the box stay on Vanishing.
        EXPECT_EQ (box->getText(), cancel ? "Default" : "Warm");
        EXPECT_EQ (box->getSelectedItemIndex(), cancel ? 0 : 2);
        EXPECT_EQ (value ("driveKnob"), cancel ? -3.0f : -10.0f);
        preset ("Vanished").moveFileTo (preset ("Vanishing"));
    }
}

namespace
{
// Paths that cannot be resolved, as on some network and virtual volumes.
struct UnresolvablePathsBox : PresetBox
{
    using PresetBox::PresetBox;
    // An empty path stands for "unknown". If empty paths were compared like others, each folder
    // would look like its parent and be skipped as a loop.
    std::filesystem::path resolvedPathOf (const juce::File&) const override { return {}; }
};
} // namespace

TEST_F (PresetBoxTest, UnresolvablePathsDoNotCountAsLoops)
{
    writePreset ("Bass/Deep");
    writePreset ("Bass/Sub/Deeper");

    UnresolvablePathsBox unresolvable (manager());
    // A virtual call made during PresetBox's construction cannot reach the override above, so the
    // list is built again once the object is complete.
    unresolvable.refreshPresetList();

    // Sub is entered before Bass's own files, so Deeper gets 1, Deep 2 and Default 3.
    EXPECT_EQ (describe (*unresolvable.getRootMenu()), "[Bass: [Sub: Deeper#1] Deep#2] Default#3");
}
