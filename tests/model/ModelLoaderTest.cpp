/*
 * Loads generated model texts into an LstmModelSet and compares the result value by value and byte
 * by byte. The texts come from a ModelShape, and expectedValue gives for the same shape the number
 * that each weight must hold after the load. The table in EdgeCases runs its texts from a file and
 * from memory on a set made by preparedSet, next to a copy taken before the load that shows what
 * must stay as it was. The other tests cover repeated loads, copies between sets, UTF-8 paths,
 * loads of different sizes into one set, and transposeMatrix by itself.
 */
#include "ModelFileWriter.h"
#include "ScratchDirectory.h"

#include "model/LstmModelSet.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace
{
namespace fs = std::filesystem;

using namespace modelfile;

// Recomputes every expected number from the shape, so the shape has to be the one the file was
// written from, salt included. Comparison is exact: generated values are multiples of 1/4096 below
// 8 in magnitude, which float holds without rounding.
template <int N>
void expectNetworkHolds (const LstmNetwork<N>& network, const ModelShape& shape, const std::string& name)
{
    // Maps the gate index in memory to a block of 40 rows in the file. Gate 2 (o), unit 5 is found
    // in row 40 * 3 + 5 = 125.
    constexpr int fileBlock[4] = { 1, 0, 3, 2 }; // f, i, o, g in the file's i, f, g, o order
    const auto& layer = network.layer;
    int mismatches = 0;
    // The counter moves only on a mismatch, so one call reports the first five and stays quiet
    // about the rest; a wrong gate order would otherwise print thousands of lines.
    auto check = [&] (float actual, float expected, const char* what, int g, int a, int b) {
        if (actual != expected && mismatches++ < 5)
            ADD_FAILURE() << name << ": " << what << "[" << g << "][" << a << "][" << b << "] = " << actual << ", expected " << expected;
    };
    for (int g = 0; g < 4; ++g)
        for (int u = 0; u < 40; ++u)
        {
            const int row = 40 * fileBlock[g] + u;
            // The file stores a row per unit, memory a column per input with the unit last, so the
            // indices swap sides here.
            for (int j = 0; j < N; ++j)
                check (layer.inputWeights[g][j][u], expectedValue (shape, weightIh, row, j), "inputWeights", g, j, u);
            // Column 0 is held a second time in firstInputWeights, for every N, and both places
            // must agree with the file.
            check (layer.firstInputWeights[g][u], expectedValue (shape, weightIh, row, 0), "firstInputWeights", g, 0, u);
            for (int k = 0; k < 40; ++k)
                check (layer.recurrentWeights[g][k][u], expectedValue (shape, weightHh, row, k), "recurrentWeights", g, k, u);
            // The layer keeps one bias per unit, the sum of the file's two. The sum of two
            // generated values is still exact in float, so no tolerance is needed.
            check (layer.bias[g][u], expectedValue (shape, biasIh, row, 0) + expectedValue (shape, biasHh, row, 0), "bias", g, 0, u);
        }
    for (int u = 0; u < 40; ++u)
        check (network.dense.weights[u], expectedValue (shape, linWeight, 0, u), "dense.weights", 0, 0, u);
    check (network.dense.bias, expectedValue (shape, linBias, 0, 0), "dense.bias", 0, 0, 0);
}

// Stricter than comparing values: 0.0f and -0.0f differ, while NaNs with equal bits match. Padding
// counts too, which is why the whole sets compared in these tests start as copies of one another.
template <class T>
bool sameBytes (const T& a, const T& b)
{
    return std::memcmp (&a, &b, sizeof (T)) == 0;
}

class ModelLoaderTest : public ::testing::Test
{
protected:
    std::string write (const std::string& name, const std::string& content) { return directory.write (name, content); }

    // A set holding weights in network1 and network2 and some state, so that
    // "unchanged" means something.
    std::unique_ptr<LstmModelSet> preparedSet()
    {
        // The order matters: the size 1 file comes last, so the set is left with input size 1 and
        // weights in both networks. Salts 50 and 60 differ from the 7 used in EdgeCases, so old
        // weights can't pass for newly loaded ones. EXPECT is used since ASSERT needs a function
        // that returns void.
        auto set = std::make_unique<LstmModelSet>();
        EXPECT_TRUE (set->loadJson (write ("prep2.json", modelText (withInputSize (2, 50))).c_str()));
        EXPECT_TRUE (set->loadJson (write ("prep1.json", modelText (withInputSize (1, 60))).c_str()));
        float samples[16];
        for (int i = 0; i < 16; ++i)
            samples[i] = 0.05f * static_cast<float> (i);
        // Both calls work in place, so the second takes the first one's output as its input.
        // Together they move the state of network1 and network2 away from its starting values.
        set->process (samples, samples, 16);
        set->processConditioned (samples, 0.5f, samples, 16);
        return set;
    }

    ScratchDirectory directory;
};

TEST_F (ModelLoaderTest, EdgeCases)
{
    // One row of the table. The last three fields are read only after a true result, so rows that
    // expect a failure fill them with 0, 0 and {}.
    struct Case
    {
        std::string name;
        // Called inside the loop, once for each pass, so the large texts don't all exist at the
        // same time.
        std::function<std::string()> content; // nullptr: the file does not exist
        bool result;
        int filledNetwork;          // 0: none
        std::int32_t inputSize;     // after a true result
        ModelShape expectedWeights;  // of the filled network
    };

    // The change is applied after the size and salt are set and can therefore contradict them:
    // with n = 2, setting ihColumns to 1 yields a file that declares two inputs but has one
    // column.
    auto shape = [] (std::function<void (ModelShape&)> change, int n = 1) {
        ModelShape s = withInputSize (n, 7);
        change (s);
        return s;
    };
    // The inner lambda holds its own copy of the shape. A reference would dangle, because the
    // table passes temporaries that are gone by the time the loop asks for the text.
    auto text = [] (const ModelShape& s) { return [s] { return modelText (s); }; };

    const ModelShape one = withInputSize (1, 7);
    const ModelShape two = withInputSize (2, 7);
    const ModelShape three = withInputSize (3, 7);
    // Declares one input but writes two columns. The load must succeed and use column 0 only.
    const ModelShape wideInput = shape ([] (ModelShape& s) { s.ihColumns = 2; });
    // Every entry has more rows, columns or numbers than the network takes. Element values depend
    // on row and column alone, so the leading part still has its usual values and the surplus must
    // be ignored.
    const ModelShape larger = shape ([] (ModelShape& s) { s.ihRows = 170; s.hhRows = 165; s.hhColumns = 44; s.biasIhCount = 161; s.biasHhCount = 200; s.linColumns = 41; s.linBiasCount = 3; });
    const ModelShape twoLinRows = shape ([] (ModelShape& s) { s.linRows = 2; });
    const ModelShape booleans = shape ([] (ModelShape& s) { s.booleans = true; });
    // An override changes both the written text and what expectedValue returns, so a row whose
    // load succeeds can be checked with the same shape.
    auto withElement = [&] (Entry entry, int row, int column, const std::string& json) {
        return shape ([=] (ModelShape& s) { s.overrides.push_back ({ entry, row, column, json }); });
    };
    // The finite float of greatest magnitude, negated. It must load unchanged, which places the
    // limit for refusal just beyond it.
    const ModelShape largestFloat = withElement (weightHh, 10, 3, "-3.4028234663852886e38");
    // Each 3e38 is below the float maximum of about 3.4e38, but their sum of 6e38 isn't. Checking
    // the two parts alone would let an infinite bias into the layer.
    ModelShape biasesSumBeyondRange = withElement (biasIh, 7, 0, "3e38");
    biasesSumBeyondRange.overrides.push_back ({ biasHh, 7, 0, "3e38" });
    // The rows about surrounding text, comments and truncation build on this valid document, so
    // what they add or cut is the only reason for their result.
    const std::string document = modelText (one);

    // Input sizes truncate toward zero: 1.9 loads like 1, and -0.5 counts as 0. 4294967297 is 2^32
    // + 1 and must be refused, since wrapping to 32 bits would turn it into 1. Sizes 0, 4 and -1
    // load without a state_dict and fill no network, while size 1 needs one. In "two documents"
    // the second has size 2 and salt 9, so reading on past the first would show in network2. The
    // integer with 400 zeros exceeds even double, unlike 1e300.
    const std::vector<Case> cases = {
        { "input size 1", text (one), true, 1, 1, one },
        { "input size 2 fills network2", text (two), true, 2, 2, two },
        { "input size 3 fills network3", text (three), true, 3, 3, three },
        { "input size 1.9 loads like 1", text (shape ([] (ModelShape& s) { s.inputSize = "1.9"; })), true, 1, 1, one },
        { "input size true loads like 1", text (shape ([] (ModelShape& s) { s.inputSize = "true"; })), true, 1, 1, one },
        { "input size 2.0 in exponent form", text (shape ([] (ModelShape& s) { s.inputSize = "0.2e1"; }, 2)), true, 2, 2, two },
        { "input size 0 without state_dict", text (shape ([] (ModelShape& s) { s.inputSize = "0"; s.withStateDict = false; })), true, 0, 0, {} },
        { "input size 4 without state_dict", text (shape ([] (ModelShape& s) { s.inputSize = "4"; s.withStateDict = false; })), true, 0, 4, {} },
        { "input size -1 without state_dict", text (shape ([] (ModelShape& s) { s.inputSize = "-1"; s.withStateDict = false; })), true, 0, -1, {} },
        { "input size false is 0", text (shape ([] (ModelShape& s) { s.inputSize = "false"; s.withStateDict = false; })), true, 0, 0, {} },
        { "input size -0.5 truncates to 0", text (shape ([] (ModelShape& s) { s.inputSize = "-0.5"; })), true, 0, 0, {} },
        { "input size as a string", text (shape ([] (ModelShape& s) { s.inputSize = "\"1\""; })), false, 0, 0, {} },
        { "input size null", text (shape ([] (ModelShape& s) { s.inputSize = "null"; })), false, 0, 0, {} },
        { "input size as an array", text (shape ([] (ModelShape& s) { s.inputSize = "[1]"; })), false, 0, 0, {} },
        { "input size missing", text (shape ([] (ModelShape& s) { s.inputSize = ""; })), false, 0, 0, {} },
        { "input size beyond int32", text (shape ([] (ModelShape& s) { s.inputSize = "4294967297"; })), false, 0, 0, {} },
        { "input size 1e300", text (shape ([] (ModelShape& s) { s.inputSize = "1e300"; })), false, 0, 0, {} },
        { "input size 1 with two columns", text (wideInput), true, 1, 1, wideInput },
        { "input size 2 with one column", text (shape ([] (ModelShape& s) { s.ihColumns = 1; }, 2)), false, 0, 0, {} },
        { "159 input rows", text (shape ([] (ModelShape& s) { s.ihRows = 159; })), false, 0, 0, {} },
        { "159 recurrent rows", text (shape ([] (ModelShape& s) { s.hhRows = 159; })), false, 0, 0, {} },
        { "39 recurrent columns", text (shape ([] (ModelShape& s) { s.hhColumns = 39; })), false, 0, 0, {} },
        { "fifth recurrent row short", text (shape ([] (ModelShape& s) { s.shortHhRow = 4; })), false, 0, 0, {} },
        { "159 recurrent biases", text (shape ([] (ModelShape& s) { s.biasHhCount = 159; })), false, 0, 0, {} },
        { "159 input biases", text (shape ([] (ModelShape& s) { s.biasIhCount = 159; })), false, 0, 0, {} },
        { "empty lin.bias", text (shape ([] (ModelShape& s) { s.linBiasCount = 0; })), false, 0, 0, {} },
        { "no lin.bias", text (shape ([] (ModelShape& s) { s.omitLinBias = true; })), false, 0, 0, {} },
        { "39 dense weights", text (shape ([] (ModelShape& s) { s.linColumns = 39; })), false, 0, 0, {} },
        { "no lin.weight rows", text (shape ([] (ModelShape& s) { s.linRows = 0; })), false, 0, 0, {} },
        { "no state_dict", text (shape ([] (ModelShape& s) { s.withStateDict = false; })), false, 0, 0, {} },
        { "a string among the weights", text (shape ([] (ModelShape& s) { s.badElement = "\"0.5\""; })), false, 0, 0, {} },
        { "a null among the weights", text (shape ([] (ModelShape& s) { s.badElement = "null"; })), false, 0, 0, {} },
        { "an array among the weights", text (shape ([] (ModelShape& s) { s.badElement = "[0.5]"; })), false, 0, 0, {} },
        { "entries larger than needed", text (larger), true, 1, 1, larger },
        { "lin.weight with two rows", text (twoLinRows), true, 1, 1, twoLinRows },
        { "booleans among the weights", text (booleans), true, 1, 1, booleans },
        { "the largest float as a weight", text (largestFloat), true, 1, 1, largestFloat },
        { "a weight of 1e300", text (withElement (weightHh, 3, 5, "1e300")), false, 0, 0, {} },
        { "a weight just beyond float range", text (withElement (weightIh, 12, 0, "-3.5e38")), false, 0, 0, {} },
        { "an input bias of 1e39", text (withElement (biasIh, 0, 0, "1e39")), false, 0, 0, {} },
        { "a dense weight of -1e300", text (withElement (linWeight, 0, 39, "-1e300")), false, 0, 0, {} },
        { "a dense bias of 1e300", text (withElement (linBias, 0, 0, "1e300")), false, 0, 0, {} },
        { "an integer weight beyond every float", text (withElement (weightHh, 0, 0, "1" + std::string (400, '0'))), false, 0, 0, {} },
        { "two biases whose sum is beyond float range", text (biasesSumBeyondRange), false, 0, 0, {} },
        { "byte order mark", [&] { return "\xEF\xBB\xBF" + document; }, true, 1, 1, one },
        { "two documents", [&] { return document + "\n" + modelText (withInputSize (2, 9)); }, true, 1, 1, one },
        { "text after the document", [&] { return document + " trailing } garbage"; }, true, 1, 1, one },
        { "whitespace around", [&] { return "\n\t " + document + "\n\n"; }, true, 1, 1, one },
        { "a comment", [&] { return "{ /* weights */ " + document.substr (1); }, false, 0, 0, {} },
        { "a line comment", [&] { return "// model\n" + document; }, false, 0, 0, {} },
        { "truncated", [&] { return document.substr (0, document.size() / 2); }, false, 0, 0, {} },
        { "one byte short", [&] { return document.substr (0, document.size() - 1); }, false, 0, 0, {} },
        { "empty file", [] { return std::string(); }, false, 0, 0, {} },
        { "not an object", [] { return std::string ("[1, 2, 3]"); }, false, 0, 0, {} },
        { "model_data not an object", [] { return std::string ("{\"model_data\": [1], \"state_dict\": {}}"); }, false, 0, 0, {} },
        { "state_dict an array", [] { return std::string ("{\"model_data\": {\"input_size\": 1}, \"state_dict\": [1]}"); }, false, 0, 0, {} },
        { "missing file", nullptr, false, 0, 0, {} },
    };

    // Gives each written text a file name of its own, so a pass can't read what an earlier one
    // left behind.
    int index = 0;
    for (const auto& c : cases)
      for (const bool fromMemory : { false, true })
      {
        // A missing file has no counterpart in memory.
        if (fromMemory && ! c.content)
            continue;
        SCOPED_TRACE (c.name + (fromMemory ? " (from memory)" : " (from a file)"));
        const std::string content = c.content ? c.content() : std::string();
        const std::string path = c.content ? write ("case" + std::to_string (index++) + ".json", content)
                                           : (directory / "does-not-exist.json").string();
        // A new set for each pass, so a row can't succeed on weights left by the row before it.
        auto set = preparedSet();
        const auto before = std::make_unique<LstmModelSet> (*set);

        // A wrong result ends the whole test here, as the checks below depend on which branch
        // applies. The memory variant gets the length explicitly, which for the empty file is 0.
        ASSERT_EQ (fromMemory ? set->loadJsonFromMemory (content.data(), content.size()) : set->loadJson (path.c_str()), c.result);
        if (! c.result)
        {
            // Covers weights, state, input size and ramp together. A loader that wrote straight
            // into the set and met the bad number halfway would be caught here.
            EXPECT_TRUE (sameBytes (*set, *before)) << "a failed load changed the set";
            continue;
        }

        EXPECT_EQ (set->inputSize, c.inputSize);
        // Only the network of the declared size may change. The others are compared as a whole,
        // state included.
        if (c.filledNetwork == 1)
            expectNetworkHolds (set->network1, c.expectedWeights, c.name);
        else
            EXPECT_TRUE (sameBytes (set->network1, before->network1)) << "network1 changed";
        if (c.filledNetwork == 2)
            expectNetworkHolds (set->network2, c.expectedWeights, c.name);
        else
            EXPECT_TRUE (sameBytes (set->network2, before->network2)) << "network2 changed";
        if (c.filledNetwork == 3)
            expectNetworkHolds (set->network3, c.expectedWeights, c.name);
        else
            EXPECT_TRUE (sameBytes (set->network3, before->network3)) << "network3 changed";

        // The loader never touches state or the conditioning ramp.
        EXPECT_TRUE (sameBytes (set->network1.layer.hidden, before->network1.layer.hidden));
        // The network just filled had no whole comparison above, so its state is compared
        // separately.
        EXPECT_TRUE (sameBytes (set->network1.layer.cell, before->network1.layer.cell));
        EXPECT_TRUE (sameBytes (set->network2.layer.hidden, before->network2.layer.hidden));
        EXPECT_TRUE (sameBytes (set->network2.layer.cell, before->network2.layer.cell));
        EXPECT_TRUE (sameBytes (set->network2.layer.gateValues, before->network2.layer.gateValues));
        // preparedSet ended with a conditioned call at 0.5, so a loader that put the ramp back to
        // 0 would be noticed.
        EXPECT_EQ (set->lastConditioning, before->lastConditioning);
      }
}

TEST_F (ModelLoaderTest, LoadingAgainGivesTheSameWeights)
{
    const auto path = write ("model.json", modelText (withInputSize (1, 3)));
    auto first = std::make_unique<LstmModelSet>();
    ASSERT_TRUE (first->loadJson (path.c_str()));
    // The second load runs over weights that are already there. Anything added to instead of
    // assigned, such as the bias sum, would come out doubled.
    auto second = std::make_unique<LstmModelSet> (*first);
    ASSERT_TRUE (second->loadJson (path.c_str()));
    EXPECT_TRUE (sameBytes (*first, *second));
}

TEST_F (ModelLoaderTest, CopyingALoadedModelEqualsLoadingTheSameText)
{
    // For every input size, the copy gives what the load gives, state kept.
    for (const int n : { 1, 2, 3, 5 })
    {
        // Size 5 goes beyond network1 to network3, yet its load must succeed and the copy must
        // match it as well.
        SCOPED_TRACE (n);
        const auto text = modelText (withInputSize (n, 11));
        auto source = std::make_unique<LstmModelSet>();
        ASSERT_TRUE (source->loadJsonFromMemory (text.data(), text.size()));

        // Both targets begin with the same bytes and have processed samples, unlike the source. If
        // copyLoadedModel also took over the source's state, the final comparison would fail.
        auto loaded = preparedSet();
        auto copied = std::make_unique<LstmModelSet> (*loaded);
        ASSERT_TRUE (loaded->loadJsonFromMemory (text.data(), text.size()));
        copied->copyLoadedModel (*source);
        EXPECT_TRUE (sameBytes (*loaded, *copied));
    }
}

TEST_F (ModelLoaderTest, APathIsReadAsUtf8)
{
    // The name holds a two-byte and a three-byte UTF-8 character. A hex escape runs on over any
    // hex digits that follow, so the next character has to be something else, as "l", "-" and "."
    // are here.
    const auto path = write ("mod\xC3\xA8le-\xE2\x82\xAC.json", modelText (withInputSize (1, 4)));
    auto set = std::make_unique<LstmModelSet>();
    ASSERT_TRUE (set->loadJson (path.c_str()));
    expectNetworkHolds (set->network1, withInputSize (1, 4), "network1");
}

TEST_F (ModelLoaderTest, EachNetworkKeepsItsWeightsUntilAFileOfItsOwnSize)
{
    // Different salts tell the two files apart. The later load decides inputSize but must leave
    // network2 with the weights of the earlier one.
    auto set = std::make_unique<LstmModelSet>();
    ASSERT_TRUE (set->loadJson (write ("two.json", modelText (withInputSize (2, 1))).c_str()));
    ASSERT_TRUE (set->loadJson (write ("one.json", modelText (withInputSize (1, 2))).c_str()));
    EXPECT_EQ (set->inputSize, 1);
    expectNetworkHolds (set->network1, withInputSize (1, 2), "network1");
    expectNetworkHolds (set->network2, withInputSize (2, 1), "network2");
    // No file of size 3 was loaded, so these weights must still be the zeros of a new set.
    for (float w : set->network3.dense.weights)
        EXPECT_EQ (w, 0.0f);
}

// The first row's length of 3 sets the number of result rows, so the 99 in column 3 of the second
// row is dropped. The 6 at [1][2] ends up at [2][1].
TEST (TransposeMatrix, SwapsRowsAndColumnsUpToTheFirstRowsLength)
{
    const std::vector<std::vector<float>> matrix = { { 1, 2, 3 }, { 4, 5, 6, 99 } };
    const std::vector<std::vector<float>> expected = { { 1, 4 }, { 2, 5 }, { 3, 6 } };
    EXPECT_EQ (transposeMatrix (matrix), expected);
}
} // namespace
