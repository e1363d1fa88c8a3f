// The audio thread runs processBlock while the message thread does what a
// host and the editor do at the same time: automates every parameter, picks
// presets, saves and restores the state, reads the meters and lets the
// parameter tree flush. Built with -DOSTREL_SANITIZER=thread
// (tools/sanitize.sh thread), any data race or lock misuse is reported.

#include "FiniteChecks.h"
#include "MessagePump.h"
#include "plugin/PluginProcessor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 128;
constexpr int automationRounds = 400;
constexpr int audioBlocks = 2000;

void fillSignal (juce::AudioBuffer<float>& block, int blockIndex)
{
    for (int ch = 0; ch < block.getNumChannels(); ++ch)
        for (int i = 0; i < block.getNumSamples(); ++i)
            block.setSample (ch, i, 0.7f * (float) std::sin (0.01 * (blockIndex * blockSize + i) + ch));
}

void automationRound (OstrelCompressorAudioProcessor& processor, juce::Random& random, int round)
{
    for (auto* parameter : processor.getParameters())
    {
        parameter->beginChangeGesture();
        parameter->setValueNotifyingHost (random.nextFloat());
        parameter->endChangeGesture();
    }

    processor.setCurrentProgram (round % processor.getNumPrograms());

    juce::MemoryBlock state;
    processor.getStateInformation (state);

    if (round % 2 == 0)
        processor.setStateInformation (state.getData(), (int) state.getSize());
}

TEST (Concurrency, AudioThreadRunsWhileTheMessageThreadAutomatesPresetsAndState)
{
    OstrelCompressorAudioProcessor processor;
    processor.setMojoSeed (3);
    processor.prepareToPlay (sampleRate, blockSize);

    std::atomic<int> blocksDone { 0 };
    std::atomic<int> roundsDone { 0 };
    std::atomic<bool> allOutputFinite { true };

    // Each side keeps going until both have done their share, so they overlap
    // for the whole of the shorter one.
    std::thread audioThread ([&]
    {
        juce::AudioBuffer<float> block (2, blockSize);
        juce::MidiBuffer midi;

        for (int n = 0; n < audioBlocks || roundsDone.load() < automationRounds; ++n)
        {
            fillSignal (block, n);
            processor.processBlock (block, midi);

            if (! ostrel::test::allSamplesFinite (block))
                allOutputFinite = false;

            blocksDone = n + 1;
        }
    });

    juce::Random random (11);
    auto metersFinite = true;

    for (int round = 0; round < automationRounds || blocksDone.load() < audioBlocks; ++round)
    {
        automationRound (processor, random, round);
        metersFinite = metersFinite && ostrel::test::publishedMetersFinite (processor);
        ostrel::test::dispatchPendingMessages();
        roundsDone = round + 1;
    }

    audioThread.join();

    EXPECT_TRUE (allOutputFinite.load());
    EXPECT_TRUE (metersFinite);

    for (auto* parameter : processor.getParameters())
        EXPECT_TRUE (parameter->getValue() >= 0.0f && parameter->getValue() <= 1.0f) << parameter->getName (20);
}
} // namespace
