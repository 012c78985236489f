#include "processor/FileReplacement.h"

#include <atomic>
#include <random>

namespace
{
// A name beside the target that no other write, in this process or another,
// uses at the same time. Its length is fixed, whatever the target's name, so
// any name the file system takes for the target leaves room for it: 64 bits
// in hex, drawn at random once per process (so other processes' names lie far
// away) and counted up for each write in this one.
juce::File temporarySibling (const juce::File& file)
{
    static const juce::uint64 processBase = [] {
        try
        {
            std::random_device device;
            return (static_cast<juce::uint64> (device()) << 32) ^ device();
        }
        catch (const std::exception&)
        {
            return static_cast<juce::uint64> (juce::Time::getHighResolutionTicks());
        }
    }();
    static std::atomic<juce::uint64> counter { 0 };

    const juce::uint64 unique = processBase + ++counter;
    return file.getSiblingFile ("." + juce::String::toHexString (unique).paddedLeft ('0', 16) + ".tmp");
}

bool frameworkReplace (const juce::File& temporary, const juce::File& target) { return temporary.replaceFileIn (target); }
bool frameworkMove (const juce::File& temporary, const juce::File& target) { return temporary.moveFileTo (target); }
} // namespace

bool moveTemporaryIntoPlace (const juce::File& temporary, const juce::File& target,
                             FileMoveStep replace, FileMoveStep move)
{
    const bool targetWasThere = target.exists();

    if (replace (temporary, target))
        return true;

    // The old bytes are still there, or there were none to lose: the
    // temporary is no one's only copy.
    if (target.exists() || ! targetWasThere)
    {
        temporary.deleteFile();
        return false;
    }

    // Kept when this fails too, rather than lose the new bytes.
    return move (temporary, target);
}

bool replaceFileContent (const juce::File& target, const void* data, size_t size)
{
    if (target.isDirectory() || ! target.getParentDirectory().isDirectory())
        return false;

    const auto temporary = temporarySibling (target);

    if (temporary.exists())
        return false;

    bool written = false;
    {
        juce::FileOutputStream stream (temporary, 16384);

        if (stream.openedOk())
        {
            // The flush also syncs the file to the disk, before the move publishes it.
            written = stream.write (data, size);
            stream.flush();
            written = written && stream.getStatus().wasOk();
        }
    }

    // A short write (disk full, file size limit) does not always show in the
    // stream's status, so compare what reached the disk.
    written = written && temporary.getSize() == static_cast<juce::int64> (size);

    if (written)
        return moveTemporaryIntoPlace (temporary, target, frameworkReplace, frameworkMove);

    // The target was never touched.
    temporary.deleteFile();
    return false;
}
