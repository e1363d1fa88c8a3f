#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

namespace ostrel::render
{
/** A WAV file that appears under its name only when it is complete. The audio
    goes to a hidden temporary file in the same folder, which commit() renames
    over the target in one step; if the render fails, the temporary file is
    removed and an existing file of that name is left as it was. */
class WavOutputFile
{
public:
    explicit WavOutputFile (const juce::File& target);

    /** 32 bits per sample are written as floating point, 24 as integers. */
    juce::Result open (double sampleRate, int numChannels, int bitsPerSample);

    juce::Result write (const juce::AudioBuffer<float>& buffer, int start, int numSamples);

    /** Finishes the file and puts it in place of the target. */
    juce::Result commit();

private:
    juce::TemporaryFile temporary;
    std::unique_ptr<juce::AudioFormatWriter> writer;
};
} // namespace ostrel::render
