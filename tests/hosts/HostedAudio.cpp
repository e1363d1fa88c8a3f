/*
 * Cuts a signal into blocks, passes them through a plug-in's processBlock and joins the results
 * into a buffer shaped like the input, so that the measuring functions can compare the two sample
 * by sample. The plug-in is not reset in between, so earlier calls can affect later output.
 */
#include "HostedAudio.h"

#include <algorithm>
#include <cmath>

namespace hosted
{
juce::AudioBuffer<float> processInPieces (juce::AudioPluginInstance& plugin, const juce::AudioBuffer<float>& input,
                                          int pieceSize)
{
    return processInPieces (plugin, input, std::vector<int> { pieceSize });
}

juce::AudioBuffer<float> processInPieces (juce::AudioPluginInstance& plugin, const juce::AudioBuffer<float>& input,
                                          const std::vector<int>& pieceSizes)
{
    const auto numChannels = juce::jmax (plugin.getTotalNumInputChannels(), plugin.getTotalNumOutputChannels());
    juce::AudioBuffer<float> output (input.getNumChannels(), input.getNumSamples());
    juce::AudioBuffer<float> piece (numChannels, *std::max_element (pieceSizes.begin(), pieceSizes.end()));
    juce::MidiBuffer midi;
    size_t next = 0;

    // Sizes 4 and 3 over 10 samples give pieces of 4, 3 and 3, the last cut to what is left. The
    // list must not be empty, and its sizes must be positive for start to advance.
    for (int start = 0, pieceSize = 0; start < input.getNumSamples(); start += pieceSize)
    {
        pieceSize = pieceSizes[next++ % pieceSizes.size()];
        const auto length = juce::jmin (pieceSize, input.getNumSamples() - start);
        // Stays within the memory allocated for the largest size, so no block causes a
        // reallocation.
        piece.setSize (numChannels, length, false, false, true);

        // Plug-in channels beyond the input's repeat its last one, so the mono buffer of
        // processSilence also fills a stereo plug-in.
        for (int ch = 0; ch < numChannels; ++ch)
            piece.copyFrom (ch, 0, input, juce::jmin (ch, input.getNumChannels() - 1), start, length);

        plugin.processBlock (piece, midi);

        for (int ch = 0; ch < juce::jmin (numChannels, output.getNumChannels()); ++ch)
            output.copyFrom (ch, start, piece, ch, 0, length);
    }

    return output;
}

void processSilence (juce::AudioPluginInstance& plugin, int blockSize)
{
    juce::AudioBuffer<float> silence (1, blockSize);
    silence.clear();
    processInPieces (plugin, silence, blockSize);
}

juce::AudioBuffer<float> multitone (int numChannels, int numSamples, double sampleRate, float peak)
{
    constexpr double relativeFrequencies[] { 0.0113, 0.0271, 0.0437, 0.0619, 0.0811 };
    constexpr double phases[] { 0.3, 2.1, 4.0, 1.2, 5.5 };
    juce::AudioBuffer<float> buffer (numChannels, numSamples);
    buffer.clear();

    // Sharing the peak among the five tones keeps their sum within it: 0.5 gives 0.1 each.
    // Frequencies are fractions of the sample rate, so 0.0113 means 542.4 Hz at 48000.
    for (int ch = 0; ch < numChannels; ++ch)
        for (size_t k = 0; k < std::size (relativeFrequencies); ++k)
            for (int i = 0; i < numSamples; ++i)
                buffer.addSample (ch, i, peak / (float) std::size (relativeFrequencies)
                                           * (float) std::sin (juce::MathConstants<double>::twoPi * relativeFrequencies[k] * i + phases[k]));

    return buffer;
}

juce::AudioBuffer<float> sine (int numChannels, int numSamples, double sampleRate, float peak)
{
    juce::AudioBuffer<float> buffer (numChannels, numSamples);

    for (int ch = 0; ch < numChannels; ++ch)
        for (int i = 0; i < numSamples; ++i)
            buffer.setSample (ch, i, peak * (float) std::sin (juce::MathConstants<double>::twoPi * 1000.0 * i / sampleRate));

    return buffer;
}

bool isFinite (const juce::AudioBuffer<float>& buffer)
{
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            if (! std::isfinite (buffer.getSample (ch, i)))
                return false;

    return true;
}

float rmsDb (const juce::AudioBuffer<float>& buffer, int channel, int start)
{
    // Silence reads as -200 dB rather than minus infinity, so levels can still be subtracted.
    return juce::Decibels::gainToDecibels (buffer.getRMSLevel (channel, start, buffer.getNumSamples() - start), -200.0f);
}

Alignment findAlignment (const juce::AudioBuffer<float>& input, const juce::AudioBuffer<float>& output, int channel)
{
    constexpr int maxLag = 32;
    Alignment best;

    for (int lag = 0; lag <= maxLag; ++lag)
    {
        double cross = 0, inPower = 0, outPower = 0;

        // Starting at 32 keeps i - lag from going below zero and makes each lag use the same
        // output samples. The output must be at least as long as the input.
        for (int i = maxLag; i < input.getNumSamples(); ++i)
        {
            const double in = input.getSample (channel, i - lag), out = output.getSample (channel, i);
            cross += in * out;
            inPower += in * in;
            outPower += out * out;
        }

        // The tiny term prevents a division by zero: silence gives 0, which does not beat the
        // initial 0, so the lag stays -1. An inverted match is negative and cannot win either.
        const auto correlation = cross / std::sqrt (inPower * outPower + 1.0e-30);

        if (correlation > best.correlation)
            best = { lag, correlation };
    }

    return best;
}
} // namespace hosted
