#include "MojoSaturator.h"
#include "FastMath.h"

// The DC blocker's eight-lane helpers are always inlined, so how a 32-byte
// vector would be passed between functions built without AVX never arises.
#pragma GCC diagnostic ignored "-Wpsabi"

#include "DcBlockAndClip.h"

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

    blockDcAndClip (upsampled, DcBlockAndClip { dcCoeff, compensation, clipLevel });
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
