// libFuzzer target: arbitrary bytes opened and read as ostrel-render's input
// file. The first byte picks the file's extension, and so the format it is
// read as; the rest is the file. Whatever it holds, opening it either fails
// with a reason, or gives a mono or stereo reader at a usable sample rate
// whose whole reported length then either reads completely or stops short
// as an error. Integer samples must come out finite; a file of floating-point
// samples is given as it holds them, infinities too, which the processor's
// non-finite recovery is there for. A broken rule aborts, which libFuzzer
// records as a crash together with the input.

#include "InputFile.h"
#include "InputFileNames.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace
{
// The renderer's default block; the tail past the end is about what --align
// reads to flush the processor's latency.
constexpr int blockSize = 512;
constexpr int tailSamples = 1024;

[[noreturn]] void fail (const juce::String& what)
{
    std::fprintf (stderr, "InputFuzzer: %s\n", what.toRawUTF8());
    std::abort();
}

void checkOpened (const ostrel::render::InputFile& input)
{
    if (input.reader == nullptr)
    {
        if (input.error.isEmpty())
            fail ("no reader and no reason");

        return;
    }

    const auto& reader = *input.reader;

    if (input.error.isNotEmpty() || input.endWatch == nullptr)
        fail ("a reader with an error or without its watch");

    if (reader.numChannels < 1 || reader.numChannels > 2)
        fail ("a reader with " + juce::String (reader.numChannels) + " channels");

    if (! std::isfinite (reader.sampleRate) || reader.sampleRate <= 0.0)
        fail ("a reader at " + juce::String (reader.sampleRate) + " Hz");

    if (reader.lengthInSamples < 0)
        fail ("a reader with the length " + juce::String (reader.lengthInSamples));
}

bool allFinite (const juce::AudioBuffer<float>& block, int numSamples)
{
    for (int ch = 0; ch < block.getNumChannels(); ++ch)
        for (int i = 0; i < numSamples; ++i)
            if (! std::isfinite (block.getSample (ch, i)))
                return false;

    return true;
}

/** Reads the file and its tail as the renderer does, block by block. */
void checkReading (ostrel::render::InputFile& input)
{
    const auto length = input.reader->lengthInSamples;
    const auto total = length + tailSamples;
    juce::AudioBuffer<float> block ((int) input.reader->numChannels, blockSize);
    input.endWatch->startWatching();

    for (juce::int64 position = 0; position < total; position += blockSize)
    {
        const auto numSamples = (int) juce::jmin ((juce::int64) blockSize, total - position);
        const auto held = ostrel::render::readInputBlock (input, block, position);

        if (held < numSamples)
            return; // the renderer's "could read only": a sound outcome

        if (! input.reader->usesFloatingPointData && ! allFinite (block, numSamples))
            fail ("a non-finite sample in the block at " + juce::String (position) + " of "
                  + juce::String (length));
    }
}

juce::File scratchFile (std::uint8_t formatByte)
{
    const auto& extensions = ostrel::test::fuzzInputExtensions();
    const auto& extension = extensions[(size_t) formatByte % extensions.size()];
    return juce::File::getSpecialLocation (juce::File::tempDirectory)
        .getChildFile ("ostrel-input-fuzz-" + juce::String ((int) getpid()) + extension);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size);

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;

    // Through a real file, as the renderer is given one: its checks and the
    // choice of format by extension are part of what is fuzzed.
    const auto file = scratchFile (data[0]);

    {
        juce::FileOutputStream out (file);

        if (! out.openedOk() || ! out.setPosition (0) || ! out.truncate().wasOk()
            || ! out.write (data + 1, size - 1))
            fail ("cannot write the scratch file " + file.getFullPathName());
    }

    auto input = ostrel::render::openInputFile (file);
    checkOpened (input);

    if (input.reader != nullptr)
        checkReading (input);

    return 0;
}
