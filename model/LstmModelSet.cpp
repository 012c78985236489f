/*
 * Loads an LSTM model from JSON and runs audio blocks through its one- or two-input network, for
 * one channel or a pair. Loading reads the input size, fills the network for that size and records
 * the size last. process and processConditioned do not look at inputSize, so the caller picks the
 * one that fits the loaded model. A conditioned block begins by setting up a ramp from
 * lastConditioning, feeds the network chunk by chunk, and ends by storing the new value as the
 * start of the next ramp.
 */
#include "LstmModelSet.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <istream>
#include <iterator>
#include <limits>
#include <streambuf>
#include <string>

// lastConditioning is left alone, so the next conditioned block still ramps from the value of the
// block before.
void LstmModelSet::reset() noexcept
{
    if (inputSize == 1)
        network1.reset();
    else
        network2.reset();
}

void LstmModelSet::process (const float* in, float* out, int numSamples) noexcept
{
    // The one-input network takes no second input, hence the null conditioning pointer.
    network1.run (in, nullptr, out, numSamples);
}

// Returns whether there are samples to run. An empty block returns before the division by
// numSamples and leaves the ramp fields as they were.
bool LstmModelSet::beginConditionedBlock (float value, int numSamples) noexcept
{
    if (numSamples <= 0)
        return false;
    // Written as a negated equality so that a NaN on either side ramps.
    if (! (value == lastConditioning))
    {
        // From 0 to 1 over 4 samples the step is 0.25, and conditioningValues yields 0.25, 0.5,
        // 0.75 and 1: the first sample has already moved and the last one reaches the target.
        conditioningStep = (value - lastConditioning) / static_cast<float> (numSamples);
        conditioningRamp = true;
    }
    else
    {
        conditioningRamp = false;
    }
    return true;
}

// first is the chunk's offset within the whole block. Each value is computed from its sample index
// rather than by adding to the previous one, so rounding errors do not build up and the chunk size
// has no effect on the result.
void LstmModelSet::conditioningValues (float value, int first, int count, float* values) const noexcept
{
    for (int i = 0; i < count; ++i)
        values[i] = conditioningRamp ? (static_cast<float> (first + i + 1) * conditioningStep) + lastConditioning : value;
}

// Must come after the last call of conditioningValues for the block, since that reads the old
// lastConditioning.
void LstmModelSet::endConditionedBlock (float value, bool ran, float lastSample, float lastValue) noexcept
{
    if (ran)
    {
        conditionedInput[0] = lastSample;
        conditionedInput[1] = lastValue;
    }
    // Stores the target itself, not the last ramp value, so a rounding difference at the end of a
    // ramp is not carried on. This also happens for an empty block: the next block with the same
    // value then runs flat, without a ramp.
    lastConditioning = value;
}

void LstmModelSet::processConditioned (const float* in, float value, float* out, int numSamples) noexcept
{
    // The conditioning values go to the network a chunk at a time, so that a
    // block of any length needs only this fixed buffer. in[numSamples - 1] is
    // kept before out overwrites it, for conditionedInput.
    float values[kConditioningChunk];
    float last = 0.0f, lastValue = 0.0f;
    const bool ran = beginConditionedBlock (value, numSamples);
    if (ran)
    {
        last = in[numSamples - 1];
        // The network keeps its state between runs, so consecutive chunks continue one another.
        // The last chunk takes whatever remains.
        for (int first = 0; first < numSamples; first += kConditioningChunk)
        {
            const int count = std::min (kConditioningChunk, numSamples - first);
            conditioningValues (value, first, count, values);
            network2.run (in + first, values, out + first, count);
            // Overwritten by each chunk, so after the loop it holds the conditioning value of the
            // block's last sample.
            lastValue = values[count - 1];
        }
    }
    endConditionedBlock (value, ran, last, lastValue);
}

