#include "OutputStage.h"
#include "FastMath.h"
#include "FloatBits.h"
#include "GainComputer.h"
#include "MojoSaturator.h"
#include "VectorLanes.h"

#include <utility>

#if defined(__SSE__)
#include <immintrin.h>
#endif

namespace ostrel::dsp
{
void OutputStage::prepare (const juce::dsp::ProcessSpec& processSpec, float latencySamples)
{
    sampleRate = (float) processSpec.sampleRate;
    dryDelay.prepare ((int) processSpec.maximumBlockSize, latencySamples);

    for (auto& channel : delayedDry)
        channel.assign (juce::jmax ((size_t) 1, (size_t) processSpec.maximumBlockSize), 0.0f);

    bypassFade = 1.0f - fastmath::exponential (-1.0f / (0.025f * sampleRate));
    averagedCount = 0;
}

void OutputStage::reset (bool startBypassed) noexcept
{
    dryDelay.reset();
    dryPower = wetPower = 0.0f;
    makeUpGain = 1.0f;
    lastSettingsValid = false;
    bypassMix = startBypassed ? 1.0f : 0.0f;
}

namespace
{
struct SumsOfSquares
{
    float dry, wet;
};

// The processed signal ends in the mojo stage's safety clip. The dry one is
// measured as if it did too, or what the clip takes off an over would come
// back as make-up for seconds afterwards; inside the clip it is as it is.
constexpr auto dryClip = MojoSaturator::clipLevel;

forcedinline float limitedLikeTheProcessedPath (float drySample) noexcept
{
    const auto belowHigh = drySample > dryClip ? dryClip : drySample;
    return belowHigh < -dryClip ? -dryClip : belowHigh;
}

/** The same for four samples. On x86 in the two instructions made for it
    (the compiler builds a comparison and a blend for each half): minps and
    maxps give their second operand where the comparison fails, so a NaN
    passes as above. */
forcedinline Float4 limitedLikeTheProcessedPath (const Float4& drySamples) noexcept
{
    Float4 high, low;
    fill (high, dryClip);
    fill (low, -dryClip);
#if defined(__SSE__)
    return _mm_max_ps (low, _mm_min_ps (high, drySamples));
#else
    const auto belowHigh = drySamples > high ? high : drySamples;
    return belowHigh < low ? low : belowHigh;
#endif
}

/** Sums of squares in double precision, in four interleaved partial sums:
    the additions of one no longer wait each for the last. The order moves a
    sum only by a few double roundings, which changes the float it ends as
    only when it lies that close to a float's rounding boundary. The four
    sums are the four lanes of one vector, so that the loop is four samples
    a step with the same additions in the same order. */
struct SquareSums
{
    static constexpr int ways = numLanes<Double4>;

    Double4 dry {}, wet {};

    void add (const float* d, const float* x, size_t numSamples) noexcept
    {
        // Locals, so that the sums stay in registers.
        auto drySums = dry, wetSums = wet;
        size_t i = 0;

        for (; i + ways <= numSamples; i += ways)
        {
            Float4 drySamples, wetSamples;
            load (drySamples, d + i);
            load (wetSamples, x + i);
            Double4 limitedDry, wetValues;
            convert (limitedLikeTheProcessedPath (drySamples), limitedDry);
            convert (wetSamples, wetValues);
            drySums += limitedDry * limitedDry;
            wetSums += wetValues * wetValues;
        }

        for (int k = 0; i < numSamples; ++i, ++k)
        {
            const auto limitedDry = (double) limitedLikeTheProcessedPath (d[i]);
            drySums[k] += limitedDry * limitedDry;
            wetSums[k] += (double) x[i] * (double) x[i];
        }

        dry = drySums;
        wet = wetSums;
    }

