/*
 * Supplies the artwork for seven film-strip knob looks. Each constructor fetches its embedded PNG
 * through stripFrom and hands it, with its own class's frame size, to FilmStripKnobLookAndFeel;
 * nothing else is added here.
 */
#include "CustomLookAndFeel2.h"

#include "processor/EmbeddedResources.h"

namespace
{
// Decoded through the image cache, so a second editor shares the strip.
juce::Image stripFrom (const char* data, int size)
{
    // A juce::Image is a handle to shared pixels, so drawing into one would change it for every
    // holder.
    return juce::ImageCache::getFromMemory (data, size);
}
} // namespace

// The frame sizes are static constants, so they can be passed before the base is constructed;
// ordinary members would still be uninitialised.
CustomLookAndFeel2A::CustomLookAndFeel2A()
    : FilmStripKnobLookAndFeel (stripFrom (EmbeddedResources::Drive_png, EmbeddedResources::Drive_pngSize), frameWidth, frameHeight)
{
}

CustomLookAndFeel2A::~CustomLookAndFeel2A() = default;

CustomLookAndFeel2B::CustomLookAndFeel2B()
    : FilmStripKnobLookAndFeel (stripFrom (EmbeddedResources::DRYMIX_png, EmbeddedResources::DRYMIX_pngSize), frameWidth, frameHeight)
{
}

CustomLookAndFeel2B::~CustomLookAndFeel2B() = default;

CustomLookAndFeel2C::CustomLookAndFeel2C()
    : FilmStripKnobLookAndFeel (stripFrom (EmbeddedResources::Output_png, EmbeddedResources::Output_pngSize), frameWidth, frameHeight)
{
}

CustomLookAndFeel2C::~CustomLookAndFeel2C() = default;

CustomLookAndFeel2D::CustomLookAndFeel2D()
    : FilmStripKnobLookAndFeel (stripFrom (EmbeddedResources::IN_png, EmbeddedResources::IN_pngSize), frameWidth, frameHeight)
{
}

CustomLookAndFeel2D::~CustomLookAndFeel2D() = default;

// OUT_png and the Output_png of CustomLookAndFeel2C are separate strips with frames of 97 x 88 and
// 148 x 144, so change strip and size together.
CustomLookAndFeel2E::CustomLookAndFeel2E()
    : FilmStripKnobLookAndFeel (stripFrom (EmbeddedResources::OUT_png, EmbeddedResources::OUT_pngSize), frameWidth, frameHeight)
{
}

CustomLookAndFeel2E::~CustomLookAndFeel2E() = default;

CustomLookAndFeel2F::CustomLookAndFeel2F()
    : FilmStripKnobLookAndFeel (stripFrom (EmbeddedResources::LP_png, EmbeddedResources::LP_pngSize), frameWidth, frameHeight)
{
}

CustomLookAndFeel2F::~CustomLookAndFeel2F() = default;

CustomLookAndFeel2G::CustomLookAndFeel2G()
    : FilmStripKnobLookAndFeel (stripFrom (EmbeddedResources::Hp_png, EmbeddedResources::Hp_pngSize), frameWidth, frameHeight)
{
}

CustomLookAndFeel2G::~CustomLookAndFeel2G() = default;
