// The oversampler gives the framework's oversampler's samples, up to rounding.

#include "MusicLikeSignal.h"
#include "dsp/HalfBandOversampler.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace
{
using FrameworkOversampling = juce::dsp::Oversampling<float>;

constexpr int maximumBlockSize = 512;

struct Block
{
    int numChannels, numSamples;
    float gain; // scales the programme: 0 gives silence, so decaying filter states reach zero
};

struct OversamplingCase
{
    const char* name;
    std::vector<Block> blocks;
};

std::ostream& operator<< (std::ostream& out, const OversamplingCase& c) { return out << c.name; }

std::vector<Block> repeated (Block block, int times) { return std::vector<Block> ((size_t) times, block); }

std::vector<Block> joined (std::vector<std::vector<Block>> parts)
{
    std::vector<Block> blocks;
    for (const auto& part : parts)
        blocks.insert (blocks.end(), part.begin(), part.end());
    return blocks;
}

const OversamplingCase cases[] {
    { "stereo, then silence", joined ({ repeated ({ 2, 512, 1.0f }, 40), repeated ({ 2, 512, 0.0f }, 40) }) },
    { "mono", repeated ({ 1, 512, 1.0f }, 40) },
    { "stereo, mono, stereo", joined ({ repeated ({ 2, 512, 1.0f }, 10), repeated ({ 1, 512, 1.0f }, 10),
                                       repeated ({ 2, 512, 1.0f }, 10) }) },
    { "odd block sizes and loud", { { 2, 1, 8.0f }, { 2, 37, 8.0f }, { 2, 512, 8.0f }, { 2, 0, 8.0f }, { 2, 255, 8.0f } } },
};

// Rounding apart, at most -120 dB of the programme's full scale (which the
// loud case raises 18 dB); a filter with a coefficient out of place, a state
// not kept or a channel's samples swapped gives far more. Silence stays
// silence exactly: decaying states must end at zero, as the framework's do.
void expectCloseTo (const float* theirs, const float* mine, int numSamples, const std::string& what)
{
    constexpr auto tolerance = 8.0f * 1.0e-6f;

    for (int i = 0; i < numSamples; ++i)
    {
        ASSERT_NEAR (mine[i], theirs[i], tolerance) << what << ", sample " << i;

        if (juce::exactlyEqual (theirs[i], 0.0f))
        {
            ASSERT_EQ (mine[i], 0.0f) << what << ", sample " << i;
        }
    }
}

class HalfBandOversampling : public testing::TestWithParam<OversamplingCase> {};

TEST_P (HalfBandOversampling, GivesTheFrameworksSamplesUpToRounding)
{
    FrameworkOversampling framework (2, 1, FrameworkOversampling::filterHalfBandPolyphaseIIR, true, false);
    framework.initProcessing (maximumBlockSize);
    framework.reset();
    ostrel::dsp::HalfBandOversampler ours;
    ours.prepare (maximumBlockSize);

    ASSERT_EQ (ours.getLatencyInSamples(), framework.getLatencyInSamples());

    ostrel::bench::MusicLikeSignal signal (48000.0);
    juce::AudioBuffer<float> input (2, maximumBlockSize), theirs (2, maximumBlockSize), mine (2, maximumBlockSize);
    int blockIndex = 0;

    for (const auto& block : GetParam().blocks)
    {
        SCOPED_TRACE ("block " + std::to_string (blockIndex++));
        signal.render (input.getWritePointer (0), input.getWritePointer (1), block.numSamples);
        input.applyGain (block.gain);
        theirs.makeCopyOf (input);
        mine.makeCopyOf (input);

        auto theirBlock = juce::dsp::AudioBlock<float> (theirs).getSubsetChannelBlock (0, (size_t) block.numChannels)
                                                              .getSubBlock (0, (size_t) block.numSamples);
        auto myBlock = juce::dsp::AudioBlock<float> (mine).getSubsetChannelBlock (0, (size_t) block.numChannels)
                                                         .getSubBlock (0, (size_t) block.numSamples);

        auto theirUp = framework.processSamplesUp (theirBlock);
        auto myUp = ours.processSamplesUp (myBlock);
        ASSERT_EQ (myUp.getNumChannels(), (size_t) block.numChannels);
        ASSERT_EQ (myUp.getNumSamples(), theirUp.getNumSamples());

        // (The framework hands back both channels of its buffer even for a mono block.)
        for (size_t ch = 0; ch < myUp.getNumChannels(); ++ch)
        {
            const auto* a = theirUp.getChannelPointer (ch);
            const auto* b = myUp.getChannelPointer (ch);
            expectCloseTo (a, b, (int) theirUp.getNumSamples(), "up-sampled channel " + std::to_string (ch));

            // Something in between for the way down, the same on both sides.
            theirUp.getSubsetChannelBlock (ch, 1).multiplyBy (0.75f);
            myUp.getSubsetChannelBlock (ch, 1).multiplyBy (0.75f);
        }

        framework.processSamplesDown (theirBlock);
        ours.processSamplesDown (myBlock);

        for (int ch = 0; ch < block.numChannels; ++ch)
            expectCloseTo (theirs.getReadPointer (ch), mine.getReadPointer (ch), block.numSamples,
                           "down-sampled channel " + std::to_string (ch));
    }
}

INSTANTIATE_TEST_SUITE_P (Blocks, HalfBandOversampling, testing::ValuesIn (cases));
} // namespace
