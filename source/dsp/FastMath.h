#pragma once

#include "FloatBits.h"

#include <cmath>
#include <cstdint>
#include <limits>

namespace ostrel::dsp::fastmath
{
// The transcendental functions of the signal path, in one place.
//
// The per-sample loops call them for every sample, so they are written
// without branches or library calls: range reduction to a small interval, a
// polynomial there, and a power of two put together from its bits. That lets
// the compiler vectorise those loops with SSE2 alone. Within the ranges named
// below each stays within a few units in the last place of the standard
// library's function (tests/FastMathTests.cpp measures the bounds); outside
// them it gives what the standard function gives: infinities, zeros and NaN.
//
// Built with OSTREL_EXACT_MATH, the same names call the standard library, so
// the tests can build the signal path a second time as a reference.

#if OSTREL_EXACT_MATH

inline float exponential (float x) noexcept         { return std::exp (x); }
inline float exponentialNearZero (float x) noexcept { return std::exp (x); }
inline float log10Of (float x) noexcept             { return std::log10 (x); }
inline float decibelsToShow (float gain) noexcept   { return 20.0f * std::log10 (gain); }
inline float power10 (float x) noexcept             { return std::pow (10.0f, x); }
inline float hyperbolicTangent (float x) noexcept   { return std::tanh (x); }
inline float hyperbolicTangentOfSignal (float x) noexcept { return std::tanh (x); }

#else

/** The pieces the functions below are built from, for them alone. */
namespace detail
{
using floatbits::fromBits;
using floatbits::select;
using floatbits::toBits;

/** x limited to lowest..highest; NaN stays NaN. */
inline float clamp (float x, float lowest, float highest) noexcept
{
    return select (x < lowest, lowest, select (x > highest, highest, x));
}

/** Nearest integer (ties to even) of |x| < 2^22, as a float and as an int:
    adding 1.5 * 2^23 drops the fraction in the current rounding mode and
    leaves the integer in the low bits. (No conversion instruction, and
    nothing undefined when x is NaN.) */
struct WholeNumber
{
    float value;
    std::int32_t bits;
};

inline WholeNumber roundToInteger (float x) noexcept
{
    constexpr auto shifter = 12582912.0f;
    const auto shifted = x + shifter;
    return { shifted - shifter, toBits (shifted) - toBits (shifter) };
}

/** 2^n for a whole number n from -126 to 127, made straight from its
    exponent bits. */
inline float powerOfTwo (std::int32_t n) noexcept
{
    return fromBits ((std::int32_t) ((std::uint32_t) (n + 127) << 23));
}

/** y * 2^n for a whole number n from -252 to 254, in two exact steps so that
    each factor is a normal float. */
inline float scaleByPowerOfTwo (float y, std::int32_t n) noexcept
{
    const auto half = n >> 1;
    return y * powerOfTwo (half) * powerOfTwo (n - half);
}

/** magnitude (not negative) with the sign of x: one bit operation, where a
    choice between a value and its negation takes three. */
inline float withSignOf (float magnitude, float x) noexcept
{
    constexpr auto signBit = (std::int32_t) 0x80000000u;
    return fromBits (toBits (magnitude) | (toBits (x) & signBit));
}

// ln 2 as a head with few enough bits that n times it is exact for the
// whole numbers n of a range reduction, and the rest.
constexpr auto ln2Head = 0.693359375f, ln2Tail = -2.12194440e-4f;

constexpr auto infinity = std::numeric_limits<float>::infinity();

/** e^x for x from -87.336 to 88.722, without the checks for the ends. */
inline float exponentialWithinRange (float x) noexcept
{
    // x = n ln2 + r with |r| <= ln2 / 2; ln2 in two parts keeps r exact.
    const auto [n, whole] = roundToInteger (x * 1.44269504f);
    const auto r = (x - n * ln2Head) - n * ln2Tail;

    auto p = 1.9875691500e-4f;
    p = p * r + 1.3981999507e-3f;
    p = p * r + 8.3334519073e-3f;
    p = p * r + 4.1665795894e-2f;
    p = p * r + 1.6666665459e-1f;
    p = p * r + 5.0000001201e-1f;
    return scaleByPowerOfTwo ((p * (r * r) + r) + 1.0f, whole);
}

/** e^(2m) + 1 for m from 0 to 9.5, to the accuracy tanh needs.

    Cheaper than exponentialWithinRange (2m): 2m <= 19, so 2^n is one normal
    float and the scaling one step; the polynomial is a degree lower, fitted
    to e^r on |r| <= ln2 / 2 within 1.1e-8, which tanh's division damps to
    under a tenth of an ulp of its result; and it is evaluated in two
    independent halves (Estrin's scheme), since the loops that call this
    wait on its chain of steps more than on the number of them. */
inline float exponentialOfTwicePlusOne (float m) noexcept
{
    // 2m = n ln2 + r; the 2 goes into the constant (doubling is exact, so n
    // is the same) and m * 2 log2 e need not wait for 2m.
    const auto [n, whole] = roundToInteger (m * 2.88539008f);
    const auto r = (2.0f * m - n * ln2Head) - n * ln2Tail;

    const auto r2 = r * r;
    const auto p = (1.6666576266e-1f * r + 0.5f)
                   + r2 * ((8.3631752059e-3f * r + 4.1666373610e-2f) + 1.3941113139e-3f * r2);

    // With q = e^r - 1 = r + r^2 p, e^2m + 1 = 2^n q + (2^n + 1): the sum in
    // brackets is exact and waits for nothing, which takes a step and a
    // rounding off the chain.
    const auto scale = powerOfTwo (whole);
    return (p * r2 + r) * scale + (scale + 1.0f);
}
} // namespace detail

/** e^x for |x| <= 1/64 by its series to x^4, which leaves out less than
    1e-11: a shorter chain of steps than exponential(), for a loop in which
    each step waits for the last. */
inline float exponentialNearZero (float x) noexcept
{
    return 1.0f + (x + (x * x) * (0.5f + x * (1.0f / 6.0f + x * (1.0f / 24.0f))));
}

/** e^x, accurate from -87.336 (the smallest normal result) to 88.722 (the
    largest finite one); 0 below, infinity above. */
inline float exponential (float x) noexcept
{
    constexpr auto lowest = -87.3365479f, highest = 88.7228394f;
    const auto result = detail::exponentialWithinRange (detail::clamp (x, lowest, highest));
    return floatbits::select (x < lowest, 0.0f, floatbits::select (x > highest, detail::infinity, result));
}

/** 20 log10 x, for a positive normal x, within 3e-5 dB: a level to show,
    not to compute with. Its chain of steps is a third of log10Of's, and
    what waits on it at the end of a block is the next block. */
inline float decibelsToShow (float gain) noexcept
{
    // gain = 2^e m with m from sqrt(1/2) to sqrt(2), f = m - 1; the dB of
    // 1 + f over f fitted at Chebyshev points, in Estrin's scheme.
    const auto shifted = (std::int32_t) ((std::uint32_t) floatbits::toBits (gain) - 0x3f3504f3u);
    const auto e = (float) (shifted >> 23);
    const auto f = floatbits::fromBits ((shifted & 0x007fffff) + 0x3f3504f3) - 1.0f;

    const auto f2 = f * f;
    const auto low = -4.342031f * f + 8.68592167f;
    const auto middle = -2.20911336f * f + 2.88943982f;
    const auto high = -1.21790278f * f + 1.90791714f;
    return f * (low + f2 * (middle + f2 * high)) + e * 6.02059991f;
}

/** log10 x, accurate for positive normal x; -infinity at 0, infinity at
    infinity, NaN below 0. (Denormals, flushed to zero in the processor, get
    a rough value.) */
inline float log10Of (float x) noexcept
{
    // x = 2^e m with m from sqrt(1/2) to sqrt(2), so f = m - 1 is small.
    const auto shifted = (std::int32_t) ((std::uint32_t) floatbits::toBits (x) - 0x3f3504f3u);
    const auto e = (float) (shifted >> 23);
    const auto f = floatbits::fromBits ((shifted & 0x007fffff) + 0x3f3504f3) - 1.0f;

    const auto f2 = f * f;
    auto p = 7.0376836292e-2f;
    p = p * f - 1.1514610310e-1f;
    p = p * f + 1.1676998740e-1f;
    p = p * f - 1.2420140846e-1f;
    p = p * f + 1.4249322787e-1f;
    p = p * f - 1.6668057665e-1f;
    p = p * f + 2.0000714765e-1f;
    p = p * f - 2.4999993993e-1f;
    p = p * f + 3.3333331174e-1f;
    const auto y = f * (f2 * p) - 0.5f * f2; // ln (1 + f) - f

    // log10 e and log10 2 each as a short head and a tail, smallest terms first.
    auto result = (f + y) * 7.00731903251827651129e-4f;
    result += y * 4.3359375e-1f;
    result += f * 4.3359375e-1f;
    result += e * 2.48745663981195213739e-4f;
    result += e * 3.0078125e-1f;

    // (& rather than &&, which would be a branch.)
    const bool isZero = (x <= 0.0f) & (x >= 0.0f), isInfinite = x > std::numeric_limits<float>::max();
    const auto special = floatbits::select (isZero, -detail::infinity,
                                            floatbits::select (isInfinite, x, std::numeric_limits<float>::quiet_NaN()));
    return floatbits::select ((x > 0.0f) & ! isInfinite, result, special);
}

/** 10^x, accurate from -37.93 (the smallest normal result) to 38.53 (the
    largest finite one); 0 below, infinity above. */
inline float power10 (float x) noexcept
{
    constexpr auto lowest = -37.9297791f, highest = 38.5318394f;
    const auto clamped = detail::clamp (x, lowest, highest);

    // x = n log10(2) + r with |r| <= log10(2) / 2.
    const auto [n, whole] = detail::roundToInteger (clamped * 3.32192809f);
    const auto r = (clamped - n * 3.0078125e-1f) - n * 2.48745663981195213739e-4f;

    auto p = 2.063216740311022e-1f;
    p = p * r + 5.420251702225484e-1f;
    p = p * r + 1.171292686296281f;
    p = p * r + 2.034649854009453f;
    p = p * r + 2.650948748208892f;
    p = p * r + 2.302585167056758f;
    const auto result = detail::scaleByPowerOfTwo (p * r + 1.0f, whole);

    return floatbits::select (x < lowest, 0.0f, floatbits::select (x > highest, detail::infinity, result));
}

/** tanh x for any x, within 1.2e-7 of it (absolute, not relative; an ulp
    of 1): for samples, where that lies 138 dB below full scale. One formula
    throughout, 1 - 2 / (e^2|x| + 1), without hyperbolicTangent's series near
    zero, whose relative accuracy a signal does not need; 0 still gives
    exactly 0. */
inline float hyperbolicTangentOfSignal (float x) noexcept
{
    // 1 in float beyond |x| = 9.02.
    const auto magnitude = std::abs (x);
    const auto limited = floatbits::select (magnitude > 9.5f, 9.5f, magnitude);
    return detail::withSignOf (1.0f - 2.0f / detail::exponentialOfTwicePlusOne (limited), x);
}

/** tanh x for any x. */
inline float hyperbolicTangent (float x) noexcept
{
    // Near zero an odd polynomial keeps the relative accuracy; its two
    // halves are worked out side by side, for a shorter chain of steps.
    const auto x2 = x * x, x4 = x2 * x2;
    const auto high = -5.70498872745e-3f * x4 + (2.06390887954e-2f * x2 - 5.37397155531e-2f);
    const auto low = 1.33314422036e-1f * x2 - 3.33332819422e-1f;
    const auto nearZero = ((high * x4 + low) * x2) * x + x;

    return floatbits::select (std::abs (x) < 0.625f, nearZero, hyperbolicTangentOfSignal (x));
}

#endif

/** The factor e^x by which something decays or glides in a given time
    (x <= 0). Times many samples long give an x near zero, where the short
    series is as accurate and quicker. */
inline float decayFactor (float x) noexcept
{
    return x >= -1.0f / 64.0f ? exponentialNearZero (x) : exponential (x);
}
} // namespace ostrel::dsp::fastmath
