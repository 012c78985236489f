#pragma once

// Writes model files of any shape for the tests: every element has a
// distinct value that is exact in float and written as an exact decimal, so
// that each destination of a weight can be checked after a load.

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

namespace modelfile
{
enum Entry { weightIh, weightHh, biasIh, biasHh, linWeight, linBias };

inline float elementValue (int salt, Entry entry, int row, int column)
{
    const int code = (salt * 4099 + static_cast<int> (entry) * 7919 + row * 97 + column * 3) % 65521;
    return static_cast<float> (code - 32760) / 4096.0f;
}

// The shape and content of a generated model file. Every field that differs
// from the defaults describes one way a file can be wrong or unusual.
struct ModelShape
{
    int salt = 0;
    std::string inputSize = "1"; // raw JSON text; empty leaves the key out
    bool withStateDict = true;
    int ihRows = 160, ihColumns = 1;
    int hhRows = 160, hhColumns = 40;
    int shortHhRow = -1; // this row of weight_hh gets one number fewer
    int biasIhCount = 160, biasHhCount = 160;
    int linRows = 1, linColumns = 40;
    int linBiasCount = 1;
    bool omitLinBias = false;
    bool booleans = false;     // a few numbers written as true / false
    std::string badElement;    // replaces weight_hh[3][5] with this JSON text

    // Further elements written as the given JSON text (column 0 in a list).
    struct Override
    {
        Entry entry;
        int row, column;
        std::string text;
    };
    std::vector<Override> overrides;
};

// weight_ih[40][0] (forget gate, unit 0) is true, bias_ih[1] false,
// weight_hh[0][2] true.
inline bool booleanAt (const ModelShape& shape, Entry entry, int row, int column, bool& value)
{
    if (! shape.booleans)
        return false;
    if (entry == weightIh && row == 40 && column == 0) { value = true; return true; }
    if (entry == biasIh && row == 1) { value = false; return true; }
    if (entry == weightHh && row == 0 && column == 2) { value = true; return true; }
    return false;
}

inline float expectedValue (const ModelShape& shape, Entry entry, int row, int column)
{
    bool flag;
    if (booleanAt (shape, entry, row, column, flag))
        return flag ? 1.0f : 0.0f;
    for (const auto& o : shape.overrides)
        if (o.entry == entry && o.row == row && o.column == column)
            return static_cast<float> (std::strtod (o.text.c_str(), nullptr));
    return elementValue (shape.salt, entry, row, column);
}

inline void writeNumber (std::ostream& out, const ModelShape& shape, Entry entry, int row, int column)
{
    bool flag;
    if (booleanAt (shape, entry, row, column, flag))
    {
        out << (flag ? "true" : "false");
        return;
    }
    if (entry == weightHh && row == 3 && column == 5 && ! shape.badElement.empty())
    {
        out << shape.badElement;
        return;
    }
    for (const auto& o : shape.overrides)
        if (o.entry == entry && o.row == row && o.column == column)
        {
            out << o.text;
            return;
        }
    char text[64];
    std::snprintf (text, sizeof text, "%.12f", static_cast<double> (elementValue (shape.salt, entry, row, column)));
    out << text;
}

inline void writeRows (std::ostream& out, const ModelShape& shape, Entry entry, int rows, int columns, int shortRow = -1)
{
    out << "[";
    for (int r = 0; r < rows; ++r)
    {
        out << (r > 0 ? ", [" : "[");
        const int count = r == shortRow ? columns - 1 : columns;
        for (int c = 0; c < count; ++c)
        {
            if (c > 0)
                out << ", ";
            writeNumber (out, shape, entry, r, c);
        }
        out << "]";
    }
    out << "]";
}

inline void writeList (std::ostream& out, const ModelShape& shape, Entry entry, int count)
{
    out << "[";
    for (int i = 0; i < count; ++i)
    {
        if (i > 0)
            out << ", ";
        writeNumber (out, shape, entry, i, 0);
    }
    out << "]";
}

inline std::string modelText (const ModelShape& shape)
{
    std::ostringstream out;
    out << "{\"model_data\": {\"model\": \"SimpleRNN\"";
    if (! shape.inputSize.empty())
        out << ", \"input_size\": " << shape.inputSize;
    out << ", \"skip\": 1, \"output_size\": 1, \"unit_type\": \"LSTM\", \"num_layers\": 1, \"hidden_size\": 40, \"bias_fl\": true}";
    if (shape.withStateDict)
    {
        out << ", \"state_dict\": {\"rec.weight_ih_l0\": ";
        writeRows (out, shape, weightIh, shape.ihRows, shape.ihColumns);
        out << ", \"rec.weight_hh_l0\": ";
        writeRows (out, shape, weightHh, shape.hhRows, shape.hhColumns, shape.shortHhRow);
        out << ", \"rec.bias_ih_l0\": ";
        writeList (out, shape, biasIh, shape.biasIhCount);
        out << ", \"rec.bias_hh_l0\": ";
        writeList (out, shape, biasHh, shape.biasHhCount);
        out << ", \"lin.weight\": ";
        writeRows (out, shape, linWeight, shape.linRows, shape.linColumns);
        if (! shape.omitLinBias)
        {
            out << ", \"lin.bias\": ";
            writeList (out, shape, linBias, shape.linBiasCount);
        }
        out << "}";
    }
    out << "}";
    return out.str();
}

inline ModelShape withInputSize (int n, int salt = 0)
{
    ModelShape shape;
    shape.salt = salt;
    shape.inputSize = std::to_string (n);
    shape.ihColumns = n;
    return shape;
}

} // namespace modelfile
