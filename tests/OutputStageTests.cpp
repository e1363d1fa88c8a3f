/*
 * Feeds an output stage known dry and processed signals and checks how it delays the dry path,
 * makes up lost power, blends, applies the output gain and fades to bypass. Tests get a prepared
 * and reset stage from makeStage and pass blocks through process, which hands over the dry copy
 * first and then has the processed block overwritten with the output. runConstant repeats this
 * with steady levels, so that the averages behind the make-up settle at values that can be worked
 * out by hand. For effects too small to judge alone, two stages run side by side and their results
 * are compared.
 */
#include "SignalPathTestHelpers.h"
#include "dsp/GainComputer.h"
#include "dsp/OutputStage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

using ostrel::dsp::OutputStage;
using namespace ostrel::test;

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 480; // 10 ms
// The fractional delay that the saturator's own tests expect of its oversampler, so the dry path
// cannot be aligned by whole samples alone.
constexpr float latency = 3.137f;
constexpr float thresholdDb = -20.0f;
constexpr float ratio = 4.0f;

// The stage accepts blocks of up to 16384 samples. The longest used here is the second one of the
// bypass fade at 96 kHz, with 11040 - 2400 = 8640.
std::unique_ptr<OutputStage> makeStage (double rate = sampleRate, float delay = latency, bool startBypassed = false)
{
    auto stage = std::make_unique<OutputStage>();
    stage->setThreshold (thresholdDb);
    stage->setRatio (ratio);
    stage->prepare ({ rate, 16384, 2 }, delay);
    // Sets where the bypass crossfade starts: with true it is already at the bypassed end and has
    // nothing to fade.
    stage->reset (startBypassed);
    return stage;
}

/** Gives the stage the dry copy, then processes wet in place. */
OutputStage::Peaks process (OutputStage& stage, const juce::dsp::AudioBlock<float>& wet,
                            const juce::dsp::AudioBlock<float>& dry)
{
    // Has to come before stage.process, which is given the processed block alone and takes the dry
    // signal from this input.
    for (size_t ch = 0; ch < dry.getNumChannels(); ++ch)
        std::copy_n (dry.getChannelPointer (ch), dry.getNumSamples(), stage.getDryInput ((int) ch));

    return stage.process (wet);
}

/** Runs numBlocks blocks of constant dry and processed levels; returns the last output block. */
juce::AudioBuffer<float> runConstant (OutputStage& stage, int numBlocks, float dry, float wet, int channels = 2,
                                      int samplesPerBlock = blockSize)
{
    juce::AudioBuffer<float> wetBuffer (channels, samplesPerBlock), dryBuffer (channels, samplesPerBlock);

    for (int block = 0; block < numBlocks; ++block)
    {
        // Both buffers are filled anew for each block, because process leaves its output in the
        // wet one and the next block would otherwise be fed that output.
        for (int ch = 0; ch < channels; ++ch)
        {
            juce::FloatVectorOperations::fill (dryBuffer.getWritePointer (ch), dry, samplesPerBlock);
            juce::FloatVectorOperations::fill (wetBuffer.getWritePointer (ch), wet, samplesPerBlock);
        }

        process (stage, juce::dsp::AudioBlock<float> (wetBuffer), juce::dsp::AudioBlock<float> (dryBuffer));
    }

    return wetBuffer;
}

constexpr float dryLevel = 0.5f;
// Counts of blocks, which last this long only with 480 samples at 48 kHz. Ten seconds are ten time
// constants of the averages, after which exp(-10), or about 0.005 %, of the starting state is
// left.
constexpr int tenSeconds = 1000;
constexpr int oneSecond = 100;

//==============================================================================
class DryAlignment : public testing::TestWithParam<float> {};

// With the mix at 0 and a silent processed path, the output is the delayed dry signal alone, and
// it is compared with a sine evaluated at the fractional time i - delay.
TEST_P (DryAlignment, DelaysTheDryPathByTheFractionalLatency)
{
    const auto delay = GetParam();
    auto stage = makeStage (sampleRate, delay);
    stage->setMix (0.0f);

    juce::AudioBuffer<float> wet (2, blockSize), dry (2, blockSize);
    wet.clear();

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < blockSize; ++i)
            dry.setSample (ch, i, sineSample (i, 0.5f, 1000.0, sampleRate));

    process (*stage, juce::dsp::AudioBlock<float> (wet), juce::dsp::AudioBlock<float> (dry));

    // The first 16 samples are skipped, as a delay of up to 7 still brings in silence from before
    // the signal. The tolerance rules out rounding to whole samples: being off by 0.137 samples
    // would give errors of up to about 0.009.
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 16; i < blockSize; ++i)
            ASSERT_NEAR (wet.getSample (ch, i),
                         0.5f * (float) std::sin (juce::MathConstants<double>::twoPi * 1000.0 * (i - (double) delay) / sampleRate),
                         1e-4f)
                << "channel " << ch << " sample " << i;
}

