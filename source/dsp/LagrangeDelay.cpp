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
    historyLength = wholeDelay + 3;
    pieceLength = juce::jmax (1, maximumBlockSize);

    for (auto& line : lines)
        line.assign ((size_t) (historyLength + pieceLength), 0.0f);
}

void LagrangeDelay::reset() noexcept
{
    for (auto& line : lines)
        std::fill (line.begin(), line.end(), 0.0f);
}

void LagrangeDelay::process (const juce::dsp::AudioBlock<float>& block) noexcept
{
    const auto numSamples = (int) block.getNumSamples();
    jassert (pieceLength > 0); // prepare() first

    for (size_t ch = 0; ch < juce::jmin (block.getNumChannels(), lines.size()); ++ch)
    {
        auto* samples = block.getChannelPointer (ch);

        for (int start = 0; start < numSamples && pieceLength > 0; start += pieceLength)
            processPiece (samples + start, lines[ch], juce::jmin (pieceLength, numSamples - start));
    }
}

OSTREL_VECTOR_CLONES void LagrangeDelay::processPiece (float* samples, std::vector<float>& line,
                                                      int numSamples) const noexcept
{
    auto* history = line.data();
    std::copy (samples, samples + numSamples, history + historyLength);

    // Output i interpolates input i - wholeDelay and the three before it.
    const auto* newest = history + historyLength - wholeDelay;

    for (int i = 0; i < numSamples; ++i)
        samples[i] = newest[i] * weights[0]
                     + fraction * (newest[i - 1] * weights[1] + newest[i - 2] * weights[2] + newest[i - 3] * weights[3]);

    std::copy (history + numSamples, history + numSamples + historyLength, history);
}
} // namespace ostrel::dsp
