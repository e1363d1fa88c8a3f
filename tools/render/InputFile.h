#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

namespace ostrel::render
{
/** An audio file opened for reading, or the reason it could not be. */
struct InputFile
{
    std::unique_ptr<juce::AudioFormatReader> reader;
    juce::String error;
};

/** Opens a mono or stereo file in any format the framework reads (WAV, AIFF,
    FLAC, Ogg Vorbis), telling apart a missing file, one that cannot be read,
    one in an unknown format and one with more channels than the processor has. */
InputFile openInputFile (const juce::File& file);
} // namespace ostrel::render
