/*
 * Paints the look-and-feel, the meters and the editor panel into memory images and compares single
 * pixels with expected colours. Each test sets up a state, renders, and probes points worked out
 * from the layout at a fixed size, so a change of geometry moves the probes as well as the
 * picture. Timer callbacks are called by hand, which makes a meter's progress independent of real
 * time.
 */
#include "MeterProbes.h"
#include "editor/OstrelLookAndFeel.h"
#include "editor/PluginEditor.h"

#include <gtest/gtest.h>

#include <atomic>

namespace
{
// Colours are written as 0xAARRGGBB, alpha first.
constexpr juce::uint32 amber = 0xFFFFB85C;

juce::Image render (juce::Component& component)
{
    // The image starts fully transparent, so a translucent colour painted once keeps its own alpha
    // and can be checked. The component needs its bounds set beforehand, as they give the image
    // size.
    juce::Image image (juce::Image::ARGB, component.getWidth(), component.getHeight(), true);
    juce::Graphics g (image);
    component.paintEntireComponent (g, false);
    return image;
}

::testing::AssertionResult pixelIs (const juce::Image& image, int x, int y, juce::uint32 expected, int tolerance = 2)
{
    // Alpha is compared like the other channels. Checks that a colour is absent pass a tolerance
    // of 40, so that a pixel merely close to amber still counts as amber and fails them.
    const auto actual = image.getPixelAt (x, y);
    const auto e = juce::Colour (expected);
    const auto close = [tolerance] (int a, int b) { return std::abs (a - b) <= tolerance; };

    if (close (actual.getAlpha(), e.getAlpha()) && close (actual.getRed(), e.getRed())
        && close (actual.getGreen(), e.getGreen()) && close (actual.getBlue(), e.getBlue()))
        return ::testing::AssertionSuccess();

    return ::testing::AssertionFailure() << "pixel (" << x << ", " << y << ") is 0x"
                                         << actual.toDisplayString (true) << ", expected 0x" << e.toDisplayString (true);
}

TEST (KnobDrawing, PointerAndValueArcAreAmberOverADarkTrack)
{
    OstrelLookAndFeel lnf;
    juce::Slider slider;
    // Angles run clockwise from twelve o'clock. Half travel is 2 pi, straight up; nine o'clock is
    // 1.5 pi, inside the lit part, and three o'clock is 2.5 pi, beyond it.
    constexpr float start = 1.2f * juce::MathConstants<float>::pi;
    constexpr float end = 2.8f * juce::MathConstants<float>::pi;

    // A 108-pixel box: radius 50 about (54, 54), value arc at radius 46, knob body 36.
    juce::Image image (juce::Image::ARGB, 108, 108, true);
    {
        juce::Graphics g (image);
        lnf.drawRotarySlider (g, 0, 0, 108, 108, 0.5f, start, end, slider);
    }

    EXPECT_TRUE (pixelIs (image, 54, 31, amber));          // pointer, straight up at half travel
    EXPECT_TRUE (pixelIs (image, 8, 54, amber));           // value arc at nine o'clock
    EXPECT_TRUE (pixelIs (image, 100, 54, 0xFF0C0C0E));    // bare track at three o'clock
    EXPECT_FALSE (pixelIs (image, 54, 77, amber, 40));     // no pointer below the centre

    // At the start of travel the pointer points down and to the left.
    juce::Image atStart (juce::Image::ARGB, 108, 108, true);
    {
        juce::Graphics g (atStart);
        lnf.drawRotarySlider (g, 0, 0, 108, 108, 0.0f, start, end, slider);
    }
    // 23 pixels from the centre, as far out as the probe at (54, 31). At 1.2 pi this gives about
    // (40.5, 72.6), cut to (40, 72).
    const auto tip = juce::Point<float> (54.0f, 54.0f).getPointOnCircumference (23.0f, start).toInt();
    EXPECT_TRUE (pixelIs (atStart, tip.x, tip.y, amber));
    EXPECT_FALSE (pixelIs (atStart, 54, 31, amber, 40));
}

TEST (SwitchDrawing, LabelledSwitchLampAndRoundLampFollowTheToggleState)
{
    OstrelLookAndFeel lnf;

    juce::ToggleButton labelled ("Auto");
    labelled.setLookAndFeel (&lnf);
    labelled.setBounds (0, 0, 81, 20); // lamp of diameter 7.56 about (10.9, 10)
    EXPECT_TRUE (pixelIs (render (labelled), 10, 9, 0xFF3A3226));
    labelled.setToggleState (true, juce::dontSendNotification);
    EXPECT_TRUE (pixelIs (render (labelled), 10, 9, amber));
    labelled.setLookAndFeel (nullptr);

    juce::ToggleButton lamp;
    lamp.setLookAndFeel (&lnf);
    lamp.setColour (juce::ToggleButton::tickColourId, juce::Colour (0xFF00FF00));
    lamp.setBounds (0, 0, 34, 34); // lamp of diameter 16.64 about (17, 17)
    // Off, the lamp shows its tick colour at alpha 0x29, about 16 %, readable because the image
    // behind it is transparent.
    EXPECT_TRUE (pixelIs (render (lamp), 17, 17, 0x2900FF00));
    lamp.setToggleState (true, juce::dontSendNotification);
    EXPECT_TRUE (pixelIs (render (lamp), 20, 17, 0xFF00FF00)); // beside the white highlight
    lamp.setLookAndFeel (nullptr);
}

TEST (LcdMeterDrawing, LightsSegmentsInTheirZoneColoursAndTheClipLampUntilClicked)
{
    // The meter follows these atomics: a new value stored here shows after the next timerCallback.
    std::atomic<float> left { -0.1f }, right { -30.0f };
    OstrelLookAndFeel lnf;
    LcdMeter meter ("IN", left, right);
    meter.setLookAndFeel (&lnf);
    meter.setBounds (0, 0, 50, 306);
    meter.timerCallback();

    // At 50 x 306: columns 11.52 wide at x = 7 and x = 31.48, segments 10.05 high above y = 274.25.
    const auto segmentCentreY = [] (int segment) { return juce::roundToInt (274.25f - ((float) segment - 0.5f) * 261.33f / 26.0f); };
    // Segments count from 1 at the bottom, each 261.33 / 26 = 10.05 high. Segment 5 is centred at
    // 274.25 - 4.5 * 10.05, so y = 229, and segment 26 at y = 18.
    auto image = render (meter);

    EXPECT_TRUE (pixelIs (image, 12, segmentCentreY (26), 0xFFE2543A));
    EXPECT_TRUE (pixelIs (image, 12, segmentCentreY (22), 0xFFFFD27A));
    EXPECT_TRUE (pixelIs (image, 12, segmentCentreY (5), amber));
    EXPECT_TRUE (pixelIs (image, 37, segmentCentreY (5), amber));
    EXPECT_FALSE (pixelIs (image, 37, segmentCentreY (20), amber, 40)); // right column lit only to -30 dB
    EXPECT_TRUE (pixelIs (image, 12, 6, 0xFFFF3B26));  // left clip lamp lit
    EXPECT_TRUE (pixelIs (image, 37, 6, 0xFF351812));  // right one dark

    // The level drops before the click, since a callback that still read -0.1 dB would light the
    // lamp again.
    left = -20.0f;
    meter.mouseDown ({ juce::Desktop::getInstance().getMainMouseSource(), {}, {}, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                       &meter, &meter, {}, {}, {}, 1, false });
    meter.timerCallback();
    EXPECT_TRUE (pixelIs (render (meter), 12, 6, 0xFF351812));
    meter.setLookAndFeel (nullptr);
}

TEST (GrVuMeterDrawing, NeedleStandsUpAtSixDecibelsAndTheLampGlowsFully)
{
    OstrelCompressorAudioProcessor processor;
    GrVuMeter meter (processor);
    meter.setBounds (0, 0, 261, 261); // R = 130.5, lamp about (130.5, 216.6)

    auto image = render (meter);
    EXPECT_TRUE (pixelIs (image, 130, 216, 0xFF2A2419)); // idle lamp

    // Written straight into the processor's published value, with no audio running; the repeated
    // callbacks give the needle time to arrive.
    processor.gainReductionDb = 6.0f;
    for (int i = 0; i < 60; ++i)
        meter.timerCallback();
    image = render (meter);
    EXPECT_TRUE (pixelIs (image, 130, 80, amber)); // needle straight up

    processor.gainReductionDb = 20.0f;
    for (int i = 0; i < 60; ++i)
        meter.timerCallback();
    image = render (meter);
    EXPECT_TRUE (pixelIs (image, 130, 216, amber));           // lamp fully lit
    // About 10 pixels right of the lamp's centre, where only the ring is drawn; 0xB3 is about 70 %
    // opacity.
    EXPECT_TRUE (pixelIs (image, 141, 216, 0xB3FFB85C, 3));   // glow ring, alpha 0xB3
}

juce::Image paintPanel (OstrelCompressorAudioProcessorEditor& editor)
{
    juce::Image image (juce::Image::RGB, editor.getWidth(), editor.getHeight(), true);
    juce::Graphics g (image);
    // Calls paint alone, so child components such as knobs and meters are left out and only the
    // panel's own drawing is compared.
    editor.paint (g);
    return image;
}

TEST (PanelDrawing, MedallionBrightensAndGlowsWithTheMojoAmount)
{
    OstrelCompressorAudioProcessor processor;
    OstrelCompressorAudioProcessorEditor editor (processor);
    auto* mojo = processor.apvts.getParameter ("mojo");
    auto* mojoOn = processor.apvts.getParameter ("mojoon");

    // Medallion centred on (697.92, 474.075), radius 79.2: one point on its bronze
    // rim, one just outside it where only the glow reaches.
    const juce::Point<int> onRim { 697, 400 }, inGlow { 697, 386 }, farAway { 480, 600 };

    // The amount is already at full while the switch is off, so the first picture also shows that
    // the switch overrides the amount.
    mojo->setValueNotifyingHost (1.0f);
    mojoOn->setValueNotifyingHost (0.0f);
    const auto off = paintPanel (editor);
    mojoOn->setValueNotifyingHost (1.0f);
    const auto full = paintPanel (editor);
    mojo->setValueNotifyingHost (0.01f);
    const auto onePercent = paintPanel (editor);

    const auto brightness = [] (const juce::Image& image, juce::Point<int> p) { return image.getPixelAt (p.x, p.y).getPerceivedBrightness(); };
    EXPECT_GT (brightness (full, onRim), brightness (off, onRim) + 0.1f);
    EXPECT_GT (full.getPixelAt (inGlow.x, inGlow.y).getRed(), off.getPixelAt (inGlow.x, inGlow.y).getRed() + 5);
    EXPECT_EQ (onePercent.getPixelAt (inGlow.x, inGlow.y), off.getPixelAt (inGlow.x, inGlow.y)); // no glow at 1 %
    EXPECT_EQ (full.getPixelAt (farAway.x, farAway.y), off.getPixelAt (farAway.x, farAway.y));
}
} // namespace
