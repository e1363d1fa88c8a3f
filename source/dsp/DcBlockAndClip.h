#pragma once

#include "FloatBits.h"
#include "RecursionLanes.h"

#include <juce_core/juce_core.h>

namespace ostrel::dsp
{
/** The mojo stage's DC blocker and safety clip, at twice the rate: per channel
    y[k] = rho y[k-1] + x[k] - x[k-1], then the level compensation and the
    clip. Eight samples of a channel are taken at once (see RecursionLanes). */
class DcBlockAndClip
{
public:
    /** The blocker forgets what the clip takes off: remembered, a spike would
        keep it ringing at the clip long after the spike, for as long as the
        spike was large. Its memory limit sits a hair beyond the clip, so that
        inside the clip the blocker is untouched, rounding included. */
    DcBlockAndClip (float dcCoeff, float clipLevel) noexcept : rho (dcCoeff), clip (clipLevel), recursion (dcCoeff)
    {
        setCompensation (1.0f);
    }

    /** The level compensation applied before the clip. Kept from block to
        block: the limit's division is worked out again only when it moves. */
    void setCompensation (float levelCompensation) noexcept
    {
        if (juce::exactlyEqual (levelCompensation, compensation))
            return;

        compensation = levelCompensation;
        memoryLimit = clip / compensation * (1.0f + 1.0e-6f);
    }

    /** One channel's block, in place; previousIn and previousOut are its memory. */
    forcedinline void run (float* samples, int numSamples, float& previousIn, float& previousOut) const noexcept
    {
        // Everything in locals, so that the stores to the samples do not
        // make the compiler load them again.
        const auto limitBits = floatbits::toBits (memoryLimit);
        Float8 gain, clipped;
        fill (gain, compensation);
        fill (clipped, clip);
        const auto lanes = recursion;

        // The last input, and the last output in every lane.
        Float8 before, after;
        fill (before, previousIn);
        fill (after, previousOut);
        int i = 0;

        for (; i + 8 <= numSamples; i += 8)
        {
            Float8 in;
            load (in, samples + i);
            Float8 out = in - __builtin_shufflevector (before, in, 7, 8, 9, 10, 11, 12, 13, 14);
            lanes.run (out, after);

            // Rarely, a sample goes beyond the memory limit (or is not a
            // number): then these eight go the long way, which applies it.
            // Without the sign a float's bits order as its magnitude does,
            // with NaN above infinity.
            if (anyLaneAbove ((Mask8) out & 0x7fffffff, limitBits))
            {
                auto lastIn = before[7], lastOut = after[7];
                for (int k = 0; k < 8; ++k)
                    samples[i + k] = step (in[k], lastIn, lastOut);

                fill (after, lastOut);
            }
            else
            {
                const auto compensated = out * gain;
                const auto belowHigh = clipped < compensated ? clipped : compensated;
                store (samples + i, -clipped > belowHigh ? -clipped : belowHigh);
                RecursionLanes::keepLast (after, out);
            }

            before = in;
        }

        auto lastIn = before[7], lastOut = after[7];

        for (; i < numSamples; ++i)
            samples[i] = step (samples[i], lastIn, lastOut);

        previousIn = lastIn;
        previousOut = lastOut;
    }

private:
    /** One sample the long way, its memory limited as the clip requires. */
    forcedinline float step (float x, float& previousIn, float& previousOut) const noexcept
    {
        const auto out = previousOut * rho + (x - previousIn);
        previousIn = x;
        previousOut = juce::jlimit (-memoryLimit, memoryLimit, out);
        return juce::jlimit (-clip, clip, out * compensation);
    }

    float rho, clip, compensation = 0.0f, memoryLimit = 0.0f;
    RecursionLanes recursion;
};
} // namespace ostrel::dsp
