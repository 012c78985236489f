// Feeds arbitrary bytes to LstmModelSet::loadJson as a model file. Besides
// crashes, leaks and undefined behaviour it checks the loader's promise that
// a false result leaves the set exactly as it was, and runs a loaded set for
// a few samples whatever weights the file held.

#include "model/LstmModelSet.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

namespace
{
std::string modelPath;
LstmModelSet set;
LstmModelSet before;

void removeModelFile()
{
    std::remove (modelPath.c_str());
}
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    const char* directory = std::getenv ("TMPDIR");
    modelPath = std::string (directory != nullptr && *directory != '\0' ? directory : "/tmp")
                + "/morvane-fuzz-loadjson-" + std::to_string (::getpid()) + ".json";
    std::atexit (removeModelFile);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    std::FILE* file = std::fopen (modelPath.c_str(), "wb");
    if (file == nullptr)
        std::abort();
    if (size > 0 && std::fwrite (data, 1, size, file) != size)
        std::abort();
    std::fclose (file);

    std::memcpy (static_cast<void*> (&before), &set, sizeof set);
    if (! set.loadJson (modelPath.c_str()))
    {
        if (std::memcmp (static_cast<const void*> (&before), &set, sizeof set) != 0)
        {
            std::fprintf (stderr, "loadJson returned false but changed the set\n");
            std::abort();
        }
        return 0;
    }

    float samples[16];
    for (int i = 0; i < 16; ++i)
        samples[i] = 0.1f * static_cast<float> (i - 8);
    set.reset();
    set.process (samples, samples, 16);
    set.processConditioned (samples, 3.0f, samples, 16);
    return 0;
}