// Half a sample, the usual latency and a whole number of samples.
INSTANTIATE_TEST_SUITE_P (Delays, DryAlignment, testing::Values (1.5f, latency, 7.0f));

//==============================================================================
TEST (OutputStage, MakeUpApproachesTheLostPowerWithAOneSecondTimeConstant)
{
    // Starts from settled averages with no loss, so the later change comes from the drop in
    // processed level alone.
    auto stage = makeStage();
    runConstant (*stage, tenSeconds, dryLevel, dryLevel);
    ASSERT_NEAR (stage->getAutoGainDb(), 0.0f, 1e-3f);

    // Compress by 6 dB in power terms from here on.
    const auto wet = dryLevel * gainForDecibels (-6.0);
    const auto dryPower = dryLevel * dryLevel;
    const auto wetPower = wet * wet;
    runConstant (*stage, oneSecond, dryLevel, wet);
    // The averaged power has covered all but 1 / e of its way. From 0.25 towards 0.0628 it stands
    // at about 0.132 after one second, which makes the expected make-up 10 log10 (0.25 / 0.132),
    // or about 2.8 dB.
    const auto afterOneSecond = wetPower + (dryPower - wetPower) * std::exp (-1.0f);
    EXPECT_NEAR (stage->getAutoGainDb(), 10.0f * std::log10 (dryPower / afterOneSecond), 0.01f);

    runConstant (*stage, tenSeconds, dryLevel, wet);
    EXPECT_NEAR (stage->getAutoGainDb(), 6.0f, 0.01f);
}

// The processed path ends in a clip at 1.5; an over that the clip took off
// is no loss for the make-up to restore.
TEST (OutputStage, AnOverTheClipTookOffLeavesTheMakeUpAlone)
{
    auto stage = makeStage();
    runConstant (*stage, tenSeconds, dryLevel, dryLevel);
    ASSERT_NEAR (stage->getAutoGainDb(), 0.0f, 1e-3f);

    for (const auto over : { 10.0f, -1e18f })
    {
        // One block of 10 ms is enough to show an over that counts in full: dry power 100 against
        // 2.25 would lift the make-up to about 6.6 dB. The squares of -1e18, summed over a block,
        // would even leave the float range.
        runConstant (*stage, 1, over, std::copysign (1.5f, over));
        EXPECT_NEAR (stage->getAutoGainDb(), 0.0f, 1e-3f) << over;
        // Another second of ordinary signal shows that the over left nothing behind in the
        // averages.
        runConstant (*stage, oneSecond, dryLevel, dryLevel);
        EXPECT_NEAR (stage->getAutoGainDb(), 0.0f, 1e-3f) << over;
    }
}

struct MakeUpCase
{
    // Level of the processed signal relative to the dry one, so a negative value is a loss to be
    // made up.
    double processedRelativeDb;
    float expectedMakeUpDb;
};

class MakeUpLimits : public testing::TestWithParam<MakeUpCase> {};

TEST_P (MakeUpLimits, NeverBoostsBeyondThirtyNorCuts)
{
    const auto p = GetParam();
    auto stage = makeStage();
    runConstant (*stage, tenSeconds, dryLevel, dryLevel * gainForDecibels (p.processedRelativeDb));
    EXPECT_NEAR (stage->getAutoGainDb(), p.expectedMakeUpDb, 0.01f);
}

// The first two cases are restored in full. A loss of 40 dB stops at the upper limit of 30, and a
// processed signal 6 dB louder than the dry one gets 0 dB rather than a cut.
INSTANTIATE_TEST_SUITE_P (Levels, MakeUpLimits,
                          testing::Values (MakeUpCase { -6.0, 6.0f }, MakeUpCase { -12.0, 12.0f },
                                           MakeUpCase { -40.0, 30.0f }, MakeUpCase { 6.0, 0.0f }));

struct QuietCase
{
    float dry, wet;
    // True if the make-up has to stay exactly where it was, false if it has to follow the new
    // levels.
    bool holds;
};

class QuietDryInput : public testing::TestWithParam<QuietCase> {};

