#pragma once

#include <array>

namespace ostrel::test
{
/** The extensions the input fuzzer names its file with, picked by an input's
    first byte modulo their number; the seeds start with their index. */
inline const std::array<const char*, 4>& fuzzInputExtensions()
{
    static const std::array<const char*, 4> extensions { ".wav", ".aiff", ".flac", ".ogg" };
    return extensions;
}
} // namespace ostrel::test
