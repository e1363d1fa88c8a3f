#pragma once

#include "GainComputer.h"
#include "LagrangeDelay.h"

#include <juce_dsp/juce_dsp.h>

#include <array>
#include <vector>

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

    /** The compressor's threshold and ratio, whose changes the make-up follows at once. */
    void setThreshold (float thresholdDb) noexcept { curve.setThreshold (thresholdDb); curveMoved = true; }
    void setRatio (float ratio) noexcept           { curve.setRatio (ratio); curveMoved = true; }
    void setMix (float wetFraction) noexcept       { mix = wetFraction; }
    void setAutoGain (bool shouldApply) noexcept   { autoGainOn = shouldApply; }
    void setOutputGain (float linearGain) noexcept { outputGain = linearGain; }
    void setBypassed (bool shouldBypass) noexcept  { bypassTarget = shouldBypass ? 1.0f : 0.0f; }

    /** latencySamples is the processed path's delay, which the dry path copies. */
    void prepare (const juce::dsp::ProcessSpec& processSpec, float latencySamples);

    /** Clears the delay and the averages; starts the crossfade at the bypass
        switch's current position, so playback that starts bypassed has no fade. */
    void reset (bool startBypassed) noexcept;

    /** Where a channel's dry copy of the next block goes, before process(). */
    float* getDryInput (int channel) noexcept { return dryDelay.getInput (channel); }

    /** wet holds the processed signal and receives the output; its channels
        and length (at most the prepared block size) are those of the dry copy
        given. Returns each channel's peak, which is not finite if any of its
        samples is not. */
    Peaks process (const juce::dsp::AudioBlock<float>& wet) noexcept;

    /** The automatic make-up the averages give now, whether or not it is applied. */
    float getAutoGainDb() const noexcept;
    float getBypassMix() const noexcept  { return bypassMix; }

private:
    void correctForChangedSettings() noexcept;
    void updateAutoGain (float drySquares, float wetSquares, int numChannels, int numSamples) noexcept;

    float sampleRate = 44100.0f;
    StaticCurve curve;
    float mix = 1.0f, outputGain = 1.0f, bypassTarget = 0.0f;
    bool autoGainOn = true;

    // Worked out in prepare(), and for the averages again when the block length or channel count changes.
    float bypassFade = 0.0f;
    int averagedCount = 0; // channels times samples
    float averaging = 0.0f, shareOfASquare = 0.0f;

    LagrangeDelay dryDelay;
    std::array<std::vector<float>, 2> delayedDry;
    float dryPower = 0.0f;
    float wetPower = 0.0f;
    float makeUpGain = 1.0f;
    StaticCurve lastCurve;
    bool lastSettingsValid = false;
    bool curveMoved = false; // set since the last block
    float bypassMix = 0.0f;
};
} // namespace ostrel::dsp
