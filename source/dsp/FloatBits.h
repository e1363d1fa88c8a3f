#pragma once

#include <cstdint>
#include <cstring>

namespace ostrel::dsp::floatbits
{
// A float's bits as an integer and back, and a choice made on them. The
// per-sample loops choose with these rather than with branches, so that the
// compiler can vectorise them.

inline float fromBits (std::int32_t bits) noexcept
{
    float value;
    std::memcpy (&value, &bits, sizeof value);
    return value;
}

inline std::int32_t toBits (float value) noexcept
{
    std::int32_t bits;
    std::memcpy (&bits, &value, sizeof bits);
    return bits;
}

/** condition ? a : b without a branch. Both values are computed whatever the
    condition, and the choice is made on their bits, which keeps the compiler
    from moving either computation into a branch (where an operation that may
    raise a floating-point exception would stop the loop from vectorising). */
inline float select (bool condition, float a, float b) noexcept
{
    const auto mask = -(std::int32_t) condition;
    return fromBits ((toBits (a) & mask) | (toBits (b) & ~mask));
}
} // namespace ostrel::dsp::floatbits
