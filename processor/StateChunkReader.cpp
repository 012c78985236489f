#include "processor/StateChunkReader.h"

#include <array>
#include <cstring>
#include <limits>
#include <utility>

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

        // Beyond INT32_MAX the framework's reader wraps; no chunk is written so.
        if (magnitude > static_cast<std::uint32_t> (std::numeric_limits<std::int32_t>::max()))
            return false;

        out = (sizeByte & 0x80) != 0 ? -static_cast<std::int64_t> (magnitude) : static_cast<std::int64_t> (magnitude);
        return true;
    }

    // A count of properties or children: never negative.
    bool count (std::int64_t& out) noexcept { return compressedInt (out) && out >= 0; }

    // A zero-terminated, non-empty name of at most maxBytes bytes, terminator
    // included; looks no further than that, so an oversized name costs
    // nothing. The framework's reader takes an empty type as the end of the
    // tree and an empty property name as no property at all (leaving its
    // value unread), so neither can be part of a complete tree.
    bool name (size_t maxBytes, const char*& out, size_t& length) noexcept
    {
        const size_t window = juce::jmin (maxBytes, remaining());
        const void* terminator = std::memchr (data + position, 0, window);

        if (terminator == nullptr || terminator == data + position)
            return false;

        out = reinterpret_cast<const char*> (data + position);
        length = static_cast<size_t> (static_cast<const std::uint8_t*> (terminator) - (data + position));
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

struct Value
{
    enum class Kind
    {
        number,
        boolean,
        string,
        other  // void, arrays, binary data and kinds a later version may add
    };

    Kind kind = Kind::other;
    double number = 0.0;
    bool boolean = false;
    const char* text = nullptr;  // without its terminator
    size_t textLength = 0;
};

// One serialised var: a compressed byte count, a marker, the payload. The
// kinds the framework writes must have exactly their own size; a kind that
// is not read here is skipped by its count, as the framework's reader skips
// a marker it does not know.
template <typename CursorType>
bool readValue (CursorType& cursor, size_t maxStringBytes, Value& out, juce::String& problem)
{
    std::int64_t numBytes = 0;
    out = {};

    if (! cursor.compressedInt (numBytes) || numBytes < 0)
    {
        problem = "a property value is cut short";
        return false;
    }

    if (numBytes == 0)  // void
        return true;

    std::uint8_t marker = 0;
    const auto payload = static_cast<size_t> (numBytes - 1);
    const std::uint8_t* bytes = nullptr;

    if (! cursor.byte (marker))
    {
        problem = "a property value is cut short";
        return false;
    }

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
        {
            if (! sized (8))
                return false;
            const auto bits = juce::ByteOrder::littleEndianInt64 (bytes);
            std::memcpy (&out.number, &bits, sizeof out.number);
            out.kind = Value::Kind::number;
            return true;
        }
        case markerInt64:
            if (! sized (8))
                return false;
            out.number = static_cast<double> (static_cast<juce::int64> (juce::ByteOrder::littleEndianInt64 (bytes)));
            out.kind = Value::Kind::number;
            return true;
        case markerInt:
            if (! sized (4))
                return false;
            out.number = static_cast<double> (static_cast<juce::int32> (juce::ByteOrder::littleEndianInt (bytes)));
            out.kind = Value::Kind::number;
            return true;
        case markerBoolTrue:
        case markerBoolFalse:
            if (! sized (0))
                return false;
            out.boolean = marker == markerBoolTrue;
            out.kind = Value::Kind::boolean;
            return true;
        case markerString:
        {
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
            out.kind = Value::Kind::string;
            out.text = text;
            out.textLength = payload - 1;
            return true;
        }
        default:
            if (! cursor.bytes (payload, bytes))
            {
                problem = "a property value is cut short";
                return false;
            }
            return true;
    }
}

// One property: a name, then a value.
struct Property
{
    const char* name = nullptr;
    size_t nameLength = 0;
    Value value;

    bool is (const char* expected) const { return equals (name, nameLength, expected); }
};
} // namespace

template <typename Take>
bool StateChunkReader::readProperties (Cursor& cursor, std::int64_t count, Take&& take)
{
    for (std::int64_t i = 0; i < count; ++i)
    {
        Property property;
        juce::String problem;

        if (! cursor.name (limits.maxNameBytes, property.name, property.nameLength))
            return fail (cursor, "a property name is empty, cut short or too long");

        if (! readValue (cursor, limits.maxStringBytes, property.value, problem))
            return fail (cursor, problem);

        take (property);
    }

    return true;
}

StateChunkReader::StateChunkReader (juce::StringArray knownParameterIds)
    : StateChunkReader (std::move (knownParameterIds), Limits {})
{
}

StateChunkReader::StateChunkReader (juce::StringArray knownParameterIds, Limits l)
    : knownIds (std::move (knownParameterIds)), limits (l)
{
    // Each known parameter is taken at most once, so this never grows.
    parameters.reserve (static_cast<size_t> (knownIds.size()));
}

bool StateChunkReader::fail (const Cursor& cursor, const juce::String& what)
{
    parameters.clear();
    presetName.reset();
    presetModified.reset();
    error = what + " (at byte " + juce::String (static_cast<juce::int64> (cursor.offset())) + ")";
    return false;
}

