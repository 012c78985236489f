#include "processor/FileReplacement.h"

#include <atomic>

namespace
{
// A name beside the target that no other write, in this process or another,
// uses at the same time.
juce::File temporarySibling (const juce::File& file)
{
    static std::atomic<juce::uint32> counter { 0 };
    const auto unique = juce::String::toHexString (juce::Time::getHighResolutionTicks())
                      + juce::String::toHexString (static_cast<juce::int64> (++counter));
    return file.getSiblingFile ("." + file.getFileName() + "." + unique + ".tmp");
}
} // namespace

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

    if (written && temporary.replaceFileIn (target))
        return true;

    temporary.deleteFile();
    return false;
}
