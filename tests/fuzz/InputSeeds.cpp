// Writes the seed corpus of the input fuzzer into the folder given as the
// only argument (emptied first): short valid WAV, AIFF, FLAC and Ogg Vorbis
// files, each also cut short and with a header that promises more audio than
// the file holds. Every seed starts with the byte that picks its extension.

#include "InputFileNames.h"
#include "OggPages.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <vector>

namespace
{
enum Format : juce::uint8 { wav, aiff, flac, ogg };

struct Seed
{
    Format format;
    juce::MemoryBlock bytes;
};

struct Recipe
{
    Format format;
    int channels, bitsPerSample;
    double sampleRate;
    int numSamples;
};

std::unique_ptr<juce::AudioFormat> makeFormat (Format format)
{
    switch (format)
    {
        case wav:  return std::make_unique<juce::WavAudioFormat>();
        case aiff: return std::make_unique<juce::AiffAudioFormat>();
        case flac: return std::make_unique<juce::FlacAudioFormat>();
        case ogg:  return std::make_unique<juce::OggVorbisAudioFormat>();
    }

    return {};
}

/** A sine with a little noise on it, loud enough to use every bit. */
juce::AudioBuffer<float> makeSignal (int channels, int numSamples)
{
    juce::AudioBuffer<float> audio (channels, numSamples);
    juce::Random random (7);

    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < numSamples; ++i)
            audio.setSample (ch, i, 0.7f * (float) std::sin (0.2 * i + ch) + 0.1f * (random.nextFloat() - 0.5f));

    return audio;
}

juce::MemoryBlock encode (const Recipe& recipe)
{
    juce::MemoryBlock bytes;
    const auto format = makeFormat (recipe.format);
    // The writer owns the stream and finishes the header when it goes.
    std::unique_ptr<juce::AudioFormatWriter> writer (
        format->createWriterFor (new juce::MemoryOutputStream (bytes, false), recipe.sampleRate,
                                 (unsigned int) recipe.channels, recipe.bitsPerSample, {}, 0));

    if (writer == nullptr || ! writer->writeFromAudioSampleBuffer (makeSignal (recipe.channels, recipe.numSamples),
                                                                     0, recipe.numSamples))
    {
        std::fprintf (stderr, "cannot encode a seed in format %d\n", (int) recipe.format);
        std::exit (1);
    }

    writer.reset();
    return bytes;
}

juce::uint8* at (juce::MemoryBlock& bytes, size_t offset)
{
    return static_cast<juce::uint8*> (bytes.getData()) + offset;
}

/** Where a four-character chunk name first appears, or the block's size. */
size_t find (const juce::MemoryBlock& bytes, const char* name)
{
    const auto* data = static_cast<const char*> (bytes.getData());

    for (size_t i = 0; i + 4 <= bytes.getSize(); ++i)
        if (std::memcmp (data + i, name, 4) == 0)
            return i;

    return bytes.getSize();
}

void scaleLittleEndian32 (juce::MemoryBlock& bytes, size_t offset, juce::uint32 factor)
{
    const auto value = juce::ByteOrder::swapIfBigEndian (juce::ByteOrder::littleEndianInt (at (bytes, offset)) * factor);
    std::memcpy (at (bytes, offset), &value, 4);
}

void scaleBigEndian32 (juce::MemoryBlock& bytes, size_t offset, juce::uint32 factor)
{
    const auto value = juce::ByteOrder::swapIfLittleEndian (juce::ByteOrder::bigEndianInt (at (bytes, offset)) * factor);
    std::memcpy (at (bytes, offset), &value, 4);
}

// The header's promise of samples, made larger by factor; the audio stays as it is.

void promiseMoreWav (juce::MemoryBlock& bytes, juce::uint32 factor)
{
    scaleLittleEndian32 (bytes, find (bytes, "data") + 4, factor);
}

