#include "CachedLayer.h"

CachedLayer::CachedLayer (Painter p) : painter (std::move (p)) {}

void CachedLayer::draw (juce::Graphics& g, int width, int height)
{
    if (width <= 0 || height <= 0)
        return;

    const float scale = g.getInternalContext().getPhysicalPixelScaleFactor();

    if (! image.isValid() || width != renderedWidth || height != renderedHeight || ! juce::exactlyEqual (scale, renderedScale))
        render (width, height, scale);

    // At the density it was drawn for, the copy lands on whole device pixels.
    g.drawImageTransformed (image, juce::AffineTransform::scale ((float) width / (float) image.getWidth(),
                                                                 (float) height / (float) image.getHeight()));
}

void CachedLayer::invalidate()
{
    image = {};
}

void CachedLayer::render (int width, int height, float scale)
{
    const int pixelWidth = juce::jmax (1, juce::roundToInt ((float) width * scale));
    const int pixelHeight = juce::jmax (1, juce::roundToInt ((float) height * scale));

    // Every layer is opaque, and three bytes a pixel instead of four add up
    // over dozens of open editors.
    image = juce::Image (juce::Image::RGB, pixelWidth, pixelHeight, true, juce::SoftwareImageType());
    juce::Graphics g (image);
    g.addTransform (juce::AffineTransform::scale ((float) pixelWidth / (float) width,
                                                  (float) pixelHeight / (float) height));
    painter (g);

    renderedWidth = width;
    renderedHeight = height;
    renderedScale = scale;
}
