#pragma once

#include "MeterTicks.h"
#include "MeterFace.h"

#include <juce_gui_basics/juce_gui_basics.h>

class OstrelCompressorAudioProcessor;

/** The gain-reduction needle meter that sits in the panel's round recess.
    It polls the processor's published reduction every 33 ms, rising fast
    and returning slowly, repaints the needle and the lamp only when they
    move, and lets clicks through to the panel. */
class GrVuMeter : public juce::Component
{
public:
    explicit GrVuMeter (OstrelCompressorAudioProcessor&);
    ~GrVuMeter() override;

    void paint (juce::Graphics&) override;

    /** One 33 ms step of the needle ballistics, then a repaint of what moved.
        The shared meter clock calls it (see MeterTicks). */
    void timerCallback();

    /** Needle angle in radians from twelve o'clock, clockwise, for a reduction in dB. */
    static float angleForReduction (float reductionDb);

    /** See MeterFace: the panel lends the meter what it paints behind it. */
    void setBackdrop (CachedLayer::Painter paintBehind) { face.setBackdrop (std::move (paintBehind)); }
    void backdropChanged() { face.backdropChanged(); }

private:
    struct Dial
    {
        juce::Point<float> centre;
        float radius;
    };

    struct LampColours
    {
        juce::Colour glow, lamp;
        float glowDiameter;
    };

    Dial dial() const;
    static LampColours lampColoursFor (float reduction, float radius);

    // Whether two reductions draw the needle, or the lamp, differently, to the
    // renderer's resolution: 256ths of a pixel and 8-bit colour steps.
    bool needleDiffers (float reduction, float other) const;
    bool lampDiffers (float reduction, float other) const;

    juce::Rectangle<int> needleBounds (float reduction) const;
    juce::Rectangle<int> lampBounds() const;

    void drawStillParts (juce::Graphics&) const;
    void drawScale (juce::Graphics&, juce::Point<float> centre, float radius) const;
    void drawLamp (juce::Graphics&, juce::Point<float> centre, float radius) const;
    void drawNeedle (juce::Graphics&, juce::Point<float> centre, float radius) const;

    OstrelCompressorAudioProcessor& processor;
    float shownReduction = 0.0f;

    // The reductions the needle and the lamp were last repainted for, and are
    // drawn at, so that any repaint, whole or in part, draws the same picture.
    float drawnNeedle = 0.0f, drawnLamp = 0.0f;
    MeterFace face { *this, [this] (juce::Graphics& g) { drawStillParts (g); } };

    MeterTicks ticks { *this, [this] { timerCallback(); } }; // last, so that it stops first

    friend struct GrVuMeterProbe;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GrVuMeter)
};