// Below about -70 dB RMS of dry signal the averages and the make-up hold.
TEST_P (QuietDryInput, HoldsTheMakeUpBelowSeventyDecibels)
{
    const auto p = GetParam();
    auto stage = makeStage();
    // Quiet, but 10 dB above the limit, so the make-up can still settle at 6 dB here.
    const auto quietDry = gainForDecibels (-60.0);
    runConstant (*stage, 2 * tenSeconds, quietDry, quietDry * gainForDecibels (-6.0));
    ASSERT_NEAR (stage->getAutoGainDb(), 6.0f, 0.01f);
    runConstant (*stage, 1, p.dry, p.wet); // the delayed end of the earlier dry signal
    const auto before = stage->getAutoGainDb();
    runConstant (*stage, 2 * oneSecond, p.dry, p.wet);

    // While the averages hold, nothing is recalculated to a new value, so the comparison is exact.
    // Otherwise equal dry and wet levels pull the make-up towards 0: at -69.5 dB it falls from 6
    // to about 2.5 dB within the two seconds.
    if (p.holds)
        EXPECT_EQ (stage->getAutoGainDb(), before);
    else
        EXPECT_LT (stage->getAutoGainDb(), before - 1.0f);
}

// The case with silent dry and loud processed signal shows that the dry level alone decides. The
// pair at -70.5 and -69.5 dB encloses the limit.
INSTANTIATE_TEST_SUITE_P (Levels, QuietDryInput,
                          testing::Values (QuietCase { 0.0f, 0.0f, true },
                                           QuietCase { 0.0f, 0.5f, true },
                                           QuietCase { gainForDecibels (-75.0), gainForDecibels (-75.0), true },
                                           QuietCase { gainForDecibels (-70.5), gainForDecibels (-70.5), true },
                                           QuietCase { gainForDecibels (-69.5), gainForDecibels (-69.5), false },
                                           QuietCase { gainForDecibels (-65.0), gainForDecibels (-65.0), false }));

//==============================================================================
struct Settings
{
    float threshold, ratio;
};

struct CorrectionCase
{
    const char* name;
    // One entry for each block. Both lists need the same length, since the loop runs over moved
    // and uses its index for reference too.
    std::vector<Settings> moved, reference;
    bool corrected;
};

class SettingsCorrection : public testing::TestWithParam<CorrectionCase> {};

// A stage whose settings move is compared with one that follows the reference
// settings; they part only when the processed power was corrected.
TEST_P (SettingsCorrection, MovesTheProcessedPowerOnlyBeyondTheTolerance)
{
    // Both stages settle on the same levels and settings first. They then get identical audio, so
    // without a correction their arithmetic is the same and the make-up agrees to the bit.
    const auto& p = GetParam();
    auto moved = makeStage();
    auto reference = makeStage();
    const auto wet = dryLevel * 0.5f;
    runConstant (*moved, tenSeconds, dryLevel, wet);
    runConstant (*reference, tenSeconds, dryLevel, wet);

    for (size_t block = 0; block < p.moved.size(); ++block)
    {
        moved->setThreshold (p.moved[block].threshold);
        moved->setRatio (p.moved[block].ratio);
        reference->setThreshold (p.reference[block].threshold);
        reference->setRatio (p.reference[block].ratio);
        runConstant (*moved, 1, dryLevel, wet);
        runConstant (*reference, 1, dryLevel, wet);
    }

    if (p.corrected)
        EXPECT_NE (moved->getAutoGainDb(), reference->getAutoGainDb()) << p.name;
    else
        EXPECT_EQ (moved->getAutoGainDb(), reference->getAutoGainDb()) << p.name;
}

// The tolerance counts from the stored pair, not from the previous block. Steps of 0.004 are
// small, yet the third one is 0.012 away from -20 and triggers a correction. A correction stores
// the new pair: after -20.02, a move to -20.025 is only 0.005 away and changes nothing, while
// -20.035 is 0.015 away and corrects again.
INSTANTIATE_TEST_SUITE_P (
    Moves, SettingsCorrection,
    testing::Values (CorrectionCase { "threshold 0.005", { { -20.005f, 4.0f } }, { { -20.0f, 4.0f } }, false },
                     CorrectionCase { "threshold 0.02", { { -20.02f, 4.0f } }, { { -20.0f, 4.0f } }, true },
                     CorrectionCase { "ratio 0.004", { { -20.0f, 4.004f } }, { { -20.0f, 4.0f } }, false },
                     CorrectionCase { "ratio 0.006", { { -20.0f, 4.006f } }, { { -20.0f, 4.0f } }, true },
                     CorrectionCase { "creep within", { { -20.004f, 4.0f }, { -20.008f, 4.0f } },
                                      { { -20.0f, 4.0f }, { -20.0f, 4.0f } }, false },
                     CorrectionCase { "creep across", { { -20.004f, 4.0f }, { -20.008f, 4.0f }, { -20.012f, 4.0f } },
                                      { { -20.0f, 4.0f }, { -20.0f, 4.0f }, { -20.0f, 4.0f } }, true },
                     CorrectionCase { "new pair stored", { { -20.02f, 4.0f }, { -20.025f, 4.0f } },
                                      { { -20.02f, 4.0f }, { -20.02f, 4.0f } }, false },
                     CorrectionCase { "moved from new pair", { { -20.02f, 4.0f }, { -20.035f, 4.0f } },
                                      { { -20.02f, 4.0f }, { -20.02f, 4.0f } }, true }),
    [] (const auto& testCase) { return juce::String (testCase.param.name).replaceCharacters (" .", "__").toStdString(); });

