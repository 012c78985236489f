// Runs the morvane-lstm tool as a user would and checks what it leaves
// behind: correct output on success, no output and a message on failure.

#include "ModelFileWriter.h"
#include "ScratchDirectory.h"

#include "model/LstmModelSet.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <memory>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace
{
namespace fs = std::filesystem;

// Each test gets its own folder with two valid models, a broken one and an input signal. A test
// passes these paths to run, then looks at the exit status, at messages and at the output file.
class RunnerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The salts differ, so mixing up the two models would change the output.
        model1 = write ("model1.json", modelfile::modelText (modelfile::withInputSize (1, 4)));
        model2 = write ("model2.json", modelfile::modelText (modelfile::withInputSize (2, 5)));
        // 500 bytes reach past model_data and end inside weight_ih, so the text starts out as a
        // valid model and then breaks off.
        broken = write ("broken.json", modelfile::modelText (modelfile::withInputSize (1, 4)).substr (0, 500));
        // The remainder runs from 0 to 100, which gives samples from -0.4 to 0.4. The first ones
        // are -0.4, -0.104 and 0.192: large jumps that keep the network's state moving.
        for (int i = 0; i < 1000; ++i)
            signal.push_back (0.4f * static_cast<float> ((i * 37) % 101 - 50) / 50.0f);
        // The tool's input format is bare floats in the machine's byte order, without a header.
        input = write ("in.f32", std::string (reinterpret_cast<const char*> (signal.data()), signal.size() * sizeof (float)));
        // Only the name is set here. The file must not exist until the tool writes it, as some
        // tests check for its absence.
        output = (directory / "out.f32").string();
    }
    std::string write (const std::string& name, const std::string& content) { return directory.write (name, content); }

    // Exit status of the runner with these arguments; stderr lands in
    // `messages`.
    int run (const std::string& arguments)
    {
        // The shell empties this file at each run, so messages holds the text of the latest run
        // only.
        const auto log = directory / "stderr.txt";
        // The tool and log paths are quoted here, but the arguments go to the shell as given, so
        // callers quote their own paths. Single quotes keep spaces intact; a path that contains
        // one itself would end the quoting early.
        const std::string command = std::string ("'") + MORVANE_LSTM_RUNNER + "' " + arguments + " >/dev/null 2>'" + log.string() + "'";
        const int status = std::system (command.c_str());
        std::ifstream stream (log);
        messages.assign (std::istreambuf_iterator<char> (stream), std::istreambuf_iterator<char>());
        // std::system returns a wait status, not an exit code. If a signal ends the tool, the
        // shell either reports a code above 128 or was itself replaced by the tool, which gives -1
        // here. Neither passes for an exit of 0, 1 or 2.
        return WIFEXITED (status) ? WEXITSTATUS (status) : -1;
    }

    // A missing file gives an empty vector, and bytes after the last whole sample are dropped, so
    // callers compare the size before the content.
    std::vector<float> readOutput()
    {
        std::ifstream stream (output, std::ios::binary);
        // The extra parentheses keep this from being parsed as a function declaration.
        const std::string bytes ((std::istreambuf_iterator<char> (stream)), std::istreambuf_iterator<char>());
        std::vector<float> samples (bytes.size() / sizeof (float));
        std::memcpy (samples.data(), bytes.data(), samples.size() * sizeof (float));
        return samples;
    }

    ScratchDirectory directory;
    std::string model1, model2, broken, input, output, messages;
    std::vector<float> signal;
};

