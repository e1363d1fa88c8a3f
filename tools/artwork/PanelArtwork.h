#pragma once

#include <juce_graphics/juce_graphics.h>

/** The editor's panel: brushed dark metal in a bronze frame, a screw in each
    corner, the engraved title plate, the round recess for the needle meter,
    and seats and scales for the knobs. Drawn at the picture's native size,
    2048 x 1376, with the editor's layout fractions. */
juce::Image drawPanel();
