// The two shipped model files: their exact text form, and that the C++
// network reproduces the circuit each one was trained on, on a stored
// held-out clip (tools/training/ renders the clips and trains the models).

#include "model/LstmModelSet.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace
{
// One row per shipped file; both parameterised tests run once for each row.
struct ShippedModel
{
    const char* name;
    const char* file;
    const char* clip;   // tests/training/data/<clip>_in.f32 and _circuit.f32
    // Upper bound for the error-to-signal ratio of the model's output: 0.005 allows an error
    // energy of 0.5 % of the circuit's. The held-out test also requires the raw input to miss by
    // more than 20 times this, so above 0.1 for Soft and 0.4 for Hard.
    double esrGoal;
};

const ShippedModel kModels[] = {
    { "Soft", "MRVSoft.json", "soft", 0.005 },
    { "Hard", "MRVHard.json", "hard", 0.02 },
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// ShippedModel; without it failures would show the struct's raw bytes.
void PrintTo (const ShippedModel& model, std::ostream* os) { *os << model.name; }

std::string readText (const std::string& path)
{
    // Binary mode keeps every byte as stored, which the byte-for-byte comparison needs. A file
    // that cannot be opened gives an empty string, so callers check the size.
    std::ifstream in (path, std::ios::binary);
    return { std::istreambuf_iterator<char> (in), std::istreambuf_iterator<char>() };
}

std::vector<float> readFloats (const std::string& path)
{
    const std::string bytes = readText (path);
    // The division drops trailing bytes that do not fill a float. The samples are taken in the
    // machine's own byte order.
    std::vector<float> samples (bytes.size() / sizeof (float));
    std::memcpy (samples.data(), bytes.data(), samples.size() * sizeof (float));
    return samples;
}

// The shortest text that reads back as v, laid out as Python's repr() does:
// positional for decimal exponents -4..15, otherwise d.ddde-XX.
std::string shortestRepr (double v)
{
    char buf[64];
    // With no precision given, to_chars picks the fewest digits that read back as the same double.
    // The scientific form guarantees an 'e' to split at and has at least two exponent digits, as
    // in 1e-05, just like Python's.
    const auto res = std::to_chars (buf, buf + sizeof buf, v, std::chars_format::scientific);
    std::string sci (buf, res.ptr);
    std::string sign;
    if (sci[0] == '-')
    {
        // Taken from the text rather than by comparing with zero, so -0.0 keeps its sign.
        sign = "-";
        sci.erase (0, 1);
    }
    const auto e = sci.find ('e');
    const int exponent = std::stoi (sci.substr (e + 1));
    if (exponent < -4 || exponent >= 16)
        return sign + sci;
    std::string digits;
    for (char c : sci.substr (0, e))
        if (c != '.')
            digits += c;
    // 0.0001 arrives as 1e-04: exponent -4 puts three zeros between the point and the digit 1.
    if (exponent < 0)
        return sign + "0." + std::string (static_cast<size_t> (-exponent - 1), '0') + digits;
    // The exponent fixes how many digits stand before the point: 123.25 arrives as 1.2325e+02, so
    // three of the digits 12325 go in front. When the digits run out, zeros fill up and ".0" keeps
    // the number a float, as in 1.0.
    const auto intDigits = static_cast<size_t> (exponent + 1);
    if (digits.size() <= intDigits)
        return sign + digits + std::string (intDigits - digits.size(), '0') + ".0";
    return sign + digits.substr (0, intDigits) + "." + digits.substr (intDigits);
}

// Writes a parsed document back in the shipped layout; the file must equal
// it byte for byte. Counts the float numbers and flags any that is not
// exactly a 32-bit float.
struct Layout
{
    // Both counters add up over the recursion and are never cleared, so each document needs a
    // fresh Layout.
    int floats = 0;
    int notFloat32 = 0;

    std::string write (const nlohmann::ordered_json& j)
    {
        if (j.is_object())
        {
            std::string s = "{";
            bool first = true;
            for (const auto& [key, value] : j.items())
            {
                // A comma and a colon are each followed by one space, unlike the compact output of
                // dump().
                s += (first ? "\"" : ", \"") + key + "\": " + write (value);
                first = false;
            }
            return s + "}";
        }
        if (j.is_array())
        {
            std::string s = "[";
            for (size_t i = 0; i < j.size(); ++i)
                s += (i ? ", " : "") + write (j[i]);
            return s + "]";
        }
        // Integers and booleans such as hidden_size fall through to dump() and are not counted.
        if (j.is_number_float())
        {
            const double v = j.get<double>();
            ++floats;
            // Narrowing and widening again changes any value that needs more than float precision:
            // 0.10000000149011612 survives, 0.1 does not.
            if (static_cast<double> (static_cast<float> (v)) != v)
                ++notFloat32;
            return shortestRepr (v);
        }
        return j.dump();
    }
};

// Keys come back in file order, because ordered_json does not sort them, so comparing the result
// also checks the order.
std::vector<std::string> keysOf (const nlohmann::ordered_json& j)
{
    std::vector<std::string> keys;
    for (const auto& item : j.items())
        keys.push_back (item.key());
    return keys;
}

class ShippedModelTest : public ::testing::TestWithParam<ShippedModel>
{
protected:
    std::string path() const { return std::string (MORVANE_RESOURCES_DIR) + "/" + GetParam().file; }
};

// Pins the number writer on its own, so that a mismatch in the layout test can be traced to the
// file instead. The cases include both sides of the switch at 0.0001 and 1e-05.
TEST (ShortestRepr, MatchesPythonLayout)
{
    const struct { double value; const char* text; } cases[] = {
        { 0.0, "0.0" },
        { -0.0, "-0.0" },
        { 1.0, "1.0" },
        { 0.5, "0.5" },
        { 0.0001, "0.0001" },
        { 1e-05, "1e-05" },
        { static_cast<double> (-8.399446e-05f), "-8.399446232942864e-05" },
        { static_cast<double> (0.1f), "0.10000000149011612" },
        { 123.25, "123.25" },
        { 1e16, "1e+16" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (shortestRepr (c.value), c.text) << c.value;
}

TEST_P (ShippedModelTest, FileHasTheShippedTextForm)
{
    const std::string text = readText (path());
    ASSERT_FALSE (text.empty()) << path();
    for (size_t i = 0; i < text.size(); ++i)
        ASSERT_TRUE (text[i] >= 0x20 && text[i] <= 0x7e) << "byte " << i << " is not printable ASCII (line break, control or non-ASCII)";

    const auto doc = nlohmann::ordered_json::parse (text);
    EXPECT_EQ (keysOf (doc), (std::vector<std::string> { "model_data", "state_dict" }));
    // dump() writes no spaces, so this checks values and key order only; the spacing is left to
    // Layout below.
    EXPECT_EQ (doc["model_data"].dump(),
               R"({"model":"SimpleRNN","input_size":1,"skip":1,"output_size":1,"unit_type":"LSTM","num_layers":1,"hidden_size":40,"bias_fl":true})");

    const auto& sd = doc["state_dict"];
    EXPECT_EQ (keysOf (sd), (std::vector<std::string> { "rec.weight_ih_l0", "rec.weight_hh_l0", "rec.bias_ih_l0",
                                                        "rec.bias_hh_l0", "lin.weight", "lin.bias" }));
    // 160 rows are four LSTM gates of 40 hidden units each. A cols of 0 stands for a flat list of
    // numbers.
    const struct { const char* key; size_t rows; size_t cols; } shapes[] = {
        { "rec.weight_ih_l0", 160, 1 }, { "rec.weight_hh_l0", 160, 40 }, { "rec.bias_ih_l0", 160, 0 },
        { "rec.bias_hh_l0", 160, 0 },   { "lin.weight", 1, 40 },         { "lin.bias", 1, 0 },
    };
    for (const auto& s : shapes)
    {
        const auto& entry = sd[s.key];
        ASSERT_EQ (entry.size(), s.rows) << s.key;
        for (const auto& row : entry)
            ASSERT_EQ (row.is_array() ? row.size() : 0u, s.cols) << s.key;
    }

    Layout layout;
    EXPECT_EQ (layout.write (doc), text) << "separators, key order or number form differ from the shipped layout";
    // The sum of the shapes above: 160 + 6400 + 160 + 160 + 40 + 1. A weight written as an integer
    // would make the count fall short.
    EXPECT_EQ (layout.floats, 6921);
    EXPECT_EQ (layout.notFloat32, 0);
}

// Error energy divided by target energy: an output at 0.9 of the target gives 0.01. The output
// must be at least as long as the target, and the target must not be all zeros.
double esr (const std::vector<float>& output, const std::vector<float>& target)
{
    double err = 0.0, energy = 0.0;
    for (size_t i = 0; i < target.size(); ++i)
    {
        const double d = static_cast<double> (target[i]) - output[i];
        err += d * d;
        energy += static_cast<double> (target[i]) * target[i];
    }
    return err / energy;
}

TEST_P (ShippedModelTest, ReproducesItsCircuitOnAHeldOutClip)
{
    const std::string data = std::string (MORVANE_SOURCE_DIR) + "/tests/training/data/" + GetParam().clip;
    const auto input = readFloats (data + "_in.f32");
    const auto circuit = readFloats (data + "_circuit.f32");
    // Also catches a missing clip, which reads as empty, before the ratio is computed.
    ASSERT_EQ (input.size(), 24000u);
    ASSERT_EQ (circuit.size(), input.size());
    // the clip must tell a working model from a network that passes its input through
    ASSERT_GT (esr (input, circuit), 20 * GetParam().esrGoal);

    auto set = std::make_unique<LstmModelSet>();
    ASSERT_TRUE (set->loadJson (path().c_str()));
    EXPECT_EQ (set->inputSize, 1);
    set->reset();
    std::vector<float> output (input.size());
    constexpr int block = 480;
    // The blocks are consecutive pieces of one signal, so there is no reset between them. 24000
    // samples make exactly 50 blocks; the min covers a length that does not divide evenly.
    for (size_t pos = 0; pos < input.size(); pos += block)
        set->process (input.data() + pos, output.data() + pos, static_cast<int> (std::min<size_t> (block, input.size() - pos)));
    EXPECT_LT (esr (output, circuit), GetParam().esrGoal);
}

// The generator puts Soft or Hard into the test names, so the names must be unique and hold only
// letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P (Models, ShippedModelTest, ::testing::ValuesIn (kModels),
                          [] (const auto& info) { return std::string (info.param.name); });
} // namespace
