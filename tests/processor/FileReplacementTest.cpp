// Whole-file replacement, which model files and presets are written through.
#include "processor/FileReplacement.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace
{
struct FileReplacement : ::testing::Test
{
    juce::File folder = juce::File::getSpecialLocation (juce::File::userDocumentsDirectory).getChildFile ("replacement");

    FileReplacement()
    {
        folder.deleteRecursively();
        folder.createDirectory();
    }

    ~FileReplacement() override { folder.deleteRecursively(); }

    juce::String namesInFolder() const
    {
        juce::StringArray names;
        for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFilesAndDirectories))
            names.add (entry.getFile().getFileName());
        return names.joinIntoString (", ");
    }
};

} // namespace

// The temporary beside the target must fit wherever the target's name fits.
TEST_F (FileReplacement, AnyNameTheFileSystemTakesCanBeWritten)
{
    const auto longest = static_cast<int> (::pathconf (folder.getFullPathName().toRawUTF8(), _PC_NAME_MAX));
    ASSERT_GE (longest, 240) << "a file system with short names";

    const struct { int length; bool fits; } cases[] = { { 240, true }, { longest, true }, { longest + 1, false } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.length);
        folder.deleteRecursively();
        folder.createDirectory();
        const auto target = folder.getChildFile (juce::String::repeatedString ("n", c.length - 4) + ".kvp");

        EXPECT_EQ (replaceFileContent (target, "new bytes", 9), c.fits);

        if (c.fits)
        {
            EXPECT_EQ (target.loadFileAsString(), "new bytes");
            EXPECT_EQ (namesInFolder(), target.getFileName());
        }
        else
        {
            EXPECT_EQ (namesInFolder(), "");
        }
    }
}
