/*
 * Paints one slice of a strip image, picked by an atomic level that is read afresh at each paint,
 * so no level is stored here. The timer started by setImage only asks for repaints; until an image
 * and a frame count are set, paint leaves the area untouched.
 */
#include "FilmStripComponent.h"

FilmStripComponent::FilmStripComponent (const std::atomic<float>* source, float opacityToUse)
    : valueSource (source), opacity (opacityToUse)
{
}

FilmStripComponent::~FilmStripComponent() = default;

void FilmStripComponent::setImage (juce::Image image, size_t frames)
{
    stripImage = std::move (image);
    numFrames = frames;
    startTimerHz (200);
}

size_t FilmStripComponent::frameForLevel (float level, size_t frames) noexcept
{
    if (frames == 0)
        return 0;

    // Written so that NaN fails the test and counts as 0.
    const float v = level > 0.0f ? level : 0.0f;
    // With 64 frames, a level of 0.5 scales to 32.0 and shows frame 32; 0.99 scales to 63.36 and
    // shows frame 63.
    const float scaled = v * (float) frames;

    // Compared in float first: converting a value beyond the int range
    // (infinity included) is undefined.
    if (! (scaled < (float) frames))
        return frames - 1;

    return juce::jmin ((size_t) scaled, frames - 1);
}

void FilmStripComponent::paint (juce::Graphics& g)
{
    if (stripImage.isNull() || numFrames == 0 || valueSource == nullptr)
        return;

    // Rounded down, so rows left over at the bottom of the strip are not shown.
    const int frameHeight = (int) ((size_t) stripImage.getHeight() / numFrames);

    if (frameHeight <= 0)
        return;

    const size_t frame = frameForLevel (valueSource->load(), numFrames);

    g.setOpacity (opacity);
    g.drawImage (stripImage, 0, 0, getWidth(), getHeight(),
                 0, (int) frame * frameHeight, stripImage.getWidth(), frameHeight, false);
}

void FilmStripComponent::timerCallback()
{
    repaint();
}
