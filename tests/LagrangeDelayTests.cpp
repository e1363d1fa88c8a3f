// The dry delay gives the framework's Lagrange delay line's samples to the bit.

#include "MusicLikeSignal.h"
#include "dsp/LagrangeDelay.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace
{
using FrameworkDelay = juce::dsp::DelayLine<float, juce::dsp::DelayLineInterpolationTypes::Lagrange3rd>;

constexpr int maximumBlockSize = 256;

struct DelayCase
{
    float delay;
    int numChannels;
};

std::ostream& operator<< (std::ostream& out, const DelayCase& c)
{
    return out << c.delay << " samples, " << c.numChannels << " channels";
}

class LagrangeDelayLine : public testing::TestWithParam<DelayCase> {};

TEST_P (LagrangeDelayLine, GivesTheFrameworksSamplesExactly)
{
    const auto [delay, numChannels] = GetParam();
    // Room for 128 samples, well beyond the longest delay tried, 12.75.
    FrameworkDelay framework (128);
    framework.prepare ({ 48000.0, (juce::uint32) maximumBlockSize, 2 });
    framework.setDelay (delay);
    ostrel::dsp::LagrangeDelay ours;
    ours.prepare (maximumBlockSize, delay);

    // Whole blocks, short ones, and blocks longer than prepared, taken in pieces.
    const int blockSizes[] { 256, 1, 3, 100, 256, 700, 256, 1000 };
    // The signal and both delay lines live on across the blocks, so each block begins with the
    // tail of the one before; the 1-sample block is shorter than most of the delays.
    ostrel::bench::MusicLikeSignal signal (48000.0);

    for (const auto numSamples : blockSizes)
    {
        juce::AudioBuffer<float> theirs (2, numSamples);
        signal.render (theirs.getWritePointer (0), theirs.getWritePointer (1), numSamples);
        // Copied before the loop below overwrites theirs in place, so both delays get the same
        // input.
        juce::AudioBuffer<float> mine (theirs);

        for (int ch = 0; ch < numChannels; ++ch)
            for (int i = 0; i < numSamples; ++i)
            {
                // Pushed before popping, so that a delay of 0 gives back the sample just pushed.
                framework.pushSample (ch, theirs.getSample (ch, i));
                theirs.setSample (ch, i, framework.popSample (ch));
            }

        const auto block = juce::dsp::AudioBlock<float> (mine).getSubsetChannelBlock (0, (size_t) numChannels);

        // No piece exceeds the size given to prepare(): 700 samples go as 256, 256 and 188.
        for (size_t start = 0; start < block.getNumSamples(); start += maximumBlockSize)
        {
            const auto piece = block.getSubBlock (start, std::min<size_t> (maximumBlockSize, block.getNumSamples() - start));

            // The input goes into the delay's own buffer first; process() then writes the delayed
            // samples to piece, which is a view into mine.
            for (size_t ch = 0; ch < piece.getNumChannels(); ++ch)
                std::copy_n (piece.getChannelPointer (ch), piece.getNumSamples(), ours.getInput ((int) ch));

            ours.process (piece);
        }

        // Both channels are compared even in the mono case, where channel 1 must still hold the
        // untouched input.
        for (int ch = 0; ch < 2; ++ch)
            ASSERT_TRUE (std::equal (theirs.getReadPointer (ch), theirs.getReadPointer (ch) + numSamples,
                                     mine.getReadPointer (ch)))
                << "channel " << ch << " of a block of " << numSamples;
    }
}

INSTANTIATE_TEST_SUITE_P (Delays, LagrangeDelayLine,
                          testing::Values (DelayCase { 0.0f, 2 }, DelayCase { 0.4f, 2 }, DelayCase { 1.0f, 2 },
                                           DelayCase { 3.137321f, 2 }, DelayCase { 3.137321f, 1 },
                                           DelayCase { 7.0f, 2 }, DelayCase { 12.75f, 2 }));
} // namespace
