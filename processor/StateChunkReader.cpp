/*
 * Checks that a saved state chunk has exactly the expected shape, without building a tree from it.
 * read bounds the size, then readRoot walks the root's properties and hands each child to
 * readParameter on the same Cursor, so the bytes are consumed once, front to back. Both take
 * values through readValue, which checks size and kind but leaves the meaning to its caller. The
 * first mismatch stops the walk with a text in error, while seenIds collects the parameter ids met
 * on the way.
 */
#include "processor/StateChunkReader.h"

#include <cstring>
#include <limits>

namespace
{
// The framework's value markers inside a serialised var.
enum : std::uint8_t
{
    markerInt = 1,
    markerBoolTrue = 2,
    markerBoolFalse = 3,
    markerDouble = 4,
    markerString = 5,
    markerInt64 = 6,
};

constexpr const char* rootType = "Morvane";
constexpr const char* parameterType = "PARAM";
constexpr const char* presetNameProperty = "Current_Selected_Preset";
constexpr const char* presetModifiedProperty = "Preset_Has_Been_Modified";
} // namespace

// Reads forward through the chunk; every read checks the bytes left first.
class StateChunkReader::Cursor
{
public:
    Cursor (const std::uint8_t* d, size_t n) : data (d), size (n) {}

    size_t offset() const noexcept { return position; }
    // position stays at or below size because each read checks before it advances, so this
    // subtraction cannot wrap around.
    size_t remaining() const noexcept { return size - position; }

    bool byte (std::uint8_t& out) noexcept
    {
        if (remaining() < 1)
            return false;
        out = data[position++];
        return true;
    }

    // Hands out a pointer into the chunk, not a copy, so it is valid only as long as the caller's
    // data. On failure neither position nor out changes.
    bool bytes (size_t count, const std::uint8_t*& out) noexcept
    {
        // Compared this way round because position + count could overflow for a huge count.
        if (remaining() < count)
            return false;
        out = data + position;
        position += count;
        return true;
    }

    // The framework's compressed int: a size byte (0 to 4 value bytes, top bit
    // for the sign), then the magnitude's bytes, least significant first.
    bool compressedInt (std::int64_t& out) noexcept
    {
        std::uint8_t sizeByte = 0;
        if (! byte (sizeByte))
            return false;

        // A size byte of 0 is valid and means the value 0: bytes succeeds for a count of 0 and the
        // loop below does not run.
        const size_t numBytes = sizeByte & 0x7f;
        const std::uint8_t* value = nullptr;
        if (numBytes > 4 || ! bytes (numBytes, value))
            return false;

        // Size byte 0x02 followed by 0x2C 0x01 gives 0x2C + (0x01 << 8) = 300; with size byte 0x82
        // the same two bytes give -300.
        std::uint32_t magnitude = 0;
        for (size_t i = 0; i < numBytes; ++i)
            magnitude |= static_cast<std::uint32_t> (value[i]) << (8 * i);

        // Beyond INT32_MAX the framework's reader wraps; no chunk we write gets there.
        if (magnitude > static_cast<std::uint32_t> (std::numeric_limits<std::int32_t>::max()))
            return false;

        out = (sizeByte & 0x80) != 0 ? -static_cast<std::int64_t> (magnitude) : static_cast<std::int64_t> (magnitude);
        return true;
    }

    // A zero-terminated text of at most maxBytes bytes, terminator included;
    // looks no further than that, so an oversized name costs nothing.
    bool text (size_t maxBytes, const char*& out, size_t& length) noexcept
    {
        const size_t window = juce::jmin (maxBytes, remaining());
        const void* terminator = std::memchr (data + position, 0, window);

        if (terminator == nullptr)
            return false;

        out = reinterpret_cast<const char*> (data + position);
        length = static_cast<size_t> (static_cast<const std::uint8_t*> (terminator) - (data + position));
        // The extra 1 steps over the terminator, which length leaves out: "PARAM" gives length 5
        // and moves position by 6.
        position += length + 1;
        return true;
    }

private:
    const std::uint8_t* data;
    size_t size;
    size_t position = 0;
};

namespace
{
// The lengths are compared first, so memcmp stays inside both texts and a mere prefix such as
// "PAR" does not match "PARAM".
bool equals (const char* text, size_t length, const char* expected)
{
    return std::strlen (expected) == length && std::memcmp (text, expected, length) == 0;
}

enum class ValueKind
{
    number,
    boolean,
    string,
};

// What readValue reports. text points into the chunk and is set for strings only; for numbers and
// bools the caller learns just the kind.
struct Value
{
    ValueKind kind = ValueKind::number;
    const char* text = nullptr;  // without its terminator
    size_t textLength = 0;
};
} // namespace

StateChunkReader::StateChunkReader (juce::StringArray knownParameterIds)
    : StateChunkReader (std::move (knownParameterIds), Limits {})
{
}