void promiseMoreAiff (juce::MemoryBlock& bytes, juce::uint32 factor)
{
    scaleBigEndian32 (bytes, find (bytes, "COMM") + 10, factor); // the number of sample frames
    scaleBigEndian32 (bytes, find (bytes, "SSND") + 4, factor);
}

void promiseMoreFlac (juce::MemoryBlock& bytes, juce::uint32 factor)
{
    // The stream information block's 36-bit total: the low 4 bits of byte 21
    // and bytes 22 to 25 of the file.
    auto* field = at (bytes, 21);
    auto total = (juce::uint64) (field[0] & 0x0f);

    for (int i = 1; i <= 4; ++i)
        total = (total << 8) | field[i];

    total *= factor;
    field[0] = (juce::uint8) ((field[0] & 0xf0) | ((total >> 32) & 0x0f));

    for (int i = 4; i >= 1; --i, total >>= 8)
        field[i] = (juce::uint8) (total & 0xff);
}

void promiseMore (Format format, juce::MemoryBlock& bytes, juce::uint32 factor)
{
    switch (format)
    {
        case wav:  promiseMoreWav (bytes, factor); break;
        case aiff: promiseMoreAiff (bytes, factor); break;
        case flac: promiseMoreFlac (bytes, factor); break;
        case ogg:  ostrel::render::test::promiseMoreOggSamples (bytes, factor); break;
    }
}

juce::MemoryBlock firstBytes (const juce::MemoryBlock& bytes, size_t count)
{
    return { bytes.getData(), juce::jmin (count, bytes.getSize()) };
}

std::vector<Seed> seedsFor (const Recipe& recipe)
{
    const auto whole = encode (recipe);
    std::vector<Seed> seeds { { recipe.format, whole },
                              { recipe.format, firstBytes (whole, whole.getSize() / 2) },
                              { recipe.format, firstBytes (whole, whole.getSize() * 9 / 10) } };

    for (const juce::uint32 factor : { 2u, 50u })
    {
        auto lying = whole;
        promiseMore (recipe.format, lying, factor);
        seeds.push_back ({ recipe.format, lying });
    }

    return seeds;
}

std::vector<Seed> allSeeds()
{
    // Short files, so that each run reads them quickly; Ogg Vorbis at a
    // rate its encoder takes.
    const Recipe recipes[] {
        { wav, 1, 8, 8000.0, 300 },   { wav, 2, 16, 8000.0, 300 },   { wav, 1, 24, 8000.0, 300 },
        { wav, 2, 32, 8000.0, 300 },  { aiff, 1, 16, 8000.0, 300 },  { aiff, 2, 24, 8000.0, 300 },
        { flac, 1, 16, 8000.0, 300 }, { flac, 2, 24, 8000.0, 300 },  { ogg, 1, 16, 22050.0, 30000 },
        { ogg, 2, 16, 22050.0, 30000 },
    };

    std::vector<Seed> seeds;

    for (const auto& recipe : recipes)
        for (auto& seed : seedsFor (recipe))
            seeds.push_back (std::move (seed));

    return seeds;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf (stderr, "usage: %s <seed folder>\n", argv[0]);
        return 2;
    }

    const juce::File folder (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]));
    folder.deleteRecursively();

    if (! folder.createDirectory())
    {
        std::fprintf (stderr, "cannot create %s\n", folder.getFullPathName().toRawUTF8());
        return 1;
    }

    int count = 0;

    for (const auto& seed : allSeeds())
    {
        juce::MemoryBlock bytes;
        bytes.append (&seed.format, 1);
        bytes.append (seed.bytes.getData(), seed.bytes.getSize());
        const auto name = "seed-" + juce::String (count++).paddedLeft ('0', 3) + "-"
                          + juce::String (ostrel::test::fuzzInputExtensions()[seed.format]).substring (1);

        if (! folder.getChildFile (name).replaceWithData (bytes.getData(), bytes.getSize()))
            return 1;
    }

    std::printf ("input seeds: %d files in %s\n", count, folder.getFullPathName().toRawUTF8());
    return 0;
}