    static double total (const Double4& sums) noexcept { return (sums[0] + sums[1]) + (sums[2] + sums[3]); }
};

/** The block's sums of squares, dry and processed. Each channel's sums are
    their own, so that the second channel's additions do not wait for the
    first's: the make-up, and every output sample after it, waits for them. */
SumsOfSquares sumsOfSquares (const juce::dsp::AudioBlock<float>& dry, const juce::dsp::AudioBlock<float>& wet) noexcept
{
    std::array<SquareSums, 2> sums;

    for (size_t ch = 0; ch < dry.getNumChannels(); ++ch)
        sums[ch].add (dry.getChannelPointer (ch), wet.getChannelPointer (ch), dry.getNumSamples());

    // The channels' partial sums joined lane by lane, then the lanes.
    return { (float) SquareSums::total (sums[0].dry + sums[1].dry),
             (float) SquareSums::total (sums[0].wet + sums[1].wet) };
}

/** The gains of the dry and the processed signal, each with the output gain in it. */
struct MixGains
{
    float dry, wet;

    /** One output sample, or eight in lanes, from the dry and processed ones:
        the mix, then the bypass crossfade's step toward the dry one. */
    template <typename Samples>
    forcedinline void mix (Samples& out, const Samples& d, const Samples& x, float bypassMix) const noexcept
    {
        const Samples mixed = dry * d + wet * x;
        out = mixed + bypassMix * (d - mixed);
    }

    /** The same where the crossfade rests fully off, which leaves the mix as it is. */
    template <typename Samples>
    forcedinline void mix (Samples& out, const Samples& d, const Samples& x) const noexcept
    {
        out = dry * d + wet * x;
    }

