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
    here a block goes through one loop the compiler vectorises. The input is
    written straight into the line (see getInput()), so that a block is not
    copied in first: the copy would cost more than the delay in a short block,
    and reading the copied samples back at once waits for the copy's stores. */
class LagrangeDelay
{
public:
    /** Allocates for blocks of up to maximumBlockSize samples and clears the line. */
    void prepare (int maximumBlockSize, float delayInSamples);
    void reset() noexcept;

    /** Where a channel's next block of input goes, before process(). */
    float* getInput (int channel) noexcept { return lines[(size_t) channel].data() + historyLength; }

    /** Writes the delayed input of each of the output's first one or two
        channels into it. The output is as long as the input block, at most
        the prepared size. */
    void process (const juce::dsp::AudioBlock<float>& output) noexcept;

private:
    void setDelay (float delayInSamples) noexcept;
    OSTREL_VECTOR_CLONES void processChannel (float* line, float* __restrict output, int numSamples) const noexcept;

    int wholeDelay = 0;
    float fraction = 0.0f;
    std::array<float, 4> weights {};

    // Each channel's line holds the last historyLength input samples (a whole
    // number of vectors), then the current block.
    static constexpr int historyStep = numLanes<Float8>;
    int historyLength = historyStep;
    int maximumLength = 0;
    std::array<std::vector<float>, 2> lines;
};
} // namespace ostrel::dsp
