#include "LstmModelSet.h"

#include <nlohmann/json.hpp>

#include <fstream>
#include <limits>

void LstmModelSet::reset() noexcept
{
    if (inputSize == 1)
        network1.reset();
    else
        network2.reset();
}

void LstmModelSet::process (const float* in, float* out, int numSamples) noexcept
{
    for (int i = 0; i < numSamples; ++i)
    {
        const float sample = in[i];
        const float y = network1.step (&sample);
        out[i] = y + sample;
    }
}

void LstmModelSet::processConditioned (const float* in, float value, float* out, int numSamples) noexcept
{
    if (numSamples > 0)
    {
        // Written as a negated equality so that a NaN on either side ramps.
        if (! (value == lastConditioning))
        {
            conditioningStep = (value - lastConditioning) / static_cast<float> (numSamples);
            conditioningRamp = true;
        }
        else
        {
            conditioningRamp = false;
        }

        for (int i = 0; i < numSamples; ++i)
        {
            const float sample = in[i];
            conditionedInput[0] = sample;
            conditionedInput[1] = conditioningRamp
                                      ? (static_cast<float> (i + 1) * conditioningStep) + lastConditioning
                                      : value;
            const float y = network2.step (conditionedInput);
            out[i] = y + sample;
        }
    }

    lastConditioning = value;
}

//==============================================================================
namespace
{
using json = nlohmann::json;
using Matrix = std::vector<std::vector<float>>;
using Vector = std::vector<float>;

constexpr int kUnits = 40;
constexpr size_t kGateRows = 160;

// Extracts the first JSON value of the file; whatever follows it is not read.
// Throws on malformed text.
bool readDocument (const char* path, json& document)
{
    std::ifstream stream (path, std::ios::in | std::ios::binary);
    if (! stream.is_open())
        return false;
    stream >> document;
    return true;
}

const json* find (const json& document, const char* pointer)
{
    const json::json_pointer location (pointer);
    if (! document.contains (location))
        return nullptr;
    return &document.at (location);
}

// Any JSON number becomes the nearest float (integers directly, fractions
// through a double); true and false count as 1 and 0.
bool toFloat (const json& value, float& result)
{
    switch (value.type())
    {
        case json::value_t::number_integer:
            result = static_cast<float> (value.get<json::number_integer_t>());
            return true;
        case json::value_t::number_unsigned:
            result = static_cast<float> (value.get<json::number_unsigned_t>());
            return true;
        case json::value_t::number_float:
            result = static_cast<float> (value.get<json::number_float_t>());
            return true;
        case json::value_t::boolean:
            result = value.get<bool>() ? 1.0f : 0.0f;
            return true;
        default:
            return false;
    }
}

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
            if (! (number > static_cast<double> (lowest) - 1.0 && number < static_cast<double> (highest) + 1.0))
                return false;
            result = static_cast<std::int32_t> (number);
            return true;
        }
        default:
            return false;
    }
}

size_t fileRow (int gate, int unit)
{
    return static_cast<size_t> (kUnits * kModelFileGateBlock[gate] + unit);
}
} // namespace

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

template <int N>
bool LstmModelSet::setWeights (LstmNetwork<N>& network, const char* path) noexcept
{
    try
    {
        json document;
        if (! readDocument (path, document))
            return false;

        Matrix inputMatrix, recurrentMatrix, denseMatrix;
        Vector inputBias, recurrentBias, denseBias;
        if (! readMatrix (document, "/state_dict/rec.weight_ih_l0", inputMatrix)
            || ! readMatrix (document, "/state_dict/rec.weight_hh_l0", recurrentMatrix)
            || ! readVector (document, "/state_dict/rec.bias_ih_l0", inputBias)
            || ! readVector (document, "/state_dict/rec.bias_hh_l0", recurrentBias)
            || ! readMatrix (document, "/state_dict/lin.weight", denseMatrix)
            || ! readVector (document, "/state_dict/lin.bias", denseBias))
            return false;

        if (! hasMinimumShape (inputMatrix, kGateRows, static_cast<size_t> (N))
            || ! hasMinimumShape (recurrentMatrix, kGateRows, kUnits)
            || inputBias.size() < kGateRows
            || recurrentBias.size() < kGateRows
            || denseMatrix.empty() || denseMatrix[0].size() < static_cast<size_t> (kUnits)
            || denseBias.empty())
            return false;

        // Both transposes allocate, so they happen before the first write.
        const Matrix inputByColumn = transposeMatrix (inputMatrix);
        const Matrix recurrentByColumn = transposeMatrix (recurrentMatrix);

        auto& layer = network.layer;
        layer.setInputWeights (inputByColumn);

        for (int unit = 0; unit < kUnits; ++unit)
            for (int source = 0; source < kUnits; ++source)
                for (int gate = 0; gate < 4; ++gate)
                    layer.recurrentWeights[gate][source][unit] = recurrentByColumn[static_cast<size_t> (source)][fileRow (gate, unit)];

        for (int gate = 0; gate < 4; ++gate)
            for (int unit = 0; unit < kUnits; ++unit)
                layer.bias[gate][unit] = inputBias[fileRow (gate, unit)] + recurrentBias[fileRow (gate, unit)];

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

template bool LstmModelSet::setWeights<1> (LstmNetwork<1>&, const char*) noexcept;
template bool LstmModelSet::setWeights<2> (LstmNetwork<2>&, const char*) noexcept;
template bool LstmModelSet::setWeights<3> (LstmNetwork<3>&, const char*) noexcept;

bool LstmModelSet::loadJson (const char* path) noexcept
{
    try
    {
        std::int32_t size = 0;
        {
            json document;
            if (path == nullptr || ! readDocument (path, document))
                return false;
            const json* value = find (document, "/model_data/input_size");
            if (value == nullptr || ! toInputSize (*value, size))
                return false;
        }

        bool loaded = true;
        if (size == 1)
            loaded = setWeights (network1, path);
        else if (size == 2)
            loaded = setWeights (network2, path);
        else if (size == 3)
            loaded = setWeights (network3, path);

        if (! loaded)
            return false;
        inputSize = size;
        return true;
    }
    catch (...)
    {
        return false;
    }
}
