#pragma once

// A fresh folder for one test's files, removed with the test.

#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

class ScratchDirectory
{
public:
    ScratchDirectory()
    {
        static int counter = 0;
        path = std::filesystem::temp_directory_path()
             / ("morvane-model-test-" + std::to_string (::getpid()) + "-" + std::to_string (counter++));
        std::filesystem::create_directories (path);
    }

    ~ScratchDirectory()
    {
        std::error_code ignored;
        std::filesystem::remove_all (path, ignored);
    }

    ScratchDirectory (const ScratchDirectory&) = delete;
    ScratchDirectory& operator= (const ScratchDirectory&) = delete;

    // Writes a file of the given bytes; returns its path.
    std::string write (const std::string& name, const std::string& content) const
    {
        const auto file = (path / name).string();
        std::ofstream (file, std::ios::binary) << content;
        return file;
    }

    std::filesystem::path operator/ (const std::string& name) const { return path / name; }

private:
    std::filesystem::path path;
};
