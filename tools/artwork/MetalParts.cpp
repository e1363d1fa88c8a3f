/*
 * Paints bronze and steel parts straight onto the caller's Graphics context and keeps nothing
 * between calls. Each part is built from back to front: shadow or body first, then light and shade
 * over it, with outlines or the final fill on top, so reordering the fills inside a function hides
 * detail. Sizes scale with the radius, height or width passed in, with a one-pixel floor on
 * several line widths. The drawing functions leave their last colour or gradient set on the
 * context, so callers must choose their own before drawing on.
 */
#include "MetalParts.h"

namespace artwork
{
juce::Rectangle<float> circleAround (juce::Point<float> centre, float radius)
{
    return juce::Rectangle<float> (2.0f * radius, 2.0f * radius).withCentre (centre);
}

void drawLayer (juce::Graphics& g, const juce::Image& layer)
{
    // Images are drawn at the opacity of the current colour.
    g.setOpacity (1.0f);
    g.drawImageAt (layer, 0, 0);
}

void drawBevelRing (juce::Graphics& g, juce::Point<float> centre, float innerRadius, float outerRadius)
{
    juce::Path ring;
    ring.addEllipse (circleAround (centre, outerRadius));
    ring.addEllipse (circleAround (centre, innerRadius));
    // Even-odd filling turns the inner ellipse into a hole; with non-zero winding both ellipses
    // would fill and cover whatever lies inside the ring.
    ring.setUsingNonZeroWinding (false);

    juce::ColourGradient metal (bronzeHighlight, centre.x - 0.7f * outerRadius, centre.y - 0.7f * outerRadius,
                                bronzeDeep, centre.x + 0.7f * outerRadius, centre.y + 0.7f * outerRadius, false);
    metal.addColour (0.3, bronzeLight);
    metal.addColour (0.65, bronzeMid);
    g.setGradientFill (metal);
    g.fillPath (ring);

    // The crown of the ring catches the light; its inner lip falls into shade.
    const float width = outerRadius - innerRadius;
    juce::ColourGradient crown (juce::Colours::white.withAlpha (0.0f), centre.x, centre.y,
                                juce::Colours::white.withAlpha (0.0f), centre.x + outerRadius, centre.y, true);
    // Gradient positions are fractions of outerRadius, so the stops are squeezed into the ring
    // itself. With radii 286.72 and 306.72, inner is about 0.935 and the light stop lands at about
    // 0.958. The dark outer stop sits at 0.999 because position 1.0 already holds the transparent
    // end colour.
    const double inner = (double) (innerRadius / outerRadius);
    crown.addColour (inner, juce::Colours::black.withAlpha (0.45f));
    crown.addColour (inner + 0.35 * (1.0 - inner), juce::Colours::white.withAlpha (0.10f));
    crown.addColour (inner + 0.6 * (1.0 - inner), juce::Colours::white.withAlpha (0.0f));
    crown.addColour (0.999, juce::Colours::black.withAlpha (0.35f));
    g.setGradientFill (crown);
    g.fillPath (ring);

    g.setColour (bronzeDeep.withAlpha (0.9f));
    g.drawEllipse (circleAround (centre, outerRadius), juce::jmax (1.0f, 0.06f * width));
    g.drawEllipse (circleAround (centre, innerRadius), juce::jmax (1.0f, 0.08f * width));
}

void drawSoftShadow (juce::Graphics& g, juce::Rectangle<float> area, float cornerSize, float spread, float opacity)
{
    // Twelve faint shapes lie on top of each other, the largest first, and their overlap makes the
    // soft edge. The result under the middle is 1 - (1 - opacity / 12)^12, so an opacity of 0.55
    // gives roughly 0.43. The area itself is darkened too, so the shape must be drawn afterwards.
    constexpr int steps = 12;

    for (int i = steps; i > 0; --i)
    {
        const float grow = spread * (float) i / (float) steps;
        g.setColour (juce::Colours::black.withAlpha (opacity / (float) steps));
        g.fillRoundedRectangle (area.translated (0.25f * spread, 0.45f * spread).expanded (grow), cornerSize + grow);
    }
}

void drawScrewHead (juce::Graphics& g, juce::Point<float> centre, float radius, float slotAngle)
{
    // Countersink and the shadow the head throws into it.
    g.setGradientFill (juce::ColourGradient (juce::Colours::black.withAlpha (0.75f), centre.x, centre.y,
                                             juce::Colours::black.withAlpha (0.0f), centre.x + 1.45f * radius, centre.y, true));
    g.fillEllipse (circleAround (centre.translated (0.08f * radius, 0.12f * radius), 1.45f * radius));

    // The gradient starts 0.71 radius up and left of the centre and runs for 1.71 radius, so the
    // darkest colour is reached just at the lower right rim.
    juce::ColourGradient head (juce::Colour (0xFFB9AE9C), centre.x - 0.45f * radius, centre.y - 0.55f * radius,
                               juce::Colour (0xFF1E1B17), centre.x + 0.6f * radius, centre.y + 0.8f * radius, true);
    head.addColour (0.45, juce::Colour (0xFF6E6558));
    g.setGradientFill (head);
    g.fillEllipse (circleAround (centre, radius));

    // Faint turning marks from the lathe.
    for (float r = 0.25f * radius; r < 0.95f * radius; r += 0.11f * radius)
    {
        // Seven rings result, at 0.25, 0.36 and so on up to 0.91 of the radius; the next would
        // fall outside the head.
        g.setColour (juce::Colours::white.withAlpha (0.035f));
        g.drawEllipse (circleAround (centre, r), 0.6f);
    }

    const float slotLength = 1.15f * radius;
    const float slotWidth = 0.2f * radius;

    for (const float turn : { 0.0f, juce::MathConstants<float>::halfPi })
    {
        juce::Path slot;
        slot.addRoundedRectangle (-0.5f * slotLength, -0.5f * slotWidth, slotLength, slotWidth, 0.3f * slotWidth);
        const auto place = juce::AffineTransform::rotation (slotAngle + turn).translated (centre);
        g.setColour (juce::Colours::white.withAlpha (0.22f));
        // The shift is applied after the rotation, so the lit lip lies straight below the slot
        // whatever slotAngle is.
        g.fillPath (slot, place.translated (0.0f, 0.06f * radius));
        g.setColour (juce::Colour (0xFF0B0A09));
        g.fillPath (slot, place);
    }

    g.setColour (juce::Colours::black.withAlpha (0.8f));
    g.drawEllipse (circleAround (centre, radius), juce::jmax (1.0f, 0.07f * radius));
}

void drawEngravedText (juce::Graphics& g, const juce::String& text, const juce::Font& font, juce::Rectangle<float> box)
{
    // Shrink rather than squeeze or cut when the text is too wide for the box.
    const float naturalWidth = juce::GlyphArrangement::getStringWidth (font, text);
    // Text 800 wide in a box 640 wide takes a 50 high font down to 50 * 0.98 * 640 / 800 = 39.2.
    // The minimum horizontal scale of 1.0 passed below rules out squeezing, so the height has to
    // be settled here.
    const auto fitted = naturalWidth > box.getWidth() ? font.withHeight (font.getHeight() * 0.98f * box.getWidth() / naturalWidth)
                                                      : font;
    juce::GlyphArrangement glyphs;
    glyphs.addFittedText (fitted, text, box.getX(), box.getY(), box.getWidth(), box.getHeight(),
                          juce::Justification::centred, 1, 1.0f);
    juce::Path letters;
    glyphs.createPath (letters);

    const float depth = juce::jmax (1.0f, 0.035f * fitted.getHeight());
    g.setColour (bronzeLight.withAlpha (0.45f));
    // Both offset copies must come before the gold fill, which covers all but their edges.
    g.fillPath (letters, juce::AffineTransform::translation (0.0f, depth));
    g.setColour (juce::Colours::black.withAlpha (0.9f));
    g.fillPath (letters, juce::AffineTransform::translation (0.0f, -depth));

    const auto bounds = letters.getBounds();
    juce::ColourGradient fill (bronzeHighlight, 0.0f, bounds.getY(), bronzeMid, 0.0f, bounds.getBottom(), false);
    fill.addColour (0.5, goldLeaf);
    g.setGradientFill (fill);
    g.fillPath (letters);
}

// The line y is where shadow and inlay meet: the shadow takes the thickness above it and the inlay
// the thickness below, so the rule is twice the thickness high. It expects x1 to be left of x2.
void drawEngravedRule (juce::Graphics& g, float x1, float x2, float y, float thickness)
{
    // Both the cut's shadow and the inlay fade out towards the ends.
    const auto fading = [x1, x2, y] (juce::Colour edge, juce::Colour middle)
    {
        juce::ColourGradient gradient (edge.withAlpha (0.0f), x1, y, edge.withAlpha (0.0f), x2, y, false);
        gradient.addColour (0.08, edge);
        gradient.addColour (0.5, middle);
        gradient.addColour (0.92, edge);
        return gradient;
    };

    g.setGradientFill (fading (juce::Colours::black.withAlpha (0.85f), juce::Colours::black.withAlpha (0.85f)));
    g.fillRect (juce::Rectangle<float> (x1, y - thickness, x2 - x1, thickness));
    g.setGradientFill (fading (bronzeLight, bronzeHighlight));
    g.fillRect (juce::Rectangle<float> (x1, y, x2 - x1, thickness));
}
} // namespace artwork
