#pragma once

#include <juce_graphics/juce_graphics.h>

#include <functional>

/** An opaque picture of the parts of a component that stay still, drawn
    once per size and pixel density and afterwards copied. Copying a cached
    image is a plain blit, where redrawing a rescaled picture or text is not.
    The painter must cover every pixel. */
class CachedLayer
{
public:
    using Painter = std::function<void (juce::Graphics&)>;

    explicit CachedLayer (Painter);

    /** Draws the layer over (0, 0, width, height), painting it afresh first when
        the size or the context's pixel density changed since the last time. */
    void draw (juce::Graphics&, int width, int height);

    /** Forgets the picture, so that the next draw paints it again. */
    void invalidate();

private:
    void render (int width, int height, float scale);

    Painter painter;
    juce::Image image;
    int renderedWidth = 0, renderedHeight = 0;
    float renderedScale = 0.0f;
};
