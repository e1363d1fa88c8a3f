#pragma once

#include <cmath>

namespace ostrel::dsp
{
// The transcendental functions of the signal path, in one place so that the
// hot loops can use versions the compiler is able to vectorise.
inline float exponential (float x) noexcept { return std::exp (x); }
inline float log10Of (float x) noexcept     { return std::log10 (x); }
inline float power10 (float x) noexcept     { return std::pow (10.0f, x); }
inline float hyperbolicTangent (float x) noexcept { return std::tanh (x); }
} // namespace ostrel::dsp
