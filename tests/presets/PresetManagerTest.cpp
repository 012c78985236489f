/*
 * Runs saves, loads and deletes on a real processor and checks three things afterwards: the bytes
 * on disk, the preset name and modified flag in the state tree, and the parameter values. A saved
 * preset is compared with chunk(), since the file is expected to hold the same bytes that the
 * processor reports as its state. Dialogs are answered by hand: the manager's call leaves a
 * pending request in the fake dialog, and choose() or cancel() then runs the rest of the operation
 * before returning, so results can be checked on the next line. The tests work on one real
 * Documents folder, so two of them must not run at the same time under the same home.
 */
#include "PresetFixture.h"

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

namespace
{
using PresetManager = PresetFixture;

// Tries a real write instead of looking at the mode bits or the user, so the answer fits the
// rights the process really has. It tells something only once the folder has been made read-only;
// before that it is true for an ordinary user as well.
bool writableDespitePermissions (const juce::File& dir)
{
    // Root writes into read-only folders; such a case proves nothing there.
    const auto probe = dir.getChildFile ("probe");
    const bool written = probe.create().wasOk() && probe.existsAsFile();
    probe.deleteFile();
    return written;
}
} // namespace

TEST_F (PresetManager, FirstConstructionCreatesTheFolderAndTheDefaultPreset)
{
    // With the Documents folder gone too, every missing parent is created.
    for (const bool withoutDocuments : { false, true })
    {
        SCOPED_TRACE (withoutDocuments ? "no Documents folder" : "no preset folder");
        // The old processor goes before its folder does, so the files found below can only come
        // from the one built next.
        processor.reset();
        (withoutDocuments ? documents() : documents().getChildFile ("Quillhart")).deleteRecursively();

        makeProcessor();

        ASSERT_TRUE (preset ("Default").existsAsFile());
        EXPECT_EQ (currentName(), "Default");
        EXPECT_FALSE (modified());

        // The new processor's state, byte for byte: defaults, "Default", false.
        EXPECT_EQ (bytesOf (preset ("Default")), chunk());
        const auto tree = treeOf (preset ("Default"));
        EXPECT_EQ (tree["Current_Selected_Preset"].toString(), "Default");
        EXPECT_EQ (tree["Preset_Has_Been_Modified"], juce::var (false));
        EXPECT_EQ (storedValue (tree, "driveKnob"), -36.0f);
        EXPECT_EQ (storedValue (tree, "lpKnob"), 20000.0f);
    }
    documents().createDirectory();
}

TEST_F (PresetManager, AnExistingDefaultPresetIsNeitherReadNorRewritten)
{
    preset ("Default").replaceWithText ("not a state chunk");
    // The old processor is moved away from the defaults, to -5 and "Warm", so -36 and "Default"
    // further down show that the new one takes nothing over from it.
    set ("driveKnob", -5.0f);
    setPresetProperties ("Warm", true);

    makeProcessor();

    EXPECT_EQ (preset ("Default").loadFileAsString(), "not a state chunk");
    EXPECT_EQ (value ("driveKnob"), -36.0f);
    EXPECT_EQ (currentName(), "Default");
    EXPECT_FALSE (modified());
}

TEST_F (PresetManager, AFolderNamedLikeTheDefaultPresetGetsNothingWritten)
{
    processor.reset();
    // The fixture has already written Default.kvp as a file, and a folder cannot be created where
    // a file stands, so everything is cleared first.
    documents().getChildFile ("Quillhart").deleteRecursively();
    ASSERT_TRUE (preset ("Default").createDirectory().wasOk());

    makeProcessor();

    EXPECT_TRUE (preset ("Default").isDirectory());
    EXPECT_EQ (namesIn (folder()), juce::StringArray ("Default.kvp"));
    EXPECT_EQ (namesIn (preset ("Default")).size(), 0);
    EXPECT_EQ (currentName(), "Default");
    EXPECT_FALSE (modified());
}

TEST_F (PresetManager, SavingOverAFileLeavesExactlyTheNewChunk)
{
    const auto file = preset ("Warm");
    // 17 characters times 500 make 8500 bytes. If the new chunk is shorter, a save that wrote over
    // the start without cutting off the rest would leave a tail, and the byte comparison would
    // fail.
    file.replaceWithText (juce::String::repeatedString ("old preset bytes ", 500));
    set ("driveKnob", -12.0f);

    bool saved = false;
    manager().savePreset (nullptr, file, [&] (bool result) { saved = result; });

    EXPECT_TRUE (saved);
    // The chunk has to be taken after the save, when the state carries the name "Warm"; one taken
    // before would still say "Default" and differ from the file.
    EXPECT_EQ (bytesOf (file), chunk());
    EXPECT_EQ (storedValue (treeOf (file), "driveKnob"), -12.0f);
    EXPECT_EQ (namesIn (folder()), juce::StringArray ("Default.kvp", "Warm.kvp"));
}

