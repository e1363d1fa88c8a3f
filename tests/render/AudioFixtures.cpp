/*
 * Makes, stores and measures audio for the render tests. Signals are built in memory and written
 * through a JUCE format to a file; a file is read back together with the sample rate and sample
 * type it declares. The measuring functions then compare buffers by delay and level. File failures
 * come back as false or an empty optional, so callers must check for them.
 */
#include "AudioFixtures.h"

namespace ostrel::render::test
{
juce::AudioBuffer<float> makeSine (int numChannels, int numSamples, double sampleRate, float frequency, float amplitude)
{
    juce::AudioBuffer<float> audio (numChannels, numSamples);

    for (int i = 0; i < numSamples; ++i)
    {
        const auto phase = juce::MathConstants<double>::twoPi * frequency * i / sampleRate;

        for (int ch = 0; ch < numChannels; ++ch)
            audio.setSample (ch, i, amplitude * (float) std::sin (phase));
    }

    return audio;
}

juce::AudioBuffer<float> makeNoise (int numChannels, int numSamples, juce::int64 seed, float amplitude)
{
    juce::Random random (seed);
    juce::AudioBuffer<float> audio (numChannels, numSamples);

    // One generator fills channel after channel, so the channels differ from each other.
    for (int ch = 0; ch < numChannels; ++ch)
        for (int i = 0; i < numSamples; ++i)
            audio.setSample (ch, i, amplitude * (2.0f * random.nextFloat() - 1.0f));

    return audio;
}

bool writeAudioFile (const juce::File& file, juce::AudioFormat& format, const juce::AudioBuffer<float>& audio,
                     double sampleRate, int bitsPerSample)
{
    auto stream = std::make_unique<juce::FileOutputStream> (file);

    if (stream->failedToOpen())
        return false;

    std::unique_ptr<juce::AudioFormatWriter> writer (format.createWriterFor (
        stream.get(), sampleRate, (unsigned int) audio.getNumChannels(), bitsPerSample, {}, 0));

    if (writer == nullptr)
        return false;

    // The writer now owns the stream and deletes it; until here the unique_ptr does, so a refused
    // format leaks nothing.
    stream.release();
    return writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
}

std::optional<AudioFileContents> readAudioFile (const juce::File& file)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    const std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));

    if (reader == nullptr)
        return std::nullopt;

    AudioFileContents contents;
    contents.audio.setSize ((int) reader->numChannels, (int) reader->lengthInSamples);
    contents.sampleRate = reader->sampleRate;
    contents.bitsPerSample = (int) reader->bitsPerSample;
    contents.isFloatingPoint = reader->usesFloatingPointData;

    if (! reader->read (&contents.audio, 0, contents.audio.getNumSamples(), 0, true, true))
        return std::nullopt;

    return contents;
}

int bestLag (const float* output, const float* input, int numSamples, int maxLag)
{
    // Lower than a correlation can be, so the first lag is taken; ties keep the earlier lag.
    auto bestCorrelation = -2.0;
    auto best = 0;

    for (int lag = -maxLag; lag <= maxLag; ++lag)
    {
        double product = 0.0, outputEnergy = 0.0, inputEnergy = 0.0;

        // Stopping maxLag short of both ends keeps n - lag inside the input: with 100 samples and
        // maxLag 8, n runs from 8 to 91 and n - lag from 0 to 99.
        for (int n = maxLag; n < numSamples - maxLag; ++n)
        {
            product += (double) output[n] * input[n - lag];
            outputEnergy += (double) output[n] * output[n];
            inputEnergy += (double) input[n - lag] * input[n - lag];
        }

        // The tiny term makes silence give 0 instead of 0 / 0.
        const auto correlation = product / std::sqrt (outputEnergy * inputEnergy + 1.0e-30);

        if (correlation > bestCorrelation)
        {
            bestCorrelation = correlation;
            best = lag;
        }
    }

    return best;
}

float rmsDecibels (const juce::AudioBuffer<float>& audio, int channel, int start, int numSamples)
{
    // Silence reads -200 dB, a finite number that can be compared.
    return juce::Decibels::gainToDecibels (audio.getRMSLevel (channel, start, numSamples), -200.0f);
}
} // namespace ostrel::render::test
