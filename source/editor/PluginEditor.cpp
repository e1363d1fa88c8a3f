/*
 * Builds the compressor's panel, lays it out and paints it. The constructor ties the controls to
 * their parameters through attachments, lends the meters a backdrop and ends with setSize(), which
 * leads to resized(), where positions are worked out as fractions of the panel's size. Painting
 * draws the cached picture and then the medallion live on top, because the medallion follows the
 * mojo knob and switch. The meters paint that same panel behind themselves, so a change to the
 * medallion or the layout must also reach them through backdropChanged().
 */
#include "PluginEditor.h"

#include "BinaryData.h"
#include "Palette.h"

namespace
{
using ButtonAttachment = juce::AudioProcessorValueTreeState::ButtonAttachment;
using SliderAttachment = juce::AudioProcessorValueTreeState::SliderAttachment;

constexpr int defaultWidth = 960, defaultHeight = 645;
// At the default shape a width of 720 calls for a height of 483.75, cut here to 483; the maximum
// is exactly 1.6 times the default.
constexpr int minimumWidth = 720, minimumHeight = 483;
constexpr int maximumWidth = 1536, maximumHeight = 1032;

const juce::Colour panelFill { 0xFF0C0C0E };
const juce::Colour mojoLampColour { 0xFFFF6A3C };

// Data that cannot be decoded gives an invalid image, which the paint methods test for before
// drawing.
juce::Image loadImage (const char* data, int size)
{
    return juce::ImageCache::getFromMemory (data, size);
}

// Position and size are rounded separately, so the right edge may be a pixel off its own rounding:
// x 10.4 and width 20.4 end at 30, though 30.8 would round to 31.
juce::Rectangle<int> roundedRectangle (float x, float y, float width, float height)
{
    return juce::Rectangle<float> (x, y, width, height).toNearestInt();
}

// Cuts each value to a whole number before halving. At 960 by 645 the auto-release switch gets 81
// by 20 around (551, 596), so its corner is at (511, 586).
juce::Rectangle<int> truncatedCentre (float width, float height, float centreX, float centreY)
{
    const int w = (int) width, h = (int) height;
    const int cx = (int) centreX, cy = (int) centreY;
    return { cx - w / 2, cy - h / 2, w, h };
}

// Stays in floats, so the medallion keeps its exact centre; a caller placing a component rounds
// the result itself.
juce::Rectangle<float> squareAround (float centreX, float centreY, float side)
{
    return { centreX - 0.5f * side, centreY - 0.5f * side, side, side };
}
} // namespace