TEST_F (RunnerTest, RefusesBadInvocationsWithoutWritingOutput)
{
    // Three bytes, which is less than one float.
    const std::string bytes3 = write ("odd.f32", "abc");
    const auto folder = directory / "folder.f32";
    fs::create_directory (folder);
    const std::string args = "'" + model1 + "' '" + input + "' '" + output + "'";
    struct Case { const char* name; std::string arguments; };
    // "12x" and "1,x" begin with a valid number, so a parser that stops at the first odd character
    // would accept them. "nan" and "inf" are spellings that the C library's number parser accepts,
    // so they need a finiteness check of their own. The quoted '' reaches the tool as an empty
    // argument, unlike a missing value.
    const Case cases[] = {
        { "no arguments", "" },
        { "too few arguments", "'" + model1 + "' '" + input + "'" },
        { "too many arguments", args + " extra" },
        { "missing model", "'" + (directory / "none.json").string() + "' '" + input + "' '" + output + "'" },
        { "broken model", "'" + broken + "' '" + input + "' '" + output + "'" },
        { "missing input", "'" + model1 + "' '" + (directory / "none.f32").string() + "' '" + output + "'" },
        { "input not whole samples", "'" + model1 + "' '" + bytes3 + "' '" + output + "'" },
        { "input a directory", "'" + model1 + "' '" + folder.string() + "' '" + output + "'" },
        { "block 0", args + " --block 0" },
        { "block not a number", args + " --block 12x" },
        { "block without value", args + " --block" },
        { "empty conditioning list", args + " --conditioning ''" },
        { "conditioning not numbers", args + " --conditioning 1,x" },
        { "conditioning with a gap", args + " --conditioning 1,,2" },
        { "conditioning not finite", args + " --conditioning 1,nan" },
        { "conditioning infinite", args + " --conditioning inf" },
        { "unknown option", args + " --fast" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        std::error_code ignored;
        // Clears what an earlier row may have written, so one failure doesn't spread to the rows
        // after it.
        fs::remove (output, ignored);
        // An error exit of its own (1 or 2), not a crash.
        const int status = run (c.arguments);
        // This also catches a tool that can't be started, for which the shell exits with 126 or
        // 127.
        EXPECT_TRUE (status == 1 || status == 2) << "exit status " << status << ": " << messages;
        EXPECT_FALSE (messages.empty());
        EXPECT_FALSE (fs::exists (output));
    }
}

TEST_F (RunnerTest, ProcessesBlocksLikeTheSet)
{
    // The conditioning and block fields repeat by hand what the options ask for, and both must
    // change together. An empty conditioning list means that plain process gives the expected
    // output, even where the options name values that the tool should ignore.
    struct Case { const char* name; std::string model; std::string options; std::vector<float> conditioning; int block; };
    const Case cases[] = {
        { "default blocks", model1, "", {}, 512 },
        { "blocks of 100", model1, "--block 100", {}, 100 },
        { "conditioning ignored for input size 1", model1, "--block 64 --conditioning 3,4", {}, 64 },
        { "conditioned blocks cycle their values", model2, "--conditioning 0.5,-2,7 --block 96", { 0.5f, -2.0f, 7.0f }, 96 },
        { "input size 2 without conditioning", model2, "--block 128", {}, 128 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ASSERT_EQ (run ("'" + c.model + "' '" + input + "' '" + output + "' " + c.options), 0) << messages;

        auto set = std::make_unique<LstmModelSet>();
        ASSERT_TRUE (set->loadJson (c.model.c_str()));
        // The expected output starts from reset state, so the tool has to do the same to match.
        set->reset();
        std::vector<float> expected (signal.size());
        size_t blockIndex = 0;
        for (size_t start = 0; start < signal.size(); start += static_cast<size_t> (c.block), ++blockIndex)
        {
            // The last block may be shorter: 1000 samples in blocks of 96 leave 40 for the
            // eleventh. Its index 10 selects conditioning value 10 % 3 = 1, which is -2. Block
            // lengths must match the tool's, because a change of conditioning is spread over the
            // length of the block.
            const int length = static_cast<int> (std::min (signal.size() - start, static_cast<size_t> (c.block)));
            if (c.conditioning.empty())
                set->process (&signal[start], &expected[start], length);
            else
                set->processConditioned (&signal[start], c.conditioning[blockIndex % c.conditioning.size()], &expected[start], length);
        }
        const auto actual = readOutput();
        ASSERT_EQ (actual.size(), expected.size());
        // Bit for bit, with no tolerance: the tool must make the same calls as this loop.
        EXPECT_EQ (std::memcmp (actual.data(), expected.data(), actual.size() * sizeof (float)), 0);
    }
}

// Non-finite input samples are taken as silence: the output is exactly that
// of zeros in their place, and finite throughout.
TEST_F (RunnerTest, NonFiniteInputSamplesAreTakenAsSilence)
{
    auto burst = signal, zeroed = signal;
    // Forty samples, even indices NaN and odd ones negative infinity. The count returns in the
    // message expected below.
    for (size_t i = 300; i < 340; ++i)
    {
        burst[i] = i % 2 == 0 ? std::numeric_limits<float>::quiet_NaN() : -std::numeric_limits<float>::infinity();
        zeroed[i] = 0.0f;
    }
    const auto toBytes = [] (const std::vector<float>& v) { return std::string (reinterpret_cast<const char*> (v.data()), v.size() * sizeof (float)); };
    const auto burstIn = write ("burst.f32", toBytes (burst));
    const auto zeroedIn = write ("zeroed.f32", toBytes (zeroed));

    for (const auto& model : { model1, model2 })
    {
        // The zeroed run comes first and is read back at once, because the next run writes to the
        // same output file. For model1 the conditioning option has no effect.
        ASSERT_EQ (run ("'" + model + "' '" + zeroedIn + "' '" + output + "' --conditioning 2"), 0) << messages;
        const auto expected = readOutput();
        ASSERT_EQ (run ("'" + model + "' '" + burstIn + "' '" + output + "' --conditioning 2"), 0) << messages;
        EXPECT_NE (messages.find ("40 non-finite input samples taken as silence"), std::string::npos) << messages;
        const auto actual = readOutput();

        ASSERT_EQ (actual.size(), expected.size());
        EXPECT_EQ (std::memcmp (actual.data(), expected.data(), actual.size() * sizeof (float)), 0);
        // Equal bytes alone wouldn't show this, since both runs could hold the same NaN. The
        // assertion stops at the first bad sample.
        for (const float v : actual)
            ASSERT_TRUE (std::isfinite (v));
    }
}
} // namespace
