#pragma once

#include "DcBlockAndClip.h"
#include "HalfBandOversampler.h"
#include "VectorLanes.h"

#include <juce_dsp/juce_dsp.h>
#include <cstdint>
#include <memory>

namespace ostrel::dsp
{
/** The "mojo" colour stage: an asymmetric tanh saturator with a quadratic
    term, whose drive, curve and bias wander slowly at random, run at twice
    the sample rate with level compensation, a DC blocker and a safety clip. */
class MojoSaturator
{
public:
    /** Amount m from 0 (clean) to 1. */
    void setAmount (float amount) noexcept { mojoAmount = amount; }
    void setSeed (juce::int64 seed) noexcept { random.setSeed (seed); }

    /** Builds the 2x oversampler for the block size and clears the DC blocker;
        the wanders carry on. */
    void prepare (const juce::dsp::ProcessSpec& processSpec);
    void reset() noexcept;

    /** Latency of the oversampler at the base rate, in (fractional) samples. */
    float getLatencyInSamples() const noexcept;

    /** Colours the block in place (one or two channels, at most the prepared
        block size). averageReductionDb is the compressor's slow average. */
    void process (const juce::dsp::AudioBlock<float>& block, float averageReductionDb) noexcept;

    /** The safety clip at the end of the stage, in either direction. */
    static constexpr float clipLevel = 1.5f;

    /** Level compensation C for an amount m and a drive-boost a (0 to 1). */
    static float levelCompensation (float amount, float averageDrive) noexcept;

private:
    struct ChannelShape
    {
        float drive, normaliser, quadratic, bias;
    };

    /** A channel's three slow random wanders, of the drive, the curve and the
        bias, in that order: each holds a target for 0.5 to 2.5 s and glides
        to it. Their glides go side by side in vector lanes (the fourth lane
        is not used). */
    struct ChannelWanders
    {
        static constexpr int count = 3;
        enum Lane
        {
            drive,
            curve,
            bias
        };

        Float4 values {}, targets {};

        // The samples the channel has run, and the sample at which each
        // wander draws its next target: a block compares one count with the
        // nearest of them rather than counting each down.
        std::int64_t samplesRun = 0;
        std::int64_t drawsAt[count] {};
        std::int64_t nextDraw = 0;
    };

    void stepWanders (ChannelWanders& wanders, int numSamples, float glide) noexcept;
    void drawDueTargets (ChannelWanders& wanders) noexcept;
    float glideFor (int numSamples, float drivePush) noexcept;
    void shapeChannels (const juce::dsp::AudioBlock<float>& upsampled, float amount, float drivePush) noexcept;
    void shapeChannel (float* samples, int numSamples, const ChannelShape& shape) const noexcept;
    void blockDcAndClip (const juce::dsp::AudioBlock<float>& upsampled) noexcept;

    float mojoAmount = 0.0f;
    double currentSampleRate = 44100.0;

    // Built for the sample rate in prepare(): its recursion's powers cost a
    // chain of multiplies that a short block would wait for.
    DcBlockAndClip blocker { 0.0f, clipLevel };

    // The last block's glide of the wanders, kept while the block length and
    // the drive's push stay the same.
    int glideLength = 0;
    float glidePush = -1.0f, wanderGlide = 0.0f;

    std::unique_ptr<HalfBandOversampler> oversampler;

    std::array<DcBlockAndClip::Memory, 2> dcMemory {};
    ChannelWanders wanders[2] {};
    juce::Random random { juce::Time::currentTimeMillis() };
};
} // namespace ostrel::dsp
