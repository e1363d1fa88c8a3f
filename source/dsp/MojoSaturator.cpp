#include "MojoSaturator.h"
#include "FastMath.h"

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

namespace
{
/** The DC blocker and the safety clip, at twice the rate. Both channels go
    side by side in one vector, left in lane 0 and right in lane 1 (lanes 2
    and 3 only come along).

    The blocker's memory is carried from one odd sample to the next in one
    step, v1 = rho^2 v-1 + (rho d0 + d1), rather than through the even sample
    between them: half the chain of steps that each pair of samples waits
    for. The even sample is still worked out from the last odd one; in a
    channel where the memory limit takes something off it, the odd one is
    worked out from it the long way, as the limit requires. */
struct DcBlockAndClip
{
    using Lanes = HalfBandOversampler::Lanes;

    Lanes previousIn, previousOut;
    Lanes dcCoeff, dcCoeffSquared, compensation, memoryLimit;

    static Lanes splat (float x) noexcept { return Lanes { x, x, x, x }; }

    /** Each lane limited to -limit..limit, with the same results as
        juce::jlimit, NaN included. Written as the two comparisons the
        processor's minimum and maximum instructions make, it takes two
        instructions rather than six. */
    static Lanes limited (Lanes v, Lanes limit) noexcept
    {
        const auto belowHigh = limit < v ? limit : v;
        return -limit > belowHigh ? -limit : belowHigh;
    }

    /** y holds a left even, left odd, right even and right odd sample. */
    Lanes operator() (Lanes y) noexcept
    {
        const auto even = __builtin_shufflevector (y, y, 0, 2, 0, 2);
        const auto odd = __builtin_shufflevector (y, y, 1, 3, 1, 3);
        const auto evenStep = even - previousIn, oddStep = odd - even;

        const auto evenOut = previousOut * dcCoeff + evenStep;
        const auto evenMemory = limited (evenOut, memoryLimit);
        const auto evenWasLimited = evenMemory != evenOut;
        const auto twoSteps = previousOut * dcCoeffSquared + (evenStep * dcCoeff + oddStep);

        // A branch, not a choice lane by lane alone, so that the common case
        // does not wait for the long way.
        const auto oddOut = (evenWasLimited[0] | evenWasLimited[1]) != 0
                                ? (evenWasLimited ? evenMemory * dcCoeff + oddStep : twoSteps)
                                : twoSteps;

        previousIn = odd;
        previousOut = limited (oddOut, memoryLimit);
        return limited (__builtin_shufflevector (evenOut, oddOut, 0, 4, 1, 5) * compensation,
                        splat (MojoSaturator::clipLevel));
    }

    /** The blocker forgets what the clip takes off: remembered, a spike would
        keep it ringing at the clip long after the spike, for as long as the
        spike was large. The limit sits a hair beyond the clip, so that
        inside the clip the blocker is untouched, rounding included. */
    static float memoryLimitFor (float compensation) noexcept
    {
        return MojoSaturator::clipLevel / compensation * (1.0f + 1.0e-6f);
    }
};
} // namespace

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

    // The DC blocker and the safety clip run on the way into the decimation.
    DcBlockAndClip dcBlockAndClip { { dcBlockIn[0], dcBlockIn[1] }, { dcBlockOut[0], dcBlockOut[1] },
                                    DcBlockAndClip::splat (dcCoeff), DcBlockAndClip::splat (dcCoeff * dcCoeff),
                                    DcBlockAndClip::splat (compensation),
                                    DcBlockAndClip::splat (DcBlockAndClip::memoryLimitFor (compensation)) };
    oversampler->processSamplesDown (processed, dcBlockAndClip);

    // A mono block leaves the right channel's blocker as it was.
    for (int ch = 0; ch < numChannels; ++ch)
    {
        dcBlockIn[ch] = dcBlockAndClip.previousIn[ch];
        dcBlockOut[ch] = dcBlockAndClip.previousOut[ch];
    }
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
