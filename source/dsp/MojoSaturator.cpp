#include "MojoSaturator.h"
#include "FastMath.h"

#include <cstring>

// The DC blocker's eight-lane helpers are always inlined, so how a 32-byte
// vector would be passed between functions built without AVX never arises.
#pragma GCC diagnostic ignored "-Wpsabi"

namespace ostrel::dsp
{
void MojoSaturator::prepare (const juce::dsp::ProcessSpec& processSpec)
{
    currentSampleRate = processSpec.sampleRate;

    // One half-band polyphase IIR stage at maximum quality, fractional latency.
    oversampler = std::make_unique<HalfBandOversampler>();
    oversampler->prepare ((int) processSpec.maximumBlockSize);
    reset();
}

void MojoSaturator::reset() noexcept
{
    if (oversampler != nullptr)
        oversampler->reset();

    for (int ch = 0; ch < 2; ++ch)
        dcBlockIn[ch] = dcBlockOut[ch] = 0.0f;
}

float MojoSaturator::getLatencyInSamples() const noexcept
{
    return oversampler != nullptr ? oversampler->getLatencyInSamples() : 0.0f;
}

float MojoSaturator::levelCompensation (float amount, float averageDrive) noexcept
{
    const auto drive = (1.0f + 5.0f * amount) * (1.0f + 0.35f * averageDrive);
    const auto t1 = hyperbolicTangent (drive);
    const auto t4 = hyperbolicTangent (0.25f * drive);
    return 1.0f / juce::jmax (1.0f, ((1.0f / t1) * t4 * 4.0f - 1.0f) * amount + 1.0f);
}

void MojoSaturator::stepDrift (Drift& drift, int numSamples, float glide) noexcept
{
    drift.samplesLeft -= numSamples;

    if (drift.samplesLeft <= 0)
    {
        drift.target = 2.0f * random.nextFloat() - 1.0f;
        drift.samplesLeft = (int) ((2.0 * (double) random.nextFloat() + 0.5) * currentSampleRate);
    }

    drift.value = drift.value + (drift.target - drift.value) * (1.0f - glide);
}

/** The DC blocker and the safety clip, at twice the rate: per channel
    y[k] = rho y[k-1] + x[k] - x[k-1], then the level compensation and the
    clip. Eight samples of each channel are taken at once; their recursion is
    unrolled into a running sum taken in three doubling steps, so the chain
    each eight samples wait for is one multiply and one add instead of eight
    of each. */
struct MojoSaturator::DcBlockAndClip
{
    using Eight = float __attribute__ ((vector_size (32)));
    using EightMask = std::int32_t __attribute__ ((vector_size (32)));

    float rho, compensation, memoryLimit;
    Eight rhoPowers; // rho^1 to rho^8

    DcBlockAndClip (float dcCoeff, float levelCompensation) noexcept
        : rho (dcCoeff), compensation (levelCompensation), memoryLimit (memoryLimitFor (levelCompensation))
    {
        auto power = 1.0f;
        for (int lane = 0; lane < 8; ++lane)
            rhoPowers[lane] = power *= dcCoeff;
    }

    /** The blocker forgets what the clip takes off: remembered, a spike would
        keep it ringing at the clip long after the spike, for as long as the
        spike was large. The limit sits a hair beyond the clip, so that
        inside the clip the blocker is untouched, rounding included. */
    static float memoryLimitFor (float compensation) noexcept
    {
        return MojoSaturator::clipLevel / compensation * (1.0f + 1.0e-6f);
    }

    static forcedinline Eight splat (float x) noexcept { return Eight { x, x, x, x, x, x, x, x }; }

    static forcedinline Eight load (const float* x) noexcept
    {
        Eight v;
        std::memcpy (&v, x, sizeof v);
        return v;
    }

    static forcedinline bool anyLane (EightMask m) noexcept
    {
        m |= __builtin_shufflevector (m, m, 4, 5, 6, 7, 0, 1, 2, 3);
        m |= __builtin_shufflevector (m, m, 2, 3, 0, 1, 6, 7, 4, 5);
        m |= __builtin_shufflevector (m, m, 1, 0, 3, 2, 5, 4, 7, 6);
        return m[0] != 0;
    }

    /** One sample the long way, its memory limited as the clip requires. */
    forcedinline float step (float x, float& previousIn, float& previousOut) const noexcept
    {
        const auto out = previousOut * rho + (x - previousIn);
        previousIn = x;
        previousOut = juce::jlimit (-memoryLimit, memoryLimit, out);
        return juce::jlimit (-MojoSaturator::clipLevel, MojoSaturator::clipLevel, out * compensation);
    }

