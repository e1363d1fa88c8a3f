#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

/** Audio helpers for driving a hosted plug-in the way a host's audio
    callback does, and for measuring what comes out. */
namespace hosted
{
/** Runs the input through the plug-in in consecutive pieces of pieceSize
    samples; returns the output, with the input's channel count. */
juce::AudioBuffer<float> processInPieces (juce::AudioPluginInstance& plugin, const juce::AudioBuffer<float>& input,
                                          int pieceSize);

/** The same with pieces whose sizes follow the given ones, over and over: a
    host whose block size changes from one callback to the next. */
juce::AudioBuffer<float> processInPieces (juce::AudioPluginInstance& plugin, const juce::AudioBuffer<float>& input,
                                          const std::vector<int>& pieceSizes);

/** One block of silence: parameter changes and program choices reach a
    plug-in with the next block it processes. */
void processSilence (juce::AudioPluginInstance& plugin, int blockSize);

/** Five sines between 1 % and 8 % of the sample rate: broadband enough to
    show a delay unambiguously, yet inside the band every oversampling filter
    passes with the same delay. */
juce::AudioBuffer<float> multitone (int numChannels, int numSamples, double sampleRate, float peak);
juce::AudioBuffer<float> sine (int numChannels, int numSamples, double sampleRate, float peak);

bool isFinite (const juce::AudioBuffer<float>& buffer);

/** RMS level of a channel from a sample position to the end. */
float rmsDb (const juce::AudioBuffer<float>& buffer, int channel, int start);

struct Alignment
{
    int lag = -1;
    double correlation = 0.0;
};

/** The whole-sample delay (0 to 32) at which the output best matches the input. */
Alignment findAlignment (const juce::AudioBuffer<float>& input, const juce::AudioBuffer<float>& output, int channel);
} // namespace hosted
