#pragma once

#include "GainComputer.h"
#include "RecursionLanes.h"
#include "VectorLanes.h"

#include <juce_dsp/juce_dsp.h>
#include <vector>

namespace ostrel::dsp
{
/** Stereo-linked soft-knee compressor: a 70 Hz high-passed peak detector that
    takes the louder channel, a static gain computer, and an attack/release
    envelope in dB whose release can follow the average gain reduction. */
class Compressor
{
public:
    struct BlockResult
    {
        float maxReductionDb = 0.0f;
        float peakLeft = 0.0f;
        float peakRight = 0.0f;
    };

    void setThreshold (float thresholdDb) noexcept;
    void setRatio (float ratio) noexcept;
    void setAttack (float attackMs) noexcept;
    void setRelease (float releaseMs) noexcept;
    void setAutoRelease (bool shouldFollowProgram) noexcept;

    void prepare (const juce::dsp::ProcessSpec& processSpec);
    void reset() noexcept;

    /** Compresses n samples in place. right may be null for mono; the
        detector then sees the left channel on both inputs. */
    BlockResult process (float* left, float* right, int numSamples) noexcept;

    const StaticCurve& getStaticCurve() const noexcept { return curve; }
    float getEnvelopeDb() const noexcept { return envelopeDb; }
    float getAverageReductionDb() const noexcept { return averageReductionDb; }

    /** Release time in ms that the automatic release uses for a given average reduction. */
    static float autoReleaseMs (float averageReductionDb) noexcept;

private:
    void update() noexcept;
    float coefficientForTimeMs (float timeMs) const noexcept;
    void detectLevels (const float* left, const float* right, int numSamples, BlockResult& result) noexcept;
    void computeStaticReduction (int numSamples) noexcept;
    float runEnvelope (int numSamples) noexcept;
    float runEnvelopeWithRelease (float* w, int numSamples, float release) noexcept;
    void applyGain (float* left, float* right, int numSamples) noexcept;

    float sampleRate = 44100.0f;
    StaticCurve curve;
    float attackMs = 8.0f, releaseMs = 200.0f;
    bool autoRelease = true;

    // Below this detector level every sample is below the knee.
    float belowKnee = 0.0f;
    float attackCoeff = 0.0f, releaseCoeff = 0.0f;
    float sideChainCoeff = 0.0f, averageCoeff = 0.0f;

    // The side-chain lowpass unrolled, built for the sample rate in prepare():
    // its powers cost a chain of multiplies that a short block would wait for.
    RecursionLanes<8> sideChainLowpass { 0.0f };

    float envelopeDb = 0.0f;
    float averageReductionDb = 0.0f;

    // The automatic release's coefficient, worked out afresh every
    // programReleaseRun samples, counted across blocks.
    static constexpr int programReleaseRun = 16;
    float programRelease = 0.0f;
    int programReleaseSamplesLeft = 0;
    float detectorLowpass[2] {};

    // Per-sample working buffer, sized in prepare(): detector level, then the
    // static reduction, then the envelope.
    std::vector<float> work;
};
} // namespace ostrel::dsp
