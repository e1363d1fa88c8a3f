#pragma once

#include "MeterTicks.h"
#include "MeterFace.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <optional>

/** A two-channel segmented LCD level meter with peak-hold lines and clip
    lamps. It polls two published peak levels (dBFS) every 33 ms and repaints
    a column only when what it shows changed; a click clears the clip lamps. */
class LcdMeter : public juce::Component
{
public:
    LcdMeter (const juce::String& caption, const std::atomic<float>& left, const std::atomic<float>& right);
    ~LcdMeter() override;

    void mouseDown (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

    /** One 33 ms step of the ballistics, then a repaint of each column whose
        look changed. The shared meter clock calls it (see MeterTicks). */
    void timerCallback();

    /** See MeterFace: the panel lends the meter what it paints behind it. */
    void setBackdrop (CachedLayer::Painter paintBehind) { face.setBackdrop (std::move (paintBehind)); }
    void backdropChanged() { face.backdropChanged(); }

private:
    struct Geometry;

    /** What a column shows: everything its drawing depends on. */
    struct ColumnLook
    {
        int litSegments;
        std::optional<float> peakLine; // dB, none when the peak is at the floor
        bool clipLit;

        bool operator== (const ColumnLook& other) const
        {
            return litSegments == other.litSegments && peakLine == other.peakLine && clipLit == other.clipLit;
        }
    };

    static ColumnLook lookOf (float shown, float peak, int clip);
    ColumnLook leftLook() const { return lookOf (shownLeft, peakLeft, clipLeft); }
    ColumnLook rightLook() const { return lookOf (shownRight, peakRight, clipRight); }

    Geometry computeGeometry() const;
    void repaintColumnIfChanged (ColumnLook& drawn, const ColumnLook& now, float columnX, const Geometry&);
    void drawStillParts (juce::Graphics&) const;
    void drawCaption (juce::Graphics&, const Geometry&) const;
    void drawPanel (juce::Graphics&, const Geometry&) const;
    void drawColumn (juce::Graphics&, const Geometry&, float columnX, const ColumnLook&) const;
    void drawScale (juce::Graphics&, const Geometry&) const;

    const std::atomic<float>* leftSource;
    const std::atomic<float>* rightSource;
    juce::String caption;
    float shownLeft = -60.0f, shownRight = -60.0f;
    float peakLeft = -60.0f, peakRight = -60.0f;
    int holdLeft = 0, holdRight = 0;
    int clipLeft = 0, clipRight = 0;

    // What the last repaints asked for; a tick that changes neither repaints nothing.
    ColumnLook drawnLeft = leftLook(), drawnRight = rightLook();
    MeterFace face { *this, [this] (juce::Graphics& g) { drawStillParts (g); } };

    MeterTicks ticks { *this, [this] { timerCallback(); } }; // last, so that it stops first

    friend struct LcdMeterProbe;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LcdMeter)
};