StateChunkReader::StateChunkReader (juce::StringArray knownParameterIds, Limits l)
    : knownIds (std::move (knownParameterIds)), limits (l)
{
}

// Returns false so that callers can report and leave in one statement. The offset is where the
// cursor stands, which can be past the culprit: a root type "Foo" is consumed before it is
// compared, so the message names byte 4.
bool StateChunkReader::fail (const Cursor& cursor, const juce::String& what)
{
    error = what + " (at byte " + juce::String (static_cast<juce::int64> (cursor.offset())) + ")";
    return false;
}

namespace
{
// One serialised var: a compressed byte count, a marker, the payload. Only the
// kinds this plug-in writes are accepted, each with exactly its own size, so
// the framework's reader, which trusts the marker over the count, reads the
// same bytes as we do.
template <typename CursorType>
bool readValue (CursorType& cursor, size_t maxStringBytes, Value& out, juce::String& problem)
{
    std::int64_t numBytes = 0;
    std::uint8_t marker = 0;

    if (! cursor.compressedInt (numBytes) || numBytes < 1 || ! cursor.byte (marker))
    {
        problem = "a property value is cut short or empty";
        return false;
    }

    // The count includes the marker byte, so a double has a count of 9 and a payload of 8. The
    // test for numBytes < 1 above keeps this subtraction from wrapping.
    const auto payload = static_cast<size_t> (numBytes - 1);
    const std::uint8_t* bytes = nullptr;

    // Compares the claimed size before consuming the payload: an int marker with a count of 9 is
    // refused even when 8 bytes are there to read.
    auto sized = [&] (size_t expected) {
        if (payload != expected || ! cursor.bytes (payload, bytes))
        {
            problem = "a property value has the wrong size or is cut short";
            return false;
        }
        return true;
    };

    switch (marker)
    {
        case markerDouble:
        case markerInt64:
            if (! sized (8))
                return false;
            out.kind = ValueKind::number;
            return true;
        case markerInt:
            if (! sized (4))
                return false;
            out.kind = ValueKind::number;
            return true;
        // The marker alone carries a bool's value, so its count is 1 and no payload follows.
        case markerBoolTrue:
        case markerBoolFalse:
            if (! sized (0))
                return false;
            out.kind = ValueKind::boolean;
            return true;
        case markerString:
        {
            // The payload includes the terminator, so an empty text has a payload of 1 and passes,
            // while a payload of 0 does not.
            if (payload < 1 || payload > maxStringBytes)
            {
                problem = "a string property is empty or longer than " + juce::String (static_cast<int> (maxStringBytes)) + " bytes";
                return false;
            }
            if (! cursor.bytes (payload, bytes))
            {
                problem = "a string property is cut short";
                return false;
            }
            const auto* text = reinterpret_cast<const char*> (bytes);
            // Exactly one terminator, at the end, and valid UTF-8: otherwise the
            // text read back would differ from the bytes stored.
            if (bytes[payload - 1] != 0 || std::memchr (bytes, 0, payload - 1) != nullptr
                || ! juce::CharPointer_UTF8::isValidString (text, static_cast<int> (payload)))
            {
                problem = "a string property is not one zero-terminated UTF-8 text";
                return false;
            }
            out.kind = ValueKind::string;
            out.text = text;
            out.textLength = payload - 1;
            return true;
        }
        default:
            problem = "a property value is of a kind this plug-in never stores (marker " + juce::String (marker) + ")";
            return false;
    }
}
} // namespace

bool StateChunkReader::read (const void* data, size_t numBytes)
{
    // Results of an earlier read must not carry over: leftover ids would make this chunk's
    // parameters count as repeated.
    seenIds.clearQuick();
    error.clear();

    // Used by the two checks made before the real cursor exists, so their messages report byte 0.
    const Cursor empty (nullptr, 0);

    if (data == nullptr || numBytes == 0)
        return fail (empty, "the chunk is empty");

    if (numBytes > limits.maxChunkBytes)
        return fail (empty, "the chunk is " + juce::String (static_cast<juce::int64> (numBytes))
                                + " bytes, more than a state chunk can be");

    Cursor cursor (static_cast<const std::uint8_t*> (data), numBytes);

    if (! readRoot (cursor))
        return false;

    if (cursor.remaining() != 0)
        return fail (cursor, juce::String (static_cast<juce::int64> (cursor.remaining())) + " bytes follow the tree");

    return true;
}

