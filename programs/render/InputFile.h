#pragma once

#include "InputEndWatch.h"

#include <juce_audio_formats/juce_audio_formats.h>

namespace ostrel::render
{
/** An audio file opened for reading, or the reason it could not be. */
struct InputFile
{
    juce::File file;
    std::unique_ptr<juce::AudioFormatReader> reader;
    InputEndWatch* endWatch = nullptr; // the stream the reader owns and reads from
    juce::String error;
};

/** Opens a mono or stereo file in any format the framework reads (WAV, AIFF,
    FLAC, Ogg Vorbis), telling apart a missing file, one that cannot be read,
    one in an unknown format, one with more channels than the processor has
    and one whose header gives a negative length or more than 32 bits a
    sample. */
InputFile openInputFile (const juce::File& file);

/** Reads the block from an opened file at position (past its end, silence);
    gives how many of the block's samples, from the start, the file really
    held: all of them unless it stops short, which is only watched for once
    the file's endWatch has been started. */
int readInputBlock (InputFile& input, juce::AudioBuffer<float>& block, juce::int64 position);
} // namespace ostrel::render
