#include <gtest/gtest.h>

#include "editor/CustomLookAndFeel2.h"
#include "editor/FilmStripComponent.h"
#include "editor/Kelvanetogglebutton.h"
#include "editor/KelvaneSimpleButton.h"
#include "editor/PresetLookAndFeel.h"

TEST (KnobLookAndFeel, ConstructsEveryLook)
{
    juce::ScopedJuceInitialiser_GUI gui;
    CustomLookAndFeel2A a;
    CustomLookAndFeel2G g;
    PresetLookAndFeel preset;
    EXPECT_TRUE (a.knobStrip.isValid());
}
