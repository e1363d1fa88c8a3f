#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <cstring>
#include <utility>

namespace ostrel::dsp
{
// Vector lanes for the loops whose samples the compiler cannot line up by
// itself: the four allpass branches of the oversampler, a recursion unrolled
// over eight samples, sums kept apart in lanes. They are the compiler's own
// vector types (GCC and Clang), not intrinsics, so the same code builds for
// SSE2 and for AVX2 (see OSTREL_VECTOR_CLONES below) and each lane does the
// operations written, in the order written.
//
// A 32-byte vector is returned and passed in a different way by code built
// with AVX and without it (what -Wpsabi warns of), and the clones are built
// both ways. So no function takes or returns one by value: the helpers below
// take references, and the rest stays inside one function.
using Float2 = float __attribute__ ((vector_size (8)));
using Float4 = float __attribute__ ((vector_size (16)));
using Mask4 = std::int32_t __attribute__ ((vector_size (16)));
using Float8 = float __attribute__ ((vector_size (32)));
using Mask8 = std::int32_t __attribute__ ((vector_size (32)));
using Double4 = double __attribute__ ((vector_size (32)));

template <typename Lanes>
constexpr int numLanes = (int) (sizeof (Lanes) / sizeof (Lanes {}[0]));

/** Four floats as doubles. Lane by lane, which the compiler (GCC 12) builds
    as one 256-bit conversion where it has AVX; its __builtin_convertvector
    goes by halves. */
forcedinline void convert (const Float4& floats, Double4& doubles) noexcept
{
    doubles = Double4 { floats[0], floats[1], floats[2], floats[3] };
}

/** Lanes from consecutive floats, which need not be aligned. */
template <typename Lanes>
forcedinline void load (Lanes& lanes, const float* source) noexcept
{
    std::memcpy (&lanes, source, sizeof lanes);
}

template <typename Lanes>
forcedinline void store (float* destination, const Lanes& lanes) noexcept
{
    std::memcpy (destination, &lanes, sizeof lanes);
}

template <typename Lanes, std::size_t... lane>
forcedinline void fillFromFirst (Lanes& lanes, const Lanes& first, std::index_sequence<lane...>) noexcept
{
    lanes = __builtin_shufflevector (first, first, ((void) lane, 0)...);
}

/** Every lane set to x, as one broadcast of the first: built from x
    itself, GCC 12 inserts it lane by lane. */
template <typename Lanes, typename Element>
forcedinline void fill (Lanes& lanes, Element x) noexcept
{
    Lanes first {};
    first[0] = x;
    fillFromFirst (lanes, first, std::make_index_sequence<(size_t) numLanes<Lanes>> {});
}

/** Each lane's magnitude: its sign bit cleared, NaN staying NaN. */
forcedinline void takeMagnitudes (Float8& x) noexcept { x = (Float8) ((Mask8) x & 0x7fffffff); }

/** largest = max (largest, x), lane by lane; a NaN in x is passed over. */
template <typename Lanes>
forcedinline void keepLarger (Lanes& largest, const Lanes& x) noexcept
{
    largest = largest < x ? x : largest;
}

/** The largest of eight lanes, by halves: three steps, not eight. Lanes
    that keepLarger() built from zeros hold no NaN and none below zero, and
    the order of the steps does not matter to them. */
template <typename Lanes>
forcedinline auto largestLane (const Lanes& lanes) noexcept
{
    static_assert (numLanes<Lanes> == 8);
    auto x = lanes;
    keepLarger (x, (Lanes) __builtin_shufflevector (x, x, 4, 5, 6, 7, 0, 1, 2, 3));
    keepLarger (x, (Lanes) __builtin_shufflevector (x, x, 2, 3, 0, 1, 6, 7, 4, 5));
    keepLarger (x, (Lanes) __builtin_shufflevector (x, x, 1, 0, 3, 2, 5, 4, 7, 6));
    return x[0];
}

/** Whether any lane, taking the lanes as integers, is above threshold: one
    comparison, then its result's quarters joined, in registers, rather than
    a fold of maxima across the lanes. */
forcedinline bool anyLaneAbove (const Mask8& lanes, std::int32_t threshold) noexcept
{
    using Halves = std::int64_t __attribute__ ((vector_size (16)));
    const auto above = lanes > threshold;
    const auto either = (Halves) (__builtin_shufflevector (above, above, 0, 1, 2, 3)
                                  | __builtin_shufflevector (above, above, 4, 5, 6, 7));
    return (either[0] | either[1]) != 0;
}

} // namespace ostrel::dsp

