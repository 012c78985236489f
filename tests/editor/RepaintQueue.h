#pragma once

// A headless stand-in for the window a component is shown in: it collects
// the areas that the component and its children ask to have repainted, and on
// request paints just those areas into its canvas, as a window's repaint
// does. The canvas then holds what a screen would show. The benchmarks use it
// too, to time what the repaints asked for cost.
#include <juce_gui_basics/juce_gui_basics.h>

class RepaintQueue : public juce::Component
{
public:
    // The content sits at the origin and keeps its own size. behind, when not
    // transparent, is painted first under every repainted area, as a parent
    // with a plain background would.
    explicit RepaintQueue (juce::Component& contentToShow, juce::Colour behind = juce::Colours::black)
        : content (contentToShow), background (behind)
    {
        addAndMakeVisible (content);
        content.setTopLeftPosition (0, 0);
        setVisible (true);
        setCachedComponentImage (new Recorder (*this));
        fitContent();
    }

    ~RepaintQueue() override
    {
        setCachedComponentImage (nullptr);
        removeChildComponent (&content);
    }

    // Follows a size change of the content. Like a newly shown window, the
    // canvas is blank and wholly pending.
    void fitContent()
    {
        setSize (content.getWidth(), content.getHeight());
        canvas = juce::Image (juce::Image::ARGB, juce::jmax (1, getWidth()), juce::jmax (1, getHeight()), true,
                              juce::SoftwareImageType());
        pending = getLocalBounds();
    }

    bool hasPending() const { return ! pending.isEmpty(); }
    const juce::RectangleList<int>& getPending() const { return pending; }
    void forgetPending() { pending.clear(); }

    // Paints the pending areas into the canvas and clears them.
    void paintPending()
    {
        if (pending.isEmpty())
            return;

        juce::Graphics g (canvas);
        g.reduceClipRegion (pending);
        pending.clear();

        if (! background.isTransparent())
            g.fillAll (background);

        content.paintEntireComponent (g, false);
    }

    const juce::Image& getCanvas() const { return canvas; }

private:
    struct Recorder : juce::CachedComponentImage
    {
        explicit Recorder (RepaintQueue& q) : queue (q) {}

        // The queue itself is never painted through the framework.
        void paint (juce::Graphics&) override {}

        bool invalidateAll() override
        {
            queue.pending.add (queue.getLocalBounds());
            return false;
        }

        bool invalidate (const juce::Rectangle<int>& area) override
        {
            queue.pending.add (area.getIntersection (queue.getLocalBounds()));
            return false;
        }

        void releaseResources() override {}

        RepaintQueue& queue;
    };

    juce::Component& content;
    juce::Colour background;
    juce::RectangleList<int> pending;
    juce::Image canvas;
};