// left and right must be different objects, as each holds the running state of its channel.
// leftOut must not overlap rightIn: when the weights differ, the left channel is written
// completely before the right one is read.
void LstmModelSet::processPair (LstmModelSet& left, LstmModelSet& right, const float* leftIn, float* leftOut,
                                const float* rightIn, float* rightOut, int numSamples) noexcept
{
    // Only channels with the same weights are run together; otherwise each goes through its own
    // single-channel call.
    if (! left.network1.sameWeights (right.network1))
    {
        left.process (leftIn, leftOut, numSamples);
        right.process (rightIn, rightOut, numSamples);
        return;
    }
    LstmNetwork<1>::runPair (left.network1, leftIn, nullptr, leftOut, right.network1, rightIn, nullptr, rightOut, numSamples);
}

void LstmModelSet::processConditionedPair (LstmModelSet& left, LstmModelSet& right, const float* leftIn, float* leftOut,
                                           const float* rightIn, float* rightOut, float value, int numSamples) noexcept
{
    // Checked before either ramp is set up, because processConditioned begins and ends the block
    // itself.
    if (! left.network2.sameWeights (right.network2))
    {
        left.processConditioned (leftIn, value, leftOut, numSamples);
        right.processConditioned (rightIn, value, rightOut, numSamples);
        return;
    }

    // Each channel has its own values because the ramps may start at different points: with a
    // target of 1, one channel may come from 0 and the other from 0.5.
    float leftValues[kConditioningChunk], rightValues[kConditioningChunk];
    float leftLast = 0.0f, rightLast = 0.0f, leftLastValue = 0.0f, rightLastValue = 0.0f;
    const bool ran = left.beginConditionedBlock (value, numSamples);
    // The result depends on numSamples alone and so equals the left one. The call is still needed,
    // for the right channel's ramp.
    right.beginConditionedBlock (value, numSamples);
    if (ran)
    {
        // Both last samples are read before the first runPair, which may overwrite them when a
        // channel is processed in place.
        leftLast = leftIn[numSamples - 1];
        rightLast = rightIn[numSamples - 1];
        for (int first = 0; first < numSamples; first += kConditioningChunk)
        {
            const int count = std::min (kConditioningChunk, numSamples - first);
            left.conditioningValues (value, first, count, leftValues);
            right.conditioningValues (value, first, count, rightValues);
            LstmNetwork<2>::runPair (left.network2, leftIn + first, leftValues, leftOut + first,
                                     right.network2, rightIn + first, rightValues, rightOut + first, count);
            leftLastValue = leftValues[count - 1];
            rightLastValue = rightValues[count - 1];
        }
    }
    left.endConditionedBlock (value, ran, leftLast, leftLastValue);
    right.endConditionedBlock (value, ran, rightLast, rightLastValue);
}

