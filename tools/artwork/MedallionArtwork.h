#pragma once

#include <juce_graphics/juce_graphics.h>

/** The mojo medallion: a round bronze-and-gold knotwork emblem on black,
    512 x 512. The editor draws it clipped to a circle behind the mojo knob,
    so the outer ring of knotwork is what shows around the knob. */
juce::Image drawMedallion();