    /** One channel's block, in place. */
    forcedinline void run (float* samples, int numSamples, float& previousIn, float& previousOut) const noexcept
    {
        // Everything in locals, so that the stores to the samples do not
        // make the compiler load them again.
        const auto rho1 = splat (rho), rho2 = splat (rhoPowers[1]), rho4 = splat (rhoPowers[3]);
        const auto powers = rhoPowers, limit = splat (memoryLimit), gain = splat (compensation);
        const auto clip = splat (MojoSaturator::clipLevel);
        const Eight zero {};

        // The last input, and the last output in every lane.
        auto before = splat (previousIn), after = splat (previousOut);
        int i = 0;

        for (; i + 8 <= numSamples; i += 8)
        {
            const auto in = load (samples + i);
            auto sum = in - __builtin_shufflevector (before, in, 7, 8, 9, 10, 11, 12, 13, 14);
            sum += rho1 * __builtin_shufflevector (sum, zero, 8, 0, 1, 2, 3, 4, 5, 6);
            sum += rho2 * __builtin_shufflevector (sum, zero, 8, 8, 0, 1, 2, 3, 4, 5);
            sum += rho4 * __builtin_shufflevector (sum, zero, 8, 8, 8, 8, 0, 1, 2, 3);
            const auto out = sum + powers * after;

            // Rarely, a sample reaches the memory limit (or is not a number):
            // then these eight go the long way, which applies it.
            if (anyLane (~((out <= limit) & (out >= -limit))))
            {
                auto lastIn = before[7], lastOut = after[7];
                for (int k = 0; k < 8; ++k)
                    samples[i + k] = step (in[k], lastIn, lastOut);

                after = splat (lastOut);
            }
            else
            {
                const auto compensated = out * gain;
                const auto belowHigh = clip < compensated ? clip : compensated;
                const Eight clipped = -clip > belowHigh ? -clip : belowHigh;
                std::memcpy (samples + i, &clipped, sizeof clipped);
                after = __builtin_shufflevector (out, out, 7, 7, 7, 7, 7, 7, 7, 7);
            }

            before = in;
        }

        auto lastIn = before[7], lastOut = after[7];

        for (; i < numSamples; ++i)
            samples[i] = step (samples[i], lastIn, lastOut);

        previousIn = lastIn;
        previousOut = lastOut;
    }
};

void MojoSaturator::process (juce::dsp::AudioBlock<float> block, float averageReductionDb) noexcept
{
    const auto numChannels = juce::jmin ((int) block.getNumChannels(), 2);
    const auto numSamples = (int) block.getNumSamples();
    const auto m = mojoAmount;
    const auto fs = (float) currentSampleRate;

    const auto a = juce::jlimit (0.0f, 1.0f, averageReductionDb / 10.0f);
    const auto drive = (1.0f + 5.0f * m) * (1.0f + 0.35f * a);
    const auto compensation = levelCompensation (m, a);
    const auto glide = exponential (-(float) numSamples / ((0.9f - 0.5f * a) * fs));
    const auto depth = m * (0.55f + 0.45f * a);
    const auto quadraticBase = 0.22f * m;
    const auto dcCoeff = 1.0f - (juce::MathConstants<float>::twoPi * 10.0f) / (float) (currentSampleRate + currentSampleRate);

    ChannelShape shapes[2] {};

    for (int ch = 0; ch < numChannels; ++ch)
    {
        stepDrift (driveDrift[ch], numSamples, glide);
        stepDrift (quadDrift[ch], numSamples, glide);
        stepDrift (biasDrift[ch], numSamples, glide);

        auto& shape = shapes[ch];
        shape.drive = (1.0f + driveDrift[ch].value * 0.08f * depth) * drive;
        shape.normaliser = 1.0f / hyperbolicTangent (shape.drive);
        shape.quadratic = (1.0f + quadDrift[ch].value * 0.35f * depth) * quadraticBase;
        shape.bias = biasDrift[ch].value * 0.045f * depth;
        shape.restOffset = hyperbolicTangent (shape.bias * shape.drive) * shape.normaliser;
    }

    auto processed = block.getSubsetChannelBlock (0, (size_t) numChannels);
    auto upsampled = oversampler->processSamplesUp (processed);

    const auto upsampledLength = (int) upsampled.getNumSamples();

    // At m = 0 the blend gives back its input, x + 0 (f - x) = x.
    if (m > 0.0f)
        for (int ch = 0; ch < numChannels; ++ch)
            shapeChannel (upsampled.getChannelPointer ((size_t) ch), upsampledLength, shapes[ch]);

    blockDcAndClip (upsampled, DcBlockAndClip { dcCoeff, compensation });
    oversampler->processSamplesDown (processed);
}

OSTREL_VECTOR_CLONES void MojoSaturator::blockDcAndClip (juce::dsp::AudioBlock<float> upsampled,
                                                         const DcBlockAndClip& blocker) noexcept
{
    // A mono block leaves the right channel's blocker as it was.
    for (size_t ch = 0; ch < upsampled.getNumChannels(); ++ch)
        blocker.run (upsampled.getChannelPointer (ch), (int) upsampled.getNumSamples(), dcBlockIn[ch], dcBlockOut[ch]);
}

OSTREL_VECTOR_CLONES void MojoSaturator::shapeChannel (float* samples, int numSamples, const ChannelShape& shape) const noexcept
{
    // The curve has no memory, so it runs as one pass the compiler can
    // vectorise; the settings are copied into locals so that the stores to
    // samples cannot, as far as the compiler knows, change them.
    const auto m = mojoAmount;
    const auto [drive, normaliser, quadratic, bias, restOffset] = shape;

    for (int i = 0; i < numSamples; ++i)
    {
        const auto x = samples[i];
        const auto shaped = hyperbolicTangent ((x + bias) * drive) * normaliser - restOffset;
        const auto withQuadratic = shaped + quadratic * (x * x);
        samples[i] = x + m * (withQuadratic - x);
    }
}

} // namespace ostrel::dsp
