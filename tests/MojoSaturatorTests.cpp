#include "SignalPathTestHelpers.h"
#include "dsp/MojoSaturator.h"

#include <gtest/gtest.h>

using ostrel::dsp::MojoSaturator;
using namespace ostrel::test;

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 480;

std::unique_ptr<MojoSaturator> makeSaturator (float amount, juce::int64 seed = 1234, double rate = sampleRate)
{
    auto saturator = std::make_unique<MojoSaturator>();
    saturator->setSeed (seed);
    saturator->setAmount (amount);
    saturator->prepare ({ rate, (juce::uint32) blockSize, 2 });
    return saturator;
}

/** Runs a signal through the stage block by block and returns the output. */
template <typename SignalFn>
juce::AudioBuffer<float> render (MojoSaturator& saturator, int numChannels, int numSamples, SignalFn signal,
                                 float averageReductionDb = 0.0f, int block = blockSize)
{
    juce::AudioBuffer<float> audio (numChannels, numSamples);

    for (int ch = 0; ch < numChannels; ++ch)
        for (int i = 0; i < numSamples; ++i)
            audio.setSample (ch, i, signal (ch, i));

    for (int start = 0; start < numSamples; start += block)
        saturator.process (juce::dsp::AudioBlock<float> (audio).getSubBlock (
                               (size_t) start, (size_t) juce::jmin (block, numSamples - start)),
                           averageReductionDb);

    return audio;
}

float peakOf (const juce::AudioBuffer<float>& audio, int fromSample)
{
    return audio.getMagnitude (fromSample, audio.getNumSamples() - fromSample);
}

/** Amplitude of one frequency in channel 0 from fromSample on (single-bin DFT). */
float amplitudeAt (const juce::AudioBuffer<float>& audio, double frequency, int fromSample)
{
    double re = 0.0, im = 0.0;
    const auto n = audio.getNumSamples() - fromSample;

    for (int i = 0; i < n; ++i)
    {
        const auto phase = juce::MathConstants<double>::twoPi * frequency * i / sampleRate;
        re += audio.getSample (0, fromSample + i) * std::cos (phase);
        im += audio.getSample (0, fromSample + i) * std::sin (phase);
    }

    return (float) (2.0 * std::sqrt (re * re + im * im) / n);
}

//==============================================================================
struct CompensationCase
{
    float amount, averageDrive, expected;
};

class LevelCompensation : public testing::TestWithParam<CompensationCase> {};

TEST_P (LevelCompensation, DividesOutTheGainAtAQuarterOfFullScale)
{
    const auto p = GetParam();
    EXPECT_NEAR (MojoSaturator::levelCompensation (p.amount, p.averageDrive), p.expected, 5e-5f);
}

INSTANTIATE_TEST_SUITE_P (Amounts, LevelCompensation,
                          testing::Values (CompensationCase { 1.0f, 0.0f, 0.27619f },
                                           CompensationCase { 1.0f, 1.0f, 0.25887f },
                                           CompensationCase { 0.5f, 0.0f, 0.52346f },
                                           CompensationCase { 0.0f, 0.0f, 1.0f },
                                           CompensationCase { 0.0f, 1.0f, 1.0f }));

// The compensation keeps a quarter-scale sine near its level at any amount;
// without it full mojo would raise it by about 11 dB.
TEST (MojoSaturator, QuarterScaleSineKeepsItsLevelAtAnyAmount)
{
    for (const auto amount : { 0.0f, 0.5f, 1.0f })
    {
        auto saturator = makeSaturator (amount);
        const auto out = render (*saturator, 2, 9600, [] (int, int i) { return sineSample (i, 0.25f, 500.0, sampleRate); });
        const auto changeDb = juce::Decibels::gainToDecibels (amplitudeAt (out, 500.0, 4800) / 0.25f);
        EXPECT_NEAR (changeDb, 0.0f, 1.5f) << "amount " << amount;
    }
}

TEST (MojoSaturator, AddsEvenHarmonicsOnlyWhenDriven)
{
    const auto sine = [] (int, int i) { return sineSample (i, 0.5f, 1000.0, sampleRate); };
    auto clean = makeSaturator (0.0f);
    auto driven = makeSaturator (1.0f);
    const auto cleanOut = render (*clean, 2, 9600, sine);
    const auto drivenOut = render (*driven, 2, 9600, sine);

    EXPECT_LT (amplitudeAt (cleanOut, 2000.0, 4800), 1e-5f);
    EXPECT_GT (amplitudeAt (drivenOut, 2000.0, 4800), 1e-3f);
}

