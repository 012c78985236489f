#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <cstdint>

// Checks that a state chunk is exactly one parameter tree of the shape this
// plug-in writes, before anything of it is installed. Chunks come from hosts,
// preset files and users, so nothing in them is trusted: the reader walks the
// framework's value-tree byte stream itself, with every length checked against
// the bytes that are really there, a fixed nesting depth (root and its PARAM
// children, which have none), no recursion, and no allocation sized by a count
// the chunk claims.
//
// The accepted shape:
//   root of type "Morvane", with at most the properties
//     "Current_Selected_Preset" (string) and "Preset_Has_Been_Modified" (bool);
//   children of type "PARAM", each with "id" (a string naming one of the
//     known parameters, no id twice) and, but for chunks of the previous
//     version, "value" (a double, int or int64);
//   no further children, no bytes after the tree.
// Any of the parameters and both preset properties may be missing.
class StateChunkReader
{
public:
    struct Limits
    {
        size_t maxChunkBytes = 64 * 1024;  // a full chunk is well under 1 KB
        size_t maxNameBytes = 64;          // type and property names
        size_t maxStringBytes = 1024;      // ids and the preset name, terminator included
    };

    explicit StateChunkReader (juce::StringArray knownParameterIds);
    StateChunkReader (juce::StringArray knownParameterIds, Limits limits);

    // True when the bytes have the accepted shape. On false, getError() says
    // what was wrong and where. Values are only checked for their kind: what a
    // non-finite or out-of-range value means is the caller's to decide.
    bool read (const void* data, size_t numBytes);

    const juce::String& getError() const noexcept { return error; }

private:
    class Cursor;

    bool readRoot (Cursor&);
    bool readParameter (Cursor&);
    bool fail (const Cursor&, const juce::String& what);

    juce::StringArray knownIds;
    Limits limits;
    juce::StringArray seenIds;
    juce::String error;
};