// The signal path is built twice, for plain SSE2 and for AVX2 with fused
// multiply-adds (x86-64-v3), and the loader picks the version the processor
// runs, so one binary still runs on every x86-64 machine. Only the function
// that runs a block carries the versions (OSTREL_PATH_CLONES): every stage it
// calls is built into each version of it, so that a block is one function,
// with no calls, spills and reloads between the stages. Across our source
// files that takes the link-time inlining of Release builds (see
// cmake/LinkTimeOptimisation.cmake); elsewhere the stages of other files are
// called as built for any x86-64. The fused version's samples match the
// other's to rounding.
//
// The path is built a third time for AVX-512 (x86-64-v4), OSTREL_WIDE_PATH,
// which the loader does not pick: see processorRunsWidePath() below.
//
// OSTREL_VECTOR_CLONES, AVX2 without fusing, is for a loop that must give the
// same samples bit for bit in every version; OSTREL_FMA_CLONES for one outside
// the path. Each goes on the declaration and on the definition, and is called
// from its own source file only: GCC 12, inlining at link time, loses the
// plain version of one called from another file. (Clang 14 builds an "arch="
// version but then picks it on any processor, so there it stays plain AVX2;
// nor does it build stages into versions, so there the path calls them.)
//
// Not under ThreadSanitizer: the loader runs the chooser before the
// sanitizer's runtime is set up, and the chooser is instrumented too.
#if defined(__SANITIZE_THREAD__)
#define OSTREL_THREAD_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define OSTREL_THREAD_SANITIZER 1
#endif
#endif

#if defined(__x86_64__) && defined(__linux__) && (defined(__GNUC__) || defined(__clang__)) && ! OSTREL_EXACT_MATH      \
    && ! OSTREL_THREAD_SANITIZER
#define OSTREL_VECTOR_CLONES __attribute__ ((target_clones ("avx2", "default")))
#if defined(__clang__)
#define OSTREL_FMA_CLONES OSTREL_VECTOR_CLONES
#define OSTREL_PATH_CLONES OSTREL_VECTOR_CLONES
#else
#define OSTREL_FMA_CLONES __attribute__ ((target_clones ("arch=x86-64-v3", "default")))
#define OSTREL_PATH_CLONES OSTREL_FMA_CLONES __attribute__ ((flatten))
#define OSTREL_WIDE_PATH __attribute__ ((target ("arch=x86-64-v4"))) __attribute__ ((flatten))
#define OSTREL_HAS_WIDE_PATH 1
#endif
#else
#define OSTREL_VECTOR_CLONES
#define OSTREL_FMA_CLONES
#define OSTREL_PATH_CLONES
#endif

#if ! defined(OSTREL_HAS_WIDE_PATH)
#define OSTREL_WIDE_PATH
#define OSTREL_HAS_WIDE_PATH 0
#endif

namespace ostrel::dsp
{
/** Whether the processor runs the path's AVX-512 (x86-64-v4) version,
    OSTREL_WIDE_PATH. The caller, not the loader, chooses it, and not for the
    shortest blocks: there its wider loops cost more to set up than their
    lanes save (see SignalPath::widePathFrom). It fuses the same
    multiply-adds as the AVX2 version, and its lanes do the same steps in the
    same order, so its samples are the same. */
inline bool processorRunsWidePath() noexcept
{
#if OSTREL_HAS_WIDE_PATH
    __builtin_cpu_init();
    return __builtin_cpu_supports ("x86-64-v4");
#else
    return false;
#endif
}

/** x as a value of its own in a register. In a version that fuses
    multiply-adds, the multiply that made x is not fused into an addition
    that takes it; and a load of x is not merged with loads of the floats
    beside it into one vector load, which would wait for the stores that
    wrote them one at a time. */
forcedinline float inRegister (float x) noexcept
{
#if defined(__SSE__)
    asm("" : "+x"(x));
#endif
    return x;
}
} // namespace ostrel::dsp
