#include "MedallionArtwork.h"

#include "MetalParts.h"

#include <algorithm>
#include <functional>
#include <iterator>
#include <vector>

namespace
{
constexpr int medallionSize = 512;
const juce::Point<float> centre { 0.5f * medallionSize, 0.5f * medallionSize };
constexpr float outlineWidth = 6.0f; // the dark edge round each band, both sides together

struct KnotPoint
{
    juce::Point<float> position;
    float depth; // which strand lies on top where two cross
};

using KnotCurve = std::function<KnotPoint (float)>;

juce::Path strandPath (const std::vector<KnotPoint>& points, size_t first, size_t last)
{
    juce::Path path;
    path.startNewSubPath (points[first % points.size()].position);

    for (size_t i = first + 1; i <= last; ++i)
        path.lineTo (points[i % points.size()].position);

    return path;
}

void strokeBand (juce::Graphics& g, const juce::Path& path, float bandWidth)
{
    // Dark edges first, then the band rounded by ever narrower, brighter strokes.
    const std::pair<float, juce::Colour> layers[] {
        { bandWidth + outlineWidth, juce::Colour (0xFF0A0603) },
        { bandWidth, artwork::bronzeDark },
        { 0.75f * bandWidth, artwork::bronzeMid },
        { 0.45f * bandWidth, artwork::bronzeLight },
        { 0.16f * bandWidth, artwork::bronzeHighlight },
    };

    for (const auto& [width, colour] : layers)
    {
        g.setColour (colour);
        g.strokePath (path, juce::PathStrokeType (width, juce::PathStrokeType::curved, juce::PathStrokeType::butt));
    }
}

/** Draws interlaced strands: every strand whole, then each raised stretch
    (depth above one half) again, clipped to its own outline, so at every
    crossing the upper strand covers the lower one. */
void drawKnotwork (juce::Graphics& g, const std::vector<KnotCurve>& strands, float bandWidth)
{
    constexpr size_t samples = 2880;
    constexpr size_t overrun = 20;
    std::vector<std::vector<KnotPoint>> sampled;

    for (const auto& strand : strands)
    {
        std::vector<KnotPoint> points;

        for (size_t i = 0; i < samples; ++i)
            points.push_back (strand (juce::MathConstants<float>::twoPi * (float) i / (float) samples));

        auto whole = strandPath (points, 0, samples - 1);
        whole.closeSubPath();
        strokeBand (g, whole, bandWidth);
        sampled.push_back (std::move (points));
    }

    for (const auto& points : sampled)
    {
        // The raised stretches are drawn whole on a layer of their own, a little
        // longer than needed, and the layer is laid down through their outlines
        // in one go: at the clip's soft edge the layer matches what lies beneath.
        juce::Image layer (juce::Image::ARGB, medallionSize, medallionSize, true);
        juce::Graphics lg (layer);
        juce::Path outlines;

        // Start from a low point so no raised stretch is split where the strand closes.
        const auto lowest = (size_t) std::distance (points.begin(),
            std::min_element (points.begin(), points.end(), [] (auto& a, auto& b) { return a.depth < b.depth; }));

        for (size_t i = lowest; i < lowest + samples; ++i)
        {
            if (points[i % samples].depth <= 0.5f)
                continue;

            const size_t first = i;

            while (i + 1 < lowest + samples && points[(i + 1) % samples].depth > 0.5f)
                ++i;

            juce::Path outline;
            juce::PathStrokeType (bandWidth + outlineWidth).createStrokedPath (outline, strandPath (points, first - 1, i + 1));
            outlines.addPath (outline);
            strokeBand (lg, strandPath (points, first + samples - overrun, i + samples + overrun), bandWidth);
        }

        juce::Graphics::ScopedSaveState saved (g);
        g.reduceClipRegion (outlines);
        artwork::drawLayer (g, layer);
    }
}

KnotPoint polar (float radius, float angle, float depth)
{
    return { { centre.x + radius * std::sin (angle), centre.y - radius * std::cos (angle) }, depth };
}

/** Two strands plaited around a ring, crossing 2 * lobes times. */
std::vector<KnotCurve> ringPlait (float radius, float swing, int lobes)
{
    std::vector<KnotCurve> strands;

    for (const float sense : { 1.0f, -1.0f })
        strands.push_back ([=] (float t)
        {
            const float phase = (float) lobes * t;
            return polar (radius + sense * swing * std::sin (phase), t, sense * std::cos (phase));
        });

    return strands;
}

/** A torus knot: winds round the centre `turns` times while weaving in and out `lobes` times. */
KnotCurve torusKnot (float radius, float swing, int turns, int lobes)
{
    return [=] (float t)
    {
        const float phase = (float) lobes * t;
        return polar (radius + swing * std::cos (phase), (float) turns * t, std::sin (phase));
    };
}

void paintField (juce::Graphics& g)
{
    juce::ColourGradient field (juce::Colour (0xFF21170C), centre.x - 40.0f, centre.y - 60.0f,
                                juce::Colour (0xFF040302), centre.x + 160.0f, centre.y + 200.0f, true);
    g.setGradientFill (field);
    g.fillEllipse (artwork::circleAround (centre, 226.0f));
}

void paintBeads (juce::Graphics& g, float radius, int count, float beadRadius)
{
    for (int i = 0; i < count; ++i)
    {
        const auto bead = polar (radius, juce::MathConstants<float>::twoPi * (float) i / (float) count, 0.0f).position;
        g.setColour (juce::Colour (0xFF0A0603));
        g.fillEllipse (artwork::circleAround (bead, beadRadius + 1.2f));
        g.setGradientFill (juce::ColourGradient (artwork::bronzeHighlight, bead.x - 0.4f * beadRadius, bead.y - 0.5f * beadRadius,
                                                 artwork::bronzeDark, bead.x + 0.6f * beadRadius, bead.y + 0.7f * beadRadius, true));
        g.fillEllipse (artwork::circleAround (bead, beadRadius));
    }
}

void paintBoss (juce::Graphics& g, float radius)
{
    g.setColour (juce::Colour (0xFF0A0603));
    g.fillEllipse (artwork::circleAround (centre, radius + 3.0f));
    juce::ColourGradient dome (artwork::bronzeHighlight, centre.x - 0.35f * radius, centre.y - 0.45f * radius,
                               artwork::bronzeDeep, centre.x + 0.7f * radius, centre.y + 0.8f * radius, true);
    dome.addColour (0.4, artwork::goldLeaf);
    dome.addColour (0.75, artwork::bronzeMid);
    g.setGradientFill (dome);
    g.fillEllipse (artwork::circleAround (centre, radius));
}
} // namespace

juce::Image drawMedallion()
{
    juce::Image art (juce::Image::ARGB, medallionSize, medallionSize, true);
    {
        juce::Graphics g (art);
        paintField (g);
        drawKnotwork (g, ringPlait (186.0f, 20.0f, 12), 13.0f);
        artwork::drawBevelRing (g, centre, 148.0f, 156.0f);
        drawKnotwork (g, { torusKnot (84.0f, 46.0f, 2, 5) }, 15.0f);
        paintBoss (g, 22.0f);
        paintBeads (g, 220.0f, 60, 3.2f);
        artwork::drawBevelRing (g, centre, 228.0f, 252.0f);
    }

    juce::Image medallion (juce::Image::RGB, medallionSize, medallionSize, true);
    juce::Graphics g (medallion);
    g.fillAll (juce::Colours::black);
    artwork::drawLayer (g, art);
    return medallion;
}
