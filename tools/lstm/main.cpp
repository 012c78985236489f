// morvane-lstm: runs one channel's network set over a file of samples.
//
//   morvane-lstm MODEL.json IN.f32 OUT.f32 [--block N] [--conditioning V1,V2,...]
//
// IN and OUT hold raw little-endian 32-bit floats. The set is reset and then
// runs in blocks of N samples (512 by default). With --conditioning, block b
// goes through the conditioned network with value V[b mod count] unless the
// model's input size is 1. Non-finite input samples are taken as silence.
// OUT is written only when everything succeeded.

#include "model/LstmModelSet.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace
{
// Caps --block at 16777216, which fits an int, so the casts to int in parseBlock and in the block
// loop lose nothing.
constexpr long kMaxBlock = 1L << 24;

void printUsage()
{
    std::cerr << "usage: morvane-lstm MODEL.json IN.f32 OUT.f32 [--block N] [--conditioning V1,V2,...]\n"
                 "  IN and OUT are raw little-endian 32-bit float samples.\n";
}

// Accepts the text only if strtol consumes all of it and the value lies from 1 to kMaxBlock.
// "512x" stops at the x and "abc" stops at once, so both are refused. On failure block keeps its
// old value.
bool parseBlock (const std::string& text, int& block)
{
    if (text.empty())
        return false;
    char* end = nullptr;
    // strtol sets errno on overflow but never clears it, so a stale error would otherwise refuse a
    // good number.
    errno = 0;
    const long value = std::strtol (text.c_str(), &end, 10);
    if (errno != 0 || *end != '\0' || value < 1 || value > kMaxBlock)
        return false;
    block = static_cast<int> (value);
    return true;
}

// Splits at commas and keeps the order. An empty item fails, so "1,,2" and a trailing comma are
// refused and success means at least one value; main relies on that when it takes the block index
// modulo the count.
bool parseValues (const std::string& text, std::vector<float>& values)
{
    values.clear();
    size_t start = 0;
    while (true)
    {
        const size_t comma = text.find (',', start);
        const std::string item = text.substr (start, comma == std::string::npos ? std::string::npos : comma - start);
        if (item.empty())
            return false;
        char* end = nullptr;
        errno = 0;
        // A number too small for a float may also raise ERANGE, but it comes back as zero or a
        // tiny value and is kept; ERANGE refuses only together with an infinite result.
        const float value = std::strtof (item.c_str(), &end);
        // A non-finite conditioning value would poison the network's state.
        if ((errno == ERANGE && std::isinf (value)) || *end != '\0' || ! std::isfinite (value))
            return false;
        values.push_back (value);
        if (comma == std::string::npos)
            return true;
        start = comma + 1;
    }
}

// Non-finite samples are taken as silence, as the plug-in takes them: one of
// them would otherwise leave the network's state non-finite for good.
bool readSamples (const char* path, std::vector<float>& samples, size_t& nonFinite, std::string& error)
{
    std::ifstream stream (path, std::ios::binary);
    if (! stream)
    {
        error = "cannot open input file '" + std::string (path) + "'";
        return false;
    }
    std::vector<unsigned char> bytes;
    try
    {
        bytes.assign (std::istreambuf_iterator<char> (stream), std::istreambuf_iterator<char>());
    }
    catch (const std::exception&)
    {
        // The stream buffer throws on a read error, such as a directory given
        // as the input file.
        stream.setstate (std::ios::badbit);
    }
    if (stream.bad())
    {
        error = "cannot read input file '" + std::string (path) + "'";
        return false;
    }
    // An empty file passes with zero samples: the block loop then does nothing and an empty output
    // is written.
    if (bytes.size() % 4 != 0)
    {
        error = "input file '" + std::string (path) + "' is not a whole number of 32-bit samples";
        return false;
    }
    samples.resize (bytes.size() / 4);
    for (size_t i = 0; i < samples.size(); ++i)
    {
        // The bytes are joined by shifts, so the result does not depend on the byte order of the
        // machine. Bytes 00 00 80 3F give 0x3F800000, which is 1.0.
        const unsigned char* b = &bytes[i * 4];
        const std::uint32_t bits = static_cast<std::uint32_t> (b[0]) | (static_cast<std::uint32_t> (b[1]) << 8)
                                   | (static_cast<std::uint32_t> (b[2]) << 16) | (static_cast<std::uint32_t> (b[3]) << 24);
        std::memcpy (&samples[i], &bits, sizeof bits);
        if (! std::isfinite (samples[i]))
        {
            samples[i] = 0.0f;
            // Adds to the caller's count without clearing it, so the caller must start it at zero.
            ++nonFinite;
        }
    }
    return true;
}

// Packs the whole signal in memory, low byte first as readSamples expects, before opening the
// file. Opening truncates an existing file, so main calls this only after the last block.
bool writeSamples (const char* path, const std::vector<float>& samples, std::string& error)
{
    std::vector<unsigned char> bytes (samples.size() * 4);
    for (size_t i = 0; i < samples.size(); ++i)
    {
        std::uint32_t bits;
        std::memcpy (&bits, &samples[i], sizeof bits);
        for (int b = 0; b < 4; ++b)
            bytes[i * 4 + static_cast<size_t> (b)] = static_cast<unsigned char> (bits >> (8 * b));
    }
    std::ofstream stream (path, std::ios::binary | std::ios::trunc);
    if (stream)
        stream.write (reinterpret_cast<const char*> (bytes.data()), static_cast<std::streamsize> (bytes.size()));
    // close flushes what is still buffered, and a full disk may show up only then, so the stream
    // is tested once more after it.
    if (stream)
        stream.close();
    if (! stream)
    {
        std::remove (path);
        error = "cannot write output file '" + std::string (path) + "'";
        return false;
    }
    return true;
}
} // namespace

