#include "MeterFace.h"

MeterFace::MeterFace (juce::Component& m, CachedLayer::Painter drawStillParts)
    : meter (m), stillParts (std::move (drawStillParts)), layer ([this] (juce::Graphics& g) { paintFace (g); })
{
}

void MeterFace::setBackdrop (CachedLayer::Painter paintBehind)
{
    backdrop = std::move (paintBehind);
    meter.setOpaque (backdrop != nullptr);
    backdropChanged();
}

void MeterFace::backdropChanged()
{
    layer.invalidate();
    meter.repaint();
}

void MeterFace::draw (juce::Graphics& g)
{
    // Translucent parts drawn into a layer and the layer laid over the panel
    // round differently from the same parts drawn over the panel, so without
    // a backdrop they are drawn directly.
    if (backdrop != nullptr)
        layer.draw (g, meter.getWidth(), meter.getHeight());
    else
        stillParts (g);
}

void MeterFace::paintFace (juce::Graphics& g) const
{
    {
        juce::Graphics::ScopedSaveState saved (g);
        backdrop (g);
    }

    stillParts (g);
}
