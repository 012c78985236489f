// The model files in the Documents folder, and the preset folder's location.
#include "ProcessorFixture.h"

#include "processor/EmbeddedResources.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
// The result of the load is ignored, so a missing file yields an empty block, which then differs
// from any model.
juce::MemoryBlock bytesOf (const juce::File& file)
{
    juce::MemoryBlock block;
    file.loadFileAsData (block);
    return block;
}

// Captures what is written to standard error, where the debug output goes here.
class CapturedDebugOutput
{
public:
    CapturedDebugOutput()
    {
        // Text still buffered from before must go to the real standard error, or it would turn up
        // among the captured lines.
        std::fflush (stderr);
        std::cerr.flush();
        // Keeps a second descriptor for the real standard error, because dup2 below replaces the
        // original.
        saved = ::dup (STDERR_FILENO);
        const auto fd = ::open (file.getFile().getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2 (fd, STDERR_FILENO);
        ::close (fd);
    }

    // Ends the capture and returns its lines. Call it exactly once: it puts standard error back
    // and closes the saved descriptor.
    juce::StringArray lines()
    {
        // Flushing has to come before the switch back, or pending output would miss the file.
        std::cerr.flush();
        std::fflush (stderr);
        ::dup2 (saved, STDERR_FILENO);
        ::close (saved);
        juce::StringArray result;
        // Trimming the end removes the final newline, so output of one line gives one entry.
        result.addLines (file.getFile().loadFileAsString().trimEnd());
        return result;
    }

private:
    juce::TemporaryFile file;
    int saved;
};

// Returns false if the file can't be opened, the file system lacks the flag or the process may not
// set it; the caller then needs another way to block deletion.
bool setImmutable (const juce::File& file, bool on)
{
    const int fd = ::open (file.getFullPathName().toRawUTF8(), O_RDONLY);
    if (fd < 0)
        return false;
    int flags = 0;
    bool ok = ::ioctl (fd, FS_IOC_GETFLAGS, &flags) == 0;
    // Changes just this bit and keeps the file's other flags. If reading them failed, the && below
    // stops anything from being written.
    flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
    ok = ok && ::ioctl (fd, FS_IOC_SETFLAGS, &flags) == 0;
    ::close (fd);
    return ok;
}

using ModelFiles = ProcessorFixture;
} // namespace

TEST_F (ModelFiles, ConstructionReplacesWhateverTheFilesHeld)
{
    const auto soft = documents().getChildFile ("MR1.json");
    const auto hard = documents().getChildFile ("MR2.json");
    ASSERT_TRUE (soft.replaceWithText (juce::String::repeatedString ("an older, longer model ", 20000)));

    // The first processor replaces the old text, the second the files of the first. Both stay
    // alive during the checks, since destruction deletes the files.
    GuipluginAudioProcessor first;
    GuipluginAudioProcessor second;

    EXPECT_EQ (bytesOf (soft), juce::MemoryBlock (EmbeddedResources::MRVSoft_json, EmbeddedResources::MRVSoft_jsonSize));
    EXPECT_EQ (bytesOf (hard), juce::MemoryBlock (EmbeddedResources::MRVHard_json, EmbeddedResources::MRVHard_jsonSize));

    ASSERT_EQ (second.getModelPaths().size(), 2u);
    EXPECT_EQ (second.getModelPaths()[0], soft.getFullPathName());
    EXPECT_EQ (second.getModelPaths()[1], hard.getFullPathName());
    EXPECT_EQ (second.getModelFiles()[0], soft);
}

TEST_F (ModelFiles, DestructionDeletesOnlyTheTwoModelFilesAndSaysSo)
{
    const auto other = documents().getChildFile ("notes.json");
    // A name in the same style as the model files shows that deletion goes by exact file, not by
    // pattern.
    const auto mr3 = documents().getChildFile ("MR3.json");
    other.replaceWithText ("{}");
    mr3.replaceWithText ("{}");

    auto processor = std::make_unique<GuipluginAudioProcessor>();
    const auto soft = documents().getChildFile ("MR1.json");
    const auto hard = documents().getChildFile ("MR2.json");
    hard.deleteFile(); // removed by hand: no line for it

    // Capturing starts after construction, so the exact comparison below sees only what the
    // destructor prints.
    CapturedDebugOutput output;
    processor.reset();
    const auto lines = output.lines();

    EXPECT_EQ (lines, juce::StringArray ("Deleted file: " + soft.getFullPathName()));
    EXPECT_FALSE (soft.exists());
    EXPECT_TRUE (other.existsAsFile());
    EXPECT_TRUE (mr3.existsAsFile());
}