OstrelCompressorAudioProcessorEditor::OstrelCompressorAudioProcessorEditor (OstrelCompressorAudioProcessor& p)
    : AudioProcessorEditor (p),
      processorRef (p),
      inMeter ("IN", p.inputLevelLeftDb, p.inputLevelRightDb),
      outMeter ("OUT", p.outputLevelLeftDb, p.outputLevelRightDb),
      grMeter (p)
{
    // Set on the editor, it is inherited by the children added below; the destructor has to take
    // it off again.
    setLookAndFeel (&lnf);

    backgroundImage = loadImage (BinaryData::background_png, BinaryData::background_pngSize);
    medallionImage = loadImage (BinaryData::mojo_medallion_png, BinaryData::mojo_medallion_pngSize);

    setupKnob (inputKnob, ParameterIndex::input, "INPUT");
    setupKnob (outputKnob, ParameterIndex::output, "OUTPUT");
    setupKnob (thresholdKnob, ParameterIndex::threshold, "THRESHOLD");
    setupKnob (ratioKnob, ParameterIndex::ratio, "RATIO");
    setupKnob (attackKnob, ParameterIndex::attack, "ATTACK");
    setupKnob (releaseKnob, ParameterIndex::release, "RELEASE");
    setupKnob (mojoKnob, ParameterIndex::mojo, "MOJO");
    setupKnob (mixKnob, ParameterIndex::mix, "MIX");

    addAndMakeVisible (autoReleaseButton);
    addAndMakeVisible (autoGainButton);

    // Each handler goes in before its attachment, so the attachment's first
    // update already runs it; the explicit call covers an unchanged state.
    autoReleaseButton.onClick = [this] { updateReleaseDimming(); };
    autoReleaseAttachment = std::make_unique<ButtonAttachment> (processorRef.apvts, ostrel::parameterId (ParameterIndex::autoRelease), autoReleaseButton);
    autoReleaseButton.onClick();

    fillPresetBox();

    // Nothing else on the panel depends on this switch, so it needs no handler.
    autoGainAttachment = std::make_unique<ButtonAttachment> (processorRef.apvts, ostrel::parameterId (ParameterIndex::autoGain), autoGainButton);

    bypassButton.setTooltip ("Click-free bypass");
    addAndMakeVisible (bypassButton);
    bypassAttachment = std::make_unique<ButtonAttachment> (processorRef.apvts, ostrel::parameterId (ParameterIndex::bypass), bypassButton);

    mojoOnButton.setTooltip ("Mojo on/off");
    mojoOnButton.setColour (juce::ToggleButton::tickColourId, mojoLampColour);
    addAndMakeVisible (mojoOnButton);
    mojoOnButton.onClick = [this] { updateMojoDimming(); };
    // setupKnob() gave the knob its first value before this handler existed. Nothing is lost, as
    // paintMedallion() reads the value afresh.
    mojoKnob.slider.onValueChange = [this] { repaintMedallion(); };
    mojoOnAttachment = std::make_unique<ButtonAttachment> (processorRef.apvts, ostrel::parameterId (ParameterIndex::mojoOn), mojoOnButton);
    mojoOnButton.onClick();

    addAndMakeVisible (grMeter);
    addAndMakeVisible (inMeter);
    addAndMakeVisible (outMeter);
    lendBackdrops();

    setResizable (true, true);

    if (auto* sizeRules = getConstrainer())
    {
        // The casts matter: in whole numbers 960 / 645 would be 1, a square panel.
        sizeRules->setFixedAspectRatio ((double) defaultWidth / (double) defaultHeight);
        sizeRules->setSizeLimits (minimumWidth, minimumHeight, maximumWidth, maximumHeight);
    }

    // Comes last because it triggers resized(), which needs the children set up and the size
    // limits in place. Until then medallionArea is empty.
    setSize (defaultWidth, defaultHeight);
}

OstrelCompressorAudioProcessorEditor::~OstrelCompressorAudioProcessorEditor()
{
    // lnf is a member and dies before the base component, which must not still refer to it by
    // then.
    setLookAndFeel (nullptr);
}

void OstrelCompressorAudioProcessorEditor::setupKnob (Knob& knob, ParameterIndex parameter,
                                                      const juce::String& caption)
{
    knob.slider.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    knob.slider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    // With no text box, the value shows in a bubble on drag and hover; the editor is its parent,
    // so it needs no desktop window of its own.
    knob.slider.setPopupDisplayEnabled (true, true, this);
    addAndMakeVisible (knob.slider);

    knob.label.setText (caption, juce::dontSendNotification);
    knob.label.setJustificationType (juce::Justification::centred);
    knob.label.setColour (juce::Label::textColourId, ostrel::textDim);
    // Clicks on a caption reach the panel behind it.
    knob.label.setInterceptsMouseClicks (false, false);
    addAndMakeVisible (knob.label);

    // Attaching takes the range, the text conversion and the current value from the parameter, so
    // none of them is set by hand.
    knob.attachment = std::make_unique<SliderAttachment> (processorRef.apvts, ostrel::parameterId (parameter), knob.slider);
}

// The centre is a fraction of width and height, but the size is a fraction of the width alone,
// which keeps the knob square. The input knob at the default size is 110.4 across, centred on
// (218.88, 248.3).
void OstrelCompressorAudioProcessorEditor::placeKnob (Knob& knob, float centreX, float centreY, float size) const
{
    const auto width = (float) getWidth();
    const auto height = (float) getHeight();
    const float s = size * width;
    const float cx = centreX * width;
    const float cy = centreY * height;

    knob.slider.setBounds (roundedRectangle (cx - 0.5f * s, cy - 0.5f * s, s, s));

    // The floor keeps captions legible on a small panel: at 720 wide a 0.105 knob is 75.6 across
    // and would get a height of 8.7, so it gets 10.
    knob.label.setFont (ostrel::labelFont (juce::jmax (0.115f * s, 10.0f)));

    const float labelWidth = 1.35f * s;
    const float labelHeight = 0.18f * s;
    // The caption's centre lies 0.6 of the knob's size below the knob's centre, a tenth below its
    // lower edge.
    knob.label.setBounds (roundedRectangle (cx - 0.5f * labelWidth, cy + 0.6f * s - 0.5f * labelHeight,
                                            labelWidth, labelHeight));
}

