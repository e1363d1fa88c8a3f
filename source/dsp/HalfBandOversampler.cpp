#include "HalfBandOversampler.h"

#include <type_traits>
#include <vector>

namespace ostrel::dsp
{
namespace
{
using Filters = juce::dsp::Oversampling<float>;

// The framework's maximum-quality settings for a single 2x stage.
constexpr float upTransitionWidth = 0.10f * 0.5f, upStopbandDb = -90.0f;
constexpr float downTransitionWidth = 0.12f * 0.5f, downStopbandDb = -75.0f;
} // namespace

void HalfBandOversampler::Cascade::design (float transitionWidth, float stopbandDb)
{
    const auto structure = juce::dsp::FilterDesign<float>::designIIRLowpassHalfBandPolyphaseAllpassMethod (
        transitionWidth, stopbandDb);

    // The delayed branch starts with a plain delay, which the polyphase split absorbs.
    std::vector<float> direct, delayed;
    for (int i = 0; i < structure.directPath.size(); ++i)
        direct.push_back (structure.directPath.getObjectPointer (i)->coefficients[0]);
    for (int i = 1; i < structure.delayedPath.size(); ++i)
        delayed.push_back (structure.delayedPath.getObjectPointer (i)->coefficients[0]);

    // The framework takes the first half, rounded up, of all the stages as the direct branch.
    const auto total = direct.size() + delayed.size();
    const auto directStages = total - total / 2;
    direct.insert (direct.end(), delayed.begin(), delayed.end());
    delayed.assign (direct.begin() + (std::ptrdiff_t) directStages, direct.end());
    direct.resize (directStages);

    numStages = (int) direct.size();
    jassert (numStages >= 1 && numStages <= maxStages);

    for (size_t stage = 0; stage < direct.size(); ++stage)
    {
        const auto delayedAlpha = stage < delayed.size() ? delayed[stage] : 0.0f;
        alphas[stage] = Float4 { direct[stage], delayedAlpha, direct[stage], delayedAlpha };
    }

    const auto delayedUsesLast = -(std::int32_t) (delayed.size() == direct.size());
    lastStageInUse = Mask4 { -1, delayedUsesLast, -1, delayedUsesLast };
}

void HalfBandOversampler::Cascade::snapToZero() noexcept
{
    // As the framework does with its states after every block, so that
    // decaying tails end: a value that is not beyond 1e-8 either way (NaN
    // included) becomes 0. Four lanes a step, only over the stages in use
    // (the rest stay 0).
    constexpr Float4 tiny { 1.0e-8f, 1.0e-8f, 1.0e-8f, 1.0e-8f };

    for (int stage = 0; stage <= numStages; ++stage)
    {
        auto& value = history[(size_t) stage];
        value = (Float4) ((Mask4) value & ((value < -tiny) | (value > tiny)));
    }
}

void HalfBandOversampler::Cascade::restoreRightChannel (const History& saved) noexcept
{
    for (size_t stage = 0; stage < history.size(); ++stage)
    {
        history[stage][2] = saved[stage][2];
        history[stage][3] = saved[stage][3];
    }
}

/** Runs one input through the cascade's stages, each a first-order allpass
    y[n] = alpha x[n] + x[n-1] - alpha y[n-1]. The framework's form
    (y = alpha x + s, s = x - alpha y) has the same response, but each sample
    waits there for a multiply and two additions of the sample before; here
    only for a multiply and one subtraction, the rest overlapping. */
template <std::size_t numStages>
forcedinline Float4 HalfBandOversampler::runStages (const Float4 (&alphas)[numStages],
                                                    Float4 (&history)[numStages + 1], Mask4 lastStageInUse,
                                                    Float4 x) noexcept
{
    for (std::size_t stage = 0; stage < numStages; ++stage)
    {
        const Float4 output = (alphas[stage] * x + history[stage]) - alphas[stage] * history[stage + 1];
        history[stage] = x;

        if (stage < numStages - 1)
            x = output;
        else
        {
            history[numStages] = output;
            x = (Float4) (((Mask4) output & lastStageInUse) | ((Mask4) x & ~lastStageInUse));
        }
    }

    return x;
}

template <std::size_t numStages>
forcedinline void HalfBandOversampler::upsample (Cascade& cascade, const float* left, const float* right, float* upLeft,
                                                 float* upRight, int numSamples) noexcept
{
    Float4 alphas[numStages], history[numStages + 1];
    for (std::size_t stage = 0; stage < numStages; ++stage)
        alphas[stage] = cascade.alphas[stage];
    for (std::size_t stage = 0; stage <= numStages; ++stage)
        history[stage] = cascade.history[stage];

    const auto lastStageInUse = cascade.lastStageInUse;
    const auto next = [&] (int i)
    { return runStages (alphas, history, lastStageInUse, Float4 { left[i], left[i], right[i], right[i] }); };

    // Two input samples at a time, so that each channel's four output
    // samples go out in one store: fewer instructions around the filters'
    // chain of steps.
    int i = 0;

    for (; i + 1 < numSamples; i += 2)
    {
        const auto first = next (i);
        const auto second = next (i + 1);
        store (upLeft + 2 * i, __builtin_shufflevector (first, second, 0, 1, 4, 5));
        store (upRight + 2 * i, __builtin_shufflevector (first, second, 2, 3, 6, 7));
    }

    if (i < numSamples)
    {
        const auto last = next (i);
        upLeft[2 * i] = last[0];
        upLeft[2 * i + 1] = last[1];
        upRight[2 * i] = last[2];
        upRight[2 * i + 1] = last[3];
    }

    for (std::size_t stage = 0; stage <= numStages; ++stage)
        cascade.history[stage] = history[stage];
}

template <std::size_t numStages>
forcedinline void HalfBandOversampler::downsample (Cascade& cascade, const float* upLeft, const float* upRight,
                                                   float* left, float* right, float* delayedHalves,
                                                   int numSamples) noexcept
{
    Float4 alphas[numStages], history[numStages + 1];
    for (std::size_t stage = 0; stage < numStages; ++stage)
        alphas[stage] = cascade.alphas[stage];
    for (std::size_t stage = 0; stage <= numStages; ++stage)
        history[stage] = cascade.history[stage];

    const auto lastStageInUse = cascade.lastStageInUse;
    const auto next = [&] (Float4 in) { return runStages (alphas, history, lastStageInUse, in); };

    // Each output sample is half the sum of the direct branch's output and
    // the delayed branch's output of the sample before; the delayed outputs
    // of the last filtered sample are lanes 1 (left) and 3 (right).
    Float4 last { 0.0f, delayedHalves[0], 0.0f, delayedHalves[1] };
    int i = 0;

    // Two output samples at a time, as in upsample(): both channels' pairs
    // of sums in one vector, four input samples of a channel in one load.
    for (; i + 1 < numSamples; i += 2)
    {
        Float4 fourLeft, fourRight;
        load (fourLeft, upLeft + 2 * i);
        load (fourRight, upRight + 2 * i);
        const auto first = next (__builtin_shufflevector (fourLeft, fourRight, 0, 1, 4, 5));
        const auto second = next (__builtin_shufflevector (fourLeft, fourRight, 2, 3, 6, 7));
        const Float4 delayed = __builtin_shufflevector (last, first, 1, 5, 3, 7);
        const Float4 direct = __builtin_shufflevector (first, second, 0, 4, 2, 6);
        const auto out = (delayed + direct) * 0.5f;
        last = second;

        left[i] = out[0];
        left[i + 1] = out[1];

        if (right != nullptr)
        {
            right[i] = out[2];
            right[i + 1] = out[3];
        }
    }

    if (i < numSamples)
    {
        const auto first = next (Float4 { upLeft[2 * i], upLeft[2 * i + 1], upRight[2 * i], upRight[2 * i + 1] });
        const auto out = (__builtin_shufflevector (last, first, 1, 5, 3, 7) + first) * 0.5f;
        left[i] = out[0];

        if (right != nullptr)
            right[i] = out[2];

        last = first;
    }

    delayedHalves[0] = last[1];

    // A mono block leaves the right channel's delayed half as it was.
    if (right != nullptr)
        delayedHalves[1] = last[3];

    for (std::size_t stage = 0; stage <= numStages; ++stage)
        cascade.history[stage] = history[stage];
}

template <typename Run>
forcedinline void HalfBandOversampler::withStages (const Cascade& cascade, Run&& run) noexcept
{
    static_assert (Cascade::maxStages == 8);
    switch (cascade.numStages)
    {
        case 1:  run (std::integral_constant<std::size_t, 1>()); break;
        case 2:  run (std::integral_constant<std::size_t, 2>()); break;
        case 3:  run (std::integral_constant<std::size_t, 3>()); break;
        case 4:  run (std::integral_constant<std::size_t, 4>()); break;
        case 5:  run (std::integral_constant<std::size_t, 5>()); break;
        case 6:  run (std::integral_constant<std::size_t, 6>()); break;
        case 7:  run (std::integral_constant<std::size_t, 7>()); break;
        default: run (std::integral_constant<std::size_t, 8>()); break;
    }
}

OSTREL_VECTOR_CLONES void HalfBandOversampler::upsampleBlock (Cascade& cascade, const float* left, const float* right,
                                                              float* upLeft, float* upRight, int numSamples) noexcept
{
    withStages (cascade, [&] (auto stages) __attribute__ ((always_inline))
                { upsample<decltype (stages)::value> (cascade, left, right, upLeft, upRight, numSamples); });
}

OSTREL_VECTOR_CLONES void HalfBandOversampler::downsampleBlock (Cascade& cascade, const float* upLeft,
                                                                const float* upRight, float* left, float* right,
                                                                float* delayedHalves, int numSamples) noexcept
{
    withStages (cascade, [&] (auto stages) __attribute__ ((always_inline))
                {
                    downsample<decltype (stages)::value> (cascade, upLeft, upRight, left, right, delayedHalves,
                                                          numSamples);
                });
}

HalfBandOversampler::HalfBandOversampler()
{
    up.design (upTransitionWidth, upStopbandDb);
    down.design (downTransitionWidth, downStopbandDb);

    // The framework measures the latency of its design; ask it rather than repeat the measurement.
    latency = Filters (2, 1, Filters::filterHalfBandPolyphaseIIR, true, false).getLatencyInSamples();
}

void HalfBandOversampler::prepare (int maximumBlockSize)
{
    buffer.setSize (2, 2 * maximumBlockSize);
    reset();
}

void HalfBandOversampler::reset() noexcept
{
    buffer.clear();
    up.history = {};
    down.history = {};
    delayedHalf[0] = delayedHalf[1] = 0.0f;
}

juce::dsp::AudioBlock<float> HalfBandOversampler::processSamplesUp (const juce::dsp::AudioBlock<float>& input) noexcept
{
    const auto numChannels = juce::jmin ((int) input.getNumChannels(), 2);
    const auto numSamples = (int) input.getNumSamples();
    jassert (2 * numSamples <= buffer.getNumSamples());

    // A mono block goes through the right channel's filters too, which are
    // then put back as they were: no test for it in the loop.
    const auto* left = input.getChannelPointer (0);
    const auto run = [&] (const float* right)
    { upsampleBlock (up, left, right, buffer.getWritePointer (0), buffer.getWritePointer (1), numSamples); };

    if (numChannels == 1)
    {
        const auto saved = up.history;
        run (left);
        up.restoreRightChannel (saved);
    }
    else
    {
        run (input.getChannelPointer (1));
    }

    up.snapToZero();
    return juce::dsp::AudioBlock<float> (buffer).getSubsetChannelBlock (0, (size_t) numChannels)
                                                 .getSubBlock (0, (size_t) (2 * numSamples));
}

void HalfBandOversampler::processSamplesDown (juce::dsp::AudioBlock<float>& output) noexcept
{
    const auto numChannels = juce::jmin ((int) output.getNumChannels(), 2);
    const auto run = [&] (float* right)
    {
        downsampleBlock (down, buffer.getReadPointer (0), buffer.getReadPointer (1), output.getChannelPointer (0),
                         right, delayedHalf, (int) output.getNumSamples());
    };

    // A mono block leaves the right channel's filters as they were.
    if (numChannels == 1)
    {
        const auto saved = down.history;
        run (nullptr);
        down.restoreRightChannel (saved);
    }
    else
    {
        run (output.getChannelPointer (1));
    }

    down.snapToZero();
}

} // namespace ostrel::dsp
