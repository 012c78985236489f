// Whole-file replacement, which model files and presets are written through.
#include "processor/FileReplacement.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace
{
struct FileReplacement : ::testing::Test
{
    // The path is fixed, so two test processes with the same documents folder would delete each
    // other's files.
    juce::File folder = juce::File::getSpecialLocation (juce::File::userDocumentsDirectory).getChildFile ("replacement");

    FileReplacement()
    {
        // Leftovers of an aborted run would otherwise show up in namesInFolder().
        folder.deleteRecursively();
        folder.createDirectory();
    }

    ~FileReplacement() override { folder.deleteRecursively(); }

    // Hidden files are listed too, since no flag leaves them out, so a forgotten temporary with a
    // leading dot appears. The order of entries is not defined; callers compare with one name or
    // none.
    juce::String namesInFolder() const
    {
        juce::StringArray names;
        for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFilesAndDirectories))
            names.add (entry.getFile().getFileName());
        return names.joinIntoString (", ");
    }
};

// Fails with both files left as they were.
bool replaceFails (const juce::File&, const juce::File&) { return false; }

// What Windows' ReplaceFile does when it cannot move the replacement: the
// target is gone, the new bytes are still under the temporary's name.
bool replaceFailsAfterRemovingTheTarget (const juce::File&, const juce::File& target)
{
    target.deleteFile();
    return false;
}

bool moveWorks (const juce::File& from, const juce::File& to) { return from.moveFileTo (to); }
bool moveFails (const juce::File&, const juce::File&) { return false; }
} // namespace

// The temporary beside the target must fit wherever the target's name fits.
TEST_F (FileReplacement, AnyNameTheFileSystemTakesCanBeWritten)
{
    // pathconf() gives the longest name in bytes, or -1 when it has no answer, which the next line
    // turns into a failure.
    const auto longest = static_cast<int> (::pathconf (folder.getFullPathName().toRawUTF8(), _PC_NAME_MAX));
    ASSERT_GE (longest, 240) << "a file system with short names";

    const struct { int length; bool fits; } cases[] = { { 240, true }, { longest, true }, { longest + 1, false } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.length);
        folder.deleteRecursively();
        folder.createDirectory();
        // The extension takes four characters and each character is one byte in UTF-8, so the name
        // is exactly c.length bytes long.
        const auto target = folder.getChildFile (juce::String::repeatedString ("n", c.length - 4) + ".kvp");

        EXPECT_EQ (replaceFileContent (target, "new bytes", 9), c.fits);

        if (c.fits)
        {
            EXPECT_EQ (target.loadFileAsString(), "new bytes");
            // A single entry shows that no temporary is left after a successful write.
            EXPECT_EQ (namesInFolder(), target.getFileName());
        }
        else
        {
            EXPECT_EQ (namesInFolder(), "");
        }
    }
}

// Whatever fails, the new bytes are never deleted while the target lacks them.
TEST_F (FileReplacement, TheTemporaryGoesOnlyWhileTheTargetStillExists)
{
    // The steps are passed in so that each failure can be forced. In the first row the working
    // move must stay unused, or the target would hold the new bytes. Rows two and four both end
    // without a target but differ: where there was none before, the temporary is deleted; where
    // the replace step removed it, the temporary is kept.
    const struct
    {
        const char* name;
        FileMoveStep replace, move;
        bool placed;
        const char* targetBefore; // nullptr: no target
        // nullptr: the target must not exist afterwards.
        const char* targetHolds;
        bool temporaryKept;
    } cases[] = {
        { "replace fails, target left whole", replaceFails, moveWorks, false, "old bytes", "old bytes", false },
        { "replace fails, no target before", replaceFails, moveFails, false, nullptr, nullptr, false },
        { "replace removed the target, the move puts the new bytes there",
          replaceFailsAfterRemovingTheTarget, moveWorks, true, "old bytes", "new bytes", false },
        { "replace removed the target and the move fails too",
          replaceFailsAfterRemovingTheTarget, moveFails, false, "old bytes", nullptr, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto target = folder.getChildFile ("MR1.json");
        const auto temporary = folder.getChildFile (".written.tmp");
        // The rows share one folder, so a target left by the row before must go first, or a row
        // without one would not start that way.
        target.deleteFile();
        if (c.targetBefore != nullptr)
        {
            ASSERT_TRUE (target.replaceWithText (c.targetBefore));
        }
        ASSERT_TRUE (temporary.replaceWithText ("new bytes"));

        EXPECT_EQ (moveTemporaryIntoPlace (temporary, target, c.replace, c.move), c.placed);

        if (c.targetHolds != nullptr)
        {
            EXPECT_EQ (target.loadFileAsString(), c.targetHolds);
        }
        else
        {
            EXPECT_FALSE (target.exists());
        }

        EXPECT_EQ (temporary.existsAsFile(), c.temporaryKept);
        if (c.temporaryKept)
        {
            EXPECT_EQ (temporary.loadFileAsString(), "new bytes");
        }

        temporary.deleteFile();
    }
}