void OstrelCompressorAudioProcessorEditor::fillPresetBox()
{
    // Item ids are the program index plus one, because a ComboBox keeps id 0 for "nothing
    // selected".
    for (int i = 0; i < processorRef.getNumPrograms(); ++i)
        presetBox.addItem (processorRef.getProgramName (i), i + 1);

    // Selected silently and before onChange is set, so opening the editor shows the program
    // without loading it.
    presetBox.setSelectedId (processorRef.getCurrentProgram() + 1, juce::dontSendNotification);
    presetBox.setTextWhenNothingSelected ("PRESETS");
    presetBox.setTooltip ("Factory presets");
    presetBox.onChange = [this] { loadSelectedPreset(); };
    addAndMakeVisible (presetBox);
}

void OstrelCompressorAudioProcessorEditor::updateReleaseDimming()
{
    // Auto release takes over from the knob, so the knob fades while it is on.
    const bool on = autoReleaseButton.getToggleState();
    // Only the opacity changes; the knob can still be turned and stays attached to its parameter.
    releaseKnob.slider.setAlpha (on ? 0.35f : 1.0f);
    releaseKnob.label.setAlpha (on ? 0.4f : 1.0f);
}

void OstrelCompressorAudioProcessorEditor::loadSelectedPreset()
{
    const int id = presetBox.getSelectedId();

    // Picking the current program again must not undo the user's tweaks.
    if (id > 0 && id - 1 != processorRef.getCurrentProgram())
        processorRef.setCurrentProgram (id - 1);
}

void OstrelCompressorAudioProcessorEditor::updateMojoDimming()
{
    const bool on = mojoOnButton.getToggleState();
    mojoKnob.slider.setAlpha (on ? 1.0f : 0.35f);
    mojoKnob.label.setAlpha (on ? 1.0f : 0.4f);
    // The medallion is wider than the knob and its brightness depends on the switch, so fading the
    // knob and label does not refresh all of it.
    repaintMedallion();
}

void OstrelCompressorAudioProcessorEditor::repaintMedallion()
{
    // The glow reaches 0.12 of the medallion's width past its edge; 0.2 covers that with room for
    // rounding. At the default width of 960 that is 19 pixels of glow inside a margin of about 32.
    const auto area = medallionArea.expanded (0.2f * medallionArea.getWidth()).toNearestInt();
    repaint (area);

    forEachMeter ([&area] (auto& meter)
    {
        // At the default size this area starts at (587, 363) and the gain-reduction meter ends at
        // (611, 374), so their corners overlap and that meter is told; the two level meters are
        // clear of it.
        if (meter.getBounds().intersects (area))
            meter.backdropChanged();
    });
}

float OstrelCompressorAudioProcessorEditor::mojoAmount() const
{
    if (! mojoOnButton.getToggleState())
        return 0.0f;

    // The knob counts in percent: 50 gives 0.5.
    return (float) (mojoKnob.slider.getValue() / 100.0);
}

void OstrelCompressorAudioProcessorEditor::paint (juce::Graphics& g)
{
    // Asks for the editor's full size even when a meter's backdrop is being painted, so both uses
    // share one cached layer.
    pictureLayer.draw (g, getWidth(), getHeight());
    paintMedallion (g);
}

void OstrelCompressorAudioProcessorEditor::paintPicture (juce::Graphics& g) const
{
    // Keeps the panel dark if the picture failed to load.
    g.fillAll (panelFill);

    if (backgroundImage.isValid())
        g.drawImage (backgroundImage, getLocalBounds().toFloat(), juce::RectanglePlacement::stretchToFit);
}

void OstrelCompressorAudioProcessorEditor::lendBackdrops()
{
    // Nothing else lies under a meter, so the panel's own paint is all that
    // shows behind it; the meters then paint opaquely and a tick repaints
    // only the meter.
    forEachMeter ([this] (auto& meter)
    {
        // The callback holds references to the editor and the meter; the meter is the editor's own
        // member, so the two live together.
        meter.setBackdrop ([this, &meter] (juce::Graphics& g) { paintBehind (g, meter); });
    });
}

