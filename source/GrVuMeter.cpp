/*
 * Draws a needle meter whose position chases the processor's gain reduction. The timer callback
 * moves the shown value a step towards the published one and asks for a repaint; paint then
 * derives both the needle's angle and the lamp's brightness from that shown value. Scale marks and
 * needle share one angle function, so they agree by construction. Apart from line widths, sizes
 * are fractions of the radius and follow the component's size.
 */
#include "GrVuMeter.h"

#include "Palette.h"
#include "PluginProcessor.h"

namespace
{
constexpr float halfSweep = 0.83775806f; // 48 degrees
constexpr float fullScaleDb = 24.0f;
constexpr float scaleRadius = 0.78f; // of the meter's radius

juce::Point<float> pointAt (juce::Point<float> centre, float radius, float angle)
{
    // Angles run clockwise from straight up, as in JUCE's arcs, and y grows downwards, hence the
    // minus. A negative radius gives a point on the opposite side of the centre.
    return { centre.x + radius * std::sin (angle), centre.y - radius * std::cos (angle) };
}

juce::Rectangle<float> circleAround (juce::Point<float> centre, float diameter)
{
    return juce::Rectangle<float> (diameter, diameter).withCentre (centre);
}
} // namespace

GrVuMeter::GrVuMeter (OstrelCompressorAudioProcessor& p)
    : processor (p)
{
    // The recess behind belongs to the panel: let clicks through.
    setInterceptsMouseClicks (false, false);
    startTimer (33);
}

GrVuMeter::~GrVuMeter() = default;

float GrVuMeter::angleForReduction (float reductionDb)
{
    // The needle rests at the right end and swings left as the reduction grows. The square root
    // gives small reductions more room: 0 dB is at +48 degrees, 6 dB has the root of 0.25, which
    // is 0.5, and points straight up, and 24 dB or more stays at -48 degrees.
    return halfSweep - 2.0f * halfSweep * std::sqrt (juce::jlimit (0.0f, 1.0f, reductionDb / fullScaleDb));
}

void GrVuMeter::timerCallback()
{
    const float target = processor.gainReductionDb.load();
    // Each step covers a fixed share of the remaining distance. From 0 towards 10 dB the needle
    // shows 5.5 and then 7.975; falling from 10 to 0 it shows 8.8 and then 7.744.
    const float k = target > shownReduction ? 0.55f : 0.12f;
    shownReduction += (target - shownReduction) * k;
    repaint();
}

void GrVuMeter::paint (juce::Graphics& g)
{
    const auto centre = getLocalBounds().toFloat().getCentre();
    // The smaller side sets the radius, so the dial stays round in a component that is not square.
    const float radius = 0.5f * (float) juce::jmin (getWidth(), getHeight());

    drawScale (g, centre, radius);

    g.setColour (ostrel::textDim);
    g.setFont (ostrel::labelFont (0.14f * radius));
    g.drawText ("GAIN REDUCTION",
                juce::Rectangle<float> (1.6f * radius, 0.16f * radius).withCentre (centre.translated (0.0f, 0.42f * radius)),
                juce::Justification::centred, false);

    drawLamp (g, centre, radius);
    drawNeedle (g, centre, radius);

    // Drawn last, so the hub covers the point where the needle crosses the centre.
    g.setColour (ostrel::gold);
    g.fillEllipse (circleAround (centre, 0.12f * radius));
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
    const auto lampCentre = centre.translated (0.0f, 0.66f * radius);
    // The lamp is full from 14 dB on, well before the scale ends. At 7 dB the level is 0.5, which
    // gives the glow an alpha of 108.
    const float level = juce::jlimit (0.0f, 1.0f, shownReduction / 14.0f);
    const float lampDiameter = 0.12f * radius;

    // Rounded half away from zero, so a full lamp glows at 0xB3.
    const auto glowAlpha = (juce::uint8) std::lround (255.0 * (0.15 + 0.55 * (double) level));
    g.setColour (ostrel::amber.withAlpha (glowAlpha));
    // The glow goes beneath the lamp and widens with the level, from the lamp's own 0.12 of the
    // radius to 0.22.
    g.fillEllipse (circleAround (lampCentre, lampDiameter + 0.1f * radius * level));

    g.setColour (juce::Colour (0xFF2A2419).interpolatedWith (ostrel::amber, level));
    g.fillEllipse (circleAround (lampCentre, lampDiameter));

    g.setColour (ostrel::gold.withAlpha (juce::uint8 { 0x80 }));
    g.drawEllipse (circleAround (lampCentre, lampDiameter), 1.0f);
}

void GrVuMeter::drawNeedle (juce::Graphics& g, juce::Point<float> centre, float radius) const
{
    const float angle = angleForReduction (shownReduction);
    // The negative radius gives the needle a short tail behind the pivot.
    const juce::Line<float> needle { pointAt (centre, -0.1f * radius, angle), pointAt (centre, scaleRadius * radius, angle) };

    // A wide translucent stroke under the thin solid one makes the needle appear to glow.
    g.setColour (ostrel::amber.withAlpha (juce::uint8 { 0x4C }));
    g.drawLine (needle, 3.6f);
    g.setColour (ostrel::amber);
    g.drawLine (needle, 1.6f);
}
