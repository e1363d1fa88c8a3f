/*
 * Paints the application icon from back to front on one square master image: tile, medallion, then
 * knob, each covering part of the one before. Measures are fractions of the master's side, so the
 * proportions hold if masterSize changes. scaledIcon then derives the sizes listed by iconSizes
 * from that master.
 */
#include "IconArtwork.h"

#include "BrushedMetal.h"
#include "MedallionArtwork.h"
#include "MetalParts.h"

#include <editor/OstrelLookAndFeel.h>
#include <editor/Palette.h>

namespace
{
// Drawn once at this size and scaled down, so every size shows the same picture.
constexpr int masterSize = 512;
constexpr float S = (float) masterSize;
const juce::Point<float> centre { 0.5f * S, 0.5f * S };

// Icon themes expect a little air around a square tile.
const juce::Rectangle<float> tile = juce::Rectangle<float> (S, S).reduced (0.055f * S);
constexpr float tileCorner = 0.17f * S;
constexpr float frameWidth = 0.045f * S;

// The knob and its medallion in the editor's proportions (0.105 to 0.165 of the width).
constexpr float medallionRadius = 0.36f * S;
// 0.36 * 512 gives a medallion 368.6 across, and 0.105 / 0.165 of that a knob of about 234.6.
constexpr float knobSize = medallionRadius * 2.0f * 0.105f / 0.165f;
constexpr float mojoShown = 0.7f;

void paintTile (juce::Graphics& g)
{
    artwork::drawSoftShadow (g, tile, tileCorner, 0.03f * S, 0.5f);

    juce::ColourGradient frame (artwork::bronzeLight, tile.getX(), tile.getY(),
                                artwork::bronzeDeep, tile.getRight(), tile.getBottom(), false);
    frame.addColour (0.35, artwork::bronzeMid);
    frame.addColour (0.75, artwork::bronzeDark);
    g.setGradientFill (frame);
    g.fillRoundedRectangle (tile, tileCorner);

    // The plate gets its own layer so that the brushing grains only the plate and leaves the
    // bronze frame smooth.
    juce::Image plate (juce::Image::ARGB, masterSize, masterSize, true);
    {
        juce::Graphics pg (plate);
        pg.setGradientFill (juce::ColourGradient (juce::Colour (0xFF2C2C31), centre.x, 0.3f * S,
                                                  juce::Colour (0xFF121215), centre.x, 1.3f * S, true));
        // Taking the frame's width off the corner radius, 87 - 23 = 64, keeps both corners
        // concentric and the frame equally wide all round.
        pg.fillRoundedRectangle (tile.reduced (frameWidth), tileCorner - frameWidth);
    }
    // Runs after the block above has closed its Graphics, so the plate's drawing is finished
    // before its pixels are changed. The fixed seed gives the same grain on every run.
    BrushedMetal (masterSize, masterSize, 0x1c0a).applyTo (plate, 0.22f);
    artwork::drawLayer (g, plate);

    g.setColour (juce::Colours::black.withAlpha (0.85f));
    g.drawRoundedRectangle (tile.reduced (frameWidth), tileCorner - frameWidth, 0.006f * S);
    g.setColour (artwork::bronzeDeep);
    g.drawRoundedRectangle (tile, tileCorner, 0.008f * S);
}

void paintMedallion (juce::Graphics& g)
{
    const auto area = artwork::circleAround (centre, medallionRadius);
    g.setGradientFill (juce::ColourGradient (ostrel::amber.withAlpha (0.28f * mojoShown), centre.x, centre.y,
                                             ostrel::amber.withAlpha (juce::uint8 { 0 }),
                                             centre.x + 1.24f * medallionRadius, centre.y, true));
    // Grows the circle to 1.24 times the medallion's radius, just where the gradient reaches zero
    // alpha, so the glow has no visible rim.
    g.fillEllipse (area.expanded (0.24f * medallionRadius));

    // Restores the clip and opacity on return; otherwise the knob would be drawn with the
    // medallion's.
    juce::Graphics::ScopedSaveState saved (g);
    juce::Path circle;
    circle.addEllipse (area);
    // drawMedallion returns an opaque square with black corners, which this clip hides.
    g.reduceClipRegion (circle);
    // With mojoShown at 0.7 this is 0.696, so the plate still shows through a little.
    g.setOpacity (0.22f + 0.68f * mojoShown);
    g.drawImage (drawMedallion(), area, juce::RectanglePlacement::fillDestination);
}

void paintKnob (juce::Graphics& g)
{
    // The editor's own knob drawing, at the angles the editor's knobs turn through.
    OstrelLookAndFeel look;
    // Never shown: it supplies the default rotary angles and the slider argument that the drawing
    // call takes.
    juce::Slider knob;
    const auto box = artwork::circleAround (centre, 0.5f * knobSize).toNearestInt();
    const auto turn = knob.getRotaryParameters();
    look.drawRotarySlider (g, box.getX(), box.getY(), box.getWidth(), box.getHeight(), mojoShown,
                           turn.startAngleRadians, turn.endAngleRadians, knob);
}
} // namespace

juce::Image drawIcon()
{
    juce::Image icon (juce::Image::ARGB, masterSize, masterSize, true);
    juce::Graphics g (icon);
    paintTile (g);
    paintMedallion (g);
    paintKnob (g);
    return icon;
}

// Expects a square image and a size above zero; with zero the loop would never end. For 48 the
// master goes 512, 256, 128, 64, then straight to 48; for 16 the halving lands exactly and no last
// step is needed.
juce::Image scaledIcon (juce::Image image, int size)
{
    // Halving steps keep every source pixel counting; one big jump would skip most of them.
    while (image.getWidth() >= 2 * size)
        image = image.rescaled (image.getWidth() / 2, image.getHeight() / 2, juce::Graphics::highResamplingQuality);

    return image.getWidth() == size ? image : image.rescaled (size, size, juce::Graphics::highResamplingQuality);
}

const std::vector<int>& iconSizes()
{
    // Built on the first call and kept, so the returned reference stays valid. The largest entry
    // equals masterSize and is written unscaled; a larger one would be enlarged and blurry.
    static const std::vector<int> sizes { 16, 22, 24, 32, 48, 64, 128, 256, 512 };
    return sizes;
}
