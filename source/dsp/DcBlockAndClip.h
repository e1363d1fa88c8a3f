#pragma once

#include "FloatBits.h"
#include "RecursionLanes.h"

#include <juce_core/juce_core.h>

#include <array>

namespace ostrel::dsp
{
/** The mojo stage's DC blocker and safety clip, at twice the rate: per channel
    y[k] = rho y[k-1] + x[k] - x[k-1], then the level compensation and the
    clip. Four samples of each channel are taken at once (see RecursionLanes). */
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

    /** A channel's memory: its last input and output. */
    struct Memory
    {
        float lastIn = 0.0f, lastOut = 0.0f;
    };

    /** Two channels' blocks, in place. The same pointer twice, with the
        same memory twice, runs one channel. */
    forcedinline void run (float* left, float* right, int numSamples, std::array<Memory, 2>& memory) const noexcept
    {
        // Everything in locals, so that the stores to the samples do not
        // make the compiler load them again.
        const auto limitBits = floatbits::toBits (memoryLimit);
        Float8 gain, clipped;
        fill (gain, compensation);
        fill (clipped, clip);
        const auto lanes = recursion;

        // Each channel's last input, and last output, in every lane of its half.
        Float8 before { memory[0].lastIn, memory[0].lastIn, memory[0].lastIn, memory[0].lastIn,
                        memory[1].lastIn, memory[1].lastIn, memory[1].lastIn, memory[1].lastIn };
        Float8 after { memory[0].lastOut, memory[0].lastOut, memory[0].lastOut, memory[0].lastOut,
                       memory[1].lastOut, memory[1].lastOut, memory[1].lastOut, memory[1].lastOut };
        int i = 0;

        for (; i + 4 <= numSamples; i += 4)
        {
            Float4 fourLeft, fourRight;
            load (fourLeft, left + i);
            load (fourRight, right + i);
            const Float8 in = __builtin_shufflevector (fourLeft, fourRight, 0, 1, 2, 3, 4, 5, 6, 7);
            Float8 out = in - __builtin_shufflevector (before, in, 3, 8, 9, 10, 7, 12, 13, 14);
            lanes.run (out, after);

            const auto compensated = out * gain;
            const auto belowHigh = clipped < compensated ? clipped : compensated;
            const Float8 limited = -clipped > belowHigh ? -clipped : belowHigh;
            store (left + i, __builtin_shufflevector (limited, limited, 0, 1, 2, 3));
            store (right + i, __builtin_shufflevector (limited, limited, 4, 5, 6, 7));
            const auto outputBefore = after;
            RecursionLanes<4>::keepLast (after, out);

            // Rarely, a sample goes beyond the memory limit (or is not a
            // number): then its channel's four go again the long way, which
            // applies it; the other channel's stay as they are. Without the
            // sign a float's bits order as its magnitude does, with NaN
            // above infinity.
            const auto beyond = ((Mask8) out & 0x7fffffff) > limitBits;

            if (anyLaneAbove (beyond & 1, 0))
                for (int ch = 0; ch < 2; ++ch)
                    if ((beyond[4 * ch] | beyond[4 * ch + 1] | beyond[4 * ch + 2] | beyond[4 * ch + 3]) != 0)
                        redoTheLongWay (ch == 0 ? left : right, i, in, ch,
                                        Memory { before[4 * ch + 3], outputBefore[4 * ch + 3] }, after);

            before = in;
        }

        memory = { Memory { before[3], after[3] }, Memory { before[7], after[7] } };

        // Both inputs are read before either output is written, for one channel run twice.
        for (; i < numSamples; ++i)
        {
            const auto inLeft = left[i], inRight = right[i];
            left[i] = step (inLeft, memory[0]);
            right[i] = step (inRight, memory[1]);
        }
    }

private:
    /** One channel's four samples of a group the long way, from its
        memory before them; sets that channel's half of after to its last
        output. */
    forcedinline void redoTheLongWay (float* samples, int i, const Float8& in, int ch, Memory last,
                                      Float8& after) const noexcept
    {
        for (int k = 0; k < 4; ++k)
            samples[i + k] = step (in[4 * ch + k], last);

        for (int k = 0; k < 4; ++k)
            after[4 * ch + k] = last.lastOut;
    }

    /** One sample the long way, its memory limited as the clip requires. */
    forcedinline float step (float x, Memory& memory) const noexcept
    {
        const auto out = memory.lastOut * rho + (x - memory.lastIn);
        memory.lastIn = x;
        memory.lastOut = juce::jlimit (-memoryLimit, memoryLimit, out);
        return juce::jlimit (-clip, clip, out * compensation);
    }

    float rho, clip, compensation = 0.0f, memoryLimit = 0.0f;
    RecursionLanes<4> recursion;
};
} // namespace ostrel::dsp
