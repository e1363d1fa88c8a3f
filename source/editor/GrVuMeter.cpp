/*
 * Turns a gain reduction in dB into a needle angle and a lamp glow, and repaints those two as they
 * move. timerCallback smooths the processor's value into shownReduction, then copies it to
 * drawnNeedle or drawnLamp once the change would be visible, marking the area to repaint. paint
 * works from those drawn values, over a face holding the scale and label. Repaint areas and
 * drawing share the same geometry helpers, so a shape and its bounds have to change together.
 */
#include "GrVuMeter.h"

#include "Palette.h"
#include "plugin/PluginProcessor.h"

namespace
{
constexpr float halfSweep = 0.83775806f; // 48 degrees
constexpr float fullScaleDb = 24.0f;
constexpr float scaleRadius = 0.78f; // of the meter's radius
constexpr float subpixels = 256.0f;  // steps of a pixel the rasteriser resolves

// Angle zero points up and angles grow clockwise; the cosine is subtracted because y runs
// downwards.
juce::Point<float> pointAt (juce::Point<float> centre, float radius, float angle)
{
    return { centre.x + radius * std::sin (angle), centre.y - radius * std::cos (angle) };
}

juce::Rectangle<float> circleAround (juce::Point<float> centre, float diameter)
{
    return juce::Rectangle<float> (diameter, diameter).withCentre (centre);
}

// The negative radius puts the tail a tenth of the radius beyond the centre, opposite the tip, so
// the needle runs through its pivot.
juce::Line<float> needleLine (juce::Point<float> centre, float radius, float angle)
{
    return { pointAt (centre, -0.1f * radius, angle), pointAt (centre, scaleRadius * radius, angle) };
}

juce::Point<float> lampCentre (juce::Point<float> centre, float radius)
{
    return centre.translated (0.0f, 0.66f * radius);
}

// Whole steps compare exactly: 10.0 and 10.001 pixels both give 2560, while 10.01 gives 2563.
int inSubpixels (float length)
{
    return juce::roundToInt (subpixels * length);
}
} // namespace

GrVuMeter::GrVuMeter (OstrelCompressorAudioProcessor& p)
    : processor (p)
{
    // The recess behind belongs to the panel: let clicks through.
    setInterceptsMouseClicks (false, false);
}

GrVuMeter::~GrVuMeter() = default;

// Zero lies at the right end, 24 dB or more at the left. The square root spreads out small
// reductions: 6 dB is a quarter of full scale, its root is 0.5, so the needle already stands
// upright. Clamping before the root keeps a negative reduction at zero instead of giving NaN.
float GrVuMeter::angleForReduction (float reductionDb)
{
    return halfSweep - 2.0f * halfSweep * std::sqrt (juce::jlimit (0.0f, 1.0f, reductionDb / fullScaleDb));
}

void GrVuMeter::timerCallback()
{
    // Read once, so the choice of k and the step use the same target.
    const float target = processor.gainReductionDb.load();
    const float k = target > shownReduction ? 0.55f : 0.12f;
    // From 0 towards 10 dB the first steps give 5.5 and 7.98; from 10 back to 0 they give 8.8 and
    // 7.74.
    shownReduction += (target - shownReduction) * k;

    // Compared with what was last drawn, not with the previous tick, so steps too small to see add
    // up until they show.
    if (needleDiffers (shownReduction, drawnNeedle))
    {
        // The old position has to be erased as well, so drawnNeedle may change only after this
        // line.
        repaint (needleBounds (drawnNeedle).getUnion (needleBounds (shownReduction)));
        drawnNeedle = shownReduction;
    }

    if (lampDiffers (shownReduction, drawnLamp))
    {
        repaint (lampBounds());
        drawnLamp = shownReduction;
    }
}

// The shorter side sets the radius, so the dial stays inside a component that isn't square.
GrVuMeter::Dial GrVuMeter::dial() const
{
    return { getLocalBounds().toFloat().getCentre(), 0.5f * (float) juce::jmin (getWidth(), getHeight()) };
}

// At 7 dB the level is 0.5, which gives a glow alpha of 108 and a diameter of 0.17 of the radius.
GrVuMeter::LampColours GrVuMeter::lampColoursFor (float reduction, float radius)
{
    const float level = juce::jlimit (0.0f, 1.0f, reduction / 14.0f);

    // Rounded half away from zero, so a full lamp glows at 0xB3.
    const auto glowAlpha = (juce::uint8) std::lround (255.0 * (0.15 + 0.55 * (double) level));

    return { ostrel::amber.withAlpha (glowAlpha),
             juce::Colour (0xFF2A2419).interpolatedWith (ostrel::amber, level),
             0.12f * radius + 0.1f * radius * level };
}

// Angle times tip radius is the arc the tip travels. The tip moves farther than the rest of the
// needle, so it decides for the whole line.
bool GrVuMeter::needleDiffers (float reduction, float other) const
{
    const float tipRadius = scaleRadius * dial().radius;
    return inSubpixels (tipRadius * angleForReduction (reduction)) != inSubpixels (tipRadius * angleForReduction (other));
}