TEST_F (PresetManager, TheFileHoldsTheSavedNameAndFalseWhateverTheStateSaidBefore)
{
    // Both properties start out wrong for the target, so the file is right only if they are
    // replaced before its bytes are made.
    setPresetProperties ("Other", true);

    manager().savePresetToFile (preset ("Bright"));

    const auto tree = treeOf (preset ("Bright"));
    EXPECT_EQ (tree["Current_Selected_Preset"].toString(), "Bright");
    EXPECT_EQ (tree["Preset_Has_Been_Modified"], juce::var (false));
    EXPECT_EQ (currentName(), "Bright");
    EXPECT_FALSE (modified());
}

TEST_F (PresetManager, TheExcludedListenerHearsNothingOfTheTwoPropertiesAndOthersHearBoth)
{
    PropertyRecorder excluded, other;
    state().addListener (&excluded);
    state().addListener (&other);
    // A ValueTree reports a property only when its value changes, so both must differ from what
    // the save will set. This call notifies the recorders too, which is why they are cleared
    // afterwards.
    setPresetProperties ("Other", true);
    excluded.heard.clear();
    other.heard.clear();

    manager().savePreset (&excluded, preset ("Bright"));

    EXPECT_EQ (excluded.heard, juce::StringArray());
    // The order counts as well: the name is reported first, then the flag, and each once.
    EXPECT_EQ (other.heard, juce::StringArray ("Current_Selected_Preset", "Preset_Has_Been_Modified"));
    // The recorders live on the stack and the state tree outlives them, so they must be
    // unregistered before the test returns.
    state().removeListener (&excluded);
    state().removeListener (&other);
}

TEST_F (PresetManager, TheSaveDialogProposesTheFirstFreeNewPresetName)
{
    manager().savePreset (nullptr, {});
    ASSERT_EQ (dialog->requests.size(), 1u);
    // Refers into the requests vector, which may move its elements when another request is
    // recorded. It is last used in the choose() below, before the next dialog is launched.
    const auto& first = dialog->requests[0];
    EXPECT_EQ (first.mode, PresetFileDialog::Mode::save);
    EXPECT_EQ (first.title, "Choose output file location...");
    EXPECT_EQ (first.filePatterns, "*.kvp");
    EXPECT_EQ (first.initialFileOrDirectory, preset ("New Preset"));

    // Asking again while the dialog is shown does nothing.
    manager().savePreset (nullptr, {});
    EXPECT_EQ (dialog->requests.size(), 1u);

    dialog->choose (first.initialFileOrDirectory);
    ASSERT_TRUE (preset ("New Preset").existsAsFile());
    EXPECT_EQ (currentName(), "New Preset");

    manager().savePreset (nullptr, {});
    ASSERT_EQ (dialog->requests.size(), 2u);
    // The framework puts the number straight after the name.
    EXPECT_EQ (dialog->requests[1].initialFileOrDirectory, preset ("New Preset(2)"));
    dialog->cancel();
}

// A preset saved without its extension would be listed by no menu or dialog.
TEST_F (PresetManager, ANameTypedWithoutTheExtensionGetsIt)
{
    // In "Live 2.1" the part after the last dot is no preset extension, so .kvp is added behind
    // it; replacing that part would give "Live 2.kvp" and lose a piece of the name.
    const struct { const char* typed; const char* written; const char* name; } cases[] = {
        { "Crunch", "Crunch.kvp", "Crunch" },
        { "Loud.KVP", "Loud.KVP", "Loud" }, // any letter case counts
        { "Live 2.1", "Live 2.1.kvp", "Live 2.1" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.typed);
        bool saved = false;
        manager().savePreset (nullptr, {}, [&] (bool result) { saved = result; });
        dialog->choose (folder().getChildFile (c.typed));

        EXPECT_TRUE (saved);
        EXPECT_EQ (bytesOf (folder().getChildFile (c.written)), chunk());
        EXPECT_EQ (currentName(), c.name);
    }
    EXPECT_EQ (namesIn (folder()), juce::StringArray ("Crunch.kvp", "Default.kvp", "Live 2.1.kvp", "Loud.KVP"));
    // One request for each case: as no file existed under the completed names, nothing had to be
    // asked a second time.
    EXPECT_EQ (dialog->requests.size(), 3u);
}

