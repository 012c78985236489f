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
    shownFrame = unknown;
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

int FilmStripComponent::frameToDraw() const noexcept
{
    if (stripImage.isNull() || numFrames == 0 || valueSource == nullptr
        || (size_t) stripImage.getHeight() / numFrames == 0)
        return nothingDrawn;

    return (int) frameForLevel (valueSource->load(), numFrames);
}

void FilmStripComponent::paint (juce::Graphics& g)
{
    const int frame = frameToDraw();

    // A paint clipped to part of the meter (a control overlapping it, an
    // uncovered corner) leaves the rest showing what was there before.
    if (g.getClipBounds().contains (getLocalBounds()))
        shownFrame = frame;
    else if (frame != shownFrame)
        shownFrame = unknown;

    if (frame == nothingDrawn)
        return;

    const int frameHeight = (int) ((size_t) stripImage.getHeight() / numFrames);

    g.setOpacity (opacity);
    g.drawImage (stripImage, 0, 0, getWidth(), getHeight(),
                 0, frame * frameHeight, stripImage.getWidth(), frameHeight, false);
}

void FilmStripComponent::timerCallback()
{
    // The opacity never changes, so the frame alone decides the picture. A
    // meter that is not showing keeps asking until a paint reaches it.
    if (frameToDraw() != shownFrame)
        repaint();
}
