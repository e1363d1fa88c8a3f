#pragma once

#include "CachedLayer.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** The still part of a meter: what the panel shows behind it, once the
    editor lends it that, and the meter's own scale and captions, drawn once
    per size so that a tick only redraws what moves. */
class MeterFace
{
public:
    MeterFace (juce::Component& meter, CachedLayer::Painter drawStillParts);

    /** With a backdrop the meter paints every pixel itself and says so
        (opaque), so a repaint of the meter leaves the panel alone; without one
        it draws over whatever lies behind it. */
    void setBackdrop (CachedLayer::Painter paintBehind);

    /** What lies behind the meter changed: draw the face again. */
    void backdropChanged();

    void draw (juce::Graphics&);

private:
    void paintFace (juce::Graphics&) const;

    juce::Component& meter;
    CachedLayer::Painter backdrop;
    CachedLayer::Painter stillParts;
    CachedLayer layer;
};