    float mixSample (float d, float x, float bypassMix) const noexcept
    {
        float out;
        mix (out, d, x, bypassMix);
        return out;
    }
};

/** A float's magnitude as an integer. Without the sign, the order of the
    integers is that of the magnitudes, infinity above every finite float and
    NaN above infinity: the largest, as a float, is the peak, and is not
    finite if any sample was not. */
forcedinline std::int32_t magnitudeBits (float x) noexcept { return floatbits::toBits (x) & 0x7fffffff; }

/** Mixes one channel in place and returns its peak, in one pass: eight
    samples at a time in lanes of our own, then the rest one at a time, as
    the input's screening does (see SignalPath::screenInput()). mixOne (out,
    d, x) mixes one sample or eight. */
template <typename MixOne>
forcedinline float mixChannel (const MixOne& mixOne, const float* d, float* x, int numSamples) noexcept
{
    Mask8 largestLanes {};
    int i = 0;

    for (; i + numLanes<Float8> <= numSamples; i += numLanes<Float8>)
    {
        Float8 drySamples, wetSamples, out;
        load (drySamples, d + i);
        load (wetSamples, x + i);
        mixOne (out, drySamples, wetSamples);
        store (x + i, out);
        takeMagnitudes (out);
        keepLarger (largestLanes, (Mask8) out);
    }

    auto largest = largestLane (largestLanes);

    for (; i < numSamples; ++i)
    {
        float out;
        mixOne (out, inRegister (d[i]), x[i]);
        x[i] = out;
        largest = juce::jmax (largest, magnitudeBits (out));
    }

    return floatbits::fromBits (largest);
}
} // namespace

void OutputStage::correctForChangedSettings() noexcept
{
    const auto moved = std::exchange (curveMoved, false);

    if (! lastSettingsValid)
    {
        lastCurve = curve;
        lastSettingsValid = true;
        return;
    }

    if (! moved
        || (std::abs (curve.getThresholdDb() - lastCurve.getThresholdDb()) <= 0.01f
            && std::abs (curve.getRatio() - lastCurve.getRatio()) <= 0.005f))
        return;

    // Move the processed power by the change in static reduction that the
    // new settings give at the level the detector is taken to see.
    const auto detectedDb = 10.0f * fastmath::log10Of (dryPower + 1e-12f) + 3.0f;
    const auto newReduction = curve.reductionDb (detectedDb);
    const auto oldReduction = lastCurve.reductionDb (detectedDb);
    wetPower = wetPower * fastmath::power10 ((newReduction - oldReduction) / -10.0f);
    lastCurve = curve;
}

void OutputStage::updateAutoGain (float drySquares, float wetSquares, int numChannels, int numSamples) noexcept
{
    const auto count = numChannels * numSamples;

    // Below about -70 dB RMS the averages hold, so silence keeps the make-up.
    if (! (drySquares > 1e-7f * (float) count))
        return;

    if (count != averagedCount)
    {
        averagedCount = count;
        averaging = 1.0f - fastmath::exponential (-(float) numSamples / sampleRate);
        shareOfASquare = averaging / (float) count;
    }

    // Each average moves by its share of the way to the block's mean square,
    // as one multiply-add of the block's sum: every output sample waits for
    // the make-up, and this takes a division and a subtraction off that wait.
    const auto keptDry = (1.0f - averaging) * dryPower;
    const auto keptWet = (1.0f - averaging) * wetPower;
    dryPower = keptDry + shareOfASquare * drySquares;
    wetPower = keptWet + shareOfASquare * wetSquares;

    // The make-up brings the processed power up to the dry one, by 0 to
    // 30 dB: as an amplitude, the square root of their ratio, limited to
    // 1 to 1000 (no logarithm and power of ten a block). Its terms, the
    // averages with a floor of 1e-12, are the same multiply-adds with the
    // floor added before, rather than after, the block's sums.
    const auto dryTerm = (keptDry + 1e-12f) + shareOfASquare * drySquares;
    const auto wetTerm = (keptWet + 1e-12f) + shareOfASquare * wetSquares;
    makeUpGain = std::sqrt (juce::jlimit (1.0f, 1000.0f, dryTerm / wetTerm));
}

float OutputStage::getAutoGainDb() const noexcept { return juce::Decibels::gainToDecibels (makeUpGain); }

OutputStage::Peaks OutputStage::process (const juce::dsp::AudioBlock<float>& wetBlock) noexcept
{
    const auto numChannels = juce::jmin (wetBlock.getNumChannels(), (size_t) 2);
    const auto numSamples = (int) wetBlock.getNumSamples();
    const auto wet = wetBlock.getSubsetChannelBlock (0, numChannels);
    float* dryChannels[2] { delayedDry[0].data(), delayedDry[1].data() };
    const juce::dsp::AudioBlock<float> dry (dryChannels, numChannels, (size_t) numSamples);
    jassert ((size_t) numSamples <= delayedDry[0].size());

    if (numChannels == 0)
        return {};

    dryDelay.process (dry);
    const auto sums = sumsOfSquares (dry, wet);
    correctForChangedSettings();
    updateAutoGain (sums.dry, sums.wet, (int) numChannels, numSamples);

    const auto makeUp = autoGainOn ? makeUpGain : 1.0f;
    const MixGains gains { (1.0f - mix) * outputGain, mix * outputGain * makeUp };
    const auto fade = bypassFade;

    // Once the crossfade has come to rest its step changes nothing, and each
    // channel can go through in one loop the compiler vectorises; with no
    // step at all where it rests fully off.
    const auto nextBypassMix = bypassMix + (bypassTarget - bypassMix) * fade;

    if (floatbits::toBits (nextBypassMix) == floatbits::toBits (bypassMix))
    {
        const auto resting = bypassMix;
        const auto unfaded = [&gains] (auto& out, const auto& d, const auto& x) { gains.mix (out, d, x); };
        const auto faded = [&gains, resting] (auto& out, const auto& d, const auto& x)
        { gains.mix (out, d, x, resting); };

        const auto mixed = [&] (size_t ch)
        {
            const auto* d = dry.getChannelPointer (ch);
            auto* x = wet.getChannelPointer (ch);
            return floatbits::toBits (resting) == 0 ? mixChannel (unfaded, d, x, numSamples)
                                                    : mixChannel (faded, d, x, numSamples);
        };

        // The peaks go back in registers: built in memory a float at a time,
        // they would be read back as one, which waits for the stores.
        const auto left = mixed (0);
        return { left, numChannels > 1 ? mixed (1) : 0.0f };
    }

    std::int32_t largest[2] {};

    for (int i = 0; i < numSamples; ++i)
    {
        bypassMix = bypassMix + (bypassTarget - bypassMix) * fade;

        for (size_t ch = 0; ch < numChannels; ++ch)
        {
            const auto out = gains.mixSample (dry.getSample ((int) ch, i), wet.getSample ((int) ch, i), bypassMix);
            wet.setSample ((int) ch, i, out);
            largest[ch] = juce::jmax (largest[ch], magnitudeBits (out));
        }
    }

    return { floatbits::fromBits (largest[0]), floatbits::fromBits (largest[1]) };
}
} // namespace ostrel::dsp
