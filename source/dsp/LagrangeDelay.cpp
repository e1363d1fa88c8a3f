#include "LagrangeDelay.h"

namespace ostrel::dsp
{
void LagrangeDelay::setDelay (float delayInSamples) noexcept
{
    wholeDelay = (int) std::floor (delayInSamples);
    fraction = delayInSamples - (float) wholeDelay;

    // Interpolate between the second and third of the four points, where the
    // third-order curve is best behaved.
    if (fraction < 2.0f && wholeDelay >= 1)
    {
        fraction++;
        wholeDelay--;
    }

    const auto d1 = fraction - 1.0f, d2 = fraction - 2.0f, d3 = fraction - 3.0f;
    weights = { -d1 * d2 * d3 / 6.0f, d2 * d3 * 0.5f, -d1 * d3 * 0.5f, d1 * d2 / 6.0f };
}

void LagrangeDelay::prepare (int maximumBlockSize, float delayInSamples)
{
    jassert (delayInSamples >= 0.0f);
    setDelay (juce::jmax (0.0f, delayInSamples));

    // The oldest input the interpolation reads is wholeDelay + 3 samples back.
    historyLength = (wholeDelay + 3 + historyStep - 1) / historyStep * historyStep;
    maximumLength = juce::jmax (1, maximumBlockSize);

    for (auto& line : lines)
        line.assign ((size_t) (historyLength + maximumLength), 0.0f);
}

void LagrangeDelay::reset() noexcept
{
    for (auto& line : lines)
        std::fill (line.begin(), line.end(), 0.0f);
}

void LagrangeDelay::process (const juce::dsp::AudioBlock<float>& output) noexcept
{
    const auto numSamples = (int) output.getNumSamples();
    jassert (maximumLength > 0 && numSamples <= maximumLength); // prepare() first, for blocks this long

    for (size_t ch = 0; ch < juce::jmin (output.getNumChannels(), lines.size()); ++ch)
        processChannel (lines[ch].data(), output.getChannelPointer (ch), juce::jmin (numSamples, maximumLength));
}

OSTREL_VECTOR_CLONES void LagrangeDelay::processChannel (float* line, float* __restrict output, int numSamples) const noexcept
{
    // Output i interpolates input i - wholeDelay and the three before it.
    const auto* newest = line + historyLength - wholeDelay;

    for (int i = 0; i < numSamples; ++i)
        output[i] = newest[i] * weights[0]
                    + fraction * (newest[i - 1] * weights[1] + newest[i - 2] * weights[2] + newest[i - 3] * weights[3]);

    // The end of the input becomes the history, a vector at a time, each
    // loaded before it is stored (the two may overlap): no library call for
    // a handful of samples.
    for (int k = 0; k < historyLength; k += historyStep)
    {
        Float8 last;
        load (last, line + numSamples + k);
        store (line + k, last);
    }
}
} // namespace ostrel::dsp