TEST_F (ModelFiles, AFileThatCannotBeDeletedIsReportedAndTheOtherStillGoes)
{
    auto processor = std::make_unique<GuipluginAudioProcessor>();
    const auto soft = documents().getChildFile ("MR1.json");
    const auto hard = documents().getChildFile ("MR2.json");

    // Root ignores a read-only folder, so lock the file itself where the file
    // system allows it, and the folder otherwise.
    const bool immutable = setImmutable (soft, true);
    if (! immutable)
    {
        // Root may delete from a read-only folder, so the failure can't be provoked this way.
        if (::geteuid() == 0)
            GTEST_SKIP() << "as root without an immutable flag nothing stops a deletion";
        ::chmod (documents().getFullPathName().toRawUTF8(), 0500);
    }

    CapturedDebugOutput output;
    processor.reset();
    const auto lines = output.lines();

    // Unlock before the first assertion: a failed ASSERT leaves the test at once and would leave a
    // file that can't be removed.
    if (immutable)
        setImmutable (soft, false);
    ::chmod (documents().getFullPathName().toRawUTF8(), 0700);

    ASSERT_GE (lines.size(), 2);
    EXPECT_EQ (lines[0], "Failed to delete file: " + soft.getFullPathName());
    // A locked folder also protects the second file, so its deletion can be expected only when the
    // flag locked the first file alone.
    if (immutable)
    {
        EXPECT_EQ (lines[1], "Deleted file: " + hard.getFullPathName());
        EXPECT_FALSE (hard.exists());
    }
    EXPECT_TRUE (soft.existsAsFile());
}

TEST_F (ModelFiles, PresetFolderClearsOnlyTheOwnersReadOnlyMark)
{
    const auto docs = documents();
    // Earlier processors in this process made the preset folder; asking for it must not.
    docs.getChildFile ("Quillhart").deleteRecursively();
    // This pointer refers to the string inside docs, which must outlive it.
    const auto path = docs.getFullPathName().toRawUTF8();
    docs.getChildFile ("keep.txt").replaceWithText ("x");
    ::chmod (path, 0550);

    const auto folder = GuipluginAudioProcessor::getPresetFolder();

    struct stat info;
    ASSERT_EQ (::stat (path, &info), 0);
    // Only the owner's write bit was added, turning 0550 into 0750. The mask removes the file type
    // bits from st_mode.
    EXPECT_EQ (info.st_mode & 0777, 0750u);
    EXPECT_EQ (folder, docs.getChildFile ("Quillhart/Presets/Morvane"));
    EXPECT_FALSE (folder.exists());
    EXPECT_TRUE (docs.getChildFile ("keep.txt").existsAsFile());

    ::chmod (path, 0640);
    // Called for its effect on the folder's mode: the owner can already write at 0640, so nothing
    // may change.
    GuipluginAudioProcessor::getPresetFolder();
    ASSERT_EQ (::stat (path, &info), 0);
    EXPECT_EQ (info.st_mode & 0777, 0640u); // never group or others
    ::chmod (path, 0700);
}

TEST_F (ModelFiles, WriteBlockToFileReplacesTheWholeContent)
{
    const auto file = documents().getChildFile ("block.bin");
    file.replaceWithText ("0123456789");
    GuipluginAudioProcessor::writeBlockToFile (juce::MemoryBlock ("abc", 3), file);
    // Overwriting in place would leave "abc3456789", and appending would keep all ten digits.
    EXPECT_EQ (file.loadFileAsString(), "abc");
}

TEST_F (ModelFiles, AMissingDocumentsFolderIsNotAnError)
{
    documents().deleteRecursively();
    GuipluginAudioProcessor processor;
    // The paths are listed even though neither file could be written.
    EXPECT_EQ (processor.getModelPaths().size(), 2u);
    EXPECT_FALSE (documents().getChildFile ("MR1.json").exists());
    // Puts back the folder this test removed.
    documents().createDirectory();
}
