#pragma once

#include "VectorLanes.h"

#include <juce_dsp/juce_dsp.h>

#include <array>
#include <vector>

namespace ostrel::dsp
{
/** A fixed fractional delay of one or two channels by third-order Lagrange
    interpolation, giving exactly the samples that
    juce::dsp::DelayLine<float, Lagrange3rd> gives when each sample is pushed
    and then popped: the same split of the delay into a whole and a
    fractional part, the same interpolation weights, the same arithmetic.

    The framework's line costs a call and two integer divisions per sample;
    here a block goes through one loop the compiler vectorises. */
class LagrangeDelay
{
public:
    /** Allocates for blocks of up to maximumBlockSize samples (longer ones are
        taken in pieces) and clears the line. */
    void prepare (int maximumBlockSize, float delayInSamples);
    void reset() noexcept;

    /** Delays the first one or two channels of the block in place. */
    void process (const juce::dsp::AudioBlock<float>& block) noexcept;

private:
    void setDelay (float delayInSamples) noexcept;
    OSTREL_VECTOR_CLONES void processPiece (float* samples, std::vector<float>& line, int numSamples) const noexcept;

    int wholeDelay = 0;
    float fraction = 0.0f;
    std::array<float, 4> weights {};

    // Each channel's line holds the last historyLength input samples, then the current piece.
    int historyLength = 3;
    int pieceLength = 0;
    std::array<std::vector<float>, 2> lines;
};
} // namespace ostrel::dsp
