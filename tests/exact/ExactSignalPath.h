#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

/** The processor's settings as plain values, as its block snapshot takes them. */
struct SignalPathSettings
{
    float thresholdDb = 0.0f, ratio = 1.5f, attackMs = 8.0f, releaseMs = 200.0f;
    bool autoRelease = true;
    float mojoAmount = 0.0f; // 0 to 1; 0 with the mojo switch off
    float mix = 1.0f;        // 0 to 1
    bool autoGain = true;
    float inputGain = 1.0f, outputGain = 1.0f;
};

namespace ostrel_exact
{
/** The processor's signal path, its units wired as processBlock wires them,
    but built with the standard library's exp, log10, pow and tanh in place
    of the fast versions: the reference the fast maths is measured against.
    Processes a stereo buffer in place, in blocks of blockSize samples. */
void processWithExactMaths (juce::AudioBuffer<float>& audio, const SignalPathSettings& settings, double sampleRate,
                            int blockSize, juce::int64 mojoSeed);
} // namespace ostrel_exact
