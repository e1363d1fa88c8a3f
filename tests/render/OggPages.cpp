/*
 * Rewrites the last page of an Ogg file in memory: its end position first, then the checksum,
 * which covers that position.
 */
#include "OggPages.h"

#include <cstring>

namespace ostrel::render::test
{
namespace
{
juce::uint32 pageChecksum (const juce::uint8* page, size_t size)
{
    juce::uint32 crc = 0;

    for (size_t i = 0; i < size; ++i)
    {
        crc ^= (juce::uint32) page[i] << 24;

        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 0x80000000u) != 0 ? (crc << 1) ^ 0x04c11db7u : crc << 1;
    }

    return crc;
}

size_t lastPageStart (const juce::MemoryBlock& file)
{
    const auto* data = static_cast<const char*> (file.getData());
    size_t last = 0;

    // Each later match replaces the earlier one; without a match the result is 0.
    for (size_t i = 0; i + 4 <= file.getSize(); ++i)
        if (std::memcmp (data + i, "OggS", 4) == 0)
            last = i;

    return last;
}
} // namespace

void promiseMoreOggSamples (juce::MemoryBlock& file, juce::uint64 factor)
{
    const auto start = lastPageStart (file);
    auto* page = static_cast<juce::uint8*> (file.getData()) + start;
    // With factor 2, a position of 132300 is stored as 264600, little-endian on either kind of
    // machine.
    const auto position = juce::ByteOrder::swapIfBigEndian (juce::ByteOrder::littleEndianInt64 (page + 6) * factor);
    std::memcpy (page + 6, &position, 8);

    // Ogg computes the checksum with its own four bytes set to zero, so they must be cleared
    // first.
    std::memset (page + 22, 0, 4);
    const auto crc = juce::ByteOrder::swapIfBigEndian (pageChecksum (page, file.getSize() - start));
    std::memcpy (page + 22, &crc, 4);
}
} // namespace ostrel::render::test