void OstrelCompressorAudioProcessorEditor::paintBehind (juce::Graphics& g, const juce::Component& child)
{
    // Shifts the panel so that the child's corner becomes the origin: for a meter at (45, 87),
    // panel point (45, 87) lands on its (0, 0).
    g.setOrigin (-child.getPosition());
    paint (g);
}

void OstrelCompressorAudioProcessorEditor::paintMedallion (juce::Graphics& g) const
{
    // The area is empty until the first resized().
    if (! medallionImage.isValid() || medallionArea.getWidth() <= 0.0f || medallionArea.getHeight() <= 0.0f)
        return;

    const float m = mojoAmount();
    const auto centre = medallionArea.getCentre();
    const float w = medallionArea.getWidth();

    // The glow stays off at the bottom of the knob's travel.
    if (m > 0.01f)
    {
        // The outer colour is the lamp colour at zero alpha, so the fade keeps its hue. The uint8
        // picks withAlpha's integer overload; a bare 0 would be ambiguous. The radius of 0.62 is
        // half the width plus the 0.12 by which the ellipse below is expanded.
        g.setGradientFill (juce::ColourGradient (mojoLampColour.withAlpha (0.28f * m), centre.x, centre.y,
                                                 mojoLampColour.withAlpha (juce::uint8 { 0 }),
                                                 centre.x + 0.62f * w, centre.y, true));
        g.fillEllipse (medallionArea.expanded (0.12f * w));
    }

    // Taken after the glow, which must spill past the circle; it undoes the clip and opacity for
    // whatever is painted next.
    juce::Graphics::ScopedSaveState saved (g);
    juce::Path circle;
    circle.addEllipse (medallionArea);
    g.reduceClipRegion (circle);
    // Stays faintly visible at 0.22 with mojo off, and reaches 0.56 at half and 0.9 at full.
    g.setOpacity (0.22f + 0.68f * m);
    g.drawImage (medallionImage, medallionArea, juce::RectanglePlacement::fillDestination);
}

void OstrelCompressorAudioProcessorEditor::resized()
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();

    grMeter.setBounds (squareAround (0.501f * w, 0.377f * h, 0.272f * w).toNearestInt());
    inMeter.setBounds (roundedRectangle (0.047f * w, 0.135f * h, 0.052f * w, 0.475f * h));
    outMeter.setBounds (roundedRectangle (0.901f * w, 0.135f * h, 0.052f * w, 0.475f * h));

    placeKnob (inputKnob, 0.228f, 0.385f, 0.115f);
    placeKnob (outputKnob, 0.772f, 0.385f, 0.115f);
    placeKnob (thresholdKnob, 0.115f, 0.735f, 0.105f);
    placeKnob (ratioKnob, 0.268f, 0.735f, 0.105f);
    placeKnob (attackKnob, 0.421f, 0.735f, 0.105f);
    placeKnob (releaseKnob, 0.574f, 0.735f, 0.105f);
    placeKnob (mojoKnob, 0.727f, 0.735f, 0.105f);
    placeKnob (mixKnob, 0.880f, 0.735f, 0.105f);

    // Shares its centre with mojoKnob and is wider, 0.165 against 0.105, so it shows around the
    // knob. Move the two together.
    medallionArea = squareAround (0.727f * w, 0.735f * h, 0.165f * w);

    autoReleaseButton.setBounds (truncatedCentre (0.085f * w, 0.032f * h, 0.574f * w, 0.925f * h));
    // Both sides come from the width, which makes the lamp square.
    mojoOnButton.setBounds (truncatedCentre (0.034f * w, 0.034f * w, 0.727f * w, 0.925f * h));
    presetBox.setBounds (truncatedCentre (0.155f * w, 0.048f * h, 0.168f * w, 0.062f * h));
    bypassButton.setBounds (truncatedCentre (0.058f * w, 0.032f * h, 0.880f * w, 0.925f * h));
    autoGainButton.setBounds (truncatedCentre (0.085f * w, 0.032f * h, 0.772f * w, 0.545f * h));

    // A meter that kept its size may still have moved over the rescaled picture.
    forEachMeter ([] (auto& meter) { meter.backdropChanged(); });
}