class CorrectionSize : public testing::TestWithParam<float> {};

// The correction moves the processed power by the change in static reduction
// at the level the detector is taken to see: the dry RMS level plus 3 dB,
// here -3.02 dBFS. One block's averaging then takes back 1 - exp(-n / fs).
TEST_P (CorrectionSize, IsTheStaticReductionChangeAtTheDryLevelPlusThreeDecibels)
{
    const auto threshold = GetParam();
    auto moved = makeStage();
    auto reference = makeStage();
    moved->setThreshold (threshold);
    reference->setThreshold (threshold);
    const auto wet = dryLevel * 0.5f;
    runConstant (*moved, tenSeconds, dryLevel, wet);
    runConstant (*reference, tenSeconds, dryLevel, wet);

    // A step of 0.02 is past the tolerance. The lower threshold means more reduction, so the
    // make-up rises and the expected difference is positive, as the relative tolerance at the end
    // requires.
    moved->setThreshold (threshold - 0.02f);
    runConstant (*moved, 1, dryLevel, wet);
    runConstant (*reference, 1, dryLevel, wet);

    const auto detectedDb = 10.0f * std::log10 (dryLevel * dryLevel) + 3.0f;
    const auto slope = ostrel::dsp::slopeForRatio (ratio);
    const auto reductionChange = ostrel::dsp::staticGainReductionDb (detectedDb - (threshold - 0.02f), slope)
                                 - ostrel::dsp::staticGainReductionDb (detectedDb - threshold, slope);
    // Both stages measure the same audio, so averaging draws the moved power back towards the
    // reference. Far above the knee, 0.02 dB at 4:1 gives 0.015 dB more reduction, of which
    // exp(-0.01), about 99 %, is left after 480 samples.
    const auto expected = reductionChange * std::exp (-(float) blockSize / (float) sampleRate);
    EXPECT_NEAR (moved->getAutoGainDb() - reference->getAutoGainDb(), expected, 0.03f * expected);
}

// Far above the knee, and inside it, where the change depends on the level.
INSTANTIATE_TEST_SUITE_P (Thresholds, CorrectionSize, testing::Values (-20.0f, -3.0f));

//==============================================================================
struct MixCase
{
    float mix;
    bool autoGain;
    // A linear factor, not decibels.
    float outputGain;
};

class MixAndGains : public testing::TestWithParam<MixCase> {};

TEST_P (MixAndGains, BlendDryWithMadeUpProcessedSignalThenApplyOutputGain)
{
    const auto p = GetParam();
    auto stage = makeStage();
    const auto wet = dryLevel * 0.5f;
    runConstant (*stage, tenSeconds, dryLevel, wet);
    // The make-up has to be clearly above 0 dB, or the cases with and without auto gain would
    // expect the same output.
    ASSERT_GT (stage->getAutoGainDb(), 5.0f);

    stage->setMix (p.mix);
    stage->setAutoGain (p.autoGain);
    stage->setOutputGain (p.outputGain);
    const auto out = runConstant (*stage, 1, dryLevel, wet);

    const auto makeUp = p.autoGain ? juce::Decibels::decibelsToGain (stage->getAutoGainDb()) : 1.0f;
    // The make-up acts on the processed part alone, the output gain on the whole blend. With a mix
    // of 0.5, a make-up of about 2 and an output gain of 2, this gives (0.25 + 0.5 * 2 * 0.25) * 2
    // = 1.
    const auto expected = ((1.0f - p.mix) * dryLevel + p.mix * makeUp * wet) * p.outputGain;

    for (int ch = 0; ch < 2; ++ch)
        EXPECT_NEAR (out.getSample (ch, blockSize - 1), expected, 1e-6f * expected);
}

