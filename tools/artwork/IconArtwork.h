#pragma once

#include <juce_graphics/juce_graphics.h>

#include <vector>

/** The application icon: the mojo knob on its glowing medallion, set in a
    bronze-framed tile of brushed dark metal, as the panel shows them.
    Drawn at 512 x 512 on a transparent ground. */
juce::Image drawIcon();

/** The icon scaled down to a square of the given side. */
juce::Image scaledIcon (juce::Image icon, int size);

/** The sizes a desktop's icon theme looks for, smallest first. */
const std::vector<int>& iconSizes();
