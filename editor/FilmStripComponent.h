#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <cstddef>

// Shows a level in 0..1 as one frame of a vertical film strip, linearly: with
// n frames each frame spans 1/n of the range. The whole frame is scaled into
// the component's bounds. Repaints 200 times a second once it has a strip;
// the level's ballistics belong to whoever writes it.
class FilmStripComponent : public juce::Component,
                           public juce::Timer
{
public:
    // valueSource is not owned and must outlive the component.
    FilmStripComponent (const std::atomic<float>* valueSource, float opacity);
    ~FilmStripComponent() override;

    // Shares the image's pixels; (re)starts the 200 Hz repaint.
    void setImage (juce::Image image, size_t numFrames);

    // The frame shown for a level: negative and NaN show frame 0, 1 and above
    // (infinity included) the last frame.
    static size_t frameForLevel (float level, size_t numFrames) noexcept;

    void paint (juce::Graphics& g) override;
    void timerCallback() override;

private:
    const std::atomic<float>* valueSource;
    juce::Image stripImage;
    size_t numFrames = 0;
    float opacity;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FilmStripComponent)
};