//==============================================================================
namespace
{
using json = nlohmann::json;
using Matrix = std::vector<std::vector<float>>;
using Vector = std::vector<float>;

constexpr int kUnits = 40;
// Four gates of 40 units each, stacked in the model file's gate order.
constexpr size_t kGateRows = 160;

// Lets the JSON reader extract from bytes in memory without copying them.
class MemoryStreamBuffer : public std::streambuf
{
public:
    // The bytes are not copied and must outlive the buffer. setg wants a non-const pointer, but
    // only a read area is set up and nothing is written through it. With size 0 the area is empty
    // and the reader meets the end of input at once.
    MemoryStreamBuffer (const void* data, std::size_t size)
    {
        auto* begin = const_cast<char*> (static_cast<const char*> (data));
        setg (begin, begin, begin + size);
    }
};

// Extracts the first JSON value of the bytes; whatever follows it is not
// read. Throws on malformed text.
void readDocument (const void* data, std::size_t size, json& document)
{
    MemoryStreamBuffer buffer (data, size);
    std::istream stream (&buffer);
    // A parse error leaves as an exception; loadJsonFromMemory turns it into false.
    stream >> document;
}

// The path is UTF-8 text on every platform (u8path: Windows would otherwise
// read it in the ANSI code page).
bool readFile (const char* path, std::string& bytes)
{
    // Binary mode keeps the bytes as they are, without line-end translation on Windows.
    std::ifstream stream (std::filesystem::u8path (path), std::ios::in | std::ios::binary);
    if (! stream.is_open())
        return false;
    bytes.assign (std::istreambuf_iterator<char> (stream), std::istreambuf_iterator<char>());
    return ! stream.bad();
}

// Returns null for a missing entry, where at() alone would throw. The result points into document
// and is valid only while that lives unchanged. Only slashes separate levels, so
// "/state_dict/lin.bias" names the member "lin.bias" inside "state_dict".
const json* find (const json& document, const char* pointer)
{
    const json::json_pointer location (pointer);
    if (! document.contains (location))
        return nullptr;
    return &document.at (location);
}

// Any JSON number becomes the nearest float (integers directly, fractions
// through a double); true and false count as 1 and 0. A number beyond float
// range would make every output sample infinite, so it is refused.
bool toFloat (const json& value, float& result)
{
    switch (value.type())
    {
        case json::value_t::number_integer:
            // Even the largest 64-bit integer, about 1.8e19, is far inside float range, so
            // integers lose precision at most.
            result = static_cast<float> (value.get<json::number_integer_t>());
            break;
        case json::value_t::number_unsigned:
            result = static_cast<float> (value.get<json::number_unsigned_t>());
            break;
        case json::value_t::number_float:
        {
            const auto number = value.get<json::number_float_t>();
            // The test comes before the cast, because converting a double outside float range is
            // undefined. 1e39 is refused, the limit being about 3.4e38; the negated form refuses
            // NaN as well.
            if (! (std::fabs (number) <= static_cast<double> (std::numeric_limits<float>::max())))
                return false;
            result = static_cast<float> (number);
            break;
        }
        case json::value_t::boolean:
            result = value.get<bool>() ? 1.0f : 0.0f;
            return true;
        default:
            return false;
    }
    return std::isfinite (result);
}

// One unusable element fails the whole array and leaves result partly filled, so it may be used
// only after true. An empty array succeeds; the lengths are checked later, in setWeights.
bool toVector (const json& value, Vector& result)
{
    if (! value.is_array())
        return false;
    result.clear();
    result.reserve (value.size());
    for (const auto& element : value)
    {
        float number;
        if (! toFloat (element, number))
            return false;
        result.push_back (number);
    }
    return true;
}

// Rows may differ in length here; hasMinimumShape deals with that.
bool toMatrix (const json& value, Matrix& result)
{
    if (! value.is_array())
        return false;
    result.clear();
    result.resize (value.size());
    size_t row = 0;
    for (const auto& element : value)
        if (! toVector (element, result[row++]))
            return false;
    return true;
}

bool readVector (const json& document, const char* pointer, Vector& result)
{
    const json* value = find (document, pointer);
    return value != nullptr && toVector (*value, result);
}

bool readMatrix (const json& document, const char* pointer, Matrix& result)
{
    const json* value = find (document, pointer);
    return value != nullptr && toMatrix (*value, result);
}

// Also what transposeMatrix needs: no row shorter than the first.
bool hasMinimumShape (const Matrix& matrix, size_t rows, size_t columns)
{
    // The test for an empty matrix must precede matrix[0], which the loop below relies on too.
    // With columns = 2, rows of 3 pass, but a single row of 2 below a first row of 3 fails, since
    // the transpose would read its third element.
    if (matrix.size() < rows || matrix.empty() || matrix[0].size() < columns)
        return false;
    for (const auto& row : matrix)
        if (row.size() < matrix[0].size())
            return false;
    return true;
}

// An integer keeps its value and a fraction is truncated toward zero; true
// and false are 1 and 0. A number outside the int32 range has no meaning as
// an input size and is refused rather than wrapped.
bool toInputSize (const json& value, std::int32_t& result)
{
    constexpr auto lowest = std::numeric_limits<std::int32_t>::min();
    constexpr auto highest = std::numeric_limits<std::int32_t>::max();
    switch (value.type())
    {
        case json::value_t::boolean:
            result = value.get<bool>() ? 1 : 0;
            return true;
        case json::value_t::number_integer:
        {
            const auto number = value.get<json::number_integer_t>();
            if (number < lowest || number > highest)
                return false;
            result = static_cast<std::int32_t> (number);
            return true;
        }
        // The parser stores a non-negative integer as unsigned, so a plain 1, 2 or 3 arrives here.
        case json::value_t::number_unsigned:
        {
            const auto number = value.get<json::number_unsigned_t>();
            if (number > static_cast<json::number_unsigned_t> (highest))
                return false;
            result = static_cast<std::int32_t> (number);
            return true;
        }
        case json::value_t::number_float:
        {
            const auto number = value.get<json::number_float_t>();
            // Both bounds are exclusive and one beyond the range, because the cast drops the
            // fraction: 2147483647.5 still becomes 2147483647, while 2147483648.0 is refused. NaN
            // fails both comparisons. The bounds are exact in a double.
            if (! (number > static_cast<double> (lowest) - 1.0 && number < static_cast<double> (highest) + 1.0))
                return false;
            result = static_cast<std::int32_t> (number);
            return true;
        }
        default:
            return false;
    }
}

// Maps a gate in storage order to its row in the file: the output gate (2), unit 7 is row 40 * 3 +
// 7 = 127.
size_t fileRow (int gate, int unit)
{
    return static_cast<size_t> (kUnits * kModelFileGateBlock[gate] + unit);
}
} // namespace

