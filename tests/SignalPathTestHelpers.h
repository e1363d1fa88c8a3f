#pragma once

#include "plugin/PluginProcessor.h"

#include <cmath>
#include <utility>
#include <vector>

namespace ostrel::test
{
inline float gainForDecibels (double decibels)
{
    return (float) std::pow (10.0, decibels / 20.0);
}

/** Amplitude of an alternating +a, -a square (half the sample rate) whose
    70 Hz high-passed detector value settles exactly at detectorLevelDb: the
    side-chain lowpass then swings by a (1 - c) / (1 + c) with the signal. */
inline float nyquistSquareAmplitude (double detectorLevelDb, double sampleRate)
{
    const auto c = std::exp (-juce::MathConstants<double>::twoPi * 70.0 / sampleRate);
    return (float) (std::pow (10.0, detectorLevelDb / 20.0) * (1.0 + c) / (2.0 * c));
}

inline float nyquistSquareSample (long long index, float amplitude)
{
    return index % 2 == 0 ? amplitude : -amplitude;
}

inline float sineSample (long long index, float amplitude, double frequency, double sampleRate)
{
    return amplitude * (float) std::sin (juce::MathConstants<double>::twoPi * frequency * (double) index / sampleRate);
}

/** Sets a parameter by its plain value, as a host or the editor would. */
inline void setParameter (OstrelCompressorAudioProcessor& processor, const juce::String& id, float plainValue)
{
    auto* parameter = processor.apvts.getParameter (id);
    jassert (parameter != nullptr);
    ostrel::setPlainValue (*parameter, plainValue);
}

using ParameterSettings = std::vector<std::pair<const char*, float>>;

inline void setParameters (OstrelCompressorAudioProcessor& processor, const ParameterSettings& settings)
{
    for (const auto& [id, value] : settings)
        setParameter (processor, id, value);
}

/** Processes the whole buffer in place, blockSize samples per call. */
inline void processInBlocks (OstrelCompressorAudioProcessor& processor, juce::AudioBuffer<float>& audio, int blockSize)
{
    juce::MidiBuffer midi;

    for (int start = 0; start < audio.getNumSamples(); start += blockSize)
    {
        const auto length = juce::jmin (blockSize, audio.getNumSamples() - start);
        juce::AudioBuffer<float> block (audio.getArrayOfWritePointers(), audio.getNumChannels(), start, length);
        processor.processBlock (block, midi);
    }
}

/** Largest absolute difference between the first channels of two buffers of
    the same length; NaN if either holds a NaN, so it never hides one. */
inline float maxDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b, int channels)
{
    auto largest = 0.0f;

    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < a.getNumSamples(); ++i)
            if (const auto difference = std::abs (a.getSample (ch, i) - b.getSample (ch, i)); ! (difference <= largest))
                largest = difference;

    return largest;
}
} // namespace ostrel::test
