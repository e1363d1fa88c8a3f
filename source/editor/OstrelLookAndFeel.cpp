/*
 * Draws toggle buttons and rotary sliders from proportions of their size, and sets the colours and
 * fonts for menus, combo boxes, tooltips and slider text. JUCE calls the overrides whenever a
 * widget using this look paints itself; the state comes in through the arguments and nothing is
 * kept between calls. drawToggleButton picks one of two switch styles, while drawRotarySlider
 * builds its knob in layers from the back to the front. The helpers at the top share one
 * convention for arcs and circles, so strokes, lamps and bodies line up on a common centre.
 */
#include "OstrelLookAndFeel.h"

#include "Palette.h"

namespace
{
// Rounded ends reach half the thickness past the arc's own end angles.
juce::PathStrokeType roundStroke (float thickness)
{
    return { thickness, juce::PathStrokeType::curved, juce::PathStrokeType::rounded };
}

// Angles are in radians, clockwise from twelve o'clock, as the slider's start and end angles are.
juce::Path centredArc (juce::Point<float> centre, float radius, float fromAngle, float toAngle)
{
    juce::Path arc;
    arc.addCentredArc (centre.x, centre.y, radius, radius, 0.0f, fromAngle, toAngle, true);
    return arc;
}

// Takes a diameter, so callers holding a radius must double it, as the knob body does with k.
juce::Rectangle<float> circleAround (juce::Point<float> centre, float diameter)
{
    return juce::Rectangle<float> (diameter, diameter).withCentre (centre);
}
} // namespace

// These are defaults: a colour set on a component itself takes precedence over the one found here.
// The fully transparent text box outline leaves a slider's value without a frame.
OstrelLookAndFeel::OstrelLookAndFeel()
{
    setColour (juce::Slider::textBoxTextColourId, ostrel::gold);
    setColour (juce::Slider::textBoxOutlineColourId, juce::Colour (0x00000000));
    setColour (juce::BubbleComponent::backgroundColourId, juce::Colour (0xEE141418));
    setColour (juce::BubbleComponent::outlineColourId, ostrel::amberDim);
    setColour (juce::TooltipWindow::textColourId, ostrel::gold);
    setColour (juce::ComboBox::backgroundColourId, juce::Colour (0xCC0D0D10));
    setColour (juce::ComboBox::textColourId, ostrel::textDim);
    setColour (juce::ComboBox::outlineColourId, ostrel::amberDim.withAlpha (juce::uint8 { 0x99 }));
    setColour (juce::ComboBox::arrowColourId, ostrel::gold);
    setColour (juce::PopupMenu::backgroundColourId, juce::Colour (0xF5121216));
    setColour (juce::PopupMenu::textColourId, ostrel::textDim);
    setColour (juce::PopupMenu::highlightedBackgroundColourId, ostrel::amberDim.withAlpha (juce::uint8 { 0x59 }));
    setColour (juce::PopupMenu::highlightedTextColourId, ostrel::gold);
}

OstrelLookAndFeel::~OstrelLookAndFeel() = default;

void OstrelLookAndFeel::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button,
                                          bool shouldDrawButtonAsHighlighted, bool)
{
    // The one-pixel inset leaves room for outlines and soft edges. drawLabelledSwitch repeats it
    // as 1.0f in its own coordinates, so the two must change together.
    const auto area = juce::Rectangle<float> ((float) button.getWidth(), (float) button.getHeight()).reduced (1.0f);

    // A switch without text is the mojo lamp.
    if (button.getButtonText().isEmpty())
        drawRoundLamp (g, button, area, shouldDrawButtonAsHighlighted);
    else
        drawLabelledSwitch (g, button, area, shouldDrawButtonAsHighlighted);
}

void OstrelLookAndFeel::drawLabelledSwitch (juce::Graphics& g, const juce::ToggleButton& button,
                                            juce::Rectangle<float> area, bool highlighted)
{
    const bool on = button.getToggleState();
    const float h = area.getHeight();
    const float corner = 0.5f * h;

    g.setColour (juce::Colour (highlighted ? 0xE6101014 : 0xFF101014));
    g.fillRoundedRectangle (area, corner);

    g.setColour ((on ? ostrel::gold : ostrel::amberDim).withAlpha (juce::uint8 { 0xB2 }));
    g.drawRoundedRectangle (area, corner, 1.0f);

    const float d = 0.42f * h;
    // Measured from the button's corner, hence the added inset. For a button 26 high, h is 24, the
    // lamp 10.08 across, and its centre lies at 14.2, 13.
    const juce::Point<float> lampCentre { 1.0f + 0.55f * h, 1.0f + 0.5f * h };

    if (on)
    {
        g.setColour (ostrel::amber.withAlpha (juce::uint8 { 0x59 }));
        // The halo is twice the lamp's width and goes down first, so the solid lamp covers its
        // middle.
        g.fillEllipse (circleAround (lampCentre, 2.0f * d));
        g.setColour (ostrel::amber);
        g.fillEllipse (circleAround (lampCentre, d));
        // Last in its branch because the label below is drawn in whatever colour is current; the
        // other branch ends the same way.
        g.setColour (ostrel::gold);
    }
    else
    {
        g.setColour (juce::Colour (0xFF3A3226));
        g.fillEllipse (circleAround (lampCentre, d));
        g.setColour (ostrel::textDim.withAlpha (juce::uint8 { 0xB2 }));
    }

    // Leaves the text ending two pixels short of the pill's right edge. In a button 100 by 26 it
    // runs from 25.8 to 97, and the pill ends at 99. A button too narrow for text gets a width of
    // zero, not a negative one.
    const float textWidth = juce::jmax (0.0f, juce::jmax (0.0f, area.getWidth() - 0.95f * h) - 4.0f);
    g.setFont (ostrel::labelFont (d));
    g.drawText (button.getButtonText().toUpperCase(),
                juce::Rectangle<float> (0.95f * h + 3.0f, 1.0f, textWidth, h),
                juce::Justification::centredLeft, false);
}