//==============================================================================
// Zero maps to zero through the shaper (the rest offset cancels the bias), so
// silence stays exactly silent at any amount and any compressor state.
TEST (MojoSaturator, SilenceStaysExactlySilent)
{
    for (const auto amount : { 0.0f, 0.5f, 1.0f })
        for (const auto averageReduction : { 0.0f, 5.0f, 20.0f })
        {
            auto saturator = makeSaturator (amount);
            const auto out = render (*saturator, 2, 96000, [] (int, int) { return 0.0f; }, averageReduction);
            EXPECT_EQ (peakOf (out, 0), 0.0f) << "amount " << amount << " average " << averageReduction;
        }
}

TEST (MojoSaturator, AtZeroAmountTheStageIsLinear)
{
    // Scaling by two is exact in float for every linear operation, so a
    // linear stage gives bit-for-bit twice the output.
    const auto signal = [] (int ch, int i)
    { return sineSample (i, 0.3f, 220.0 + 100.0 * ch, sampleRate) + sineSample (i, 0.2f, 3100.0, sampleRate); };

    for (const auto averageReduction : { 0.0f, 10.0f })
    {
        auto single = makeSaturator (0.0f);
        auto doubled = makeSaturator (0.0f);
        const auto out = render (*single, 2, 48000, signal, averageReduction);
        auto outDoubled = render (*doubled, 2, 48000, [&] (int ch, int i) { return 2.0f * signal (ch, i); }, averageReduction);
        outDoubled.applyGain (0.5f);

        EXPECT_EQ (maxDifference (out, outDoubled, 2), 0.0f) << "average " << averageReduction;
    }
}

// The DC blocker is a one-pole high-pass at 10 Hz: an offset decays with a
// time constant of 1 / (2 pi 10) s.
TEST (MojoSaturator, AtZeroAmountAnOffsetFadesAway)
{
    auto saturator = makeSaturator (0.0f);
    const auto out = render (*saturator, 2, 48000, [] (int, int) { return 0.3f; });

    const auto afterTenMilliseconds = 0.3f * std::exp (-juce::MathConstants<float>::twoPi * 10.0f * 0.01f);
    EXPECT_NEAR (out.getSample (0, 480), afterTenMilliseconds, 0.01f * afterTenMilliseconds);
    EXPECT_LT (peakOf (out, 24000), 1e-4f) << "gone after half a second";
}

// Past the clip the blocker keeps only what came through: after a clipped
// burst it settles as from a full-scale step, however large the burst was.
TEST (MojoSaturator, AClippedBurstLeavesTheDcBlockerSettledSoonAfter)
{
    for (const auto burst : { 10.0f, -1000.0f, 1e18f })
    {
        auto saturator = makeSaturator (0.0f);
        const auto out = render (*saturator, 2, 9600, [&] (int, int i) { return i >= 480 && i < 544 ? burst : 0.0f; });

        EXPECT_GE (out.getMagnitude (0, 480, 80), 1.4f) << burst << ": the burst comes through, clipped";
        EXPECT_LT (peakOf (out, 544 + 4800), 1e-3f) << burst << ": still ringing 100 ms after";
    }
}

// The DC blocker takes a block's samples several at a time, and a block's
// last few and those that reach its memory limit one by one. One-sample
// blocks take them all one by one: every block size must give that sound,
// up to rounding, through an offset, a sine and bursts the clip trims.
TEST (MojoSaturator, TheDcBlockerSoundsTheSameAtEveryBlockSize)
{
    const auto signal = [] (int ch, int i)
    {
        if (i >= 3000 && i < 3050)
            return ch == 0 ? 4.0f : -60.0f;

        return 0.2f + sineSample (i, 0.7f, ch == 0 ? 440.0 : 97.0, sampleRate);
    };

    auto oneByOne = makeSaturator (0.0f);
    const auto reference = render (*oneByOne, 2, 9600, signal, 0.0f, 1);

    for (const auto block : { 480, 61, 4, 3 })
    {
        auto saturator = makeSaturator (0.0f);
        const auto out = render (*saturator, 2, 9600, signal, 0.0f, block);
        EXPECT_LT (maxDifference (out, reference, 2), 1.0e-5f) << "blocks of " << block;
    }
}

