#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <cstddef>

// Shows a level in 0..1 as one frame of a vertical film strip, linearly: with
// n frames each frame spans 1/n of the range. The whole frame is scaled into
// the component's bounds. Once it has a strip it looks at the level 200 times
// a second and repaints when the frame to show is not the one on screen; the
// level's ballistics belong to whoever writes it.
class FilmStripComponent : public juce::Component,
                           public juce::Timer
{
public:
    // valueSource is not owned and must outlive the component.
    FilmStripComponent (const std::atomic<float>* valueSource, float opacity);
    ~FilmStripComponent() override;

    // Shares the image's pixels; (re)starts the 200 Hz check.
    void setImage (juce::Image image, size_t numFrames);

    // The frame shown for a level: negative and NaN show frame 0, 1 and above
    // (infinity included) the last frame.
    static size_t frameForLevel (float level, size_t numFrames) noexcept;

    void paint (juce::Graphics& g) override;
    void timerCallback() override;

private:
    static constexpr int nothingDrawn = -1, unknown = -2;

    // The frame a paint would draw now, or nothingDrawn; reads the level once.
    int frameToDraw() const noexcept;

    const std::atomic<float>* valueSource;
    juce::Image stripImage;
    size_t numFrames = 0;
    float opacity;

    // What the last paint left over the whole component: a frame, nothingDrawn,
    // or unknown (never painted, another strip, or part of it repainted with
    // another frame).
    int shownFrame = unknown;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FilmStripComponent)
};