INSTANTIATE_TEST_SUITE_P (Settings, MixAndGains,
                          testing::Values (MixCase { 0.5f, true, 1.0f }, MixCase { 0.5f, true, 2.0f },
                                           MixCase { 0.5f, false, 1.0f }, MixCase { 0.0f, true, 0.5f },
                                           MixCase { 1.0f, true, 1.0f }, MixCase { 1.0f, false, 0.25f }));

// Stereo with two equal channels serves as the yardstick, and one channel has to give the same
// make-up and samples to the bit. Just channel 0 is compared, as the mono output has no other.
TEST (OutputStage, MonoMeasuresAndMixesItsOneChannel)
{
    auto mono = makeStage();
    auto stereo = makeStage();
    const auto monoOut = runConstant (*mono, oneSecond, dryLevel, 0.2f, 1);
    const auto stereoOut = runConstant (*stereo, oneSecond, dryLevel, 0.2f, 2);

    EXPECT_EQ (mono->getAutoGainDb(), stereo->getAutoGainDb());
    EXPECT_EQ (maxDifference (monoOut, stereoOut, 1), 0.0f);
}

//==============================================================================
class BypassFade : public testing::TestWithParam<double> {};

TEST_P (BypassFade, GlidesSampleBySampleWithA25MillisecondTimeConstant)
{
    const auto rate = GetParam();
    auto stage = makeStage (rate);
    // Also fills the dry delay with ones, so that the fade below starts from a steady dry signal
    // and not from the silence before it.
    runConstant (*stage, 1, 1.0f, 0.0f); // processed path silent, dry at 1

    stage->setBypassed (true);
    const auto fadeSamples = juce::roundToInt (0.025 * rate);
    const auto out = runConstant (*stage, 1, 1.0f, 0.0f, 2, fadeSamples);
    // One time constant covers 1 - 1 / e = 0.632 of the way.
    EXPECT_NEAR (stage->getBypassMix(), 0.632f, 1e-3f);

    // The output is the crossfade position itself: a smooth rise, no step.
    const auto largestStep = 1.0f / (0.025f * (float) rate);
    EXPECT_GT (out.getSample (0, 0), 0.0f);
    EXPECT_LE (out.getSample (0, 0), largestStep);

    for (int i = 1; i < fadeSamples; ++i)
    {
        const auto step = out.getSample (0, i) - out.getSample (0, i - 1);
        ASSERT_GT (step, 0.0f) << i;
        ASSERT_LE (step, largestStep) << i;
    }

    // Runs on to 115 ms in total, less the part already faded. That is 4.6 time constants, and 1 -
    // exp(-4.6) is 0.99.
    runConstant (*stage, 1, 1.0f, 0.0f, 2, juce::roundToInt (0.115 * rate) - fadeSamples);
    EXPECT_NEAR (stage->getBypassMix(), 0.99f, 2e-3f);
}

// The glide is defined in seconds, so each rate has to reach the same positions after the same
// time.
INSTANTIATE_TEST_SUITE_P (Rates, BypassFade, testing::Values (44100.0, 48000.0, 96000.0));

TEST (OutputStage, StartingBypassedPassesTheAlignedDryAtOnce)
{
    auto bypassed = makeStage (sampleRate, latency, true);
    // Has to agree with the reset above, or the stage would start bypassed and then fade back to
    // the processed signal.
    bypassed->setBypassed (true);
    // Bypass has to ignore the output gain; if it did not, the output would be four times that of
    // the stage it is compared with.
    bypassed->setOutputGain (4.0f);
    auto dryOnly = makeStage();
    // A mix of 0 with unit gain gives the same delayed dry signal by another route.
    dryOnly->setMix (0.0f);

    juce::AudioBuffer<float> wet (2, blockSize), dry (2, blockSize), dryOnlyWet (2, blockSize);

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < blockSize; ++i)
        {
            dry.setSample (ch, i, sineSample (i, 0.5f, 440.0, sampleRate));
            wet.setSample (ch, i, sineSample (i, 0.9f, 3000.0, sampleRate));
        }

    auto dryCopy = dry;
    // Taken before the first process call, which overwrites wet with its output.
    dryOnlyWet.makeCopyOf (wet);
    process (*bypassed, juce::dsp::AudioBlock<float> (wet), juce::dsp::AudioBlock<float> (dry));
    process (*dryOnly, juce::dsp::AudioBlock<float> (dryOnlyWet), juce::dsp::AudioBlock<float> (dryCopy));

    // Exactly 1, since a fade from the other end would still be on its way after one block.
    EXPECT_EQ (bypassed->getBypassMix(), 1.0f);
    EXPECT_LT (maxDifference (wet, dryOnlyWet, 2), 1e-6f);
}
} // namespace
