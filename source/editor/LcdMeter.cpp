/*
 * Turns two level readings into falling bars, held peaks and timed clip lamps, drawn as segmented
 * columns either side of a dB scale. On a tick, updateChannel advances each channel's state,
 * lookOf reduces it to what can be seen, and repaintColumnIfChanged compares that with the look
 * last sent for repainting. paint derives the looks again from the same state. computeGeometry
 * supplies positions to both repainting and drawing, so the two agree.
 */
#include "LcdMeter.h"

#include "Palette.h"

namespace
{
constexpr int numSegments = 26;
constexpr float floorDb = -60.0f;
// Counted in ticks of 33 ms: 45 last about 1.5 s, and the 90 below about 3 s.
constexpr int holdTicks = 45;
constexpr int clipTicks = 90;

// The bar jumps up at once but falls by at most 1.4 dB a tick and stops at the level: from -10 dB
// with the level at -12, it shows -11.4, then -12.
void updateChannel (float level, float& shown, float& peak, int& hold, int& clip)
{
    shown = level >= shown ? level : juce::jmax (shown - 1.4f, level);

    if (level >= peak)
    {
        peak = level;
        hold = holdTicks;
    }
    else
    {
        // Floored at zero: an expired hold reads the same as a negative one.
        const int before = hold;
        hold = juce::jmax (0, hold - 1);

        // Tests the count from before this tick, so a peak stands for 44 quieter ticks and drops 2
        // dB on the 45th and on each quieter one after it.
        if (before <= 1)
            peak = juce::jmax (peak - 2.0f, level);
    }

    // A loud tick restarts the full count rather than adding to it.
    if (level > -0.15f)
        clip = clipTicks;
    else if (clip > 0)
        --clip;
}

// Segments count from 1 at the bottom and span 60/26, about 2.31 dB: segment 1 starts at -60 dB,
// segment 26 at about -2.31.
float lowerEdgeOf (int segment)
{
    return floorDb + (float) (segment - 1) * 60.0f / (float) numSegments;
}

// Going by upper edges, segments 25 and 26 are red, 21 to 24 pale, and 20 and below amber. Segment
// 24 ends at about -4.62 dB, just short of red.
juce::Colour segmentColour (float upperEdgeDb)
{
    if (upperEdgeDb > -4.0f)
        return juce::Colour (0xFFE2543A);

    if (upperEdgeDb > -12.0f)
        return juce::Colour (0xFFFFD27A);

    return ostrel::amber;
}
} // namespace

struct LcdMeter::Geometry
{
    float width, captionHeight, panelHeight;
    float innerX, innerTop, innerWidth, innerHeight, innerBottom;
    float columnWidth, scaleX, scaleWidth, rightX;

    // 0 dB gives innerTop, -60 gives innerBottom and -30 the middle. Nothing is clamped here, so
    // callers must stay within that range.
    float yForLevel (float db) const { return innerBottom - innerHeight * (db - floorDb) / -floorDb; }
};

// Only the addresses of the two levels are kept, so both atomics must outlive the meter.
LcdMeter::LcdMeter (const juce::String& captionText, const std::atomic<float>& left, const std::atomic<float>& right)
    : leftSource (&left), rightSource (&right), caption (captionText)
{
}

LcdMeter::~LcdMeter() = default;

// If a level is still above the clip threshold, that tick rearms the count before the looks are
// compared, and the lamp stays lit.
void LcdMeter::mouseDown (const juce::MouseEvent&)
{
    // The lamps go dark on the next tick.
    clipLeft = 0;
    clipRight = 0;
}

void LcdMeter::timerCallback()
{
    updateChannel (leftSource->load(), shownLeft, peakLeft, holdLeft, clipLeft);
    updateChannel (rightSource->load(), shownRight, peakRight, holdRight, clipRight);

    const auto geo = computeGeometry();
    repaintColumnIfChanged (drawnLeft, leftLook(), geo.innerX, geo);
    repaintColumnIfChanged (drawnRight, rightLook(), geo.rightX, geo);
}

LcdMeter::ColumnLook LcdMeter::lookOf (float shown, float peak, int clip)
{
    int lit = 0;

    // At -20 dB, 18 segments light: the 18th starts at about -20.77 and the 19th at -18.46. Below
    // -60 dB none do.
    while (lit < numSegments && shown >= lowerEdgeOf (lit + 1))
        ++lit;

    std::optional<float> peakLine;

    // The clamp keeps the line on the column, and peaks moving about above 0 dB compare equal and
    // cause no repaint.
    if (peak > -59.0f)
        peakLine = juce::jlimit (floorDb, 0.0f, peak);

    // Only whether the count is running matters, so counting down doesn't trigger repaints.
    return { lit, peakLine, clip > 0 };
}

void LcdMeter::repaintColumnIfChanged (ColumnLook& drawn, const ColumnLook& now, float columnX, const Geometry& geo)
{
    if (now == drawn)
        return;

    drawn = now;
    // The column from its clip lamp down to its bottom segment, with a pixel
    // to spare for antialiased edges.
    repaint (juce::Rectangle<float> (columnX, 0.0f, geo.columnWidth, geo.innerBottom + 1.0f)
                 .getSmallestIntegerContainer()
                 .expanded (1));
}

