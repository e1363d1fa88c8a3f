// An over or a garbage spike in the input must not leave the automatic
// make-up boosting what follows it: soon after the spike the output is as
// loud as it would have been had the spike never come.

#include "plugin/PluginProcessor.h"
#include "SignalPathTestHelpers.h"

#include <gtest/gtest.h>

#include <optional>

namespace
{
using namespace ostrel::test;

constexpr double sampleRate = 44100.0;
constexpr int blockSize = 512;
constexpr int burstStart = (int) sampleRate; // one second in
constexpr int burstLength = 64;
constexpr int totalLength = 3 * (int) sampleRate;
constexpr int windowLength = (int) sampleRate / 100; // a 10 ms window holds ten periods of the sine

/** A -10 dBFS 1 kHz sine on both channels, with 64 samples at burstLevel one
    second in, or without them. */
juce::AudioBuffer<float> sineWithBurst (std::optional<float> burstLevel)
{
    juce::AudioBuffer<float> audio (2, totalLength);

    for (int i = 0; i < totalLength; ++i)
    {
        const auto inBurst = burstLevel.has_value() && i >= burstStart && i < burstStart + burstLength;
        const auto sample = inBurst ? *burstLevel : sineSample (i, gainForDecibels (-10.0), 1000.0, sampleRate);
        audio.setSample (0, i, sample);
        audio.setSample (1, i, sample);
    }

    return audio;
}

juce::AudioBuffer<float> processedAtDefaults (juce::AudioBuffer<float> audio)
{
    OstrelCompressorAudioProcessor processor;
    processor.setMojoSeed (3);
    processor.prepareToPlay (sampleRate, blockSize);
    processInBlocks (processor, audio, blockSize);
    return audio;
}

/** The largest magnitude, either channel, in the 10 ms from secondsAfter past the burst's end. */
float peakAfterBurst (const juce::AudioBuffer<float>& audio, double secondsAfter)
{
    const auto start = burstStart + burstLength + (int) (secondsAfter * sampleRate);
    return juce::jmax (audio.getMagnitude (0, start, windowLength), audio.getMagnitude (1, start, windowLength));
}

const juce::AudioBuffer<float>& withoutBurst()
{
    static const auto output = processedAtDefaults (sineWithBurst (std::nullopt));
    return output;
}

class SpikeInTheInput : public testing::TestWithParam<std::pair<float, float>>
{
};

TEST_P (SpikeInTheInput, LeavesTheSineAfterItAsLoudAsWithoutIt)
{
    const auto [level, louderAllowed] = GetParam();
    const auto output = processedAtDefaults (sineWithBurst (level));

    // The moments the make-up was measured at when it went wrong.
    for (const auto secondsAfter : { 0.1, 1.0, 1.9 })
        EXPECT_NEAR (peakAfterBurst (output, secondsAfter), peakAfterBurst (withoutBurst(), secondsAfter),
                     0.02f * peakAfterBurst (withoutBurst(), secondsAfter))
            << secondsAfter << " s after";

    // And never louder from 50 ms after it on, once the DC blocker has
    // settled, but for what an over that is signal brings: the compressor's
    // own brief duck, which the make-up follows with its one-second lag.
    for (auto secondsAfter = 0.05; secondsAfter < 1.9; secondsAfter += 0.01)
        ASSERT_LE (peakAfterBurst (output, secondsAfter), (1.0f + louderAllowed) * peakAfterBurst (withoutBurst(), secondsAfter))
            << secondsAfter << " s after";
}

// A plausible float over is signal; beyond it, up to samples whose squares
// overflow a float sum, garbage.
INSTANTIATE_TEST_SUITE_P (BurstLevels, SpikeInTheInput,
                          testing::Values (std::pair { 10.0f, 0.04f }, std::pair { -10.0f, 0.04f },
                                           std::pair { 1000.0f, 0.005f }, std::pair { 1e6f, 0.005f },
                                           std::pair { 1e12f, 0.005f }, std::pair { 1e15f, 0.005f },
                                           std::pair { 1e18f, 0.005f }, std::pair { -5e18f, 0.005f },
                                           std::pair { 9e18f, 0.005f }));
} // namespace
