// The fast transcendental functions against the standard library's, one by
// one in units in the last place, and the whole processor against the signal
// path built with the standard functions.

#include "ExactSignalPath.h"
#include "MusicLikeSignal.h"
#include "plugin/PluginProcessor.h"
#include "dsp/FastMath.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <tuple>

namespace
{
using namespace ostrel::dsp::fastmath;

// Floats in the order of their values as consecutive integers, so that the
// distance between two of them counts the floats in between (ulp).
std::int64_t floatOrdinal (float x)
{
    std::int32_t bits;
    std::memcpy (&bits, &x, sizeof bits);
    return bits < 0 ? -(std::int64_t) (bits & 0x7fffffff) : (std::int64_t) bits;
}

float floatAtOrdinal (std::int64_t ordinal)
{
    const auto bits = ordinal < 0 ? (std::uint32_t) (0x80000000u | (std::uint32_t) -ordinal) : (std::uint32_t) ordinal;
    float x;
    std::memcpy (&x, &bits, sizeof x);
    return x;
}

struct UlpError
{
    std::int64_t largest = 0;
    float where = 0.0f;
    std::int64_t valuesTried = 0;
};

/** The largest distance in ulp between fast and exact over every step-th
    float from lowest to highest. */
template <typename Fast, typename Exact>
UlpError measure (Fast fast, Exact exact, float lowest, float highest, std::int64_t step)
{
    UlpError error;

    for (auto ordinal = floatOrdinal (lowest); ordinal <= floatOrdinal (highest); ordinal += step)
    {
        const auto x = floatAtOrdinal (ordinal);
        const auto distance = std::abs (floatOrdinal (fast (x)) - floatOrdinal (exact (x)));
        ++error.valuesTried;

        if (distance > error.largest)
            error = { distance, x, error.valuesTried };
    }

    return error;
}

using Function = float (*) (float);

struct AccuracyCase
{
    const char* name;
    Function fast, exact;
    float lowest, highest;
    std::int64_t step;  // every step-th float of the range; 1 for every one
    std::int64_t bound; // ulp
};

std::ostream& operator<< (std::ostream& out, const AccuracyCase& c) { return out << c.name; }

float stdExp (float x)   { return std::exp (x); }
float stdLog10 (float x) { return std::log10 (x); }
float stdPow10 (float x) { return std::pow (10.0f, x); }
float stdTanh (float x)  { return std::tanh (x); }

constexpr auto smallestNormal = std::numeric_limits<float>::min();
constexpr auto largestFloat = std::numeric_limits<float>::max();

// Each function over the whole range where it is meant to be accurate (the
// signal path uses parts of these), sampled at a prime step so the samples
// fall on all kinds of mantissas; every float of the stretches the signal
// path leans on most, and where a method changes.
const AccuracyCase accuracyCases[] {
    { "exp, whole finite range", exponential, stdExp, -87.3365479f, 88.7228394f, 401, 1 },
    { "exp, release coefficients", exponential, stdExp, -1.0e-2f, -1.0e-5f, 7, 1 },
    { "exp near zero, by its series", exponentialNearZero, stdExp, -1.0f / 64.0f, 1.0f / 64.0f, 61, 1 },
    { "log10, all normal floats", log10Of, stdLog10, smallestNormal, largestFloat, 401, 3 },
    { "log10, every float of one octave", log10Of, stdLog10, 0.5f, 2.0f, 1, 3 },
    { "pow10, whole finite range", power10, stdPow10, -37.9297791f, 38.5318394f, 401, 1 },
    { "pow10, gains of 0 to -100 dB", power10, stdPow10, -5.0f, 0.0f, 61, 1 },
    { "tanh, saturating range", hyperbolicTangent, stdTanh, -30.0f, 30.0f, 401, 2 },
    { "tanh, every float around the change of method", hyperbolicTangent, stdTanh, 0.5f, 1.0f, 1, 2 },
};

class FastFunctionAccuracy : public testing::TestWithParam<AccuracyCase> {};

TEST_P (FastFunctionAccuracy, StaysWithinItsBoundOfTheStandardFunction)
{
    const auto& c = GetParam();
    const auto error = measure (c.fast, c.exact, c.lowest, c.highest, c.step);

    EXPECT_GT (error.valuesTried, 100000);
    EXPECT_LE (error.largest, c.bound) << "at x = " << error.where << ": fast " << c.fast (error.where)
                                       << ", standard " << c.exact (error.where);
}

INSTANTIATE_TEST_SUITE_P (Ranges, FastFunctionAccuracy, testing::ValuesIn (accuracyCases));

// The signal's tanh is held to an absolute bound, not to ulp: near zero it
// gives up relative accuracy a sample does not need. Prime steps, finer
// where the largest errors lie.
TEST (FastFunctionAccuracy, TangentOfASignalStaysWithinItsAbsoluteBound)
{
    for (const auto& [lowest, highest, step] : { std::tuple (-1.0f, 1.0f, 211), std::tuple (-30.0f, 30.0f, 401) })
    {
        auto largest = 0.0f, where = 0.0f;

        for (auto ordinal = floatOrdinal (lowest); ordinal <= floatOrdinal (highest); ordinal += step)
        {
            const auto x = floatAtOrdinal (ordinal);
            const auto error = std::abs (hyperbolicTangentOfSignal (x) - std::tanh (x));

            if (error > largest)
                std::tie (largest, where) = std::tuple (error, x);
        }

        EXPECT_LE (largest, 1.2e-7f) << "at x = " << where;
    }
}

// A meter's level is held to an absolute bound in dB, far below the tenth
// of a dB a meter shows, over the levels it shows and beyond, with every
// float of one octave; full scale reads exactly 0 dB.
TEST (FastFunctionAccuracy, DecibelsToShowStayWithinTheirAbsoluteBound)
{
    for (const auto& [lowest, highest, step] : { std::tuple (0.5f, 2.0f, 1), std::tuple (1.0e-4f, 1.0e4f, 401) })
    {
        auto largest = 0.0, where = 0.0;

        for (auto ordinal = floatOrdinal (lowest); ordinal <= floatOrdinal (highest); ordinal += step)
        {
            const auto x = floatAtOrdinal (ordinal);
            const auto error = std::abs ((double) decibelsToShow (x) - 20.0 * std::log10 ((double) x));

            if (error > largest)
                std::tie (largest, where) = std::tuple (error, x);
        }

        EXPECT_LE (largest, 1.0e-4) << "at x = " << where;
    }

    EXPECT_EQ (decibelsToShow (1.0f), 0.0f);
}

struct SpecialValue
{
    const char* name;
    Function fast, exact;
    float x;
};

std::ostream& operator<< (std::ostream& out, const SpecialValue& c) { return out << c.name; }

constexpr auto infinity = std::numeric_limits<float>::infinity();
constexpr auto notANumber = std::numeric_limits<float>::quiet_NaN();

// Exact results the signal path relies on (no gain reduction is a gain of
// exactly 1, silence stays silence) and the values outside the ranges.
const SpecialValue specialValues[] {
    { "exp(0)", exponential, stdExp, 0.0f },               { "exp(-110)", exponential, stdExp, -110.0f },
    { "exp(100)", exponential, stdExp, 100.0f },           { "exp(-inf)", exponential, stdExp, -infinity },
    { "exp(inf)", exponential, stdExp, infinity },         { "exp(NaN)", exponential, stdExp, notANumber },
    { "log10(1)", log10Of, stdLog10, 1.0f },               { "log10(10)", log10Of, stdLog10, 10.0f },
    { "log10(0)", log10Of, stdLog10, 0.0f },               { "log10(inf)", log10Of, stdLog10, infinity },
    { "log10(-1)", log10Of, stdLog10, -1.0f },             { "log10(NaN)", log10Of, stdLog10, notANumber },
    { "pow10(0)", power10, stdPow10, 0.0f },               { "pow10(-0)", power10, stdPow10, -0.0f },
    { "pow10(1)", power10, stdPow10, 1.0f },               { "pow10(-50)", power10, stdPow10, -50.0f },
    { "pow10(50)", power10, stdPow10, 50.0f },             { "pow10(NaN)", power10, stdPow10, notANumber },
    { "tanh(0)", hyperbolicTangent, stdTanh, 0.0f },       { "tanh(20)", hyperbolicTangent, stdTanh, 20.0f },
    { "tanh(-inf)", hyperbolicTangent, stdTanh, -infinity }, { "tanh(NaN)", hyperbolicTangent, stdTanh, notANumber },
    { "signal tanh(0)", hyperbolicTangentOfSignal, stdTanh, 0.0f },
    { "signal tanh(-inf)", hyperbolicTangentOfSignal, stdTanh, -infinity },
    { "signal tanh(NaN)", hyperbolicTangentOfSignal, stdTanh, notANumber },
};

class FastFunctionSpecialValue : public testing::TestWithParam<SpecialValue> {};

TEST_P (FastFunctionSpecialValue, EqualsTheStandardFunction)
{
    const auto& c = GetParam();
    const auto fast = c.fast (c.x), exact = c.exact (c.x);

    if (std::isnan (exact))
        EXPECT_TRUE (std::isnan (fast)) << fast;
    else
        EXPECT_EQ (fast, exact);
}

INSTANTIATE_TEST_SUITE_P (Values, FastFunctionSpecialValue, testing::ValuesIn (specialValues));

//==============================================================================
struct ProcessorSetting
{
    const char* name;
    std::vector<std::pair<const char*, float>> parameters;
};

std::ostream& operator<< (std::ostream& out, const ProcessorSetting& s) { return out << s.name; }

const ProcessorSetting processorSettings[] {
    { "defaults", {} },
    { "heavy", { { "threshold", -30.0f }, { "ratio", 8.0f }, { "mojo", 100.0f }, { "mix", 100.0f } } },
    { "parallel, fixed release, gains",
      { { "threshold", -24.0f }, { "ratio", 4.0f }, { "attack", 0.5f }, { "autorelease", 0.0f }, { "release", 80.0f },
        { "mojo", 40.0f }, { "mix", 50.0f }, { "input", 6.0f }, { "output", -3.0f }, { "autogain", 0.0f } } },
};

double decibels (double ratio) { return 20.0 * std::log10 (ratio); }

class FastMathInTheProcessor : public testing::TestWithParam<ProcessorSetting> {};

TEST_P (FastMathInTheProcessor, MatchesTheSignalPathWithStandardMathsWithinRoundingNoise)
{
    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 512;
    constexpr juce::int64 seed = 7;

    OstrelCompressorAudioProcessor processor;
    for (const auto& [id, value] : GetParam().parameters)
        processor.apvts.getParameter (id)->setValueNotifyingHost (processor.apvts.getParameter (id)->convertTo0to1 (value));
    processor.setMojoSeed (seed);
    processor.prepareToPlay (sampleRate, blockSize);

    const auto programme = ostrel::bench::MusicLikeSignal::renderStereo (sampleRate, 4.0);
    const auto length = (int) programme.size() / 2;
    juce::AudioBuffer<float> fast (2, length), exact (2, length);
    for (int ch = 0; ch < 2; ++ch)
    {
        fast.copyFrom (ch, 0, programme.data() + ch * length, length);
        exact.copyFrom (ch, 0, programme.data() + ch * length, length);
    }

    juce::MidiBuffer midi;
    for (int start = 0; start < length; start += blockSize)
    {
        juce::AudioBuffer<float> block (fast.getArrayOfWritePointers(), 2, start, juce::jmin (blockSize, length - start));
        processor.processBlock (block, midi);
    }

    ostrel_exact::processWithExactMaths (exact, processor.readSettings(), sampleRate, blockSize, seed);

    // The rounding of float arithmetic is near -140 dB of the signal, and
    // the envelope and filters carry a little of it forward; a wrong
    // function or a different wiring shows at -80 dB or far above.
    auto largestDifference = 0.0, differencePower = 0.0, signalPower = 0.0;
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < length; ++i)
        {
            const auto difference = (double) fast.getSample (ch, i) - (double) exact.getSample (ch, i);
            largestDifference = std::max (largestDifference, std::abs (difference));
            differencePower += difference * difference;
            signalPower += (double) exact.getSample (ch, i) * exact.getSample (ch, i);
        }

    const auto peak = (double) exact.getMagnitude (0, length);
    ASSERT_GT (peak, 0.1);
    const auto largestDb = decibels (largestDifference / peak);
    const auto rmsDb = decibels (std::sqrt (differencePower / signalPower));
    EXPECT_LT (largestDb, -110.0);
    EXPECT_LT (rmsDb, -120.0);
    RecordProperty ("largest difference, dB below the peak", juce::String (largestDb, 1).toStdString());
    RecordProperty ("RMS difference, dB below the signal's", juce::String (rmsDb, 1).toStdString());
}

INSTANTIATE_TEST_SUITE_P (Settings, FastMathInTheProcessor, testing::ValuesIn (processorSettings));
} // namespace
