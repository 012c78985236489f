#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>

// Replaces the whole content of target with the bytes: they go to a hidden
// temporary file beside it (extension ".tmp", so never taken for a preset or a
// model), which is then moved into place. The target holds either its old
// bytes or exactly the new ones, never a mix, never nothing; an output stream
// opened on an existing file would append to it. Returns whether the new bytes
// are in place. Never waits or retries. Message thread only: it creates files,
// allocates and syncs to the disk.
bool replaceFileContent (const juce::File& target, const void* data, size_t size);
