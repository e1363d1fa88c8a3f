#pragma once

#include "editor/GrVuMeter.h"
#include "editor/LcdMeter.h"

/** Reads an LcdMeter's ballistic state for the tests. */
struct LcdMeterProbe
{
    struct Channel
    {
        float shown, peak;
        int hold, clip;
    };

    static Channel left (const LcdMeter& m) { return { m.shownLeft, m.peakLeft, m.holdLeft, m.clipLeft }; }
    static Channel right (const LcdMeter& m) { return { m.shownRight, m.peakRight, m.holdRight, m.clipRight }; }
};

/** Reads the needle meter's displayed reduction for the tests. */
struct GrVuMeterProbe
{
    static float shown (const GrVuMeter& m) { return m.shownReduction; }
};