bool StateChunkReader::readRoot (Cursor& cursor)
{
    const char* type = nullptr;
    size_t typeLength = 0;

    if (! cursor.text (limits.maxNameBytes, type, typeLength) || ! equals (type, typeLength, rootType))
        return fail (cursor, "the tree's root is not of type \"Morvane\"");

    std::int64_t numProperties = 0;
    if (! cursor.compressedInt (numProperties) || numProperties < 0 || numProperties > 2)
        return fail (cursor, "the root claims a property count other than 0 to 2");

    // Both properties are optional and may come in either order; these flags catch one that is
    // repeated.
    bool seenName = false, seenModified = false;

    for (std::int64_t i = 0; i < numProperties; ++i)
    {
        const char* name = nullptr;
        size_t nameLength = 0;

        if (! cursor.text (limits.maxNameBytes, name, nameLength))
            return fail (cursor, "a root property name is cut short or too long");

        const bool isName = equals (name, nameLength, presetNameProperty);
        const bool isModified = equals (name, nameLength, presetModifiedProperty);

        if ((! isName && ! isModified) || (isName && seenName) || (isModified && seenModified))
            return fail (cursor, "the root holds an unknown or repeated property");

        Value value;
        juce::String problem;
        // readValue is a free function that cannot call fail, so its reason comes back in problem
        // and gets the byte offset added here.
        if (! readValue (cursor, limits.maxStringBytes, value, problem))
            return fail (cursor, problem);

        if (isName && value.kind != ValueKind::string)
            return fail (cursor, juce::String ("\"") + presetNameProperty + "\" is not a string");
        if (isModified && value.kind != ValueKind::boolean)
            return fail (cursor, juce::String ("\"") + presetModifiedProperty + "\" is not a bool");

        seenName = seenName || isName;
        seenModified = seenModified || isModified;
    }

    // More children than known ids would have to include a repeated or unknown id. Fewer are
    // accepted, so a chunk may leave parameters out.
    std::int64_t numChildren = 0;
    if (! cursor.compressedInt (numChildren) || numChildren < 0 || numChildren > knownIds.size())
        return fail (cursor, "the root claims a child count other than 0 to " + juce::String (knownIds.size()));

    // readParameter has already set error with its own offset, so the failure is passed up as it
    // is.
    for (std::int64_t i = 0; i < numChildren; ++i)
        if (! readParameter (cursor))
            return false;

    return true;
}

bool StateChunkReader::readParameter (Cursor& cursor)
{
    const char* type = nullptr;
    size_t typeLength = 0;

    if (! cursor.text (limits.maxNameBytes, type, typeLength) || ! equals (type, typeLength, parameterType))
        return fail (cursor, "a child of the root is not of type \"PARAM\"");

    // The previous version wrote a child with only its id for a parameter that
    // a restored chunk had left out.
    std::int64_t numProperties = 0;
    if (! cursor.compressedInt (numProperties) || numProperties < 1 || numProperties > 2)
        return fail (cursor, "a PARAM child does not hold an id and at most a value");

    // The id may come before or after the value, so its presence is settled only once the loop
    // ends: a child holding just a value gets through the loop and is stopped by the seenId test.
    bool seenId = false, seenValue = false;

    for (std::int64_t i = 0; i < numProperties; ++i)
    {
        const char* name = nullptr;
        size_t nameLength = 0;

        if (! cursor.text (limits.maxNameBytes, name, nameLength))
            return fail (cursor, "a PARAM property name is cut short or too long");

        const bool isId = equals (name, nameLength, "id");
        const bool isValue = equals (name, nameLength, "value");

        if ((! isId && ! isValue) || (isId && seenId) || (isValue && seenValue))
            return fail (cursor, "a PARAM child holds an unknown or repeated property");

        Value value;
        juce::String problem;
        if (! readValue (cursor, limits.maxStringBytes, value, problem))
            return fail (cursor, problem);

        if (isId)
        {
            if (value.kind != ValueKind::string)
                return fail (cursor, "a PARAM id is not a string");

            const auto id = juce::String::fromUTF8 (value.text, static_cast<int> (value.textLength));

            // The id is the chunk's own text, so the message quotes at most its first 64
            // characters.
            if (! knownIds.contains (id))
                return fail (cursor, "\"" + id.substring (0, 64) + "\" is not a parameter of this plug-in");

            if (seenIds.contains (id))
                return fail (cursor, "the parameter \"" + id + "\" appears twice");

            // Added before the rest of the child is checked, so after a failed read seenIds may
            // still hold the ids met up to that point.
            seenIds.add (id);
        }
        else if (value.kind != ValueKind::number)
        {
            return fail (cursor, "a PARAM value is not a number");
        }

        seenId = seenId || isId;
        seenValue = seenValue || isValue;
    }

    if (! seenId)
        return fail (cursor, "a PARAM child has no id");

    // A child count is stored even when it is 0, so it must be consumed here to leave the cursor
    // at the next PARAM child or at the chunk's end.
    std::int64_t numChildren = 0;
    if (! cursor.compressedInt (numChildren) || numChildren != 0)
        return fail (cursor, "a PARAM child has children of its own");

    return true;
}
