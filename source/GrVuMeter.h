#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class OstrelCompressorAudioProcessor;

/** The gain-reduction needle meter that sits in the panel's round recess.
    It polls the processor's published reduction every 33 ms, rising fast
    and returning slowly, and lets clicks through to the panel. */
class GrVuMeter : public juce::Component,
                  private juce::Timer
{
public:
    explicit GrVuMeter (OstrelCompressorAudioProcessor&);
    ~GrVuMeter() override;

    void paint (juce::Graphics&) override;

    /** One step of the needle ballistics, then a repaint. */
    void timerCallback() override;

    /** Needle angle in radians from twelve o'clock, clockwise, for a reduction in dB. */
    static float angleForReduction (float reductionDb);

private:
    void drawScale (juce::Graphics&, juce::Point<float> centre, float radius) const;
    void drawLamp (juce::Graphics&, juce::Point<float> centre, float radius) const;
    void drawNeedle (juce::Graphics&, juce::Point<float> centre, float radius) const;

    OstrelCompressorAudioProcessor& processor;
    float shownReduction = 0.0f;

    friend struct GrVuMeterProbe;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GrVuMeter)
};
