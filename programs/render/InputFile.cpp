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

    if (! file.hasReadAccess() || file.createInputStream() == nullptr)
        return "cannot read input file " + file.getFullPathName();

    return {};
}

InputEndWatch::Sign signOfRunningOut (const juce::AudioFormat& format)
{
    if (dynamic_cast<const juce::WavAudioFormat*> (&format) != nullptr
        || dynamic_cast<const juce::AiffAudioFormat*> (&format) != nullptr)
        return InputEndWatch::Sign::anyShortRead;

    if (dynamic_cast<const juce::FlacAudioFormat*> (&format) != nullptr)
        return InputEndWatch::Sign::readAtTheEnd;

    if (dynamic_cast<const juce::OggVorbisAudioFormat*> (&format) != nullptr)
        return InputEndWatch::Sign::secondReadAtTheEnd;

    return InputEndWatch::Sign::none;
}

// A FLAC frame holds at most 65535 samples and takes more than 8 bytes even
// for silence, so no real file holds more than 8192 samples for each of its
// bytes. A header that promises more would have the renderer write hours of
// silence from a damaged file.
bool promisesMoreThanFlacCanHold (const juce::AudioFormatReader& reader, const juce::File& file)
{
    constexpr juce::int64 mostSamplesPerByte = 8192;
    return reader.getFormatName() == "FLAC file" && reader.lengthInSamples > file.getSize() * mostSamplesPerByte;
}

// The file is read in short pieces, so that where it stops short is known to
// within one of them whatever the block size.
constexpr int readPieceSamples = 256;

// Chosen by the file's extension, as the format manager does, but reading
// through a watched stream.
void openReader (const juce::File& file, InputFile& input)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();

    for (auto* format : formats)
    {
        if (! format->canHandleFile (file))
            continue;

        auto stream = file.createInputStream();

        if (stream == nullptr)
            return;

        auto watched = std::make_unique<InputEndWatch> (std::move (stream), signOfRunningOut (*format));

        if (auto* reader = format->createReaderFor (watched.get(), false))
        {
            input.reader.reset (reader);
            input.endWatch = watched.release();
            return;
        }
    }
}
} // namespace

InputFile openInputFile (const juce::File& file)
{
    InputFile input;
    input.file = file;
    input.error = whyUnreadable (file);

    if (input.error.isNotEmpty())
        return input;

    openReader (file, input);

    if (input.reader == nullptr)
        input.error = file.getFullPathName() + " is not in a format I can read (WAV, AIFF, FLAC or Ogg Vorbis)";
    else if (const auto channels = (int) input.reader->numChannels; channels < 1 || channels > 2)
        input.error = file.getFullPathName() + " has " + juce::String (channels)
                      + " channels; only mono and stereo files can be rendered";
    else if (input.reader->lengthInSamples < 0) // a frame count past 2^31 in an AIFF header
        input.error = file.getFullPathName() + " is damaged: its header gives a negative length";
    else if (promisesMoreThanFlacCanHold (*input.reader, file))
        input.error = file.getFullPathName() + " is damaged: its header promises more audio than "
                      + juce::String (file.getSize()) + " bytes of FLAC can hold";
    // Past 32 bits a sample the framework's AIFF reader never gets through a frame; a frame of fewer
    // than 8 bits it takes as 0 bytes, and divides by.
    else if (const auto bits = (int) input.reader->bitsPerSample; bits > 32 || bits * channels < 8)
        input.error = file.getFullPathName() + " is damaged: its header gives "
                      + juce::String (input.reader->bitsPerSample) + " bits a sample";

    if (input.error.isNotEmpty())
    {
        input.reader.reset();
        input.endWatch = nullptr;
    }

    return input;
}
int readInputBlock (InputFile& input, juce::AudioBuffer<float>& block, juce::int64 position)
{
    const auto length = input.reader->lengthInSamples;

    for (int done = 0, piece = 0; done < block.getNumSamples(); done += piece)
    {
        // No piece spans the length, so what is read past it is never watched.
        const auto start = position + done;
        const auto toLength = start < length ? length - start : (juce::int64) readPieceSamples;
        piece = (int) juce::jmin ((juce::int64) readPieceSamples, (juce::int64) (block.getNumSamples() - done), toLength);

        if (start >= length)
            input.endWatch->stopWatching();

        if (! input.reader->read (&block, done, piece, start, true, true) || input.endWatch->hasRunOut())
            return done;
    }

    return block.getNumSamples();
}
} // namespace ostrel::render
