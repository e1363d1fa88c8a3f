#include "OutputStage.h"
#include "FastMath.h"
#include "GainComputer.h"

namespace ostrel::dsp
{
void OutputStage::prepare (const juce::dsp::ProcessSpec& spec, float latencySamples)
{
    sampleRate = (float) spec.sampleRate;
    dryDelay.prepare ((int) spec.maximumBlockSize, latencySamples);
}

void OutputStage::reset (bool startBypassed) noexcept
{
    dryDelay.reset();
    dryPower = wetPower = autoGainDb = 0.0f;
    lastSettingsValid = false;
    bypassMix = startBypassed ? 1.0f : 0.0f;
}

static float meanSquare (const juce::dsp::AudioBlock<float>& block) noexcept
{
    double sum = 0.0;

    for (size_t ch = 0; ch < block.getNumChannels(); ++ch)
    {
        const auto* samples = block.getChannelPointer (ch);

        for (size_t i = 0; i < block.getNumSamples(); ++i)
            sum += (double) samples[i] * (double) samples[i];
    }

    return (float) sum / (float) (block.getNumChannels() * block.getNumSamples());
}

void OutputStage::correctForChangedSettings() noexcept
{
    if (! lastSettingsValid)
    {
        lastThreshold = threshold;
        lastRatio = ratio;
        lastSettingsValid = true;
        return;
    }

    if (std::abs (threshold - lastThreshold) <= 0.01f && std::abs (ratio - lastRatio) <= 0.005f)
        return;

    // Move the processed power by the change in static reduction that the
    // new settings give at the level the detector is taken to see.
    const auto detectedDb = 10.0f * log10Of (dryPower + 1e-12f) + 3.0f;
    const auto newReduction = staticGainReductionDb (detectedDb - threshold, slopeForRatio (ratio));
    const auto oldReduction = staticGainReductionDb (detectedDb - lastThreshold, slopeForRatio (lastRatio));
    wetPower = wetPower * power10 ((newReduction - oldReduction) / -10.0f);
    lastThreshold = threshold;
    lastRatio = ratio;
}

void OutputStage::updateAutoGain (float dryMeanSquare, float wetMeanSquare, int numSamples) noexcept
{
    // Below about -70 dB RMS the averages hold, so silence keeps the make-up.
    if (! (dryMeanSquare > 1e-7f))
        return;

    const auto c = exponential (-(float) numSamples / sampleRate);
    dryPower = dryPower + (1.0f - c) * (dryMeanSquare - dryPower);
    wetPower = wetPower + (1.0f - c) * (wetMeanSquare - wetPower);
    autoGainDb = juce::jlimit (0.0f, 30.0f, 10.0f * log10Of ((dryPower + 1e-12f) / (wetPower + 1e-12f)));
}

OutputStage::Peaks OutputStage::process (juce::dsp::AudioBlock<float> wet, juce::dsp::AudioBlock<float> dry) noexcept
{
    const auto numChannels = juce::jmin (wet.getNumChannels(), dry.getNumChannels(), (size_t) 2);
    const auto numSamples = (int) wet.getNumSamples();
    wet = wet.getSubsetChannelBlock (0, numChannels);
    dry = dry.getSubsetChannelBlock (0, numChannels);

    dryDelay.process (dry);
    const auto dryMeanSquare = meanSquare (dry);
    const auto wetMeanSquare = meanSquare (wet);
    correctForChangedSettings();
    updateAutoGain (dryMeanSquare, wetMeanSquare, numSamples);

    const auto makeUp = autoGainOn ? power10 (autoGainDb * 0.05f) : 1.0f;
    const auto dryGain = 1.0f - mix;
    const auto wetGain = mix * makeUp;
    const auto fade = 1.0f - exponential (-1.0f / (0.025f * sampleRate));

    Peaks peaks;
    float* peak[2] { &peaks.left, &peaks.right };

    for (int i = 0; i < numSamples; ++i)
    {
        bypassMix = bypassMix + (bypassTarget - bypassMix) * fade;

        for (size_t ch = 0; ch < numChannels; ++ch)
        {
            const auto d = dry.getSample ((int) ch, i);
            const auto x = wet.getSample ((int) ch, i);
            const auto mixed = (dryGain * d + wetGain * x) * outputGain;
            const auto out = mixed + bypassMix * (d - mixed);
            wet.setSample ((int) ch, i, out);
            *peak[ch] = juce::jmax (*peak[ch], std::abs (out));
        }
    }

    return peaks;
}
} // namespace ostrel::dsp