// Returns 0 on success or --help, 2 for a bad command line and 1 when the model, the input or the
// output fails. The output file is not touched until all blocks have run.
int main (int argc, char** argv)
{
    std::vector<std::string> positional;
    int block = 512;
    std::vector<float> conditioning;
    bool conditioned = false;

    for (int i = 1; i < argc; ++i)
    {
        const std::string argument = argv[i];
        if (argument == "--help" || argument == "-h")
        {
            printUsage();
            return 0;
        }
        if (argument == "--block" || argument == "--conditioning")
        {
            if (i + 1 >= argc)
            {
                std::cerr << "morvane-lstm: " << argument << " needs a value\n";
                return 2;
            }
            // Stepping i here keeps the value from being examined as an argument of its own, even
            // if it begins with dashes. If an option is repeated, the last one counts.
            const std::string value = argv[++i];
            if (argument == "--block" && ! parseBlock (value, block))
            {
                std::cerr << "morvane-lstm: --block wants a whole number from 1 to " << kMaxBlock << ", not '" << value << "'\n";
                return 2;
            }
            if (argument == "--conditioning")
            {
                if (! parseValues (value, conditioning))
                {
                    std::cerr << "morvane-lstm: --conditioning wants comma-separated numbers, not '" << value << "'\n";
                    return 2;
                }
                conditioned = true;
            }
            continue;
        }
        if (argument.size() > 1 && argument[0] == '-' && argument.rfind ("--", 0) == 0)
        {
            std::cerr << "morvane-lstm: unknown option '" << argument << "'\n";
            printUsage();
            return 2;
        }
        positional.push_back (argument);
    }

    if (positional.size() != 3)
    {
        std::cerr << "morvane-lstm: expected MODEL.json IN.f32 OUT.f32\n";
        printUsage();
        return 2;
    }
    const char* modelPath = positional[0].c_str();
    const char* inPath = positional[1].c_str();
    const char* outPath = positional[2].c_str();

    auto set = std::make_unique<LstmModelSet>();
    if (! set->loadJson (modelPath))
    {
        std::cerr << "morvane-lstm: cannot load model '" << modelPath << "' (missing, unreadable or not a valid model file)\n";
        return 1;
    }

    std::vector<float> samples;
    std::string error;
    size_t nonFinite = 0;
    if (! readSamples (inPath, samples, nonFinite, error))
    {
        std::cerr << "morvane-lstm: " << error << "\n";
        return 1;
    }
    if (nonFinite > 0)
        std::cerr << "morvane-lstm: " << nonFinite << " non-finite input sample" << (nonFinite == 1 ? "" : "s")
                  << " taken as silence\n";

    // Once for the whole signal: a reset inside the loop would cut the network's state at each
    // block boundary.
    set->reset();
    const bool useConditioned = conditioned && set->inputSize != 1;
    std::vector<float> out (samples.size());
    size_t blockIndex = 0;
    for (size_t start = 0; start < samples.size(); start += static_cast<size_t> (block), ++blockIndex)
    {
        // The last block may be shorter: 1200 samples at 512 give 512, 512 and 176.
        const int length = static_cast<int> (std::min (samples.size() - start, static_cast<size_t> (block)));
        // With three values, blocks 0 to 4 take values 0, 1, 2, 0, 1, so --block also sets how
        // often the value changes.
        if (useConditioned)
            set->processConditioned (&samples[start], conditioning[blockIndex % conditioning.size()], &out[start], length);
        else
            set->process (&samples[start], &out[start], length);
    }

    if (! writeSamples (outPath, out, error))
    {
        std::cerr << "morvane-lstm: " << error << "\n";
        return 1;
    }
    return 0;
}
