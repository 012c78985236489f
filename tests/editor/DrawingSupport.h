#pragma once

// Helpers for tests that check drawing on rendered pixels.
#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <vector>

namespace drawing
{
// Every drawing test needs the framework's GUI side, headless.
class DrawingTest : public ::testing::Test
{
protected:
    juce::ScopedJuceInitialiser_GUI gui;
};

// The component painted at its own size into a transparent image, or into one
// filled with an opaque background colour.
inline juce::Image render (juce::Component& component, juce::Colour background = juce::Colours::transparentBlack)
{
    juce::Image image (juce::Image::ARGB, juce::jmax (1, component.getWidth()), juce::jmax (1, component.getHeight()), true);
    juce::Graphics g (image);

    if (! background.isTransparent())
        g.fillAll (background);

    component.paintEntireComponent (g, false);
    return image;
}

inline std::uint32_t pixel (const juce::Image::BitmapData& data, int x, int y)
{
    return reinterpret_cast<const juce::PixelARGB*> (data.getPixelPointer (x, y))->getNativeARGB();
}

// The frames of a vertical strip whose pixels equal, exactly, the rendered
// image's area. A correct drawing matches one frame only.
inline std::vector<int> framesMatching (const juce::Image& rendered, juce::Rectangle<int> area,
                                        const juce::Image& strip, int frameHeight, int numFrames)
{
    const juce::Image argbStrip = strip.convertedToFormat (juce::Image::ARGB);
    const juce::Image::BitmapData got (rendered, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData want (argbStrip, juce::Image::BitmapData::readOnly);
    std::vector<int> matches;

    for (int frame = 0; frame < numFrames; ++frame)
    {
        bool same = true;

        for (int y = 0; y < area.getHeight() && same; ++y)
            for (int x = 0; x < area.getWidth() && same; ++x)
                same = pixel (got, area.getX() + x, area.getY() + y) == pixel (want, x, frame * frameHeight + y);

        if (same)
            matches.push_back (frame);
    }

    return matches;
}

// Pixels of the area with any coverage at all.
inline int paintedPixels (const juce::Image& image, juce::Rectangle<int> area)
{
    int count = 0;
    area = area.getIntersection (image.getBounds());

    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            count += image.getPixelAt (x, y).getAlpha() != 0 ? 1 : 0;

    return count;
}

// The smallest rectangle holding every painted pixel; empty when none is.
inline juce::Rectangle<int> paintedBounds (const juce::Image& image)
{
    int left = image.getWidth(), top = image.getHeight(), right = -1, bottom = -1;

    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt (x, y).getAlpha() != 0)
            {
                left = juce::jmin (left, x);
                top = juce::jmin (top, y);
                right = juce::jmax (right, x);
                bottom = juce::jmax (bottom, y);
            }

    if (right < 0)
        return {};

    return { left, top, right - left + 1, bottom - top + 1 };
}

// Whether the two colours differ by at most the tolerance in each channel.
inline bool coloursNear (juce::Colour a, juce::Colour b, int tolerance)
{
    const auto close = [tolerance] (int p, int q) { return std::abs (p - q) <= tolerance; };
    return close (a.getRed(), b.getRed()) && close (a.getGreen(), b.getGreen())
        && close (a.getBlue(), b.getBlue()) && close (a.getAlpha(), b.getAlpha());
}

// Whether every pixel (x, y) of the area is near want (x, y).
template <typename Wanted>
::testing::AssertionResult pixelsMatch (const juce::Image& image, juce::Rectangle<int> area, int tolerance,
                                        Wanted&& want)
{
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const auto got = image.getPixelAt (x, y), wanted = want (x, y);

            if (! coloursNear (got, wanted, tolerance))
                return ::testing::AssertionFailure() << "pixel (" << x << ", " << y << ") is "
                                                     << got.toDisplayString (true) << ", want "
                                                     << wanted.toDisplayString (true);
        }

    return ::testing::AssertionSuccess();
}

// Whether every pixel of the area has the colour, each channel within the tolerance.
inline ::testing::AssertionResult allPixelsAre (const juce::Image& image, juce::Rectangle<int> area,
                                                juce::Colour colour, int tolerance = 0)
{
    return pixelsMatch (image, area, tolerance, [colour] (int, int) { return colour; });
}

// Whether two images of one size have the same pixels, each channel within the tolerance.
inline ::testing::AssertionResult sameImage (const juce::Image& got, const juce::Image& want, int tolerance = 0)
{
    if (got.getBounds() != want.getBounds())
        return ::testing::AssertionFailure() << "sizes differ";

    return pixelsMatch (got, got.getBounds(), tolerance, [&want] (int x, int y) { return want.getPixelAt (x, y); });
}

// A vertical strip of solid frames, one colour each, plus extra rows in a
// colour no frame has, to show rows that must never be drawn.
inline juce::Image solidStrip (int width, int frameHeight, std::vector<juce::Colour> frameColours, int extraRows = 0,
                               juce::Colour extraColour = juce::Colours::magenta)
{
    const int frames = (int) frameColours.size();
    juce::Image strip (juce::Image::ARGB, width, frames * frameHeight + extraRows, true);
    juce::Graphics g (strip);

    for (int frame = 0; frame < frames; ++frame)
    {
        g.setColour (frameColours[(size_t) frame]);
        g.fillRect (0, frame * frameHeight, width, frameHeight);
    }

    g.setColour (extraColour);
    g.fillRect (0, frames * frameHeight, width, extraRows);
    return strip;
}
} // namespace drawing