// The shares 0.32, 0.36 and 0.32 fill the inner width without overlap. At a width of 100 the
// columns start at 14 and 62.96, with the scale between 37.04 and 62.96. The lower limits of zero
// keep a tiny component from producing negative sizes.
LcdMeter::Geometry LcdMeter::computeGeometry() const
{
    Geometry geo {};
    const float w = (float) getWidth();
    const float h = (float) getHeight();

    geo.width = w;
    geo.captionHeight = juce::jmax (0.055f * h, 10.0f);
    geo.panelHeight = juce::jmax (0.0f, h - geo.captionHeight - 2.0f);
    geo.innerX = 0.14f * w;
    geo.innerTop = 0.045f * geo.panelHeight;
    geo.innerWidth = juce::jmax (0.0f, w - 0.28f * w);
    geo.innerHeight = juce::jmax (0.0f, geo.panelHeight - 0.09f * geo.panelHeight);
    geo.innerBottom = geo.innerTop + geo.innerHeight;
    geo.columnWidth = 0.32f * geo.innerWidth;
    geo.scaleX = geo.innerX + geo.columnWidth;
    geo.scaleWidth = 0.36f * geo.innerWidth;
    geo.rightX = geo.innerX + geo.innerWidth - geo.columnWidth;
    return geo;
}

void LcdMeter::paint (juce::Graphics& g)
{
    // The scale lies between the columns, so the face can carry it although
    // it used to be drawn after them.
    face.draw (g);

    const auto geo = computeGeometry();
    drawColumn (g, geo, geo.innerX, leftLook());
    drawColumn (g, geo, geo.rightX, rightLook());
}

void LcdMeter::drawStillParts (juce::Graphics& g) const
{
    const auto geo = computeGeometry();
    drawCaption (g, geo);
    drawPanel (g, geo);
    drawScale (g, geo);
}

void LcdMeter::drawCaption (juce::Graphics& g, const Geometry& geo) const
{
    const float h = (float) getHeight();
    // The caption height is at least 10 pixels, which can exceed a very low component; the strip
    // then shrinks to fit.
    const float strip = juce::jmin (geo.captionHeight, h);
    g.setColour (ostrel::textDim);
    g.setFont (ostrel::labelFont (0.85f * geo.captionHeight));
    g.drawText (caption, juce::Rectangle<float> (0.0f, h - strip, geo.width, strip), juce::Justification::centred, false);
}

void LcdMeter::drawPanel (juce::Graphics& g, const Geometry& geo) const
{
    const float corner = 0.12f * geo.width;
    g.setColour (juce::Colour (0xF0070708));
    g.fillRoundedRectangle (0.0f, 0.0f, geo.width, geo.panelHeight, corner);
    g.setColour (ostrel::gold.withAlpha (juce::uint8 { 0x59 }));
    g.drawRoundedRectangle (0.5f, 0.5f, juce::jmax (0.0f, geo.width - 1.0f), juce::jmax (0.0f, geo.panelHeight - 1.0f),
                            corner, 1.0f);
}

void LcdMeter::drawColumn (juce::Graphics& g, const Geometry& geo, float columnX, const ColumnLook& look) const
{
    const float s = geo.innerHeight / (float) numSegments;
    // Taken off both the top and the bottom of a segment: with s at 10 pixels the gap is 1.4 and
    // the bar 7.2 high.
    const float gap = juce::jmax (0.14f * s, 0.5f);

    for (int i = 1; i <= numSegments; ++i)
    {
        const auto colour = segmentColour (lowerEdgeOf (i) + 60.0f / (float) numSegments);
        g.setColour (i <= look.litSegments ? colour : colour.withAlpha (juce::uint8 { 0x1A }));
        g.fillRect (juce::Rectangle<float> (columnX, geo.innerBottom - (float) i * s + gap,
                                            geo.columnWidth, juce::jmax (0.0f, s - 2.0f * gap)));
    }

    if (look.peakLine.has_value())
    {
        g.setColour (juce::Colour (0xD9FFFFFF));
        g.fillRect (juce::Rectangle<float> (columnX, geo.yForLevel (*look.peakLine) - 1.0f, geo.columnWidth, 1.6f));
    }

    const float lampWidth = juce::jmax (0.0f, 0.6f * geo.columnWidth);
    const float lampHeight = juce::jmax (0.0f, 0.28f * geo.columnWidth);
    // The lamp sits midway between the panel's top and the first segment's ceiling, which is why a
    // column's repaint starts at y = 0.
    const auto lamp = juce::Rectangle<float> (lampWidth, lampHeight)
                          .withCentre ({ columnX + 0.5f * geo.columnWidth, 0.5f * geo.innerTop });
    g.setColour (juce::Colour (look.clipLit ? 0xFFFF3B26 : 0xFF351812));
    g.fillRoundedRectangle (lamp, 0.5f * lampHeight);
}

void LcdMeter::drawScale (juce::Graphics& g, const Geometry& geo) const
{
    static constexpr std::pair<float, const char*> marks[] {
        { 0.0f, "0" }, { -6.0f, "6" }, { -12.0f, "12" }, { -24.0f, "24" }, { -36.0f, "36" }, { -48.0f, "48" }
    };

    g.setFont (ostrel::labelFont (juce::jmax (0.55f * geo.scaleWidth, 6.5f)).withExtraKerningFactor (0.0f));
    g.setColour (ostrel::textDim.withAlpha (juce::uint8 { 0xD9 }));

    // A box 9 pixels high, raised by 4.5, centres each label on the height where the columns show
    // that level.
    for (const auto& [db, text] : marks)
        g.drawText (text, juce::Rectangle<float> (geo.scaleX, geo.yForLevel (db) - 4.5f, geo.scaleWidth, 9.0f),
                    juce::Justification::centred, false);
}
