/*
 * Runs whole processors over generated audio and checks the samples and published meters that come
 * out. Most tests follow one path: makeProcessor applies settings and prepares, makeAudio fills a
 * buffer, processInBlocks overwrites it in place, and metersOf reads the levels left by the last
 * block. Many compare two processors that should behave alike, and demand bit-identical results.
 * That works because each processor gets the same mojo seed and the signals depend only on channel
 * and sample index.
 */
#include "SignalPathTestHelpers.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

using namespace ostrel::test;

namespace
{
using Processor = OstrelCompressorAudioProcessor;
using Settings = ParameterSettings;

constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;

const Settings heavy { { "threshold", -30.0f }, { "ratio", 8.0f }, { "mojo", 100.0f }, { "mix", 100.0f }, { "autogain", 1.0f } };
const Settings dryOnly { { "mix", 0.0f }, { "mojo", 0.0f } };

// The order matters. The settings are in place before prepareToPlay, so processing starts from
// them instead of moving towards them; the test that prepares while bypassed relies on this. The
// fixed seed makes the mojo repeatable, without which two processors could not be compared bit for
// bit.
std::unique_ptr<Processor> makeProcessor (Settings settings = {}, double rate = sampleRate, int block = blockSize)
{
    auto processor = std::make_unique<Processor>();
    processor->setMojoSeed (42);
    setParameters (*processor, settings);
    processor->prepareToPlay (rate, block);
    return processor;
}

// The signal is called with channel and sample index, and the index starts at 0 in each buffer. A
// second buffer therefore restarts the signal instead of continuing it.
template <typename SignalFn>
juce::AudioBuffer<float> makeAudio (int numChannels, int numSamples, SignalFn signal)
{
    juce::AudioBuffer<float> audio (numChannels, numSamples);

    for (int ch = 0; ch < numChannels; ++ch)
        for (int i = 0; i < numSamples; ++i)
            audio.setSample (ch, i, signal (ch, i));

    return audio;
}

// Music-like enough to exercise every stage: two tones per channel with a
// swelling level, different on the left and right.
float testSignal (int ch, int i)
{
    // The swell moves between 0.2 and 1.0 about every 1.43 s. With tone amplitudes of 0.5 and 0.3,
    // the sum stays within 0.8.
    const auto swell = 0.6f + 0.4f * (float) std::sin (juce::MathConstants<double>::twoPi * 0.7 * i / sampleRate);
    return swell * (sineSample (i, 0.5f, 110.0 + 20.0 * ch, sampleRate) + sineSample (i, 0.3f, 1700.0 - 300.0 * ch, sampleRate));
}

struct Meters
{
    float gainReduction, inputLeft, inputRight, outputLeft, outputRight;
};

// The values are matched to the fields of Meters by position, so both lists must keep the same
// order.
Meters metersOf (const Processor& processor)
{
    return { processor.gainReductionDb.load(), processor.inputLevelLeftDb.load(), processor.inputLevelRightDb.load(),
             processor.outputLevelLeftDb.load(), processor.outputLevelRightDb.load() };
}

// Exact equality suits only meters that come from the same arithmetic or rest on their floor.
// Tests against calculated levels use a tolerance instead.
void expectSameMeters (const Meters& a, const Meters& b)
{
    EXPECT_EQ (a.gainReduction, b.gainReduction);
    EXPECT_EQ (a.inputLeft, b.inputLeft);
    EXPECT_EQ (a.inputRight, b.inputRight);
    EXPECT_EQ (a.outputLeft, b.outputLeft);
    EXPECT_EQ (a.outputRight, b.outputRight);
}

// Measures from the given sample to the end of the buffer, so callers can leave out the time a
// processor needs to settle.
float rmsDb (const juce::AudioBuffer<float>& audio, int channel, int fromSample)
{
    return juce::Decibels::gainToDecibels (audio.getRMSLevel (channel, fromSample, audio.getNumSamples() - fromSample));
}

//==============================================================================
struct LatencyCase
{
    double rate;
    int block;
};

class ReportedLatency : public testing::TestWithParam<LatencyCase> {};

// The latency is a fixed number of samples, not a time: it must not change with sample rate or
// block size.
TEST_P (ReportedLatency, IsThreeSamples)
{
    const auto p = GetParam();
    EXPECT_EQ (makeProcessor ({}, p.rate, p.block)->getLatencySamples(), 3);
}

INSTANTIATE_TEST_SUITE_P (Rates, ReportedLatency,
                          testing::Values (LatencyCase { 44100.0, 512 }, LatencyCase { 48000.0, 512 },
                                           LatencyCase { 96000.0, 512 }, LatencyCase { 48000.0, 64 }));

//==============================================================================
class SilenceIn : public testing::TestWithParam<Settings> {};

TEST_P (SilenceIn, GivesSilenceOutAndFloorMeters)
{
    auto processor = makeProcessor (GetParam());
    auto audio = makeAudio (2, 2 * (int) sampleRate, [] (int, int) { return 0.0f; });
    processInBlocks (*processor, audio, blockSize);

    // Exactly zero over all channels, so even a tiny offset or residue fails. The last settings
    // below add 24 dB at the input and again at the output, which would lift such a residue by 48
    // dB.
    EXPECT_EQ (audio.getMagnitude (0, audio.getNumSamples()), 0.0f);
    expectSameMeters (metersOf (*processor), { 0.0f, -60.0f, -60.0f, -60.0f, -60.0f });
}

INSTANTIATE_TEST_SUITE_P (Settings, SilenceIn,
                          testing::Values (Settings {}, heavy,
                                           Settings { { "input", 24.0f }, { "output", 24.0f }, { "threshold", -48.0f },
                                                      { "ratio", 20.0f }, { "mojo", 100.0f }, { "mix", 50.0f } }));

TEST (Processor, SilenceAfterSoundReleasesTheMetersBlockByBlock)
{
    auto processor = makeProcessor (heavy);
    auto loud = makeAudio (2, (int) sampleRate, testSignal);
    processInBlocks (*processor, loud, blockSize);
    auto previous = metersOf (*processor);
    // Makes sure there is reduction to release. Without it, the strictly falling values below
    // could not be expected.
    ASSERT_GT (previous.gainReduction, 3.0f);

    auto silence = makeAudio (2, blockSize, [] (int, int) { return 0.0f; });
    const auto processSilence = [&]
    {
        // Processing is in place, so the buffer holds the last output. Without clearing, any tail
        // in it would be fed back as the next input.
        silence.clear();
        processInBlocks (*processor, silence, blockSize);
    };

    // Twenty blocks are about 213 ms. The reduction must fall in each of them, while the input
    // meters must stand on their floor from the first silent block, with no hold or decay.
    for (int block = 0; block < 20; ++block)
    {
        processSilence();
        const auto now = metersOf (*processor);
        EXPECT_LT (now.gainReduction, previous.gainReduction) << block;
        EXPECT_EQ (now.inputLeft, -60.0f);
        EXPECT_EQ (now.inputRight, -60.0f);
        previous = now;
    }

    // Another 200 blocks, about 2.1 s, give the output time to die away before its meters are
    // expected on the floor.
    for (int block = 0; block < 200; ++block)
        processSilence();

    EXPECT_EQ (metersOf (*processor).outputLeft, -60.0f);
    EXPECT_EQ (metersOf (*processor).outputRight, -60.0f);
}

//==============================================================================
TEST (Processor, EmptyBlocksChangeNothingAndPublishNothing)
{
    auto withEmpty = makeProcessor (heavy);
    auto without = makeProcessor (heavy);
    auto first = makeAudio (2, blockSize * 4, testSignal);
    auto firstCopy = first;
    processInBlocks (*withEmpty, first, blockSize);
    processInBlocks (*without, firstCopy, blockSize);

    // Marker values that differ from what the first run left behind. If an empty block published
    // anything to these meters, the marker would be gone.
    withEmpty->gainReductionDb = 123.0f;
    withEmpty->outputLevelRightDb = 321.0f;
    juce::MidiBuffer midi;
    // Two kinds of empty: no samples, and no channels with a length of 512. The second must not
    // advance any state by its stated length either, or the comparison after it would differ.
    juce::AudioBuffer<float> noSamples (2, 0), noChannels (0, blockSize);
    withEmpty->processBlock (noSamples, midi);
    withEmpty->processBlock (noChannels, midi);
    EXPECT_EQ (withEmpty->gainReductionDb.load(), 123.0f);
    EXPECT_EQ (withEmpty->outputLevelRightDb.load(), 321.0f);

    // Shows that the empty blocks left no trace inside: later audio and meters must match those of
    // a processor that never saw them. Real blocks also replace the markers.
    auto next = makeAudio (2, blockSize * 8, testSignal);
    auto nextCopy = next;
    processInBlocks (*withEmpty, next, blockSize);
    processInBlocks (*without, nextCopy, blockSize);
    EXPECT_EQ (maxDifference (next, nextCopy, 2), 0.0f);
    expectSameMeters (metersOf (*withEmpty), metersOf (*without));
}

//==============================================================================
struct MonoCase
{
    float mojo, autoGain;
    double seconds; // at full mojo, only until channel 0's wanders first draw anew
};

class MonoBuffer : public testing::TestWithParam<MonoCase> {};

// The same signal on both channels of a stereo buffer meets a detector that
// sees it twice and a power measured over twice the samples: exactly what a
// mono buffer gets, so the mono output is the stereo left channel. (With mojo,
// the right channel wanders its own way, so the make-up must be off.)
TEST_P (MonoBuffer, ProcessesLikeTheLeftOfAStereoPairOfTwins)
{
    const auto p = GetParam();
    const Settings settings { { "threshold", -30.0f }, { "ratio", 8.0f }, { "mix", 70.0f }, { "mojo", p.mojo },
                              { "autogain", p.autoGain } };
    auto mono = makeProcessor (settings);
    auto stereo = makeProcessor (settings);
    const auto numSamples = (int) (p.seconds * sampleRate);
    auto monoAudio = makeAudio (1, numSamples, [] (int, int i) { return testSignal (0, i); });
    auto stereoAudio = makeAudio (2, numSamples, [] (int, int i) { return testSignal (0, i); });

    processInBlocks (*mono, monoAudio, blockSize);
    processInBlocks (*stereo, stereoAudio, blockSize);

    EXPECT_EQ (maxDifference (monoAudio, stereoAudio, 1), 0.0f);

    const auto monoMeters = metersOf (*mono);
    const auto stereoMeters = metersOf (*stereo);
    // Proves that the compressor was at work; otherwise the equalities around it could hold
    // without testing the detector.
    EXPECT_GT (monoMeters.gainReduction, 3.0f);
    EXPECT_EQ (monoMeters.gainReduction, stereoMeters.gainReduction);
    EXPECT_EQ (monoMeters.inputLeft, stereoMeters.inputLeft);
    EXPECT_EQ (monoMeters.outputLeft, stereoMeters.outputLeft);
    // With a single channel, the right meters repeat the left ones instead of dropping to the
    // floor.
    EXPECT_EQ (monoMeters.inputRight, monoMeters.inputLeft);
    EXPECT_EQ (monoMeters.outputRight, monoMeters.outputLeft);
}

INSTANTIATE_TEST_SUITE_P (Mojo, MonoBuffer, testing::Values (MonoCase { 0.0f, 1.0f, 3.0 }, MonoCase { 100.0f, 0.0f, 0.4 }));

//==============================================================================
// The processor takes the settings again only when a parameter was set. A
// host's automation and the LV2 ports set a value without telling anyone
// (setValue alone): that must reach the next block exactly as a change made
// with notification does, and change what comes out.
struct MovedParameter
{
    const char* id;
    float value;
};

// GoogleTest prints a test's parameter through this operator, so a failure names the parameter id
// rather than showing the raw bytes of the struct.
std::ostream& operator<< (std::ostream& out, const MovedParameter& p) { return out << p.id; }

class ParameterSetBetweenBlocks : public testing::TestWithParam<MovedParameter> {};

TEST_P (ParameterSetBetweenBlocks, TakesEffectInTheNextBlockHoweverItWasSet)
{
    // Compressing, with a release of its own and some mojo, so that every
    // parameter has something to change.
    const Settings base { { "threshold", -30.0f }, { "ratio", 4.0f }, { "autorelease", 0.0f }, { "mojo", 50.0f } };
    const auto p = GetParam();
    const auto input = makeAudio (2, (int) sampleRate / 2, testSignal);
    const auto half = input.getNumSamples() / 2;

    // Three runs over the same input: the parameter set with notification,
    // set quietly, and left alone.
    const std::array<std::unique_ptr<Processor>, 3> runs { makeProcessor (base), makeProcessor (base), makeProcessor (base) };
    // Three independent copies of the input, each processed in place by its own run.
    std::array<juce::AudioBuffer<float>, 3> outputs { input, input, input };
    const auto processHalf = [&] (int start)
    {
        for (size_t run = 0; run < runs.size(); ++run)
        {
            // Refers to the samples inside outputs[run] rather than copying them, so processing
            // writes straight into the result. The short blocks of 64 let a change that arrives
            // one block late show up as a difference.
            juce::AudioBuffer<float> part (outputs[run].getArrayOfWritePointers(), 2, start, half);
            processInBlocks (*runs[run], part, 64);
        }
    };

    processHalf (0);
    setParameter (*runs[0], p.id, p.value);
    auto& quiet = *runs[1]->apvts.getParameter (p.id);
    // setValue takes a normalised value and, unlike setValueNotifyingHost, informs no listener. It
    // stands for the quiet route.
    quiet.setValue (quiet.convertTo0to1 (p.value));
    processHalf (half);

    // Both checks are needed. The first alone would pass if the two changed runs ignored the
    // parameter alike; the second shows that the change is audible against the untouched run.
    EXPECT_EQ (maxDifference (outputs[1], outputs[0], 2), 0.0f);
    EXPECT_GT (maxDifference (outputs[0], outputs[2], 2), 1.0e-3f);
}

// Covers all twelve parameters. Each value must differ from the one in force before, whether from
// the base settings or the default: threshold moves from -30 to -20, mojoon from its default 1 to
// 0. A new parameter needs a row here.
INSTANTIATE_TEST_SUITE_P (EveryParameter, ParameterSetBetweenBlocks,
                          testing::Values (MovedParameter { "input", 6.0f }, MovedParameter { "threshold", -20.0f },
                                           MovedParameter { "ratio", 8.0f }, MovedParameter { "attack", 30.0f },
                                           MovedParameter { "release", 600.0f }, MovedParameter { "autorelease", 1.0f },
                                           MovedParameter { "mojo", 100.0f }, MovedParameter { "mojoon", 0.0f },
                                           MovedParameter { "mix", 50.0f }, MovedParameter { "output", -6.0f },
                                           MovedParameter { "autogain", 0.0f }, MovedParameter { "bypass", 1.0f }));

TEST (Processor, ChannelsBeyondTheSecondPassUntouched)
{
    auto four = makeProcessor (heavy);
    auto two = makeProcessor (heavy);
    // Channels 2 and 3 carry the first pair's signals at 0.7 of the level. If they reached the
    // detector or the loudness measurement, the first two channels would no longer match the
    // stereo run.
    auto fourAudio = makeAudio (4, (int) sampleRate, [] (int ch, int i) { return testSignal (ch % 2, i) * (ch < 2 ? 1.0f : 0.7f); });
    auto twoAudio = makeAudio (2, (int) sampleRate, testSignal);
    const auto original = fourAudio;

    processInBlocks (*four, fourAudio, blockSize);
    processInBlocks (*two, twoAudio, blockSize);

    EXPECT_EQ (maxDifference (fourAudio, twoAudio, 2), 0.0f);

    // Compared at the same index, so the extra channels must not even be delayed by the latency of
    // the first two. ASSERT stops at the first wrong sample instead of reporting thousands.
    for (int ch = 2; ch < 4; ++ch)
        for (int i = 0; i < original.getNumSamples(); ++i)
            ASSERT_EQ (fourAudio.getSample (ch, i), original.getSample (ch, i)) << ch << " " << i;

    expectSameMeters (metersOf (*four), metersOf (*two));
}

//==============================================================================
struct LongBlockCase
{
    int prepared, hostBlock;
};

class LongerBlock : public testing::TestWithParam<LongBlockCase> {};

TEST_P (LongerBlock, EqualsTheSameAudioInPreparedSizeBlocks)
{
    const auto p = GetParam();
    auto longBlocks = makeProcessor (heavy, sampleRate, p.prepared);
    auto pieces = makeProcessor (heavy, sampleRate, p.prepared);
    const auto numSamples = p.hostBlock * 60;
    auto longAudio = makeAudio (2, numSamples, testSignal);
    auto pieceAudio = longAudio;

    Meters pieceMax { 0.0f, -60.0f, -60.0f, -60.0f, -60.0f };

    for (int start = 0; start < numSamples; start += p.hostBlock)
    {
        juce::AudioBuffer<float> hostBlock (longAudio.getArrayOfWritePointers(), 2, start, p.hostBlock);
        juce::MidiBuffer midi;
        // Calls processBlock directly so that the block arrives whole, longer than the size given
        // to prepareToPlay.
        longBlocks->processBlock (hostBlock, midi);

        juce::AudioBuffer<float> sameAudio (pieceAudio.getArrayOfWritePointers(), 2, start, p.hostBlock);
        // Starts again for each host block, so after the loop it holds the maxima of the last one
        // only, which is what the long-block processor's meters show by then.
        pieceMax = { 0.0f, -60.0f, -60.0f, -60.0f, -60.0f };

        for (int piece = 0; piece < p.hostBlock; piece += p.prepared)
        {
            // The last piece of a host block may be shorter: 1000 samples at a prepared size of
            // 256 make three full pieces and one of 232. The next host block then starts with a
            // full piece again.
            juce::AudioBuffer<float> pieceBlock (sameAudio.getArrayOfWritePointers(), 2, piece,
                                                 juce::jmin (p.prepared, p.hostBlock - piece));
            pieces->processBlock (pieceBlock, midi);
            const auto m = metersOf (*pieces);
            pieceMax = { juce::jmax (pieceMax.gainReduction, m.gainReduction), juce::jmax (pieceMax.inputLeft, m.inputLeft),
                         juce::jmax (pieceMax.inputRight, m.inputRight), juce::jmax (pieceMax.outputLeft, m.outputLeft),
                         juce::jmax (pieceMax.outputRight, m.outputRight) };
        }
    }

    EXPECT_EQ (maxDifference (longAudio, pieceAudio, 2), 0.0f);
    EXPECT_GT (pieceMax.gainReduction, 3.0f);
    // A long block must publish the maximum over its pieces, not the value of the last piece.
    expectSameMeters (metersOf (*longBlocks), pieceMax);
}

// The three cases are a whole multiple, a remainder of 232, and 44 full pieces followed by one of
// only 10 samples.
INSTANTIATE_TEST_SUITE_P (Sizes, LongerBlock,
                          testing::Values (LongBlockCase { 256, 1024 }, LongBlockCase { 256, 1000 }, LongBlockCase { 100, 4410 }));

//==============================================================================
TEST (Processor, BypassFadesInOverTwentyFiveMilliseconds)
{
    // Dry path only, 6 dB down: out / dry = g + bypassMix * (1 - g).
    auto processor = makeProcessor ({ { "mix", 0.0f }, { "output", -6.0f } }, sampleRate, 2048);
    const auto outputGain = juce::Decibels::decibelsToGain (-6.0f);
    // 200 ms of a constant level bring the dry path to rest, so that the only thing moving
    // afterwards is the bypass fade.
    auto settle = makeAudio (2, 9600, [] (int, int) { return 0.5f; });
    processInBlocks (*processor, settle, 2048);
    ASSERT_NEAR (settle.getSample (0, 9599), 0.5f * outputGain, 1e-6f);

    setParameter (*processor, "bypass", 1.0f);
    auto fade = makeAudio (2, 1200, [] (int, int) { return 0.5f; });
    processInBlocks (*processor, fade, 2048);

    // Solves the formula above for bypassMix. With g = 0.501, an output of 0.408 from 0.5 gives
    // (0.816 - 0.501) / 0.499 = 0.632.
    const auto bypassMixAt = [&] (int i) { return (fade.getSample (0, i) / 0.5f - outputGain) / (1.0f - outputGain); };
    EXPECT_LT (bypassMixAt (0), 0.001f);
    // Sample 1199 completes 1200 samples, 25 ms at 48 kHz. The value 0.632 is 1 - 1/e, so the 25
    // ms are the time constant of an exponential fade, not its full length.
    EXPECT_NEAR (bypassMixAt (1199), 0.632f, 1e-3f);
}

TEST (Processor, PreparedWhileBypassedStartsFullyBypassed)
{
    auto bypassed = makeProcessor ({ { "bypass", 1.0f }, { "threshold", -30.0f }, { "ratio", 8.0f },
                                     { "mojo", 100.0f }, { "output", 12.0f } });
    // The dry path serves as reference because it carries the latency too: bypassed audio must
    // come out delayed by the same amount, not as the raw input.
    auto dryPath = makeProcessor (dryOnly);
    auto audio = makeAudio (2, blockSize, testSignal);
    auto expected = audio;

    processInBlocks (*bypassed, audio, blockSize);
    processInBlocks (*dryPath, expected, blockSize);

    // Had the fade started from zero, the 12 dB of output gain would show at once. The small
    // tolerance allows for rounding in the mix.
    EXPECT_LT (maxDifference (audio, expected, 2), 1e-6f);
}

TEST (Processor, OutputGainStepsAtTheBlockBoundary)
{
    auto processor = makeProcessor (dryOnly);
    auto first = makeAudio (2, blockSize, [] (int, int) { return 0.5f; });
    processInBlocks (*processor, first, blockSize);
    // The measured value is used further down instead of 0.5, because the exact comparison there
    // leaves no room for rounding in the dry path.
    const auto settledDry = first.getSample (0, blockSize - 1);
    ASSERT_NEAR (settledDry, 0.5f, 1e-6f);

    setParameter (*processor, "output", -6.0f);
    auto second = makeAudio (2, blockSize, [] (int, int) { return 0.5f; });
    processInBlocks (*processor, second, blockSize);

    // The new gain applies in full from the first sample, with no ramp, unlike bypass. The
    // constant input keeps the delay from showing at the block boundary.
    for (int i = 0; i < blockSize; ++i)
        ASSERT_EQ (second.getSample (0, i), settledDry * juce::Decibels::decibelsToGain (-6.0f)) << i;
}

//==============================================================================
struct MeterCase
{
    float inputDb, outputDb, amplitudeLeft, amplitudeRight;
    Meters expected;
};

class PublishedLevels : public testing::TestWithParam<MeterCase> {};

// Dry path only, so the output is the input times both gains, three samples late.
TEST_P (PublishedLevels, ShowPeaksAfterTheInputGainAndAtTheOutput)
{
    const auto p = GetParam();
    // Ratio 1 rules out reduction even where the input exceeds the threshold's default of 0 dB, as
    // in the case with 12 dB of input gain.
    auto processor = makeProcessor ({ { "mix", 0.0f }, { "ratio", 1.0f }, { "input", p.inputDb }, { "output", p.outputDb } });
    // 1 kHz at 48 kHz takes 48 samples per cycle, so each block of 512 spans more than ten cycles
    // and the last block alone shows the peak.
    auto audio = makeAudio (2, blockSize * 4, [&] (int ch, int i)
                            { return sineSample (i, ch == 0 ? p.amplitudeLeft : p.amplitudeRight, 1000.0, sampleRate); });
    processInBlocks (*processor, audio, blockSize);

    const auto m = metersOf (*processor);
    EXPECT_EQ (m.gainReduction, 0.0f);
    EXPECT_NEAR (m.inputLeft, p.expected.inputLeft, 0.01f);
    EXPECT_NEAR (m.inputRight, p.expected.inputRight, 0.01f);
    EXPECT_NEAR (m.outputLeft, p.expected.outputLeft, 0.03f);
    EXPECT_NEAR (m.outputRight, p.expected.outputRight, 0.03f);
}

// An amplitude of 0.5 is -6.02 dB. With -24 dB of input gain the input meter shows -30.02, and 6
// dB of output gain bring the output to -24.02. Levels above 0 dB are shown as they are. 1e-4 is
// -80 dB and, like silence, reads as the -60 floor.
INSTANTIATE_TEST_SUITE_P (
    Levels, PublishedLevels,
    testing::Values (MeterCase { 0.0f, 0.0f, 0.5f, 0.25f, { 0.0f, -6.02f, -12.04f, -6.02f, -12.04f } },
                     MeterCase { -24.0f, 6.0f, 0.5f, 0.5f, { 0.0f, -30.02f, -30.02f, -24.02f, -24.02f } },
                     MeterCase { 12.0f, 0.0f, 1.0f, 0.5f, { 0.0f, 12.0f, 5.98f, 12.0f, 5.98f } },
                     MeterCase { 0.0f, 0.0f, 1e-4f, 0.0f, { 0.0f, -60.0f, -60.0f, -60.0f, -60.0f } }));

struct ReductionCase
{
    float ratio, expectedDb;
};

class PublishedReduction : public testing::TestWithParam<ReductionCase> {};

TEST_P (PublishedReduction, IsTheSettledEnvelope)
{
    const auto p = GetParam();
    auto processor = makeProcessor ({ { "threshold", -20.0f }, { "ratio", p.ratio } });
    const auto amplitude = nyquistSquareAmplitude (-10.0, sampleRate);
    auto audio = makeAudio (2, (int) sampleRate, [&] (int, int i) { return nyquistSquareSample (i, amplitude); });
    processInBlocks (*processor, audio, blockSize);

    EXPECT_NEAR (processor->gainReductionDb.load(), p.expectedDb, 1e-3f);
}

// The expected values are 10 dB, the distance from the threshold of -20 to -10, times 1 - 1 /
// ratio: 7.5 at 4:1, 9.5 at 20:1 and 0 at 1:1.
INSTANTIATE_TEST_SUITE_P (Ratios, PublishedReduction,
                          testing::Values (ReductionCase { 4.0f, 7.5f }, ReductionCase { 1.0f, 0.0f },
                                           ReductionCase { 20.0f, 9.5f }));

//==============================================================================
TEST (Processor, AutomaticGainRestoresTheLoudnessCompressionTookAway)
{
    const Settings compressed { { "threshold", -30.0f }, { "ratio", 8.0f }, { "mojo", 0.0f } };
    const auto tone = [] (int, int i) { return sineSample (i, 0.5f, 1000.0, sampleRate); };
    const auto fiveSeconds = 5 * (int) sampleRate;
    // Only the last half second of five is measured, which leaves 4.5 s for compression and
    // make-up gain to settle. It holds 500 whole cycles of the tone, so the delay does not alter
    // the RMS level.
    const auto lastHalfSecond = fiveSeconds - (int) sampleRate / 2;
    const auto inputDb = rmsDb (makeAudio (1, fiveSeconds, tone), 0, lastHalfSecond);

    auto withMakeUp = makeProcessor (compressed);
    auto without = makeProcessor (compressed);
    setParameter (*without, "autogain", 0.0f);
    auto made = makeAudio (2, fiveSeconds, tone);
    auto plain = makeAudio (2, fiveSeconds, tone);
    processInBlocks (*withMakeUp, made, blockSize);
    processInBlocks (*without, plain, blockSize);

    // Shows that compression really took at least 6 dB away. Without this, the next check could
    // pass with nothing to make up.
    EXPECT_LT (rmsDb (plain, 0, lastHalfSecond), inputDb - 6.0f);
    EXPECT_NEAR (rmsDb (made, 0, lastHalfSecond), inputDb, 0.1f);
}

// With nothing colouring or compressing, the processed path and the delayed
// dry path must line up: a sample's misalignment would differ by 13 % at 1 kHz.
TEST (Processor, DryPathLinesUpWithTheProcessedPath)
{
    const Settings clean { { "ratio", 1.0f }, { "mojo", 0.0f }, { "autogain", 0.0f } };
    auto wetOnly = makeProcessor (clean);
    auto dryPath = makeProcessor (clean);
    setParameter (*dryPath, "mix", 0.0f);
    const auto tone = [] (int, int i) { return sineSample (i, 0.5f, 1000.0, sampleRate); };
    auto wetAudio = makeAudio (2, (int) sampleRate / 2, tone);
    auto dryAudio = wetAudio;
    processInBlocks (*wetOnly, wetAudio, blockSize);
    processInBlocks (*dryPath, dryAudio, blockSize);

    auto difference = wetAudio;
    difference.addFrom (0, 0, dryAudio, 0, 0, dryAudio.getNumSamples(), -1.0f);
    // Leaves out the first 2048 samples. The limit is 2 % of the tone's amplitude, or 0.01; paths
    // one sample apart would differ by about 0.065.
    EXPECT_LT (difference.getMagnitude (0, blockSize * 4, difference.getNumSamples() - blockSize * 4), 0.02f * 0.5f);
}

TEST (Processor, PreparingAgainClearsTheMemoriesButKeepsTheMeters)
{
    auto used = makeProcessor (heavy);
    auto loud = makeAudio (2, (int) sampleRate, testSignal);
    processInBlocks (*used, loud, blockSize);
    const auto before = metersOf (*used);

    // Also changes the rate from 48 to 96 kHz. The meters must keep their last values until a new
    // block is processed.
    used->prepareToPlay (96000.0, blockSize);
    expectSameMeters (metersOf (*used), before);

    // With mojo off the wanders, which carry on, make no difference.
    setParameter (*used, "mojo", 0.0f);
    // Mojo is switched off after preparing, as for the used processor, so both reach the
    // comparison by the same steps.
    auto fresh = makeProcessor (heavy, 96000.0);
    setParameter (*fresh, "mojo", 0.0f);
    // testSignal still counts in 48 kHz samples, so its tones sound an octave higher at this rate.
    // That does no harm, since both processors get the same samples.
    auto usedAudio = makeAudio (2, 96000, testSignal);
    auto freshAudio = usedAudio;
    processInBlocks (*used, usedAudio, blockSize);
    processInBlocks (*fresh, freshAudio, blockSize);

    // Any envelope, delay or loudness history left over from the first second of sound would show
    // up here as a difference.
    EXPECT_EQ (maxDifference (usedAudio, freshAudio, 2), 0.0f);
}
} // namespace