// The first row sets the width, so no row may be shorter; extra elements of longer rows are
// dropped. A matrix of 2 rows and 3 columns becomes 3 rows of 2, with the element at [1][2] moving
// to [2][1].
std::vector<std::vector<float>> transposeMatrix (const std::vector<std::vector<float>>& matrix)
{
    if (matrix.empty())
        return {};
    const size_t columns = matrix[0].size();
    std::vector<std::vector<float>> result (columns, std::vector<float> (matrix.size(), 0.0f));
    for (size_t i = 0; i < matrix.size(); ++i)
        for (size_t j = 0; j < columns; ++j)
            result[j][i] = matrix[i][j];
    return result;
}

// Everything that can fail comes before the first write, so false leaves the network exactly as it
// was. The hidden and cell state are not touched on success either.
template <int N>
bool LstmModelSet::setWeights (LstmNetwork<N>& network, const json& document) noexcept
{
    try
    {
        Matrix inputMatrix, recurrentMatrix, denseMatrix;
        Vector inputBias, recurrentBias, denseBias;
        if (! readMatrix (document, "/state_dict/rec.weight_ih_l0", inputMatrix)
            || ! readMatrix (document, "/state_dict/rec.weight_hh_l0", recurrentMatrix)
            || ! readVector (document, "/state_dict/rec.bias_ih_l0", inputBias)
            || ! readVector (document, "/state_dict/rec.bias_hh_l0", recurrentBias)
            || ! readMatrix (document, "/state_dict/lin.weight", denseMatrix)
            || ! readVector (document, "/state_dict/lin.bias", denseBias))
            return false;

        // These are lower bounds: surplus rows and columns are accepted and ignored. They cover
        // every index used below, where nothing is checked again.
        if (! hasMinimumShape (inputMatrix, kGateRows, static_cast<size_t> (N))
            || ! hasMinimumShape (recurrentMatrix, kGateRows, kUnits)
            || inputBias.size() < kGateRows
            || recurrentBias.size() < kGateRows
            || denseMatrix.empty() || denseMatrix[0].size() < static_cast<size_t> (kUnits)
            || denseBias.empty())
            return false;

        // Two finite biases can still sum beyond float range.
        float biasSum[kGateRows];
        for (size_t row = 0; row < kGateRows; ++row)
        {
            // The file has two biases per row while the kernel adds a single one, so they are
            // joined here. The sums stay in file row order until they are copied into the layer.
            biasSum[row] = inputBias[row] + recurrentBias[row];
            if (! std::isfinite (biasSum[row]))
                return false;
        }

        // Both transposes allocate, so they happen before the first write.
        const Matrix inputByColumn = transposeMatrix (inputMatrix);
        const Matrix recurrentByColumn = transposeMatrix (recurrentMatrix);

        auto& layer = network.layer;
        layer.setInputWeights (inputByColumn);

        // The weights are stored by source unit, so that the kernel can multiply one hidden value
        // by a contiguous row of 40 targets. Candidate gate (3), source 5, unit 7 comes from row
        // 87, column 5 of the file's matrix.
        for (int unit = 0; unit < kUnits; ++unit)
            for (int source = 0; source < kUnits; ++source)
                for (int gate = 0; gate < 4; ++gate)
                    layer.recurrentWeights[gate][source][unit] = recurrentByColumn[static_cast<size_t> (source)][fileRow (gate, unit)];

        for (int gate = 0; gate < 4; ++gate)
            for (int unit = 0; unit < kUnits; ++unit)
                layer.bias[gate][unit] = biasSum[fileRow (gate, unit)];

        // The network has one output, so only the first dense row and the first bias are used.
        for (int unit = 0; unit < kUnits; ++unit)
            network.dense.weights[unit] = denseMatrix[0][static_cast<size_t> (unit)];
        network.dense.bias = denseBias[0];
        return true;
    }
    catch (...)
    {
        return false;
    }
}

