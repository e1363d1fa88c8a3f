/*
 * Tests the compressor from the inside out: first the pure gain functions, then settled gain,
 * detection, release and attack timing, block-size independence and reset. Most tests build a
 * compressor with makeCompressor, drive it through feed or feedSquare, and read the last block's
 * output or the envelope. process works in place, so a buffer holds input before the call and
 * output after it. Envelope, average and side chain carry over from call to call until reset, so
 * the order of feeds within a test matters.
 */
#include "SignalPathTestHelpers.h"
#include "dsp/Compressor.h"
#include "dsp/GainComputer.h"

#include <gtest/gtest.h>

#include <vector>

using ostrel::dsp::Compressor;
using namespace ostrel::test;

namespace
{
constexpr double sampleRate = 48000.0;
// 100 ms at 48 kHz. It is also the length given to prepare, and no test passes a longer block.
constexpr int maxBlock = 4800;
// Overshoots below count from here: 10 dB of overshoot is a detector level of -10 dB.
constexpr float thresholdDb = -20.0f;

//==============================================================================
struct CurvePoint
{
    // Overshoot is level minus threshold, negative below it; the expected reduction is a positive
    // number of decibels.
    float overshootDb, ratio, expectedDb, tolerance;
};

class StaticCurve : public testing::TestWithParam<CurvePoint> {};

TEST_P (StaticCurve, GivesTheKneeAndLineReduction)
{
    const auto p = GetParam();
    EXPECT_NEAR (ostrel::dsp::staticGainReductionDb (p.overshootDb, ostrel::dsp::slopeForRatio (p.ratio)),
                 p.expectedDb, p.tolerance);
}

// The knee reaches 4.5 dB to either side of the threshold. Inside it the expected reduction is
// slope * (overshoot + 4.5)^2 / 18, so ratio 4 gives 0.75 * 20.25 / 18 = 0.84375 at the threshold.
// Above it the reduction is slope * overshoot, 7.5 at 10 dB. Both formulas give 3.375 at 4.5 dB,
// so the curve has no step there.
INSTANTIATE_TEST_SUITE_P (Ratio4AndExtremes, StaticCurve,
                          testing::Values (CurvePoint { 10.0f, 4.0f, 7.5f, 1e-6f },
                                           CurvePoint { 0.0f, 4.0f, 0.84375f, 1e-6f },
                                           CurvePoint { 4.5f, 4.0f, 3.375f, 1e-6f },
                                           CurvePoint { 4.4999f, 4.0f, 3.375f, 2e-4f },  // knee meets the line
                                           CurvePoint { -4.4999f, 4.0f, 0.0f, 1e-8f },   // knee starts at zero
                                           CurvePoint { -4.5f, 4.0f, 0.0f, 0.0f },
                                           CurvePoint { -30.0f, 4.0f, 0.0f, 0.0f },
                                           CurvePoint { 40.0f, 1.0f, 0.0f, 0.0f },
                                           CurvePoint { 0.0f, 1.0f, 0.0f, 0.0f },
                                           CurvePoint { 10.0f, 20.0f, 9.5f, 1e-5f }));

struct SlopeCase
{
    float ratio, slope;
};

class SlopeForRatio : public testing::TestWithParam<SlopeCase> {};

TEST_P (SlopeForRatio, SetsHowMuchOfEachDecibelAboveTheKneeComesOut)
{
    const auto p = GetParam();
    const auto slope = ostrel::dsp::slopeForRatio (p.ratio);
    EXPECT_NEAR (slope, p.slope, 1e-6f);

    // Output level above the knee rises by 1 - slope per dB of input.
    const auto outputAt = [slope] (float overshoot) { return overshoot - ostrel::dsp::staticGainReductionDb (overshoot, slope); };
    // 10 and 11 dB both lie past the end of the knee at 4.5 dB, so the difference is taken on the
    // straight line.
    EXPECT_NEAR (outputAt (11.0f) - outputAt (10.0f), 1.0f - p.slope, 1e-5f);
}

// The slope is 1 - 1 / ratio. Ratio 4 gives 0.75, so one more decibel in brings 0.25 dB more out;
// ratio 1 gives 0, which is no compression.
INSTANTIATE_TEST_SUITE_P (Ratios, SlopeForRatio,
                          testing::Values (SlopeCase { 1.0f, 0.0f }, SlopeCase { 4.0f, 0.75f }, SlopeCase { 20.0f, 0.95f }));

//==============================================================================
Compressor makeCompressor (float ratio, float attackMs = 8.0f, bool autoRelease = true, float releaseMs = 200.0f)
{
    Compressor compressor;
    compressor.prepare ({ sampleRate, (juce::uint32) maxBlock, 2 });
    // The threshold is the same for every test, which therefore sets its overshoot through the
    // input level alone.
    compressor.setThreshold (thresholdDb);
    compressor.setRatio (ratio);
    compressor.setAttack (attackMs);
    compressor.setRelease (releaseMs);
    compressor.setAutoRelease (autoRelease);
    return compressor;
}

/** Feeds numSamples of a two-channel signal in maxBlock pieces; keeps the last block's result. */
template <typename LeftFn, typename RightFn>
Compressor::BlockResult feed (Compressor& compressor, long long numSamples, LeftFn left, RightFn right,
                              std::vector<float>& lastLeft, std::vector<float>& lastRight)
{
    // Stays as constructed if numSamples is 0, since the loop then never runs.
    Compressor::BlockResult result;

    for (long long start = 0; start < numSamples; start += maxBlock)
    {
        // The last piece may be shorter, and the vectors shrink to fit it, so back() is the last
        // sample fed.
        const auto n = (int) std::min<long long> (maxBlock, numSamples - start);
        lastLeft.resize ((size_t) n);
        lastRight.resize ((size_t) n);

        for (int i = 0; i < n; ++i)
        {
            // The index runs on across the blocks of one call but starts at 0 again in the next
            // call, while the compressor keeps its state.
            lastLeft[(size_t) i] = left (start + i);
            lastRight[(size_t) i] = right (start + i);
        }

        result = compressor.process (lastLeft.data(), lastRight.data(), n);
    }

    return result;
}

// Holds the detector at a chosen level with the same square wave in both channels. The output is
// dropped, so callers look at the envelope and average afterwards.
void feedSquare (Compressor& compressor, long long numSamples, double detectorLevelDb)
{
    const auto amplitude = nyquistSquareAmplitude (detectorLevelDb, sampleRate);
    const auto square = [amplitude] (long long i) { return nyquistSquareSample (i, amplitude); };
    std::vector<float> left, right;
    feed (compressor, numSamples, square, square, left, right);
}

//==============================================================================
struct SettledCase
{
    float ratio, overshootDb, expectedGain;
};

class SettledGain : public testing::TestWithParam<SettledCase> {};

// A held detector level settles on the static curve; the quieter channel gets
// the louder one's gain, whichever side it is on.
TEST_P (SettledGain, FollowsTheStaticCurveOnBothChannels)
{
    const auto p = GetParam();

    for (const auto louderOnRight : { false, true })
    {
        auto compressor = makeCompressor (p.ratio);
        const auto loud = nyquistSquareAmplitude (thresholdDb + p.overshootDb, sampleRate);
        // A tenth is 20 dB lower. In the 10 dB case the quiet channel is 10 dB below the threshold
        // and would get no reduction by itself, so a gain of 0.4217 there shows that the channels
        // are linked.
        const auto quiet = 0.1f * loud;
        const auto left = [&] (long long i) { return nyquistSquareSample (i, louderOnRight ? quiet : loud); };
        const auto right = [&] (long long i) { return nyquistSquareSample (i, louderOnRight ? loud : quiet); };

        std::vector<float> outLeft, outRight;
        const auto result = feed (compressor, (long long) sampleRate, left, right, outLeft, outRight);

        // Index of the sample that back() holds after one second; output over input at that index
        // is the gain, and the sign cancels.
        const auto lastIndex = (long long) sampleRate - 1;
        EXPECT_NEAR (outLeft.back() / left (lastIndex), p.expectedGain, 1e-4f) << "louderOnRight " << louderOnRight;
        EXPECT_NEAR (outRight.back() / right (lastIndex), p.expectedGain, 1e-4f) << "louderOnRight " << louderOnRight;
        EXPECT_NEAR (result.maxReductionDb, -20.0f * std::log10 (p.expectedGain), 1e-3f);
    }
}

// A gain is 10^(-reduction / 20): 10 dB over at ratio 4 is 7.5 dB of reduction, or 0.4217. An
// overshoot of -6 dB lies under the knee, which starts at -4.5, so the gain stays 1.
INSTANTIATE_TEST_SUITE_P (Ratios, SettledGain,
                          testing::Values (SettledCase { 4.0f, 10.0f, 0.4217f },
                                           SettledCase { 4.0f, 0.0f, gainForDecibels (-0.84375) },
                                           SettledCase { 4.0f, 4.5f, gainForDecibels (-3.375) },
                                           SettledCase { 4.0f, -6.0f, 1.0f },
                                           SettledCase { 1.0f, 30.0f, 1.0f },
                                           SettledCase { 20.0f, 10.0f, gainForDecibels (-9.5) }));

// Runs of samples wholly below the knee skip the logarithms; a level a hair
// inside the knee must still give its (tiny) reduction.
TEST (Compressor, TheKneeStartsExactlyFourAndAHalfDecibelsBelowTheThreshold)
{
    // A second, so that the side chain's starting transient has died away.
    auto inside = makeCompressor (4.0f), below = makeCompressor (4.0f);
    feedSquare (inside, 48000, thresholdDb - 4.5 + 0.01);
    feedSquare (below, 48000, thresholdDb - 4.5 - 0.01);

    // The knee formula 0.01 dB above its start at ratio 4: 0.75 * 0.0001 / 18, about 4.2e-6 dB.
    const auto kneeReduction = 0.75f * 0.01f * 0.01f / 18.0f;
    EXPECT_NEAR (inside.getEnvelopeDb(), kneeReduction, 0.05f * kneeReduction);
    // An upper bound instead of zero, because an envelope that decays exponentially leaves a small
    // remainder.
    EXPECT_LT (below.getEnvelopeDb(), 1e-3f * kneeReduction);
}

TEST (Compressor, RatioOneLeavesEvenLoudAudioUntouched)
{
    auto compressor = makeCompressor (1.0f);
    const auto sine = [] (long long i) { return sineSample (i, 1.0f, 440.0, sampleRate); };
    std::vector<float> left, right;
    const auto result = feed (compressor, maxBlock * 3, sine, sine, left, right);

    // Slope 0 makes the reduction exactly 0 and the gain exactly 1, so this test can ask for
    // equality without a tolerance.
    EXPECT_EQ (result.maxReductionDb, 0.0f);

    // feed kept only the third block, so left[0] is sample 9600 of the sine.
    for (size_t i = 0; i < left.size(); ++i)
        ASSERT_EQ (left[i], sine (maxBlock * 2 + (long long) i));
}

// At 100 dB of reduction or more the gain is exactly 0, not a tiny power of ten.
TEST (Compressor, HundredDecibelsOfReductionMutes)
{
    // Ratio 20 has slope 0.95, so 110 dB of overshoot gives 104.5 dB of reduction; 100 dB would
    // give only 95 and miss the limit. Four blocks last 400 ms, fifty times the 8 ms attack, which
    // leaves the envelope settled.
    auto compressor = makeCompressor (20.0f);
    const auto amplitude = nyquistSquareAmplitude (thresholdDb + 110.0f, sampleRate);
    const auto square = [amplitude] (long long i) { return nyquistSquareSample (i, amplitude); };
    std::vector<float> left, right;
    feed (compressor, maxBlock * 4, square, square, left, right);

    ASSERT_GE (compressor.getEnvelopeDb(), 100.0f);
    EXPECT_EQ (left.back(), 0.0f);
    EXPECT_EQ (right.back(), 0.0f);
}

TEST (Compressor, DetectorIgnoresConstantInputOnceTheSideChainSettles)
{
    auto compressor = makeCompressor (4.0f);
    const auto constant = [] (long long) { return 0.5f; };
    std::vector<float> left, right;

    // Only the first 10 ms, while the side chain is still reacting to the jump from silence to
    // 0.5.
    const auto onset = feed (compressor, 480, constant, constant, left, right);
    EXPECT_GT (onset.maxReductionDb, 1.0f) << "the step at the start is a transient the detector sees";

    // The result covers the last 100 ms of these two seconds, after the onset's reduction has been
    // released. A detector that saw the constant would find it about 14 dB over the threshold and
    // hold some 10.5 dB of reduction.
    const auto settled = feed (compressor, 2 * (long long) sampleRate, constant, constant, left, right);
    EXPECT_LT (settled.maxReductionDb, 1e-3f);
    EXPECT_NEAR (left.back(), 0.5f, 1e-4f);
}

TEST (Compressor, MonoDetectsTheLeftChannelTwice)
{
    auto stereo = makeCompressor (4.0f);
    auto mono = makeCompressor (4.0f);
    std::vector<float> left (maxBlock), right (maxBlock), monoLeft (maxBlock);

    for (int block = 0; block < 10; ++block)
    {
        // process overwrote the buffers with output, so each round writes the input again, with
        // the sine's phase running on from the previous block.
        for (int i = 0; i < maxBlock; ++i)
            left[(size_t) i] = right[(size_t) i] = monoLeft[(size_t) i]
                = sineSample (block * maxBlock + i, 0.8f, 300.0, sampleRate);

        const auto stereoResult = stereo.process (left.data(), right.data(), maxBlock);
        // A null right channel selects mono. The stereo compressor gets the same signal on both
        // sides, so the two must agree exactly.
        const auto monoResult = mono.process (monoLeft.data(), nullptr, maxBlock);

        ASSERT_EQ (monoLeft, left);
        EXPECT_EQ (monoResult.maxReductionDb, stereoResult.maxReductionDb);
        // Real compression is required, or two idle compressors would pass the comparisons.
        EXPECT_GT (monoResult.maxReductionDb, 5.0f);
        EXPECT_EQ (monoResult.peakRight, monoResult.peakLeft);
    }
}

//==============================================================================
TEST (Compressor, AutomaticReleaseTimeFollowsTheAverageReduction)
{
    // The time rises linearly from 70 ms at 0 dB to 900 ms at 8 dB and is clamped outside that
    // range: 4 dB gives 70 + 830 * 4 / 8 = 485.
    const std::pair<float, float> cases[] { { -3.0f, 70.0f }, { 0.0f, 70.0f }, { 4.0f, 485.0f },
                                            { 8.0f, 900.0f }, { 12.0f, 900.0f } };

    for (const auto& [averageDb, expectedMs] : cases)
        EXPECT_NEAR (Compressor::autoReleaseMs (averageDb), expectedMs, 1e-3f) << averageDb;
}

/** Release time constant in ms seen in the envelope over the first
    millisecond after the input falls silent. */
float measuredReleaseMs (Compressor& compressor)
{
    // 1 ms at 48 kHz, short enough that the average, and with it the automatic release time,
    // hardly moves during the measurement.
    constexpr int window = 48;
    std::vector<float> silence (window, 0.0f);
    const auto before = compressor.getEnvelopeDb();
    compressor.process (silence.data(), silence.data(), window);
    const auto after = compressor.getEnvelopeDb();
    // Solves after = before * exp (-t / tau) for tau. With tau at 70 ms the ratio is exp (-1 /
    // 70), about 0.9858, which leads back to 70. The envelope must start above zero and fall, or
    // the logarithm gives no usable time.
    return (float) (-window / (sampleRate * std::log ((double) after / (double) before)) * 1000.0);
}

struct ReleaseCase
{
    bool autoRelease;
    float heldReductionDb; // 0: a brief burst, so the average stays near 0
    float releaseParameterMs;
    float expectedMs;
};

class EnvelopeRelease : public testing::TestWithParam<ReleaseCase> {};

TEST_P (EnvelopeRelease, DecaysWithTheExpectedTimeConstant)
{
    const auto p = GetParam();

    // Ratio 2: a held overshoot of twice the wanted reduction lies above the knee.
    auto compressor = makeCompressor (2.0f, 0.05f, p.autoRelease, p.releaseParameterMs);

    // Three seconds let the average settle on the held reduction. In the burst case, 2 dB over at
    // slope 0.5 asks for 0.5 * 6.5^2 / 18, about 1.17 dB; four samples at an attack of 2.4 samples
    // cover some 81 % of it, enough to measure while the average stays near 0.
    if (p.heldReductionDb > 0.0f)
        feedSquare (compressor, 3 * (long long) sampleRate, thresholdDb + 2.0f * p.heldReductionDb);
    else
        feedSquare (compressor, 4, thresholdDb + 2.0f);

    ASSERT_GT (compressor.getEnvelopeDb(), 0.5f);
    // Checked for the manual cases too: the average is tracked even while the automatic release is
    // off.
    EXPECT_NEAR (compressor.getAverageReductionDb(), p.heldReductionDb, 0.01f);
    EXPECT_NEAR (measuredReleaseMs (compressor), p.expectedMs, 0.01f * p.expectedMs);
}

// Automatic rows ignore the 200 ms parameter, and 12 dB gives the same 900 ms as 8 dB. Manual rows
// follow the parameter whatever the average is.
INSTANTIATE_TEST_SUITE_P (AutoAndManual, EnvelopeRelease,
                          testing::Values (ReleaseCase { true, 0.0f, 200.0f, 70.0f },
                                           ReleaseCase { true, 4.0f, 200.0f, 485.0f },
                                           ReleaseCase { true, 8.0f, 200.0f, 900.0f },
                                           ReleaseCase { true, 12.0f, 200.0f, 900.0f },
                                           ReleaseCase { false, 8.0f, 300.0f, 300.0f },
                                           ReleaseCase { false, 0.0f, 30.0f, 30.0f }));

/** The compressor's output for a signal whose level, and so the automatic
    release time, keeps moving, cut into blocks of the given length. */
std::vector<float> compressedInBlocksOf (int blockLength)
{
    auto compressor = makeCompressor (4.0f);
    constexpr int length = 24000;
    std::vector<float> left (length), right (length);

    for (int i = 0; i < length; ++i)
    {
        // The level swings between 0.1 and 1 six times a second, so the half second holds three
        // swells.
        const auto swell = 0.1f + 0.9f * (float) std::abs (std::sin (juce::MathConstants<double>::twoPi * 3.0 * i / sampleRate));
        left[(size_t) i] = sineSample (i, swell, 300.0, sampleRate);
        right[(size_t) i] = sineSample (i, 0.5f * swell, 450.0, sampleRate);
    }

    // The last block takes what is left: blocks of 37 end with one of 24 samples.
    for (int start = 0; start < length; start += blockLength)
        compressor.process (left.data() + start, right.data() + start, std::min (blockLength, length - start));

    return left;
}

// The automatic release's coefficient is held for runs of samples; the runs
// carry on across blocks, so a host's block size does not change the sound.
// The detector takes whole eights of a block's samples at once, which moves
// the output by rounding (under 1e-7 here); runs that started afresh with
// each block would move it by 3e-6 in blocks of 37 samples.
TEST (Compressor, OutputDoesNotDependOnTheBlockSize)
{
    const auto reference = compressedInBlocksOf (4800);

    // Single samples never fill a group of eight, 37 leaves five over in each full block, and 512
    // divides evenly.
    for (const auto blockLength : { 1, 37, 512 })
    {
        const auto output = compressedInBlocksOf (blockLength);
        ASSERT_EQ (output.size(), reference.size());

        for (size_t i = 0; i < output.size(); ++i)
            ASSERT_NEAR (output[i], reference[i], 5.0e-7f) << "blocks of " << blockLength << ", sample " << i;
    }
}

// Switched back on, the automatic release follows the average as it is now,
// not a coefficient left from before it was switched off.
TEST (Compressor, AutomaticReleaseSwitchedOnAgainFollowsTheAverageAtOnce)
{
    auto compressor = makeCompressor (2.0f, 0.05f, true);
    feedSquare (compressor, 5, thresholdDb + 2.0f);

    compressor.setAutoRelease (false);
    // 16 dB over at slope 0.5 holds 8 dB of reduction, for which the automatic time is 900 ms. A
    // coefficient kept from the short first burst would measure near 70 ms instead.
    feedSquare (compressor, 3 * (long long) sampleRate, thresholdDb + 16.0f);
    compressor.setAutoRelease (true);

    ASSERT_GT (compressor.getAverageReductionDb(), 7.9f);
    EXPECT_NEAR (measuredReleaseMs (compressor), 900.0f, 9.0f);
}

TEST (Compressor, AttackReachesTwoThirdsOfTheStepInTheAttackTime)
{
    constexpr float attackMs = 10.0f;
    auto compressor = makeCompressor (4.0f, attackMs);
    feedSquare (compressor, (long long) (attackMs * 0.001 * sampleRate), thresholdDb + 10.0f);

    // 10 dB over at ratio 4 aims for 7.5 dB. After one time constant, here 480 samples, 1 - 1/e of
    // it is reached: 7.5 * 0.632, about 4.74 dB.
    EXPECT_NEAR (compressor.getEnvelopeDb(), 7.5f * (1.0f - std::exp (-1.0f)), 0.05f);
}

TEST (Compressor, ResetClearsEnvelopeAverageAndSideChain)
{
    auto used = makeCompressor (4.0f);
    // 20 dB over the threshold for half a second, so that envelope, average and side chain are all
    // far from their starting values.
    feedSquare (used, 24000, 0.0);
    used.reset();

    auto fresh = makeCompressor (4.0f);
    // A constant makes the side chain's settling visible in the output, so filter state that
    // survived reset would show up as a difference from the fresh compressor.
    const auto constant = [] (long long) { return 0.5f; };
    std::vector<float> usedLeft, usedRight, freshLeft, freshRight;
    feed (used, 480, constant, constant, usedLeft, usedRight);
    feed (fresh, 480, constant, constant, freshLeft, freshRight);

    EXPECT_EQ (usedLeft, freshLeft);
    EXPECT_EQ (used.getAverageReductionDb(), fresh.getAverageReductionDb());
}
} // namespace
