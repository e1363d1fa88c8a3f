#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <optional>

namespace ostrel::render::test
{
juce::AudioBuffer<float> makeSine (int numChannels, int numSamples, double sampleRate, float frequency, float amplitude);

/** White noise, the same for the same seed. */
juce::AudioBuffer<float> makeNoise (int numChannels, int numSamples, juce::int64 seed, float amplitude);

bool writeAudioFile (const juce::File& file, juce::AudioFormat& format, const juce::AudioBuffer<float>& audio,
                     double sampleRate, int bitsPerSample);

struct AudioFileContents
{
    juce::AudioBuffer<float> audio;
    double sampleRate = 0.0;
    int bitsPerSample = 0;
    bool isFloatingPoint = false;
};

std::optional<AudioFileContents> readAudioFile (const juce::File& file);

/** The lag, within +-maxLag, at which output[n] best matches input[n - lag]
    (largest normalised cross-correlation). */
int bestLag (const float* output, const float* input, int numSamples, int maxLag);

float rmsDecibels (const juce::AudioBuffer<float>& audio, int channel, int start, int numSamples);
} // namespace ostrel::render::test
