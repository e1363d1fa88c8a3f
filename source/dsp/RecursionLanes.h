#pragma once

#include "VectorLanes.h"

namespace ostrel::dsp
{
/** The first-order recursion y[k] = r y[k-1] + u[k] over eight samples at
    once: unrolled into a running sum taken in three doubling steps, so that
    the chain each eight samples wait for is one multiply and one add instead
    of eight of each. The first lane is worked out as the plain recursion
    would, the others differ from it by rounding only. */
class RecursionLanes
{
public:
    explicit RecursionLanes (float r) noexcept
    {
        auto power = 1.0f;
        for (int lane = 0; lane < numLanes<Float8>; ++lane)
            powers[lane] = power *= r;

        fill (r1, r);
        fill (r2, powers[1]);
        fill (r4, powers[3]);
    }

    /** u holds eight inputs and receives the eight outputs; before holds the
        output before them in every lane. */
    forcedinline void run (Float8& u, const Float8& before) const noexcept
    {
        const Float8 zero {};
        u += r1 * __builtin_shufflevector (u, zero, 8, 0, 1, 2, 3, 4, 5, 6);
        u += r2 * __builtin_shufflevector (u, zero, 8, 8, 0, 1, 2, 3, 4, 5);
        u += r4 * __builtin_shufflevector (u, zero, 8, 8, 8, 8, 0, 1, 2, 3);
        u += powers * before;
    }

    /** The last of eight outputs in every lane, the before of the next eight. */
    static forcedinline void keepLast (Float8& before, const Float8& outputs) noexcept
    {
        before = __builtin_shufflevector (outputs, outputs, 7, 7, 7, 7, 7, 7, 7, 7);
    }

private:
    Float8 r1, r2, r4;
    Float8 powers; // r^1 to r^8
};

/** The same recursion for two channels side by side, four samples of each
    at once: the left channel's in the low four lanes, the right's in the
    high four. Its running sum takes two doubling steps, not three, and the
    two channels' chains go through the same steps together. */
class PairedRecursionLanes
{
public:
    explicit PairedRecursionLanes (float r) noexcept
    {
        auto power = 1.0f;
        for (int lane = 0; lane < 4; ++lane)
            powers[lane] = powers[lane + 4] = power *= r;

        fill (r1, r);
        fill (r2, powers[1]);
    }

    /** u holds four inputs of each channel and receives their outputs;
        before holds each channel's output before them in every lane of its
        half. */
    forcedinline void run (Float8& u, const Float8& before) const noexcept
    {
        const Float8 zero {};
        u += r1 * __builtin_shufflevector (u, zero, 8, 0, 1, 2, 8, 4, 5, 6);
        u += r2 * __builtin_shufflevector (u, zero, 8, 8, 0, 1, 8, 8, 4, 5);
        u += powers * before;
    }

    /** Each channel's last output in every lane of its half. */
    static forcedinline void keepLast (Float8& before, const Float8& outputs) noexcept
    {
        before = __builtin_shufflevector (outputs, outputs, 3, 3, 3, 3, 7, 7, 7, 7);
    }

private:
    Float8 r1, r2;
    Float8 powers; // r^1 to r^4, twice
};
} // namespace ostrel::dsp