template bool LstmModelSet::setWeights<1> (LstmNetwork<1>&, const json&) noexcept;
template bool LstmModelSet::setWeights<2> (LstmNetwork<2>&, const json&) noexcept;
template bool LstmModelSet::setWeights<3> (LstmNetwork<3>&, const json&) noexcept;

// The catch also covers a failed allocation or path conversion, which would otherwise end the
// program because the function is noexcept.
bool LstmModelSet::loadJson (const char* path) noexcept
{
    try
    {
        std::string bytes;
        if (path == nullptr || ! readFile (path, bytes))
            return false;
        return loadJsonFromMemory (bytes.data(), bytes.size());
    }
    catch (...)
    {
        return false;
    }
}

bool LstmModelSet::loadJsonFromMemory (const void* data, std::size_t size) noexcept
{
    try
    {
        // A null pointer with size 0 passes this test and then fails in the parser as empty text.
        if (data == nullptr && size > 0)
            return false;

        // One parse serves the input size and the weights.
        json document;
        readDocument (data, size, document);

        std::int32_t newSize = 0;
        const json* value = find (document, "/model_data/input_size");
        if (value == nullptr || ! toInputSize (*value, newSize))
            return false;

        // Only the network for this size is written. For a size other than 1, 2 or 3 no weights
        // are read, and the size is still recorded.
        bool loaded = true;
        if (newSize == 1)
            loaded = setWeights (network1, document);
        else if (newSize == 2)
            loaded = setWeights (network2, document);
        else if (newSize == 3)
            loaded = setWeights (network3, document);

        if (! loaded)
            return false;
        // Set only after the weights are in place, so a failed load keeps the previous size
        // together with the previous weights.
        inputSize = newSize;
        return true;
    }
    catch (...)
    {
        return false;
    }
}

namespace
{
// The weights of source; the running state of network stays its own.
template <int N>
void copyWeights (LstmNetwork<N>& network, const LstmNetwork<N>& source) noexcept
{
    // The assignment below replaces the whole network, state included, so the state is set aside
    // first and put back afterwards. The copies are fixed arrays on the stack and need no
    // allocation.
    auto& layer = network.layer;
    float hidden[kUnits], cell[kUnits], gateValues[4][kUnits];
    std::copy (std::begin (layer.hidden), std::end (layer.hidden), hidden);
    std::copy (std::begin (layer.cell), std::end (layer.cell), cell);
    std::copy (&layer.gateValues[0][0], &layer.gateValues[0][0] + 4 * kUnits, &gateValues[0][0]);

    network = source;

    std::copy (std::begin (hidden), std::end (hidden), layer.hidden);
    std::copy (std::begin (cell), std::end (cell), layer.cell);
    std::copy (&gateValues[0][0], &gateValues[0][0] + 4 * kUnits, &layer.gateValues[0][0]);
}
} // namespace

void LstmModelSet::copyLoadedModel (const LstmModelSet& source) noexcept
{
    // Nothing to do when copying onto itself.
    if (&source == this)
        return;
    // Only the network that the source has in use is copied; the other two keep their weights. The
    // conditioning fields are not taken over, so a ramp in this set goes on from its own last
    // value.
    if (source.inputSize == 1)
        copyWeights (network1, source.network1);
    else if (source.inputSize == 2)
        copyWeights (network2, source.network2);
    else if (source.inputSize == 3)
        copyWeights (network3, source.network3);
    inputSize = source.inputSize;
}
