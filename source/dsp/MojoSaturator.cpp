#include "MojoSaturator.h"
#include "DcBlockAndClip.h"
#include "FastMath.h"

#include <algorithm>

namespace ostrel::dsp
{
void MojoSaturator::prepare (const juce::dsp::ProcessSpec& processSpec)
{
    currentSampleRate = processSpec.sampleRate;
    const auto dcCoeff =
        1.0f - (juce::MathConstants<float>::twoPi * 10.0f) / (float) (currentSampleRate + currentSampleRate);
    blocker = DcBlockAndClip (dcCoeff, clipLevel);
    glideLength = 0;

    // One half-band polyphase IIR stage at maximum quality, fractional latency.
    oversampler = std::make_unique<HalfBandOversampler>();
    oversampler->prepare ((int) processSpec.maximumBlockSize);
    reset();
}

void MojoSaturator::reset() noexcept
{
    if (oversampler != nullptr)
        oversampler->reset();

    dcMemory = {};
}

float MojoSaturator::getLatencyInSamples() const noexcept
{
    return oversampler != nullptr ? oversampler->getLatencyInSamples() : 0.0f;
}

float MojoSaturator::levelCompensation (float amount, float averageDrive) noexcept
{
    const auto drive = (1.0f + 5.0f * amount) * (1.0f + 0.35f * averageDrive);
    const auto t1 = fastmath::hyperbolicTangent (drive);
    const auto t4 = fastmath::hyperbolicTangent (0.25f * drive);
    return 1.0f / juce::jmax (1.0f, ((1.0f / t1) * t4 * 4.0f - 1.0f) * amount + 1.0f);
}

void MojoSaturator::stepWanders (ChannelWanders& channel, int numSamples, float glide) noexcept
{
    channel.samplesRun += numSamples;

    if (channel.samplesRun >= channel.nextDraw)
        drawDueTargets (channel);

    Float4 rest;
    fill (rest, 1.0f - glide);
    channel.values = channel.values + (channel.targets - channel.values) * rest;
}

void MojoSaturator::drawDueTargets (ChannelWanders& channel) noexcept
{
    const auto now = channel.samplesRun;

    for (int lane = 0; lane < ChannelWanders::count; ++lane)
    {
        if (channel.drawsAt[lane] <= now)
        {
            channel.targets[lane] = 2.0f * random.nextFloat() - 1.0f;
            channel.drawsAt[lane] = now + (int) ((2.0 * (double) random.nextFloat() + 0.5) * currentSampleRate);
        }
    }

    channel.nextDraw = *std::min_element (std::begin (channel.drawsAt), std::end (channel.drawsAt));
}

float MojoSaturator::glideFor (int numSamples, float drivePush) noexcept
{
    if (numSamples != glideLength || ! juce::exactlyEqual (drivePush, glidePush))
    {
        glideLength = numSamples;
        glidePush = drivePush;
        const auto glideTime = (0.9f - 0.5f * drivePush) * (float) currentSampleRate;
        wanderGlide = fastmath::decayFactor (-(float) numSamples / glideTime);
    }

    return wanderGlide;
}

void MojoSaturator::process (const juce::dsp::AudioBlock<float>& block, float averageReductionDb) noexcept
{
    const auto numChannels = juce::jmin ((int) block.getNumChannels(), 2);
    const auto numSamples = (int) block.getNumSamples();
    const auto m = mojoAmount;
    const auto a = juce::jlimit (0.0f, 1.0f, averageReductionDb / 10.0f);

    // The wanders carry on whatever the amount, so that turning mojo up
    // finds them where they would have been.
    const auto glideNow = glideFor (numSamples, a);

    for (int ch = 0; ch < numChannels; ++ch)
        stepWanders (wanders[ch], numSamples, glideNow);

    const auto upsampled = oversampler->processSamplesUp (block);

    // At m = 0 the blend gives back its input, x + 0 (f - x) = x, and the
    // level compensation is 1.
    if (m > 0.0f)
        shapeChannels (upsampled, m, a);

    blocker.setCompensation (m > 0.0f ? levelCompensation (m, a) : 1.0f);
    blockDcAndClip (upsampled);
    oversampler->processSamplesDown (block);
}

void MojoSaturator::shapeChannels (const juce::dsp::AudioBlock<float>& upsampled, float m, float a) noexcept
{
    const auto drive = (1.0f + 5.0f * m) * (1.0f + 0.35f * a);
    const auto depth = m * (0.55f + 0.45f * a);
    const auto quadraticBase = 0.22f * m;

    for (size_t ch = 0; ch < upsampled.getNumChannels(); ++ch)
    {
        ChannelShape shape;
        const auto& wander = wanders[ch].values;
        shape.drive = (1.0f + wander[ChannelWanders::drive] * 0.08f * depth) * drive;
        shape.normaliser = 1.0f / fastmath::hyperbolicTangentOfSignal (shape.drive);
        shape.quadratic = (1.0f + wander[ChannelWanders::curve] * 0.35f * depth) * quadraticBase;
        shape.bias = wander[ChannelWanders::bias] * 0.045f * depth;
        shapeChannel (upsampled.getChannelPointer (ch), (int) upsampled.getNumSamples(), shape);
    }
}

void MojoSaturator::blockDcAndClip (const juce::dsp::AudioBlock<float>& upsampled) noexcept
{
    auto* left = upsampled.getChannelPointer (0);
    const auto numSamples = (int) upsampled.getNumSamples();

    if (upsampled.getNumChannels() > 1)
    {
        blocker.run (left, upsampled.getChannelPointer (1), numSamples, dcMemory);
        return;
    }

    // A mono block runs as its own twin, which leaves the right channel's memory as it was.
    std::array<DcBlockAndClip::Memory, 2> twins { dcMemory[0], dcMemory[0] };
    blocker.run (left, left, numSamples, twins);
    dcMemory[0] = twins[0];
}

void MojoSaturator::shapeChannel (float* samples, int numSamples, const ChannelShape& shape) const noexcept
{
    // The curve has no memory, so it runs as one pass the compiler can
    // vectorise; the settings are copied into locals so that the stores to
    // samples cannot, as far as the compiler knows, change them.
    const auto m = mojoAmount;
    const auto [drive, normaliser, quadratic, bias] = shape;

    // The curve at rest, the offset that cancels the bias, worked out by the
    // same code as the samples' (multiply-adds fused or not, as theirs are),
    // so that 0 maps to exactly 0.
    const auto atRest = fastmath::hyperbolicTangentOfSignal ((0.0f + bias) * drive);

    for (int i = 0; i < numSamples; ++i)
    {
        const auto x = samples[i];
        const auto shaped = (fastmath::hyperbolicTangentOfSignal ((x + bias) * drive) - atRest) * normaliser;
        const auto withQuadratic = shaped + quadratic * (x * x);
        samples[i] = x + m * (withQuadratic - x);
    }
}

} // namespace ostrel::dsp
