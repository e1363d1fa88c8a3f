/*
 * Turns a path into either a usable reader or a sentence saying what is wrong. The disk checks run
 * first, then the format lookup, then the channel count, so the message names the earliest cause.
 * On return exactly one of reader and error is set.
 */
#include "InputFile.h"

namespace ostrel::render
{
namespace
{
juce::String whyUnreadable (const juce::File& file)
{
    if (! file.exists())
        return "cannot find input file " + file.getFullPathName();

    if (! file.existsAsFile())
        return "input " + file.getFullPathName() + " is a folder, not a file";

    // Opening a stream as well catches a file that reports read access but still fails to open.
    if (! file.hasReadAccess() || file.createInputStream() == nullptr)
        return "cannot read input file " + file.getFullPathName();

    return {};
}
} // namespace

InputFile openInputFile (const juce::File& file)
{
    InputFile input;
    input.error = whyUnreadable (file);

    if (input.error.isNotEmpty())
        return input;

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    input.reader.reset (formats.createReaderFor (file));

    if (input.reader == nullptr)
        input.error = file.getFullPathName() + " is not in a format I can read (WAV, AIFF, FLAC or Ogg Vorbis)";
    else if (const auto channels = (int) input.reader->numChannels; channels < 1 || channels > 2)
        input.error = file.getFullPathName() + " has " + juce::String (channels)
                      + " channels; only mono and stereo files can be rendered";

    // A reader rejected for its channel count is dropped here.
    if (input.error.isNotEmpty())
        input.reader.reset();

    return input;
}
} // namespace ostrel::render
