#pragma once

#include "LagrangeDelay.h"

#include <juce_dsp/juce_dsp.h>

namespace ostrel::dsp
{
/** The end of the signal path: delays the dry copy into line with the
    processed signal, derives an automatic make-up gain from their powers, and
    builds each output sample from the dry/wet mix, the make-up, the output
    gain and a 25 ms bypass crossfade. */
class OutputStage
{
public:
    struct Peaks
    {
        float left = 0.0f;
        float right = 0.0f;
    };

    void setThreshold (float thresholdDb) noexcept { threshold = thresholdDb; }
    void setRatio (float newRatio) noexcept        { ratio = juce::jmax (1.0f, newRatio); }
    void setMix (float wetFraction) noexcept       { mix = wetFraction; }
    void setAutoGain (bool shouldApply) noexcept   { autoGainOn = shouldApply; }
    void setOutputGain (float linearGain) noexcept { outputGain = linearGain; }
    void setBypassed (bool shouldBypass) noexcept  { bypassTarget = shouldBypass ? 1.0f : 0.0f; }

    /** latencySamples is the processed path's delay, which the dry path copies. */
    void prepare (const juce::dsp::ProcessSpec& processSpec, float latencySamples);

    /** Clears the delay and the averages; starts the crossfade at the bypass
        switch's current position, so playback that starts bypassed has no fade. */
    void reset (bool startBypassed) noexcept;

    /** wet holds the processed signal and receives the output; dry holds the
        dry copy (it is delayed in place). Both have the same channels and length. */
    Peaks process (juce::dsp::AudioBlock<float> wet, juce::dsp::AudioBlock<float> dry) noexcept;

    float getAutoGainDb() const noexcept { return autoGainDb; }
    float getBypassMix() const noexcept  { return bypassMix; }

private:
    void correctForChangedSettings() noexcept;
    void updateAutoGain (float dryMeanSquare, float wetMeanSquare, int numSamples) noexcept;

    float sampleRate = 44100.0f;
    float threshold = 0.0f, ratio = 1.5f, mix = 1.0f, outputGain = 1.0f, bypassTarget = 0.0f;
    bool autoGainOn = true;

    LagrangeDelay dryDelay;
    float dryPower = 0.0f;
    float wetPower = 0.0f;
    float autoGainDb = 0.0f;
    float lastThreshold = 0.0f;
    float lastRatio = 4.0f;
    bool lastSettingsValid = false;
    float bypassMix = 0.0f;
};
} // namespace ostrel::dsp
