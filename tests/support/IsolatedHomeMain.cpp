// Test entry point: runs every test with HOME pointing at a fresh temporary
// folder, removed afterwards, so the processor's Documents-folder writes never
// touch the real user's files, and away from every X server.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

int main (int argc, char** argv)
{
    std::string pattern = (std::filesystem::temp_directory_path() / "morvane-test-XXXXXX").string();
    const char* home = ::mkdtemp (pattern.data());

    if (home == nullptr)
        return 2;

    // A user's home normally has a Documents folder; tests that need it absent remove it.
    std::filesystem::create_directory (std::filesystem::path (home) / "Documents");
    ::setenv ("HOME", home, 1);
    ::unsetenv ("XDG_CONFIG_HOME");
    // The editor's settings file would otherwise go to /var/.Morvane, outside the scratch home.
    const auto settings = std::filesystem::path (home) / "settings";
    ::setenv ("MORVANE_SETTINGS_FOLDER", settings.c_str(), 1);
    // Tests draw into images and need no X server. Without DISPLAY the
    // framework would connect to :0, and with it to whatever it names: a
    // server some other test or user started, whose stop ends this process
    // ("X connection broken"). A name without a display number reaches none.
    ::setenv ("DISPLAY", "no-x-server-for-tests", 1);

    ::testing::InitGoogleTest (&argc, argv);
    const int result = RUN_ALL_TESTS();

    std::error_code ignored;
    std::filesystem::remove_all (home, ignored);
    return result;
}
