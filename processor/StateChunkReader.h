#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

// Reads a state chunk (the framework's value-tree byte stream) and takes from
// it what this version knows, before anything of it is installed. Chunks come
// from hosts, preset files and users, so nothing in them is trusted: every
// length is checked against the bytes that are really there, names and
// strings have fixed limits, nesting has a fixed depth, nothing recurses, and
// nothing is allocated by a count the chunk claims.
//
// Chunks written by other versions, or padded by a host, are not hostile:
//   - the root must be of type "Morvane";
//   - of its properties, "Current_Selected_Preset" (a string) and
//     "Preset_Has_Been_Modified" (a bool or a number) are taken, the rest
//     skipped;
//   - of its children, each "PARAM" whose "id" names a known parameter gives
//     that parameter's value (a number of any kind, a bool as 0 or 1); an id
//     seen before, an unknown id, other properties and children of other
//     types are skipped, with all they hold;
//   - bytes after the tree are ignored.
// Refused whole: another root type, bytes that do not form a complete tree,
// anything beyond the limits.
class StateChunkReader
{
public:
    struct Limits
    {
        size_t maxChunkBytes = 64 * 1024;  // a full chunk is well under 1 KB
        size_t maxNameBytes = 64;          // type and property names, terminator included
        size_t maxStringBytes = 1024;      // string values, terminator included
    };

    // Levels of trees, the root being the first: the root, its PARAM children,
    // and room for what a later version may nest below them.
    static constexpr size_t maxDepth = 8;

    // What the chunk says of one known parameter.
    struct Parameter
    {
        enum class Stored
        {
            nothing,    // an id without a value (the previous version wrote these)
            number,     // value holds it
            notANumber  // a string or another kind: the parameter keeps its value
        };

        int index = 0;  // into the known ids
        Stored stored = Stored::nothing;
        double value = 0.0;
    };

    explicit StateChunkReader (juce::StringArray knownParameterIds);
    StateChunkReader (juce::StringArray knownParameterIds, Limits limits);

    // True when the bytes hold a tree this version can take. On false,
    // getError() says what was wrong and where, and the results are empty.
    // Values are only read: what a non-finite or out-of-range value means is
    // the caller's to decide.
    bool read (const void* data, size_t numBytes);

    const juce::String& getError() const noexcept { return error; }

    // The known parameters the chunk names, each once, in the chunk's order.
    const std::vector<Parameter>& getParameters() const noexcept { return parameters; }
    const std::optional<juce::String>& getPresetName() const noexcept { return presetName; }
    std::optional<bool> getPresetModified() const noexcept { return presetModified; }

private:
    class Cursor;

    bool readRoot (Cursor&);
    bool readParameter (Cursor&);
    // Reads count properties, handing each to take.
    template <typename Take>
    bool readProperties (Cursor&, std::int64_t count, Take&& take);
    bool skipTrees (Cursor&, std::int64_t count, size_t depth);
    bool fail (const Cursor&, const juce::String& what);

    juce::StringArray knownIds;
    Limits limits;
    std::vector<Parameter> parameters;
    std::optional<juce::String> presetName;
    std::optional<bool> presetModified;
    juce::String error;
};