void OstrelLookAndFeel::drawRoundLamp (juce::Graphics& g, const juce::ToggleButton& button,
                                       juce::Rectangle<float> area, bool highlighted)
{
    // The lamp's colour comes from the button, so lamps sharing this look can differ in colour.
    const auto colour = button.findColour (juce::ToggleButton::tickColourId);
    const float m = juce::jmin (area.getWidth(), area.getHeight());
    const auto centre = area.getCentre();
    const float s = 0.52f * m;
    const auto lamp = circleAround (centre, s);

    juce::Colour outline;

    if (button.getToggleState())
    {
        // Radial, fading to nothing exactly at the edge of the circle filled below, so the halo
        // shows no rim. Its outer stop is the same colour at zero alpha, so only the strength
        // changes on the way out.
        g.setGradientFill (juce::ColourGradient (colour.withAlpha (juce::uint8 (highlighted ? 0x99 : 0x80)),
                                                 centre.x, centre.y,
                                                 colour.withAlpha (juce::uint8 { 0x00 }),
                                                 centre.x + 0.5f * m, centre.y, true));
        g.fillEllipse (circleAround (centre, m));

        g.setColour (colour);
        g.fillEllipse (lamp);

        g.setColour (juce::Colour (0x73FFFFFF));
        // Trimming 0.3 of the diameter from each side leaves a spot 0.4 as wide, moved up and left
        // as a reflection. For a lamp 15.6 across, the spot is 6.24 wide.
        g.fillEllipse (lamp.reduced (0.3f * s).translated (-0.07f * s, -0.09f * s));

        outline = ostrel::gold.withAlpha (juce::uint8 { 0xD9 });
    }
    else
    {
        // Unlit, the lamp keeps a faint tint of its own colour, stronger under the mouse.
        g.setColour (colour.withAlpha (juce::uint8 (highlighted ? 0x4C : 0x29)));
        g.fillEllipse (lamp);

        outline = ostrel::gold.withAlpha (juce::uint8 { 0x4C });
    }

    g.setColour (outline);
    g.drawEllipse (lamp, 1.2f);
}

juce::Font OstrelLookAndFeel::getPopupMenuFont()
{
    return ostrel::labelFont (13.0f);
}

juce::Font OstrelLookAndFeel::getComboBoxFont (juce::ComboBox&)
{
    return ostrel::labelFont (12.0f);
}

void OstrelLookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height,
                                          float sliderPosProportional, float rotaryStartAngle,
                                          float rotaryEndAngle, juce::Slider&)
{
    // The margin takes up the glow, whose outer edge reaches 1.04 of r. In a square of 100, r is
    // 46 and the glow ends 47.84 from the centre, inside the 50 available.
    const auto bounds = juce::Rectangle<int> (x, y, width, height).toFloat().reduced (4.0f);
    const float r = 0.5f * juce::jmin (bounds.getWidth(), bounds.getHeight());
    const auto centre = bounds.getCentre();
    const float arcRadius = 0.92f * r;

    g.setColour (juce::Colour (0xFF0C0C0E));
    g.strokePath (centredArc (centre, arcRadius, rotaryStartAngle, rotaryEndAngle), roundStroke (0.13f * r));

    // The value arc ends at this angle and the pointer turns by it, so the two stay aligned at
    // each position. Position 0 gives the start angle, 1 the end angle.
    const float valueAngle = rotaryStartAngle + sliderPosProportional * (rotaryEndAngle - rotaryStartAngle);
    const auto valueArc = centredArc (centre, arcRadius, rotaryStartAngle, valueAngle);
    g.setColour (ostrel::amber.withAlpha (juce::uint8 { 0x40 }));
    // The wide translucent stroke has to precede the narrow solid one, or it would tint the bright
    // arc.
    g.strokePath (valueArc, roundStroke (0.24f * r));
    g.setColour (ostrel::amber);
    g.strokePath (valueArc, roundStroke (0.09f * r));

    // The body ends at 0.72 of r, clear of the glow's inner edge at 0.80, so it doesn't cut into
    // the arc.
    const float k = 0.72f * r;
    const auto body = circleAround (centre, 2.0f * k);
    // The light centre lies up and to the left of the knob's middle, and the dark end beyond its
    // lower right, so the body looks lit from above.
    g.setGradientFill (juce::ColourGradient (ostrel::knobLight, centre.x - 0.5f * k, centre.y - 0.7f * k,
                                             ostrel::knobDark, centre.x + 0.4f * k, centre.y + k, true));
    g.fillEllipse (body);
    g.setColour (ostrel::gold.withAlpha (juce::uint8 { 0x8C }));
    g.drawEllipse (body, 1.2f);

    // Small knobs keep a pointer at least two pixels wide; the limit applies once r is below about
    // 22.
    const float w = juce::jmax (0.09f * r, 2.0f);
    juce::Path pointer;
    pointer.addRoundedRectangle (-0.5f * w, -0.92f * k, w, 0.55f * k, 0.5f * w, 0.5f * w, true, true, true, true);
    // The pointer is built upright around the origin, so it has to be turned first and moved to
    // the centre afterwards; the other way round it would swing about the component's corner.
    pointer.applyTransform (juce::AffineTransform::rotation (valueAngle).translated (centre));

    g.setColour (ostrel::amber.withAlpha (juce::uint8 { 0x59 }));
    g.fillPath (pointer, juce::AffineTransform::scale (1.35f, 1.1f, centre.x, centre.y));
    g.setColour (ostrel::amber);
    g.fillPath (pointer);
}
