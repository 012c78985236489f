// The install step, run into the test's own home: the bundles land in
// ~/.vst3 and ~/.lv2, and a host searching its default folders finds and
// loads them from there.
#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_processors/juce_audio_processors.h>
#include <gtest/gtest.h>

namespace
{
// Accepts the path with or without a trailing slash, since a bundle is a directory and a search
// may report it either way: /h/.vst3/Morvane.vst3 also matches /h/.vst3/Morvane.vst3/.
bool contains (const juce::StringArray& found, const juce::String& wanted)
{
    return found.contains (wanted) || found.contains (wanted + "/");
}
} // namespace

TEST (InstalledBundles, HostsFindThemInTheirDefaultFoldersUnderHome)
{
    juce::ScopedJuceInitialiser_GUI gui;
    const juce::File home ("~"); // the test's own scratch home

    juce::ChildProcess install;
    ASSERT_TRUE (install.start (juce::StringArray { MORVANE_CMAKE, "--install", MORVANE_BINARY_DIR,
                                                    "--prefix", home.getFullPathName(), "--component", "plugins" }));
    // Reading runs until the child closes its output, so it comes before the wait: a child blocked
    // on a full pipe would never exit. The exit code below only has a meaning once the wait has
    // succeeded.
    const auto log = install.readAllProcessOutput();
    ASSERT_TRUE (install.waitForProcessToFinish (120000));
    ASSERT_EQ (install.getExitCode(), 0u) << log;

    const auto vst3Bundle = home.getChildFile (".vst3/Morvane.vst3");
    const auto lv2Bundle = home.getChildFile (".lv2/Morvane.lv2");
    EXPECT_TRUE (vst3Bundle.getChildFile ("Contents/x86_64-linux/Morvane.so").existsAsFile());
    EXPECT_TRUE (lv2Bundle.getChildFile ("manifest.ttl").existsAsFile());

    juce::VST3PluginFormat vst3;
    const auto foundVst3 = vst3.searchPathsForPlugins (vst3.getDefaultLocationsToSearch(), true, false);
    EXPECT_TRUE (contains (foundVst3, vst3Bundle.getFullPathName())) << foundVst3.joinIntoString ("\n");

    juce::OwnedArray<juce::PluginDescription> types;
    vst3.findAllTypesForFile (types, vst3Bundle.getFullPathName());
    ASSERT_EQ (types.size(), 1);
    juce::String error;
    auto instance = vst3.createInstanceFromDescription (*types[0], 48000.0, 512, error);
    ASSERT_NE (instance, nullptr) << error;
    EXPECT_EQ (instance->getName(), "Morvane");
    instance.reset();

    juce::LV2PluginFormat lv2;
    // The search is not recursive, so the bundle's parent folder must itself be one of the default
    // locations.
    EXPECT_TRUE (lv2.getDefaultLocationsToSearch().isFileInPath (lv2Bundle, false));
    const auto foundLv2 = lv2.searchPathsForPlugins (lv2.getDefaultLocationsToSearch(), true, false);
    // LV2 plugins are identified by URI rather than by path, so the result is matched against the
    // URI directly, without the slash handling of contains.
    EXPECT_TRUE (foundLv2.contains (MORVANE_LV2_URI)) << foundLv2.joinIntoString ("\n");
}
