#pragma once

#include <juce_graphics/juce_graphics.h>

/** Bronze colours and the small machined parts shared by the panel and the
    medallion: bevelled rings, screw heads, engraved text and rules. */
namespace artwork
{
const juce::Colour bronzeHighlight { 0xFFF0C478 };
const juce::Colour bronzeLight { 0xFFC8944C };
const juce::Colour bronzeMid { 0xFF946530 };
const juce::Colour bronzeDark { 0xFF5A3A17 };
const juce::Colour bronzeDeep { 0xFF24170A };
const juce::Colour goldLeaf { 0xFFE2B45C };

juce::Rectangle<float> circleAround (juce::Point<float> centre, float radius);

/** Lays a picture drawn separately over the whole of another, fully opaque
    whatever colour the graphics context was last given. */
void drawLayer (juce::Graphics&, const juce::Image& layer);

/** A bronze ring lit from the upper left, with a fine highlight and shadow at its edges. */
void drawBevelRing (juce::Graphics&, juce::Point<float> centre, float innerRadius, float outerRadius);

/** A soft shadow falling below and right of a rounded shape. */
void drawSoftShadow (juce::Graphics&, juce::Rectangle<float> area, float cornerSize, float spread, float opacity);

/** A domed cross-head screw sunk in a shallow countersink. */
void drawScrewHead (juce::Graphics&, juce::Point<float> centre, float radius, float slotAngle);

/** Text cut into the metal and filled with gold: a dark upper lip and a lit lower lip. */
void drawEngravedText (juce::Graphics&, const juce::String& text, const juce::Font& font,
                       juce::Rectangle<float> box);

/** A thin bronze inlay line with a cut shadow above it. */
void drawEngravedRule (juce::Graphics&, float x1, float x2, float y, float thickness);
} // namespace artwork