// The dialog warned about overwriting the name as typed, not the full name:
// it asks again with the full name, which the user confirms or cancels.
TEST_F (PresetManager, AnExistingFileUnderTheFullNameIsReplacedOnlyWhenThatNameIsConfirmed)
{
    for (const bool confirm : { true, false })
    {
        SCOPED_TRACE (confirm ? "confirmed" : "cancelled");
        preset ("Crunch").replaceWithText ("old preset");
        setPresetProperties ("Warm", true);
        // Emptied in each round so that index 1 below is again this round's second request.
        dialog->requests.clear();

        int calls = 0;
        bool saved = false;
        manager().savePreset (nullptr, {}, [&] (bool result) { ++calls; saved = result; });
        // The second request is launched from inside this call. The fake clears its pending answer
        // before it runs the completion, so the new one set meanwhile survives and can be answered
        // below.
        dialog->choose (folder().getChildFile ("Crunch"));

        // The caller hears nothing while the second question is open; the single call comes after
        // the confirmation or the cancel.
        EXPECT_EQ (calls, 0);
        EXPECT_EQ (preset ("Crunch").loadFileAsString(), "old preset");
        ASSERT_EQ (dialog->requests.size(), 2u);
        EXPECT_EQ (dialog->requests[1].mode, PresetFileDialog::Mode::save);
        EXPECT_EQ (dialog->requests[1].initialFileOrDirectory, preset ("Crunch"));
        EXPECT_TRUE (dialog->requests[1].title.contains ("Crunch.kvp")) << dialog->requests[1].title;

        confirm ? dialog->choose (preset ("Crunch")) : dialog->cancel();

        EXPECT_EQ (calls, 1);
        EXPECT_EQ (saved, confirm);
        if (confirm)
        {
            EXPECT_EQ (bytesOf (preset ("Crunch")), chunk());
            EXPECT_EQ (currentName(), "Crunch");
        }
        else
        {
            EXPECT_EQ (preset ("Crunch").loadFileAsString(), "old preset");
            EXPECT_EQ (currentName(), "Warm");
            EXPECT_TRUE (modified());
        }
        EXPECT_EQ (namesIn (folder()), juce::StringArray ("Crunch.kvp", "Default.kvp"));
    }
}

TEST_F (PresetManager, ACancelledSaveDialogChangesNothing)
{
    set ("driveKnob", -7.0f);
    setPresetProperties ("Warm", true);
    const auto before = namesIn (folder());

    int calls = 0;
    // Starts as true, so that the false expected below must have come from the callback.
    bool saved = true;
    manager().savePreset (nullptr, {}, [&] (bool result) { ++calls; saved = result; });
    dialog->cancel();

    EXPECT_EQ (calls, 1);
    EXPECT_FALSE (saved);
    EXPECT_EQ (currentName(), "Warm");
    EXPECT_TRUE (modified());
    EXPECT_EQ (value ("driveKnob"), -7.0f);
    EXPECT_EQ (namesIn (folder()), before);
}

