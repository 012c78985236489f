#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>

// Replaces the whole content of target with the bytes: they go to a hidden
// temporary file beside it (extension ".tmp", so never taken for a preset or a
// model), which is then moved into place. The target holds either its old
// bytes or exactly the new ones, never a mix; should a failed replace remove
// it, the new bytes stay under the temporary's name. An output stream
// opened on an existing file would append to it. Returns whether the new bytes
// are in place. Never waits or retries. Message thread only: it creates files,
// allocates and syncs to the disk.
bool replaceFileContent (const juce::File& target, const void* data, size_t size);

// One way of putting a file at a place; returns whether it worked.
using FileMoveStep = bool (*) (const juce::File& from, const juce::File& to);

// The last step of replaceFileContent: puts the fully written temporary in
// target's place through replace. A replace can fail after removing the
// target (Windows' ReplaceFile does, leaving the new bytes under the
// temporary's name), so then the temporary goes into place through move; if
// that fails too it is kept, as the only copy of the new bytes. It is deleted
// only while target still exists, or when there was no target to begin with.
// Returns whether the new bytes are at target.
// The steps are parameters so that tests can make them fail the way Windows'
// calls can.
bool moveTemporaryIntoPlace (const juce::File& temporary, const juce::File& target,
                             FileMoveStep replace, FileMoveStep move);
