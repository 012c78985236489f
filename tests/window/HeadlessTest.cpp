// A test process reaches no X server, whatever DISPLAY it was started with:
// run-headless-test.sh runs this one with a live server where the framework
// would otherwise connect (the display DISPLAY names, and :0 without it).
#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <cstdlib>

TEST (TestProcess, ReachesNoXServer)
{
    juce::ScopedJuceInitialiser_GUI gui;
    const char* display = std::getenv ("DISPLAY");
    EXPECT_TRUE (juce::Desktop::getInstance().getDisplays().displays.isEmpty())
        << "connected to the X server at " << (display != nullptr ? display : ":0, DISPLAY being unset");
}
