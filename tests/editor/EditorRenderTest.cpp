// The whole editor rendered headless: every control shows the right frame of
// its own strip in its design rectangle. A look or strip swapped between two
// controls, or a wrong frame, shows here even when each look and button is
// right on its own.
#include "DrawingSupport.h"
#include "EditorFixture.h"

#include "processor/EmbeddedResources.h"

namespace
{
enum class Placement
{
    frameAtCorner,  // a knob: the frame at its own size at the top-left corner
    fillsBounds,    // a switch, the meter: the frame scaled into the bounds
    fillsUpperHalf, // a preset button: the frame scaled into the upper half
};

struct Picture
{
    const char* control; // its name in the design layout
    const char* resource;
    int numFrames, frame;
    Placement placement;
    const char* parameter; // set to value before opening; null for none
    float value;
};

// Bottom to top, as the editor stacks them; the preset box shows text, not a strip.
// Knob frames are ceil ((value - min) / (max - min) x 63); switches show frame 0 when on.
const Picture pictures[] = {
    { "driveKnob", "Drive_png", 64, 16, Placement::frameAtCorner, "driveKnob", -27.0f },        // 15.75
    { "outputKnob", "Output_png", 64, 48, Placement::frameAtCorner, "outputKnob", 27.0f },     // 47.25
    { "intrimKnob", "IN_png", 64, 16, Placement::frameAtCorner, "intrimKnob", -6.0f },         // 15.75
    { "outtrimKnob", "OUT_png", 64, 48, Placement::frameAtCorner, "outtrimKnob", 6.0f },       // 47.25
    { "drymixKnob", "DRYMIX_png", 64, 32, Placement::frameAtCorner, "drymixKnob", -44.0f },    // 31.5
    { "lpKnob", "LP_png", 64, 16, Placement::frameAtCorner, "lpKnob", 6500.0f },               // 15.75
    { "hpKnob", "Hp_png", 64, 48, Placement::frameAtCorner, "hpKnob", 1505.0f },               // 47.25
    { "Save Button", "Save_60x60_png", 2, 0, Placement::fillsUpperHalf, nullptr, 0.0f },
    { "Delete Button", "Delete_60x60_png", 2, 0, Placement::fillsUpperHalf, nullptr, 0.0f },
    { "Previous Preset Button", "LeftPreset_60x60_png", 2, 0, Placement::fillsUpperHalf, nullptr, 0.0f },
    { "Next Preset Button", "RightPreset_60x60_png", 2, 0, Placement::fillsUpperHalf, nullptr, 0.0f },
    { "VU meter", "VU_png", 64, 19, Placement::fillsBounds, nullptr, 0.0f }, // level 0.3
    { "linkOnOfFButton", "link_button_png", 2, 0, Placement::fillsBounds, "linkOnOfFButton", 1.0f },
    { "boostButton", "SWITCH_png", 2, 1, Placement::fillsBounds, "boostButton", 0.0f },
    { "powerButton", "Power_mrv_png", 2, 0, Placement::fillsBounds, "powerButton", 1.0f },
};

constexpr float meterLevel = 0.3f;

juce::Image resourceImage (const char* name)
{
    int size = 0;
    const char* data = EmbeddedResources::getNamedResource (name, size);
    return juce::ImageCache::getFromMemory (data, size);
}

// What the editor should show at the width: the background, and over it each
// picture's frame drawn where the design puts it, through the editor's scale.
juce::Image expectedEditor (int width, int height)
{
    juce::Image expected (juce::Image::ARGB, width, height, true);
    juce::Graphics g (expected);
    g.drawImage (resourceImage ("morvane_back_png"), 0, 0, width, height, 0, 0, 1413, 610, false);
    g.addTransform (juce::AffineTransform::scale ((float) width / 1413.0f));

    for (const auto& p : pictures)
    {
        const auto strip = resourceImage (p.resource);
        const int frameWidth = strip.getWidth(), frameHeight = strip.getHeight() / p.numFrames;
        auto area = designRectangle (p.control);

        if (p.placement == Placement::frameAtCorner)
            area.setSize (frameWidth, frameHeight);
        else if (p.placement == Placement::fillsUpperHalf)
            area.setHeight (area.getHeight() / 2);

        g.drawImage (strip, area.getX(), area.getY(), area.getWidth(), area.getHeight(),
                     0, p.frame * frameHeight, frameWidth, frameHeight, false);
    }

    return expected;
}
} // namespace

using EditorRender = EditorFixture;

TEST_F (EditorRender, EveryControlShowsItsOwnStripsFrameInItsDesignRectangle)
{
    for (const auto& p : pictures)
        if (p.parameter != nullptr)
            hostSets (p.parameter, p.value);
    processor->meterLevel = meterLevel;
    open();

    // The design size, where knobs and meter land pixel for pixel, and the
    // default opening size. Resampled pictures (the switches, the preset
    // buttons, everything when scaled) may differ by a level in a pixel
    // between the editor's and this test's way of drawing them.
    constexpr int tolerance = 2;

    for (const int width : { 1413, 494 })
    {
        const int height = juce::roundToInt (width / (1413.0 / 610.0));
        editor->setSize (width, height);
        const auto rendered = drawing::render (*editor);
        const auto expected = expectedEditor (width, height);
        const auto scale = juce::AffineTransform::scale ((float) width / 1413.0f);

        for (const auto& p : pictures)
        {
            SCOPED_TRACE (juce::String (p.control) + " at " + juce::String (width));
            const auto area = designRectangle (p.control).toFloat().transformedBy (scale).getSmallestIntegerContainer();
            EXPECT_TRUE (drawing::sameImage (rendered.getClippedImage (area), expected.getClippedImage (area), tolerance));
        }
    }
}
