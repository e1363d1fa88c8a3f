#pragma once

#include "VectorLanes.h"

#include <juce_core/juce_core.h>

namespace ostrel::dsp
{
/** The mojo stage's DC blocker and safety clip, at twice the rate: per channel
    y[k] = rho y[k-1] + x[k] - x[k-1], then the level compensation and the
    clip. Eight samples of a channel are taken at once; their recursion is
    unrolled into a running sum taken in three doubling steps, so the chain
    each eight samples wait for is one multiply and one add instead of eight
    of each.

    Everything is inline, so that it is built into each version of the loop
    that calls it (see OSTREL_VECTOR_CLONES). */
class DcBlockAndClip
{
public:
    /** The blocker forgets what the clip takes off: remembered, a spike would
        keep it ringing at the clip long after the spike, for as long as the
        spike was large. Its memory limit sits a hair beyond the clip, so that
        inside the clip the blocker is untouched, rounding included. */
    DcBlockAndClip (float dcCoeff, float levelCompensation, float clipLevel) noexcept
        : rho (dcCoeff), compensation (levelCompensation), clip (clipLevel),
          memoryLimit (clipLevel / levelCompensation * (1.0f + 1.0e-6f))
    {
        auto power = 1.0f;
        for (int lane = 0; lane < numLanes<Float8>; ++lane)
            rhoPowers[lane] = power *= dcCoeff;
    }

    /** One channel's block, in place; previousIn and previousOut are its memory. */
    forcedinline void run (float* samples, int numSamples, float& previousIn, float& previousOut) const noexcept
    {
        // Everything in locals, so that the stores to the samples do not
        // make the compiler load them again.
        Float8 rho1, rho2, rho4, limit, gain, clipped;
        fill (rho1, rho);
        fill (rho2, rhoPowers[1]);
        fill (rho4, rhoPowers[3]);
        fill (limit, memoryLimit);
        fill (gain, compensation);
        fill (clipped, clip);
        const auto powers = rhoPowers;
        const Float8 zero {};

        // The last input, and the last output in every lane.
        Float8 before, after;
        fill (before, previousIn);
        fill (after, previousOut);
        int i = 0;

        for (; i + 8 <= numSamples; i += 8)
        {
            Float8 in;
            load (in, samples + i);
            auto sum = in - __builtin_shufflevector (before, in, 7, 8, 9, 10, 11, 12, 13, 14);
            sum += rho1 * __builtin_shufflevector (sum, zero, 8, 0, 1, 2, 3, 4, 5, 6);
            sum += rho2 * __builtin_shufflevector (sum, zero, 8, 8, 0, 1, 2, 3, 4, 5);
            sum += rho4 * __builtin_shufflevector (sum, zero, 8, 8, 8, 8, 0, 1, 2, 3);
            const auto out = sum + powers * after;

            // Rarely, a sample reaches the memory limit (or is not a number):
            // then these eight go the long way, which applies it.
            if (anyLane (~((out <= limit) & (out >= -limit))))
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
                after = __builtin_shufflevector (out, out, 7, 7, 7, 7, 7, 7, 7, 7);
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

    float rho, compensation, clip, memoryLimit;
    Float8 rhoPowers; // rho^1 to rho^8
};
} // namespace ostrel::dsp