// The channels share nothing sample by sample: a burst that the DC blocker's
// memory limit trims in one channel leaves the other's samples as they were,
// to the bit.
TEST (MojoSaturator, AClippedBurstInOneChannelLeavesTheOtherUntouched)
{
    const auto withRight = [] (bool burst)
    {
        return [burst] (int ch, int i)
        {
            if (ch == 1 && burst && i >= 480 && i < 544)
                return 1000.0f;

            return sineSample (i, 0.3f, ch == 0 ? 220.0 : 330.0, sampleRate);
        };
    };

    for (const auto amount : { 0.0f, 1.0f })
    {
        auto quiet = makeSaturator (amount), loud = makeSaturator (amount);
        const auto reference = render (*quiet, 2, 4800, withRight (false));
        const auto out = render (*loud, 2, 4800, withRight (true));

        EXPECT_GT (maxDifference (out, reference, 2), 0.1f) << "the burst shows in its own channel";
        EXPECT_EQ (maxDifference (out, reference, 1), 0.0f) << "amount " << amount;
    }
}

// A hard-clipped oversampled sine comes back through the down-sampling
// filter with some overshoot; without the clip it would keep its amplitude.
struct ClipCase
{
    float amplitude, lowestPeak, highestPeak;
};

class SafetyClip : public testing::TestWithParam<ClipCase> {};

TEST_P (SafetyClip, LimitsTheOversampledSignal)
{
    const auto p = GetParam();
    auto saturator = makeSaturator (0.0f);
    const auto out = render (*saturator, 2, 9600, [&] (int, int i) { return sineSample (i, p.amplitude, 1000.0, sampleRate); });
    const auto peak = peakOf (out, 4800);

    EXPECT_GE (peak, p.lowestPeak);
    EXPECT_LE (peak, p.highestPeak);
}

INSTANTIATE_TEST_SUITE_P (Levels, SafetyClip,
                          testing::Values (ClipCase { 0.5f, 0.497f, 0.503f },
                                           ClipCase { 1.4f, 1.39f, 1.41f },
                                           ClipCase { 3.0f, 1.45f, 1.65f },
                                           ClipCase { 100.0f, 1.45f, 2.0f }));

//==============================================================================
TEST (MojoSaturator, OversamplerLatencyIsJustOverThreeSamplesAtEveryRate)
{
    for (const auto rate : { 44100.0, 48000.0, 96000.0 })
    {
        const auto saturator = makeSaturator (0.0f, 1, rate);
        EXPECT_NEAR (saturator->getLatencyInSamples(), 3.137f, 0.01f) << rate;
        EXPECT_EQ (juce::roundToInt (saturator->getLatencyInSamples()), 3) << rate;
    }
}

TEST (MojoSaturator, WandersRepeatForTheSameSeedOnly)
{
    const auto sine = [] (int, int i) { return sineSample (i, 0.5f, 200.0, sampleRate); };
    auto first = makeSaturator (1.0f, 7);
    auto again = makeSaturator (1.0f, 7);
    auto other = makeSaturator (1.0f, 8);
    const auto a = render (*first, 2, 48000, sine);
    const auto b = render (*again, 2, 48000, sine);
    const auto c = render (*other, 2, 48000, sine);

    EXPECT_EQ (maxDifference (a, b, 2), 0.0f);
    EXPECT_GT (maxDifference (a, c, 2), 1e-4f);

    // Left and right wander independently, so identical inputs come out different.
    juce::AudioBuffer<float> rightAsLeft (1, a.getNumSamples());
    rightAsLeft.copyFrom (0, 0, a, 1, 0, a.getNumSamples());
    EXPECT_GT (maxDifference (a, rightAsLeft, 1), 1e-4f);
}

// A mono block shapes channel 0 with channel 0's wanders and draws nothing for
// the right channel: until channel 0 first draws a new target (0.5 s at the
// earliest), mono output equals a stereo run's left channel.
TEST (MojoSaturator, MonoProcessesChannelZeroOnly)
{
    const auto sine = [] (int, int i) { return sineSample (i, 0.5f, 200.0, sampleRate); };
    auto stereo = makeSaturator (1.0f, 99);
    auto mono = makeSaturator (1.0f, 99);
    const auto stereoOut = render (*stereo, 2, 19200, sine, 4.0f);
    const auto monoOut = render (*mono, 1, 19200, sine, 4.0f);

    EXPECT_EQ (maxDifference (stereoOut, monoOut, 1), 0.0f);
}

TEST (MojoSaturator, ResetClearsTheDcBlockerAndOversampler)
{
    const auto offset = [] (int, int) { return 0.3f; };
    auto used = makeSaturator (0.0f);
    render (*used, 2, 4800, offset);
    used->reset();
    auto fresh = makeSaturator (0.0f);

    EXPECT_EQ (maxDifference (render (*used, 2, 960, offset), render (*fresh, 2, 960, offset), 2), 0.0f);
}
} // namespace
