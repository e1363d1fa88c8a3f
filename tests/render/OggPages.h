#pragma once

#include <juce_core/juce_core.h>

namespace ostrel::render::test
{
/** Multiplies the sample position an Ogg stream's last page ends at, the one
    the file's length is read from, and makes the page's checksum match, so
    the file promises more audio than its pages hold. The file must end with
    that page. */
void promiseMoreOggSamples (juce::MemoryBlock& file, juce::uint64 factor);
} // namespace ostrel::render::test
