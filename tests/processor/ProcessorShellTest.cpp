#include "processor/GuipluginAudioProcessor.h"
#include <gtest/gtest.h>
TEST(Shell, Name) { juce::ScopedJuceInitialiser_GUI init; GuipluginAudioProcessor p; EXPECT_EQ(p.getName(), "Morvane"); }