bool GrVuMeter::lampDiffers (float reduction, float other) const
{
    const float radius = dial().radius;
    const auto a = lampColoursFor (reduction, radius);
    const auto b = lampColoursFor (other, radius);
    return a.glow != b.glow || a.lamp != b.lamp || inSubpixels (a.glowDiameter) != inSubpixels (b.glowDiameter);
}

juce::Rectangle<int> GrVuMeter::needleBounds (float reduction) const
{
    const auto [centre, radius] = dial();
    const auto needle = needleLine (centre, radius, angleForReduction (reduction));

    // Half the glow stroke's width on each side, and a pixel for antialiasing.
    return juce::Rectangle<float> (needle.getStart(), needle.getEnd()).expanded (1.8f + 1.0f).getSmallestIntegerContainer();
}

// The 0.22 is the sum of 0.12 and 0.1 in lampColoursFor at full level. If those grow alone, a
// bright glow leaves traces outside the repainted area.
juce::Rectangle<int> GrVuMeter::lampBounds() const
{
    const auto [centre, radius] = dial();

    // The glow at its widest, and a pixel for antialiasing.
    return circleAround (lampCentre (centre, radius), 0.22f * radius).expanded (1.0f).getSmallestIntegerContainer();
}

void GrVuMeter::paint (juce::Graphics& g)
{
    face.draw (g);

    const auto [centre, radius] = dial();
    drawLamp (g, centre, radius);
    drawNeedle (g, centre, radius);

    g.setColour (ostrel::gold);
    g.fillEllipse (circleAround (centre, 0.12f * radius));
}

// The face may keep this picture between ticks, so nothing here can depend on the reduction.
void GrVuMeter::drawStillParts (juce::Graphics& g) const
{
    const auto [centre, radius] = dial();

    drawScale (g, centre, radius);

    g.setColour (ostrel::textDim);
    g.setFont (ostrel::labelFont (0.14f * radius));
    g.drawText ("GAIN REDUCTION",
                juce::Rectangle<float> (1.6f * radius, 0.16f * radius).withCentre (centre.translated (0.0f, 0.42f * radius)),
                juce::Justification::centred, false);
}

void GrVuMeter::drawScale (juce::Graphics& g, juce::Point<float> centre, float radius) const
{
    static constexpr std::pair<float, const char*> marks[] {
        { 0.0f, "0" }, { 3.0f, "3" }, { 6.0f, "6" }, { 12.0f, "12" }, { 20.0f, "20" }
    };

    const float arcRadius = scaleRadius * radius;
    juce::Path arc;
    arc.addCentredArc (centre.x, centre.y, arcRadius, arcRadius, 0.0f, -halfSweep, halfSweep, true);
    g.setColour (ostrel::gold.withAlpha (juce::uint8 { 0x8C }));
    g.strokePath (arc, juce::PathStrokeType (1.4f));

    g.setFont (ostrel::labelFont (0.115f * radius));

    for (const auto& [db, text] : marks)
    {
        // Ticks use the needle's own angle function, so both agree: 12 dB sits about 20 degrees
        // left of upright.
        const float angle = angleForReduction (db);
        g.setColour (ostrel::gold.withAlpha (juce::uint8 { 0xCC }));
        g.drawLine ({ pointAt (centre, arcRadius, angle), pointAt (centre, arcRadius + 0.07f * radius, angle) }, 1.4f);

        g.setColour (ostrel::textDim);
        g.drawText (text,
                    juce::Rectangle<float> (0.3f * radius, 0.14f * radius)
                        .withCentre (pointAt (centre, arcRadius + 0.16f * radius, angle)),
                    juce::Justification::centred, false);
    }
}

void GrVuMeter::drawLamp (juce::Graphics& g, juce::Point<float> centre, float radius) const
{
    const auto where = lampCentre (centre, radius);
    const auto colours = lampColoursFor (drawnLamp, radius);
    const float lampDiameter = 0.12f * radius;

    g.setColour (colours.glow);
    g.fillEllipse (circleAround (where, colours.glowDiameter));

    g.setColour (colours.lamp);
    g.fillEllipse (circleAround (where, lampDiameter));

    g.setColour (ostrel::gold.withAlpha (juce::uint8 { 0x80 }));
    g.drawEllipse (circleAround (where, lampDiameter), 1.0f);
}

void GrVuMeter::drawNeedle (juce::Graphics& g, juce::Point<float> centre, float radius) const
{
    const auto needle = needleLine (centre, radius, angleForReduction (drawnNeedle));

    g.setColour (ostrel::amber.withAlpha (juce::uint8 { 0x4C }));
    g.drawLine (needle, 3.6f);
    g.setColour (ostrel::amber);
    g.drawLine (needle, 1.6f);
}
