#include "Compressor.h"
#include "FastMath.h"
#include "GainComputer.h"
#include "RecursionLanes.h"

namespace ostrel::dsp
{
void Compressor::setThreshold (float newThresholdDb) noexcept
{
    curve.setThreshold (newThresholdDb);

    // A run of samples that all lie below the knee skips the logarithms: the
    // knee's lower end in linear terms, less a margin (under 0.001 dB) far
    // wider than the rounding of the logarithm.
    belowKnee = fastmath::power10 ((newThresholdDb - 4.5f) * 0.05f) * 0.9999f;
}

void Compressor::setRatio (float newRatio) noexcept { curve.setRatio (newRatio); }

void Compressor::setAttack (float newAttackMs) noexcept
{
    attackMs = newAttackMs;
    attackCoeff = coefficientForTimeMs (attackMs);
}

void Compressor::setRelease (float newReleaseMs) noexcept
{
    releaseMs = newReleaseMs;
    releaseCoeff = coefficientForTimeMs (releaseMs);
}

void Compressor::setAutoRelease (bool shouldFollow) noexcept
{
    // Switched on again, the automatic release starts a fresh run of its
    // coefficient rather than finish one from before.
    if (shouldFollow != autoRelease)
        programReleaseSamplesLeft = 0;

    autoRelease = shouldFollow;
}

void Compressor::prepare (const juce::dsp::ProcessSpec& processSpec)
{
    sampleRate = (float) processSpec.sampleRate;
    work.assign ((size_t) processSpec.maximumBlockSize, 0.0f);

    // 70 Hz one-pole side-chain filter and a 250 ms average of the reduction.
    sideChainCoeff = fastmath::exponential (-(juce::MathConstants<float>::twoPi * 70.0f) / sampleRate);
    sideChainLowpass = RecursionLanes<8> (sideChainCoeff);
    averageCoeff = fastmath::exponential (-1.0f / (0.25f * sampleRate));
    update();
    reset();
}

void Compressor::reset() noexcept
{
    envelopeDb = 0.0f;
    averageReductionDb = 0.0f;
    detectorLowpass[0] = detectorLowpass[1] = 0.0f;
    programReleaseSamplesLeft = 0;
}

float Compressor::coefficientForTimeMs (float timeMs) const noexcept
{
    return fastmath::decayFactor (-1.0f / (juce::jmax (timeMs, 0.01f) * 0.001f * sampleRate));
}

void Compressor::update() noexcept
{
    setThreshold (curve.getThresholdDb());
    setAttack (attackMs);
    setRelease (releaseMs);
}

float Compressor::autoReleaseMs (float averageDb) noexcept
{
    return 70.0f + 830.0f * juce::jlimit (0.0f, 1.0f, averageDb / 8.0f);
}

Compressor::BlockResult Compressor::process (float* left, float* right, int numSamples) noexcept
{
    jassert (numSamples <= (int) work.size());

    BlockResult result;
    detectLevels (left, right != nullptr ? right : left, numSamples, result);
    computeStaticReduction (numSamples);
    result.maxReductionDb = runEnvelope (numSamples);
    applyGain (left, right, numSamples);
    return result;
}

void Compressor::detectLevels (const float* left, const float* right, int numSamples, BlockResult& result) noexcept
{
    const auto a = sideChainCoeff;
    const auto oneMinusA = 1.0f - a;
    auto lpLeft = detectorLowpass[0];
    auto lpRight = detectorLowpass[1];

    // Eight samples of each channel at a time, the lowpass recursions
    // unrolled (see RecursionLanes); the input peaks are taken in the same
    // pass, where they cost next to nothing.
    const auto lowpass = sideChainLowpass;
    Float8 inputWeight, beforeLeft, beforeRight, peaksLeft {}, peaksRight {};
    fill (inputWeight, oneMinusA);
    fill (beforeLeft, lpLeft);
    fill (beforeRight, lpRight);
    int i = 0;

    for (; i + 8 <= numSamples; i += 8)
    {
        Float8 inLeft, inRight;
        load (inLeft, left + i);
        load (inRight, right + i);
        auto magnitudeLeft = inLeft, magnitudeRight = inRight;
        takeMagnitudes (magnitudeLeft);
        takeMagnitudes (magnitudeRight);
        keepLarger (peaksLeft, magnitudeLeft);
        keepLarger (peaksRight, magnitudeRight);

        auto outLeft = inputWeight * inLeft;
        auto outRight = inputWeight * inRight;
        lowpass.run (outLeft, beforeLeft);
        lowpass.run (outRight, beforeRight);
        RecursionLanes<8>::keepLast (beforeLeft, outLeft);
        RecursionLanes<8>::keepLast (beforeRight, outRight);

        Float8 highLeft = inLeft - outLeft, highRight = inRight - outRight;
        takeMagnitudes (highLeft);
        takeMagnitudes (highRight);
        store (work.data() + i, highLeft < highRight ? highRight : highLeft);
    }

    lpLeft = beforeLeft[0];
    lpRight = beforeRight[0];
    auto peakLeft = juce::jmax (result.peakLeft, largestLane (peaksLeft));
    auto peakRight = juce::jmax (result.peakRight, largestLane (peaksRight));

    for (; i < numSamples; ++i)
    {
        peakLeft = juce::jmax (peakLeft, std::abs (left[i]));
        peakRight = juce::jmax (peakRight, std::abs (right[i]));
        lpLeft = lpLeft * a + oneMinusA * left[i];
        lpRight = lpRight * a + oneMinusA * right[i];
        work[(size_t) i] = juce::jmax (std::abs (left[i] - lpLeft), std::abs (right[i] - lpRight));
    }

    detectorLowpass[0] = lpLeft;
    detectorLowpass[1] = lpRight;
    result.peakLeft = peakLeft;
    result.peakRight = peakRight;
}

namespace
{
// Eight lanes at a time: the compiler keeps a float maximum in one lane, as
// its order matters to it where NaN is concerned. Here a NaN is passed over
// in whatever order, as by juce::jmax, so the lanes give the same largest.
forcedinline float largestOf (const float* samples, int numSamples) noexcept
{
    Float8 lanes {};
    int i = 0;

    for (; i + numLanes<Float8> <= numSamples; i += numLanes<Float8>)
    {
        Float8 x;
        load (x, samples + i);
        keepLarger (lanes, x);
    }

    auto largest = largestLane (lanes);

    for (; i < numSamples; ++i)
        largest = juce::jmax (largest, samples[i]);

    return largest;
}

/** Detector levels to static reduction in dB, in place. */
forcedinline void reductionForLevels (float* w, int numSamples, float threshold, float slope) noexcept
{
    for (int i = 0; i < numSamples; ++i)
    {
        const auto detector = w[i];
        const auto logLevelDb = juce::jmax (-90.0f, fastmath::log10Of (detector) * 20.0f);
        const auto levelDb = floatbits::select (detector > 0.0f, logLevelDb, -90.0f);
        w[i] = staticGainReductionDb (levelDb - threshold, slope);
    }
}
} // namespace

void Compressor::computeStaticReduction (int numSamples) noexcept
{
    auto* w = work.data();

    // Locals, not members: a store through w could otherwise change them, as
    // far as the compiler knows, and that stops it vectorising.
    const auto threshold = curve.getThresholdDb(), s = curve.getSlope(), kneeStart = belowKnee;

    // Below the knee the reduction is 0 whatever the level, so a run of
    // samples that all lie below it, as most do under a high threshold,
    // skips the logarithms.
    constexpr int run = 64;

    for (int start = 0; start < numSamples; start += run)
    {
        const auto length = juce::jmin (run, numSamples - start);

        if (largestOf (w + start, length) < kneeStart)
            std::fill (w + start, w + start + length, 0.0f);
        else
            reductionForLevels (w + start, length, threshold, s);
    }
}

float Compressor::runEnvelope (int numSamples) noexcept
{
    auto* w = work.data();

    if (! autoRelease)
        return runEnvelopeWithRelease (w, numSamples, releaseCoeff);

    // The automatic release time follows the 250 ms average, which moves by
    // a few hundredths of a percent from one sample to the next. Its
    // coefficient is held for a run of samples, which takes the division and
    // the exponential out of the chain of steps that each sample waits for:
    // within a run the envelope and the average no longer wait for each other.
    auto maxEnv = 0.0f;

    for (int start = 0; start < numSamples;)
    {
        if (programReleaseSamplesLeft == 0)
        {
            programRelease = coefficientForTimeMs (autoReleaseMs (averageReductionDb));
            programReleaseSamplesLeft = programReleaseRun;
        }

        const auto runLength = juce::jmin (programReleaseSamplesLeft, numSamples - start);
        programReleaseSamplesLeft -= runLength;
        maxEnv = juce::jmax (maxEnv, runEnvelopeWithRelease (w + start, runLength, programRelease));
        start += runLength;
    }

    return maxEnv;
}

float Compressor::runEnvelopeWithRelease (float* w, int numSamples, float release) noexcept
{
    auto env = envelopeDb;
    auto average = averageReductionDb;
    auto maxEnv = 0.0f;

    // Locals, so that the stores to w do not make the compiler reload them.
    // The complements are worked out here, not in the loop, where each
    // would add a step to the chain that every sample waits for.
    const auto attack = attackCoeff, averaging = averageCoeff;
    const auto attackRest = 1.0f - attack, releaseRest = 1.0f - release;

    // Each product is rounded before the addition, as in plain steps. Fused,
    // the target's would lengthen the chain, and the envelope's would move
    // the output by more than rounding: the average steers the mojo stage.
    for (int i = 0; i < numSamples; ++i)
    {
        const auto target = w[i];
        const auto isAttack = target > env;
        env = inRegister (env * (isAttack ? attack : release)) + inRegister (target * (isAttack ? attackRest : releaseRest));
        average = inRegister (average * averaging) + inRegister ((1.0f - averaging) * env);
        w[i] = env;
        maxEnv = juce::jmax (maxEnv, env);
    }

    envelopeDb = env;
    averageReductionDb = average;
    return maxEnv;
}

void Compressor::applyGain (float* left, float* right, int numSamples) noexcept
{
    auto* w = work.data();

    // One pass, which the compiler vectorises: each sample's gain goes
    // straight onto both channels, rather than through memory to passes of
    // their own; a mono block has the loop for its one channel.
    const auto gainAt = [w] (int i)
    {
        const auto reduction = w[i];
        const auto gain = fastmath::power10 (-reduction * 0.05f);
        return floatbits::select (reduction < 100.0f, gain, 0.0f);
    };

    if (right == nullptr)
    {
        for (int i = 0; i < numSamples; ++i)
            left[i] *= gainAt (i);

        return;
    }

    for (int i = 0; i < numSamples; ++i)
    {
        const auto gain = gainAt (i);
        left[i] *= gain;
        right[i] *= gain;
    }
}
} // namespace ostrel::dsp