// Each case makes the write fail; the old file, if any, keeps its bytes, both
// properties keep their values and no temporary file is left behind.
TEST_F (PresetManager, AFailedSaveKeepsTheOldFileAndTheOldProperties)
{
    // One way to make a write fail. The undo step takes back what would outlast the round, the
    // process-wide size limit or the folder's mode, and so has to run when the case is skipped
    // too.
    struct Case
    {
        const char* name;
        std::function<juce::File()> arrange; // returns the target
        std::function<void()> undo;
        bool reliesOnPermissions = false;
    };

    const auto oldBytes = juce::String::repeatedString ("old preset ", 20);
    rlimit previousLimit {};
    ::getrlimit (RLIMIT_FSIZE, &previousLimit);

    const Case cases[] = {
        { "a folder in the file's place",
          [] { preset ("Warm").createDirectory(); return preset ("Warm"); }, [] {} },
        { "the preset folder gone",
          [] { return folder().getChildFile ("Gone/Warm.kvp"); }, [] {} },
        { "the disk full (file size limit)",
          [&] {
              // The old file, 11 characters times 20 = 220 bytes, must be written before the limit
              // drops to 64. With the signal ignored, a write past the limit returns an error; by
              // default it would end the process.
              preset ("Warm").replaceWithText (oldBytes);
              ::signal (SIGXFSZ, SIG_IGN);
              rlimit small = previousLimit;
              // Only the soft limit is lowered. The hard limit stays, so an unprivileged process
              // can raise the soft one again in the undo step.
              small.rlim_cur = 64;
              ::setrlimit (RLIMIT_FSIZE, &small);
              return preset ("Warm");
          },
          [&] { ::setrlimit (RLIMIT_FSIZE, &previousLimit); } },
        { "a read-only folder",
          [&] {
              preset ("Warm").replaceWithText (oldBytes);
              ::chmod (folder().getFullPathName().toRawUTF8(), 0555);
              return preset ("Warm");
          },
          [] { ::chmod (folder().getFullPathName().toRawUTF8(), 0755); },
          true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // The renewed folder is empty, without even Default.kvp, so whatever is listed at the end
        // was left by the case itself or by the save.
        folder().deleteRecursively();
        folder().createDirectory();
        setPresetProperties ("Bright", true);

        const auto target = c.arrange();
        // False for a folder standing in the file's place, since existsAsFile() does not count
        // directories; the old bytes are compared only in the size limit and read-only cases.
        const bool hadOldFile = target.existsAsFile();

        if (c.reliesOnPermissions && writableDespitePermissions (folder()))
        {
            c.undo();
            continue;
        }

        PropertyRecorder excluded;
        state().addListener (&excluded);
        int calls = 0;
        bool saved = true;
        manager().savePreset (&excluded, target, [&] (bool result) { ++calls; saved = result; });
        // Undone right after the save and before the checks, because the file size limit holds for
        // the whole process and would also hit a test log written to a file.
        c.undo();
        state().removeListener (&excluded);

        EXPECT_EQ (calls, 1);
        EXPECT_FALSE (saved);
        EXPECT_EQ (currentName(), "Bright");
        EXPECT_TRUE (modified());
        EXPECT_EQ (excluded.heard, juce::StringArray());
        if (hadOldFile)
        {
            EXPECT_EQ (target.loadFileAsString(), oldBytes);
        }

        // Empty when the target's parent folder was missing, which also shows that the save did
        // not create "Gone"; otherwise just the old file or the folder in its place. Hidden
        // entries are listed too, so a leftover temporary file would show up.
        const auto left = namesIn (folder());
        EXPECT_TRUE (left.isEmpty() || left == juce::StringArray ("Warm.kvp")) << left.joinIntoString (", ");
    }
}

TEST_F (PresetManager, ALoadTakesTheStoredNameNotTheFileName)
{
    set ("driveKnob", -20.0f);
    manager().savePresetToFile (preset ("Bright"));
    ASSERT_TRUE (preset ("Bright").moveFileTo (preset ("Renamed")));

    // Moves the state away from what was saved, so -20 and "Bright" can only come from the file,
    // whose content the renaming left as it was.
    set ("driveKnob", -30.0f);
    setPresetProperties ("Other", true);
    manager().loadPresetFromFile (preset ("Renamed"));

    EXPECT_EQ (currentName(), "Bright");
    EXPECT_FALSE (modified());
    EXPECT_EQ (value ("driveKnob"), -20.0f);
}

TEST_F (PresetManager, FilesThatHoldNoPresetChangeNothing)
{
    set ("driveKnob", -20.0f);
    setPresetProperties ("Warm", true);
    const auto before = chunk();

    const char zeroFirst[] = { 0, 1, 2, 3 };
    preset ("ZeroFirst").replaceWithData (zeroFirst, sizeof (zeroFirst));
    preset ("Empty").create();
    preset ("Folder").createDirectory();

    // A valid chunk, but padded far beyond any preset's size.
    set ("driveKnob", -1.0f);
    // Taken while driveKnob is -1, unlike the -20 in the expected state, so a load that accepted
    // the padded file would be noticed.
    auto huge = chunk();
    // One byte above the limit. The second argument fills the added space with zeros and keeps the
    // valid chunk at the front, so the size is the reason to refuse it.
    huge.setSize (static_cast<size_t> (ProcessorPresetManager::maximumPresetFileSize + 1), true);
    preset ("Huge").replaceWithData (huge.getData(), huge.getSize());
    set ("driveKnob", -20.0f);

    for (const auto* name : { "ZeroFirst", "Empty", "Folder", "Huge" })
    {
        SCOPED_TRACE (name);
        manager().loadPresetFromFile (preset (name));
        EXPECT_EQ (chunk(), before);
        // Something does exist at these paths, so no replacement is asked for, unlike with a
        // missing file.
        EXPECT_TRUE (dialog->requests.empty());
    }
}

TEST_F (PresetManager, AMissingFileAsksForOneInThePresetFolder)
{
    set ("driveKnob", -20.0f);
    manager().savePresetToFile (preset ("Bright"));
    set ("driveKnob", -30.0f);
    setPresetProperties ("Warm", true);

    manager().loadPresetFromFile (preset ("Vanished"));
    ASSERT_EQ (dialog->requests.size(), 1u);
    const auto& request = dialog->requests[0];
    EXPECT_EQ (request.mode, PresetFileDialog::Mode::open);
    EXPECT_EQ (request.title, "Choose preset...");
    EXPECT_EQ (request.initialFileOrDirectory, folder());
    EXPECT_EQ (request.filePatterns, "*.kvp");

    // Cancelling ends this request, and the same load is then repeated below with an answer, so
    // both outcomes start from -30 and "Warm".
    dialog->cancel();
    EXPECT_EQ (value ("driveKnob"), -30.0f);
    EXPECT_EQ (currentName(), "Warm");

    manager().loadPresetFromFile (preset ("Vanished"));
    dialog->choose (preset ("Bright"));
    EXPECT_EQ (value ("driveKnob"), -20.0f);
    EXPECT_EQ (currentName(), "Bright");
}

TEST_F (PresetManager, LoadPresetAtMinusOneDoesNothingAndBeyondTheListAsks)
{
    // The list is set by hand to one entry, which makes 0 the only valid index and 1 the first one
    // beyond the end.
    manager().presetFiles = { preset ("Default") };
    set ("driveKnob", -30.0f);

    manager().loadPresetAt (-1, nullptr);
    EXPECT_TRUE (dialog->requests.empty());
    EXPECT_EQ (value ("driveKnob"), -30.0f);

    // -2 asks just as an index past the end does; -1 alone is passed over silently.
    for (const int beyond : { 1, 7, -2 })
    {
        manager().loadPresetAt (beyond, nullptr);
        ASSERT_TRUE (dialog->isPending()) << beyond;
        // Clears the pending answer, so that isPending() in the next round proves a new request.
        dialog->cancel();
    }
    EXPECT_EQ (value ("driveKnob"), -30.0f);

    // The fixture's first processor wrote this file with the default values, so loading it takes
    // driveKnob from -30 back to -36.
    manager().loadPresetAt (0, nullptr);
    EXPECT_EQ (value ("driveKnob"), -36.0f);
}

TEST_F (PresetManager, DeletePresetSaysWhetherItDeleted)
{
    preset ("Plain").replaceWithText ("x");
    preset ("Folder").createDirectory();

    EXPECT_TRUE (manager().deletePreset (preset ("Plain")));
    EXPECT_FALSE (preset ("Plain").exists());

    EXPECT_FALSE (manager().deletePreset (preset ("Folder")));
    EXPECT_TRUE (preset ("Folder").isDirectory());

    EXPECT_FALSE (manager().deletePreset (preset ("Missing")));
    EXPECT_FALSE (manager().deletePreset (juce::File()));

    // A file the system refuses to delete, whoever runs the test.
    const juce::File undeletable ("/proc/self/status");
    // Without this check a missing file would pass the test as well, because deletePreset returns
    // false for that too.
    ASSERT_TRUE (undeletable.existsAsFile());
    EXPECT_FALSE (manager().deletePreset (undeletable));
    EXPECT_TRUE (undeletable.existsAsFile());
}

TEST_F (PresetManager, TheChunkCarriesAChangeNotYetInTheTreeAndLeavesTheTreeAlone)
{
    PropertyRecorder listener;
    state().addListener (&listener);

    set ("driveKnob", -9.5f);
    const auto block = chunk();
    const auto tree = juce::ValueTree::readFromData (block.getData(), block.getSize());

    EXPECT_EQ (storedValue (tree, "driveKnob"), -9.5f);
    // The tree still holds the default because values reach it through a timer, and no messages
    // are dispatched in this test. Making the chunk must therefore add -9.5 to the output without
    // writing it into the live tree.
    EXPECT_EQ (storedValue (state(), "driveKnob"), -36.0f);
    EXPECT_EQ (listener.heard, juce::StringArray());
    state().removeListener (&listener);
}