bool StateChunkReader::read (const void* data, size_t numBytes)
{
    parameters.clear();
    presetName.reset();
    presetModified.reset();
    error.clear();

    const Cursor empty (nullptr, 0);

    if (data == nullptr || numBytes == 0)
        return fail (empty, "the chunk is empty");

    if (numBytes > limits.maxChunkBytes)
        return fail (empty, "the chunk is " + juce::String (static_cast<juce::int64> (numBytes))
                                + " bytes, more than a state chunk can be");

    // Whatever follows the tree (a host's padding) is not looked at, as the
    // framework's own reader does not.
    Cursor cursor (static_cast<const std::uint8_t*> (data), numBytes);
    return readRoot (cursor);
}

bool StateChunkReader::readRoot (Cursor& cursor)
{
    const char* type = nullptr;
    size_t typeLength = 0;

    if (! cursor.name (limits.maxNameBytes, type, typeLength) || ! equals (type, typeLength, rootType))
        return fail (cursor, "the tree's root is not of type \"Morvane\"");

    std::int64_t numProperties = 0;
    if (! cursor.count (numProperties))
        return fail (cursor, "the root's property count is cut short or negative");

    bool seenName = false, seenModified = false;

    // The first of a repeated property counts; one of a kind that cannot be
    // meant is left out, as if the chunk did not hold it.
    const bool read = readProperties (cursor, numProperties, [&] (const Property& property) {
        const auto& value = property.value;

        if (property.is (presetNameProperty) && ! std::exchange (seenName, true))
        {
            if (value.kind == Value::Kind::string)
                presetName = juce::String::fromUTF8 (value.text, static_cast<int> (value.textLength));
        }
        else if (property.is (presetModifiedProperty) && ! std::exchange (seenModified, true))
        {
            if (value.kind == Value::Kind::boolean)
                presetModified = value.boolean;
            else if (value.kind == Value::Kind::number)
                presetModified = value.number != 0.0;
        }
    });

    if (! read)
        return false;

    std::int64_t numChildren = 0;
    if (! cursor.count (numChildren))
        return fail (cursor, "the root's child count is cut short or negative");

    // Each child takes at least a few bytes, so a claimed count beyond the
    // bytes present ends at the end of the chunk.
    for (std::int64_t i = 0; i < numChildren; ++i)
    {
        if (! cursor.name (limits.maxNameBytes, type, typeLength))
            return fail (cursor, "a child's type is empty, cut short or too long");

        if (equals (type, typeLength, parameterType))
        {
            if (! readParameter (cursor))
                return false;
        }
        else
        {
            std::int64_t count = 0;
            if (! cursor.count (count))
                return fail (cursor, "a child's property count is cut short or negative");
            if (! readProperties (cursor, count, [] (const Property&) {}))
                return false;
        }

        std::int64_t grandchildren = 0;
        if (! cursor.count (grandchildren))
            return fail (cursor, "a child's child count is cut short or negative");
        if (! skipTrees (cursor, grandchildren, 3))
            return false;
    }

    return true;
}

bool StateChunkReader::readParameter (Cursor& cursor)
{
    std::int64_t numProperties = 0;
    if (! cursor.count (numProperties))
        return fail (cursor, "a PARAM child's property count is cut short or negative");

    bool seenId = false, seenValue = false;
    int index = -1;
    Parameter parameter;

    const bool read = readProperties (cursor, numProperties, [&] (const Property& property) {
        const auto& value = property.value;

        if (property.is ("id") && ! std::exchange (seenId, true))
        {
            if (value.kind == Value::Kind::string)
                index = knownIds.indexOf (juce::String::fromUTF8 (value.text, static_cast<int> (value.textLength)));
        }
        else if (property.is ("value") && ! std::exchange (seenValue, true))
        {
            if (value.kind == Value::Kind::number || value.kind == Value::Kind::boolean)
            {
                parameter.stored = Parameter::Stored::number;
                parameter.value = value.kind == Value::Kind::number ? value.number : (value.boolean ? 1.0 : 0.0);
            }
            else
            {
                parameter.stored = Parameter::Stored::notANumber;
            }
        }
    });

    if (! read)
        return false;

    // Unknown ids (a later version's parameters) and a child without an id
    // say nothing this version knows; of an id written twice the first counts.
    if (index < 0)
        return true;

    for (const auto& taken : parameters)
        if (taken.index == index)
            return true;

    parameter.index = index;
    parameters.push_back (parameter);
    return true;
}

bool StateChunkReader::skipTrees (Cursor& cursor, std::int64_t count, size_t depth)
{
    // Trees left to read at each level from depth down: a fixed stack, so
    // that no chunk can make this recurse or allocate.
    const auto tooDeep = [&] {
        return fail (cursor, "the tree is nested deeper than " + juce::String (static_cast<int> (maxDepth)) + " levels");
    };

    if (count > 0 && depth > maxDepth)
        return tooDeep();

    std::array<std::int64_t, maxDepth + 1> left {};
    size_t top = 0;
    left[0] = count;

    for (;;)
    {
        if (left[top] == 0)
        {
            if (top == 0)
                return true;
            --top;
            continue;
        }

        --left[top];
        const size_t level = depth + top;

        const char* type = nullptr;
        size_t typeLength = 0;
        std::int64_t numProperties = 0, numChildren = 0;

        if (! cursor.name (limits.maxNameBytes, type, typeLength))
            return fail (cursor, "a tree's type is empty, cut short or too long");
        if (! cursor.count (numProperties))
            return fail (cursor, "a tree's property count is cut short or negative");
        if (! readProperties (cursor, numProperties, [] (const Property&) {}))
            return false;
        if (! cursor.count (numChildren))
            return fail (cursor, "a tree's child count is cut short or negative");

        if (numChildren > 0)
        {
            if (level + 1 > maxDepth)
                return tooDeep();
            left[++top] = numChildren;
        }
    }
}
