#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>

/** A two-channel segmented LCD level meter with peak-hold lines and clip
    lamps. It polls two published peak levels (dBFS) every 33 ms; a click
    clears the clip lamps. */
class LcdMeter : public juce::Component,
                 private juce::Timer
{
public:
    LcdMeter (const juce::String& caption, const std::atomic<float>& left, const std::atomic<float>& right);
    ~LcdMeter() override;

    void mouseDown (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

    /** One step of the ballistics, then a repaint. */
    void timerCallback() override;

private:
    struct Geometry;

    Geometry computeGeometry() const;
    void drawCaption (juce::Graphics&, const Geometry&) const;
    void drawPanel (juce::Graphics&, const Geometry&) const;
    void drawColumn (juce::Graphics&, const Geometry&, float columnX, float shown, float peak, int clip) const;
    void drawScale (juce::Graphics&, const Geometry&) const;

    const std::atomic<float>* leftSource;
    const std::atomic<float>* rightSource;
    juce::String caption;
    float shownLeft = -60.0f, shownRight = -60.0f;
    float peakLeft = -60.0f, peakRight = -60.0f;
    int holdLeft = 0, holdRight = 0;
    int clipLeft = 0, clipRight = 0;

    friend struct LcdMeterProbe;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LcdMeter)
};
