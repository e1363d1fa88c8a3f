#pragma once

#include <juce_graphics/juce_graphics.h>

// The panel's colours and its one text face, shared by the editor and the meters.
namespace ostrel
{
const juce::Colour gold      { 0xFFD9A441 };
const juce::Colour amber     { 0xFFFFB85C };
const juce::Colour amberDim  { 0xFF8A6228 };
const juce::Colour knobDark  { 0xFF17171B };
const juce::Colour knobLight { 0xFF3C3C44 };
const juce::Colour textDim   { 0xFFB99B5E };

inline juce::Font labelFont (float height)
{
    juce::Font font { juce::FontOptions (height, juce::Font::plain) };
    font.setStyleFlags (font.getStyleFlags() | juce::Font::bold);
    return font.withExtraKerningFactor (0.18f);
}
} // namespace ostrel
