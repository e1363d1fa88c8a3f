/*
 * Paints the whole panel into one opaque image, working from the bare plate outwards to the parts
 * that lie on top. Positions are pixels derived from the panel size, many of them as fractions of
 * W and H. Surfaces that need brushing are first painted on a transparent layer of full panel
 * size, brushed there, and then laid over the panel, so the grain stays off everything already
 * drawn. The order of calls in drawPanel matters, because each step covers or shades what came
 * before it.
 */
#include "PanelArtwork.h"

#include "BrushedMetal.h"
#include "MetalParts.h"

#include <tuple>

namespace
{
// W and H repeat the size as floats for the layout arithmetic; a new size moves everything given
// as a fraction, while pixel constants such as frameWidth stay as they are.
constexpr int panelWidth = 2048;
constexpr int panelHeight = 1376;
constexpr float W = (float) panelWidth;
constexpr float H = (float) panelHeight;

constexpr float frameWidth = 30.0f;

// The needle meter sits at (0.501, 0.377) with a side of 0.272 of the width:
// the recess's dark face is a little wider so the scale never touches the rim.
const juce::Point<float> recessCentre { 0.50f * W, 0.377f * H };
// This gives 286.72 px, against a meter half-width of 0.136 * 2048 = 278.5 px, so about 8 px of
// dark face remain around the meter.
constexpr float recessRadius = 0.14f * W;
constexpr float recessRimWidth = 20.0f;

// The plate spans x 624 to 1424 and y 60 to 180.
const juce::Rectangle<float> titlePlate = juce::Rectangle<float> (800.0f, 120.0f).withCentre ({ 0.5f * W, 120.0f });

// centreX and size are fractions of the width, centreY of the height. The first seat is thus
// centred at about (467, 530) with a diameter of 235.5 px.
struct KnobSeat
{
    float centreX, centreY, size; // fractions of the editor, as its layout places the knobs
    bool hasScale;
};

// The mojo knob's seat carries the medallion instead of a scale.
constexpr KnobSeat knobSeats[] {
    { 0.228f, 0.385f, 0.115f, true },  { 0.772f, 0.385f, 0.115f, true },
    { 0.115f, 0.735f, 0.105f, true },  { 0.268f, 0.735f, 0.105f, true },
    { 0.421f, 0.735f, 0.105f, true },  { 0.574f, 0.735f, 0.105f, true },
    { 0.727f, 0.735f, 0.105f, false }, { 0.880f, 0.735f, 0.105f, true },
};

// The last argument clears the pixels to transparent, which a layer needs because most of them
// paint only part of it. Each layer takes about 11 MB at four bytes a pixel.
juce::Image blankLayer()
{
    return juce::Image (juce::Image::ARGB, panelWidth, panelHeight, true);
}

void paintBaseMetal (juce::Graphics& g, const BrushedMetal& brush)
{
    auto base = blankLayer();
    {
        // The inner block ends this context before the brush works on the image, so no drawing is
        // open on it at that point. The other layers follow the same pattern.
        juce::Graphics bg (base);
        bg.setGradientFill (juce::ColourGradient (juce::Colour (0xFF2C2C31), 0.5f * W, 0.3f * H,
                                                  juce::Colour (0xFF121215), 0.5f * W, 1.3f * H, true));
        bg.fillAll();

        // Brushed metal throws its reflections across the grain: soft vertical sheens.
        for (const auto& [x, spread, strength] : { std::tuple { 0.30f, 0.16f, 0.06f }, std::tuple { 0.74f, 0.2f, 0.045f } })
        {
            // The first sheen runs from 0.14 W to 0.46 W and is strongest at 0.30 W. Beyond its
            // ends the gradient stays transparent, so filling everything changes only that band.
            juce::ColourGradient sheen (juce::Colours::white.withAlpha (0.0f), (x - spread) * W, 0.0f,
                                        juce::Colours::white.withAlpha (0.0f), (x + spread) * W, 0.0f, false);
            sheen.addColour (0.5, juce::Colours::white.withAlpha (strength));
            bg.setGradientFill (sheen);
            bg.fillAll();
        }
    }

    brush.applyTo (base, 0.22f);
    artwork::drawLayer (g, base);
}

void paintFrame (juce::Graphics& g, const BrushedMetal& brush)
{
    const auto outer = juce::Rectangle<float> (W, H);
    const auto inner = outer.reduced (frameWidth);
    const float f = frameWidth;

    struct Side
    {
        // The corners go round the face in order; swapping two neighbours would make the outline
        // cross itself.
        juce::Point<float> a, b, c, d;
        juce::Colour shade; // the top and left faces lit, the bottom and right in shade
        BrushedMetal::Grain grain;
    };

    // Neighbouring sides share the diagonal from an outer corner to the inner one, 30 px in both
    // directions, which forms the mitre.
    const Side sides[] {
        { { 0, 0 }, { W, 0 }, { W - f, f }, { f, f }, juce::Colours::white.withAlpha (0.14f), BrushedMetal::Grain::horizontal },
        { { 0, H }, { f, H - f }, { W - f, H - f }, { W, H }, juce::Colours::black.withAlpha (0.35f), BrushedMetal::Grain::horizontal },
        { { 0, 0 }, { f, f }, { f, H - f }, { 0, H }, juce::Colours::white.withAlpha (0.06f), BrushedMetal::Grain::vertical },
        { { W, 0 }, { W, H }, { W - f, H - f }, { W - f, f }, juce::Colours::black.withAlpha (0.22f), BrushedMetal::Grain::vertical },
    };

    // One gradient spans the whole panel, so the bronze runs on from side to side across the
    // mitres and only the shade changes there.
    juce::ColourGradient metal (artwork::bronzeLight, 0.0f, 0.0f, artwork::bronzeDeep, W, H, false);
    metal.addColour (0.35, artwork::bronzeMid);
    metal.addColour (0.75, artwork::bronzeDark);

    // Each mitred side brushed along its own length.
    for (const auto& side : sides)
    {
        // Each side needs a layer of its own because the grain direction is set for a whole
        // applyTo call.
        auto layer = blankLayer();
        {
            juce::Graphics lg (layer);
            lg.setGradientFill (metal);
            juce::Path face;
            face.addQuadrilateral (side.a.x, side.a.y, side.b.x, side.b.y, side.c.x, side.c.y, side.d.x, side.d.y);
            lg.fillPath (face);
            lg.setColour (side.shade);
            lg.fillPath (face);
        }
        brush.applyTo (layer, 0.22f, side.grain);
        artwork::drawLayer (g, layer);
    }

    g.setColour (artwork::bronzeDeep);
    g.drawRect (outer, 3.0f);
    g.setColour (artwork::bronzeHighlight.withAlpha (0.5f));
    g.drawRect (outer.reduced (3.0f), 1.0f);

    // The plate sits a step below the frame: a dark seam and shadows under the lit edges.
    g.setColour (juce::Colours::black.withAlpha (0.85f));
    // Grown by 1 px and drawn 2 px wide, the seam covers one pixel of the frame and one of the
    // plate.
    g.drawRect (inner.expanded (1.0f), 2.0f);
    g.setGradientFill (juce::ColourGradient (juce::Colours::black.withAlpha (0.45f), 0.0f, f,
                                             juce::Colours::black.withAlpha (0.0f), 0.0f, f + 26.0f, false));
    // The strip is as deep as its gradient is long, 26 px here and 18 px on the left, so each
    // shadow has faded out where its rectangle ends.
    g.fillRect (inner.withHeight (26.0f));
    g.setGradientFill (juce::ColourGradient (juce::Colours::black.withAlpha (0.3f), f, 0.0f,
                                             juce::Colours::black.withAlpha (0.0f), f + 18.0f, 0.0f, false));
    g.fillRect (inner.withWidth (18.0f));
}

void paintScrews (juce::Graphics& g)
{
    // The centres sit 38 px inside the frame. The countersink reaches at most 1.45 * 19 + 0.12 *
    // 19 = 29.8 px from them, which leaves about 8 px before the frame.
    constexpr float inset = frameWidth + 38.0f;
    const std::tuple<float, float, float> screws[] {
        { inset, inset, 0.35f }, { W - inset, inset, 1.2f }, { inset, H - inset, 2.1f }, { W - inset, H - inset, 0.8f }
    };

    for (const auto& [x, y, angle] : screws)
        artwork::drawScrewHead (g, { x, y }, 19.0f, angle);
}

void paintTitlePlate (juce::Graphics& g, const BrushedMetal& brush)
{
    constexpr float corner = 14.0f;
    constexpr float border = 6.0f;
    artwork::drawSoftShadow (g, titlePlate, corner, 14.0f, 0.55f);

    auto layer = blankLayer();
    {
        juce::Graphics lg (layer);
        juce::ColourGradient edge (artwork::bronzeHighlight, 0.0f, titlePlate.getY(),
                                   artwork::bronzeDeep, 0.0f, titlePlate.getBottom(), false);
        edge.addColour (0.35, artwork::bronzeLight);
        edge.addColour (0.75, artwork::bronzeDark);
        lg.setGradientFill (edge);
        lg.fillRoundedRectangle (titlePlate, corner);

        const auto face = titlePlate.reduced (border);
        lg.setGradientFill (juce::ColourGradient (juce::Colour (0xFF1D1D21), 0.0f, face.getY(),
                                                  juce::Colour (0xFF0E0E11), 0.0f, face.getBottom(), false));
        // Taking the border off the corner radius, 14 - 6 = 8, keeps the bronze edge equally wide
        // round the corners.
        lg.fillRoundedRectangle (face, corner - border);
    }
    // Brushing comes before the rules and the lettering, which therefore stay smooth.
    brush.applyTo (layer, 0.35f);
    artwork::drawLayer (g, layer);

    g.setColour (juce::Colours::black.withAlpha (0.7f));
    g.drawRoundedRectangle (titlePlate.reduced (border), corner - border, 1.5f);

    // The rules lie at y 86 and 154, and the text box below runs from 90 to 150, so the title fits
    // between them. Changing the 26 px offsets or the 30 px reduction can make them collide.
    const float ruleLeft = titlePlate.getX() + 70.0f;
    const float ruleRight = titlePlate.getRight() - 70.0f;
    artwork::drawEngravedRule (g, ruleLeft, ruleRight, titlePlate.getY() + 26.0f, 2.0f);
    artwork::drawEngravedRule (g, ruleLeft, ruleRight, titlePlate.getBottom() - 26.0f, 2.0f);

    const auto font = juce::Font (juce::FontOptions ("DejaVu Serif", 50.0f, juce::Font::bold)).withExtraKerningFactor (0.22f);
    artwork::drawEngravedText (g, "OSTREL COMPRESSOR", font, titlePlate.reduced (80.0f, 30.0f));
}

void paintRecess (juce::Graphics& g)
{
    const float rimOuter = recessRadius + recessRimWidth;

    // The bezel stands proud of the plate and throws a shadow down and right.
    g.setGradientFill (juce::ColourGradient (juce::Colours::black.withAlpha (0.7f), recessCentre.x + 6.0f, recessCentre.y + 10.0f,
                                             juce::Colours::black.withAlpha (0.0f), recessCentre.x + 6.0f + rimOuter + 34.0f,
                                             recessCentre.y + 10.0f, true));
    // The ellipse uses the same offset and radius as its gradient, so the shadow has faded to
    // nothing at its edge.
    g.fillEllipse (artwork::circleAround (recessCentre.translated (6.0f, 10.0f), rimOuter + 34.0f));

    juce::ColourGradient face (juce::Colour (0xFF19191E), recessCentre.x, recessCentre.y - 0.25f * recessRadius,
                               juce::Colour (0xFF050506), recessCentre.x, recessCentre.y + recessRadius, true);
    face.addColour (0.6, juce::Colour (0xFF0E0E11));
    g.setGradientFill (face);
    g.fillEllipse (artwork::circleAround (recessCentre, recessRadius));

    // Shade cast by the upper rim onto the face, and a faint reflection in the glass.
    g.setGradientFill (juce::ColourGradient (juce::Colours::black.withAlpha (0.55f), 0.0f, recessCentre.y - recessRadius,
                                             juce::Colours::black.withAlpha (0.0f), 0.0f, recessCentre.y - 0.55f * recessRadius, false));
    g.fillEllipse (artwork::circleAround (recessCentre, recessRadius));

    // The left end of this ellipse runs past the face, up to about 306.4 px from the recess
    // centre. The bevel's outer radius of 306.72 px only just hides that, so a wider reflection or
    // a narrower rim would let it show on the plate.
    const auto glass = juce::Rectangle<float> (1.5f * recessRadius, 0.75f * recessRadius)
                           .withCentre (recessCentre.translated (-0.12f * recessRadius, -0.55f * recessRadius));
    g.setGradientFill (juce::ColourGradient (juce::Colours::white.withAlpha (0.06f), 0.0f, glass.getY(),
                                             juce::Colours::white.withAlpha (0.0f), 0.0f, glass.getBottom(), false));
    g.fillEllipse (glass);

    // The ring goes on last because it covers the edge of the face and the overhang of the
    // reflection.
    artwork::drawBevelRing (g, recessCentre, recessRadius, rimOuter);
}

void paintKnobSeat (juce::Graphics& g, const KnobSeat& seat)
{
    const juce::Point<float> centre { seat.centreX * W, seat.centreY * H };
    const float s = seat.size * W;

    // A soft well so the knob seems to stand on the plate.
    g.setGradientFill (juce::ColourGradient (juce::Colours::black.withAlpha (0.55f), centre.x, centre.y + 0.03f * s,
                                             juce::Colours::black.withAlpha (0.0f), centre.x + 0.52f * s, centre.y + 0.03f * s, true));
    g.fillEllipse (artwork::circleAround (centre.translated (0.0f, 0.03f * s), 0.52f * s));

    // A seat without a scale still gets its well; only the marks are left out.
    if (! seat.hasScale)
        return;

    // Eleven marks over the knob's travel, 1.2 pi to 2.8 pi; the ends are longer.
    constexpr int marks = 11;

    for (int i = 0; i < marks; ++i)
    {
        // Angles run clockwise from twelve o'clock in steps of 0.16 pi, or 28.8 degrees. Mark 0
        // points to the lower left, mark 5 at 2 pi straight up and mark 10 to the lower right.
        const float angle = juce::MathConstants<float>::pi * (1.2f + 1.6f * (float) i / (float) (marks - 1));
        const bool end = i == 0 || i == marks - 1;
        const float from = 0.5f * s;
        const float to = (end ? 0.56f : 0.54f) * s;
        const juce::Point<float> direction { std::sin (angle), -std::cos (angle) };

        g.setColour (juce::Colours::black.withAlpha (0.6f));
        // The black line is wider and 1.5 px higher than the bronze one drawn over it, so a dark
        // upper edge remains and the mark looks cut in.
        g.drawLine ({ centre + direction * from + juce::Point<float> (0.0f, -1.5f),
                      centre + direction * to + juce::Point<float> (0.0f, -1.5f) }, 0.012f * s);
        g.setColour ((end ? artwork::bronzeHighlight : artwork::bronzeLight).withAlpha (0.85f));
        g.drawLine ({ centre + direction * from, centre + direction * to }, 0.009f * s);
    }
}

void paintSectionGroove (juce::Graphics& g)
{
    // The groove lies at about y 870, between the two rows of knobs; the wells of the lower row
    // begin at about y 906.
    constexpr float y = 0.632f * H;
    const float x1 = 0.035f * W, x2 = 0.965f * W;
    juce::ColourGradient dark (juce::Colours::black.withAlpha (0.0f), x1, y, juce::Colours::black.withAlpha (0.0f), x2, y, false);
    dark.addColour (0.1, juce::Colours::black.withAlpha (0.7f));
    dark.addColour (0.9, juce::Colours::black.withAlpha (0.7f));
    g.setGradientFill (dark);
    g.fillRect (juce::Rectangle<float> (x1, y, x2 - x1, 2.0f));

    juce::ColourGradient lit (juce::Colours::white.withAlpha (0.0f), x1, y, juce::Colours::white.withAlpha (0.0f), x2, y, false);
    lit.addColour (0.1, juce::Colours::white.withAlpha (0.09f));
    lit.addColour (0.9, juce::Colours::white.withAlpha (0.09f));
    g.setGradientFill (lit);
    // The light strip starts exactly where the 2 px dark one ends, as the lit lower edge of the
    // cut.
    g.fillRect (juce::Rectangle<float> (x1, y + 2.0f, x2 - x1, 1.5f));
}

void paintVignette (juce::Graphics& g)
{
    juce::ColourGradient vignette (juce::Colours::black.withAlpha (0.0f), 0.5f * W, 0.45f * H,
                                   juce::Colours::black.withAlpha (0.45f), 0.5f * W + 0.62f * W, 0.45f * H, true);
    // The plate stays clear up to 0.6 of the 1270 px radius, about 762 px from the centre. The
    // farthest corner inside the frame, some 1231 px away, is darkened by about 0.42.
    vignette.addColour (0.6, juce::Colours::black.withAlpha (0.0f));
    g.setGradientFill (vignette);
    g.fillRect (juce::Rectangle<float> (W, H).reduced (frameWidth));
}
} // namespace

juce::Image drawPanel()
{
    const BrushedMetal brush (panelWidth, panelHeight, 0x05715e1);
    juce::Image panel (juce::Image::RGB, panelWidth, panelHeight, true);
    juce::Graphics g (panel);

    // The vignette follows the base at once, so it darkens only the bare metal and not the parts
    // added later.
    paintBaseMetal (g, brush);
    paintVignette (g);
    paintSectionGroove (g);

    for (const auto& seat : knobSeats)
        paintKnobSeat (g, seat);

    paintRecess (g);
    paintTitlePlate (g, brush);
    // The frame comes after the plate work because its seam and inner shadows fall on the plate.
    paintFrame (g, brush);
    paintScrews (g);
    return panel;
}
