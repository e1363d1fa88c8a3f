#include "HalfBandOversampler.h"

#include <vector>

namespace ostrel::dsp
{
namespace
{
using Filters = juce::dsp::Oversampling<float>;

// The framework's maximum-quality settings for a single 2x stage.
constexpr float upTransitionWidth = 0.10f * 0.5f, upStopbandDb = -90.0f;
constexpr float downTransitionWidth = 0.12f * 0.5f, downStopbandDb = -75.0f;

/** A cascade's coefficients and memories in locals for the length of a
    loop, so that they stay in registers. */
template <typename Cascade>
struct RunningCascade
{
    static constexpr auto numStages = Cascade::numStages;

    explicit RunningCascade (const Cascade& cascade) noexcept
    {
        for (std::size_t stage = 0; stage < numStages; ++stage)
            alphas[stage] = cascade.alphas[stage];
        for (std::size_t stage = 0; stage <= numStages; ++stage)
            history[stage] = cascade.history[stage];
    }

    /** Stores the memories, each value that is not beyond 1e-8 either way
        (NaN included) as 0, as the framework does with its states after
        every block, so that decaying tails end. In registers, on the way out:
        reading the stored values back at once would wait for the stores. */
    void saveTo (Cascade& cascade) const noexcept
    {
        constexpr Float4 tiny { 1.0e-8f, 1.0e-8f, 1.0e-8f, 1.0e-8f };

        for (std::size_t stage = 0; stage <= numStages; ++stage)
        {
            const auto value = history[stage];
            cascade.history[stage] = (Float4) ((Mask4) value & ((value < -tiny) | (value > tiny)));
        }
    }

    /** Runs one input through the stages, each a first-order allpass
        y[n] = alpha x[n] + x[n-1] - alpha y[n-1]. The framework's form
        (y = alpha x + s, s = x - alpha y) has the same response, but each
        sample waits there for a multiply and two additions of the sample
        before; here only for a multiply and one subtraction (or one fused
        multiply-add), the rest overlapping. */
    forcedinline Float4 step (Float4 x) noexcept
    {
        for (std::size_t stage = 0; stage < numStages; ++stage)
        {
            const Float4 output = (alphas[stage] * x + history[stage]) - alphas[stage] * history[stage + 1];
            history[stage] = x;

            if (stage < numStages - 1)
                x = output;
            else if constexpr (Cascade::delayedSkipsLastStage)
                x = __builtin_shufflevector (output, x, 0, 5, 2, 7);
            else
                x = output;
        }

        history[numStages] = x;
        return x;
    }

    Float4 alphas[numStages];
    Float4 history[numStages + 1];
};

/** Up-sampling: each input sample gives two at twice the rate. */
template <typename Cascade>
struct Upsampling
{
    forcedinline void two (int i) noexcept
    {
        // Two input samples at a time, so that each channel's four output
        // samples go out in one store; each channel's two in one load.
        Float2 twoLeft, twoRight;
        load (twoLeft, left + i);
        load (twoRight, right + i);
        const auto first = filter.step (__builtin_shufflevector (twoLeft, twoRight, 0, 0, 2, 2));
        const auto second = filter.step (__builtin_shufflevector (twoLeft, twoRight, 1, 1, 3, 3));
        store (upLeft + 2 * i, __builtin_shufflevector (first, second, 0, 1, 4, 5));
        store (upRight + 2 * i, __builtin_shufflevector (first, second, 2, 3, 6, 7));
    }

    forcedinline void one (int i) noexcept
    {
        const auto out = filter.step (Float4 { left[i], left[i], right[i], right[i] });
        upLeft[2 * i] = out[0];
        upLeft[2 * i + 1] = out[1];
        upRight[2 * i] = out[2];
        upRight[2 * i + 1] = out[3];
    }

    RunningCascade<Cascade> filter;
    const float *left, *right;
    float *upLeft, *upRight;
};

/** Down-sampling: each output sample is half the sum of the direct branch's
    output and the delayed branch's output of the sample before. */
template <typename Cascade>
struct Downsampling
{
    forcedinline void two (int i) noexcept
    {
        // Both channels' pairs of sums in one vector, four input samples of
        // a channel in one load.
        Float4 fourLeft, fourRight;
        load (fourLeft, upLeft + 2 * i);
        load (fourRight, upRight + 2 * i);
        const auto first = filter.step (__builtin_shufflevector (fourLeft, fourRight, 0, 1, 4, 5));
        const auto second = filter.step (__builtin_shufflevector (fourLeft, fourRight, 2, 3, 6, 7));
        const Float4 delayed = __builtin_shufflevector (last, first, 1, 5, 3, 7);
        const Float4 direct = __builtin_shufflevector (first, second, 0, 4, 2, 6);
        const auto out = (delayed + direct) * 0.5f;
        last = second;

        left[i] = out[0];
        left[i + 1] = out[1];
        right[i] = out[2];
        right[i + 1] = out[3];
    }

    forcedinline void one (int i) noexcept
    {
        const auto first =
            filter.step (Float4 { upLeft[2 * i], upLeft[2 * i + 1], upRight[2 * i], upRight[2 * i + 1] });
        const auto out = (__builtin_shufflevector (last, first, 1, 5, 3, 7) + first) * 0.5f;
        left[i] = out[0];
        right[i] = out[2];
        last = first;
    }

    RunningCascade<Cascade> filter;
    const float *upLeft, *upRight;
    float *left, *right;

    // The delayed branch's last outputs: lanes 1 (left) and 3 (right).
    Float4 last;
};

/** The block's samples two at a time, then the odd one. */
template <typename Filtering>
forcedinline void filterBlock (Filtering& filtering, int numSamples) noexcept
{
    int i = 0;

    for (; i + 1 < numSamples; i += 2)
        filtering.two (i);

    if (i < numSamples)
        filtering.one (i);
}
} // namespace

template <std::size_t stages, bool delayedSkipsLast>
void HalfBandOversampler::Cascade<stages, delayedSkipsLast>::design (float transitionWidth, float stopbandDb)
{
    const auto structure =
        juce::dsp::FilterDesign<float>::designIIRLowpassHalfBandPolyphaseAllpassMethod (transitionWidth, stopbandDb);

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

    jassert (direct.size() == numStages && delayed.size() == numStages - (delayedSkipsLastStage ? 1 : 0));

    for (size_t stage = 0; stage < numStages; ++stage)
    {
        const auto directAlpha = stage < direct.size() ? direct[stage] : 0.0f;
        const auto delayedAlpha = stage < delayed.size() ? delayed[stage] : 0.0f;
        alphas[stage] = Float4 { directAlpha, delayedAlpha, directAlpha, delayedAlpha };
    }
}

template <std::size_t stages, bool delayedSkipsLast>
void HalfBandOversampler::Cascade<stages, delayedSkipsLast>::restoreRightChannel (const History& saved) noexcept
{
    for (size_t stage = 0; stage < history.size(); ++stage)
    {
        history[stage][2] = saved[stage][2];
        history[stage][3] = saved[stage][3];
    }
}

void HalfBandOversampler::upsampleBlock (UpCascade& cascade, const float* left, const float* right, float* upLeft,
                                         float* upRight, int numSamples) noexcept
{
    Upsampling<UpCascade> upsampling { RunningCascade<UpCascade> (cascade), left, right, upLeft, upRight };
    filterBlock (upsampling, numSamples);
    upsampling.filter.saveTo (cascade);
}

void HalfBandOversampler::downsampleBlock (DownCascade& cascade, const float* upLeft, const float* upRight, float* left,
                                           float* right, float* delayedHalves, int numSamples) noexcept
{
    Downsampling<DownCascade> downsampling { RunningCascade<DownCascade> (cascade),
                                             upLeft,
                                             upRight,
                                             left,
                                             right,
                                             Float4 { 0.0f, delayedHalves[0], 0.0f, delayedHalves[1] } };
    filterBlock (downsampling, numSamples);
    downsampling.filter.saveTo (cascade);
    delayedHalves[0] = downsampling.last[1];
    delayedHalves[1] = downsampling.last[3];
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

    return juce::dsp::AudioBlock<float> (buffer)
        .getSubsetChannelBlock (0, (size_t) numChannels)
        .getSubBlock (0, (size_t) (2 * numSamples));
}

void HalfBandOversampler::processSamplesDown (const juce::dsp::AudioBlock<float>& output) noexcept
{
    const auto numChannels = juce::jmin ((int) output.getNumChannels(), 2);
    const auto run = [&] (float* right)
    {
        downsampleBlock (down, buffer.getReadPointer (0), buffer.getReadPointer (1), output.getChannelPointer (0),
                         right, delayedHalf, (int) output.getNumSamples());
    };

    // A mono block goes through the right channel's filters too, into the
    // right channel's upsampled samples, which no longer matter (output
    // sample i is written after the inputs from 2i on are read); the
    // filters are then put back as they were: no test for it in the loop.
    if (numChannels == 1)
    {
        const auto saved = down.history;
        const auto savedHalf = delayedHalf[1];
        run (buffer.getWritePointer (1));
        down.restoreRightChannel (saved);
        delayedHalf[1] = savedHalf;
    }
    else
    {
        run (output.getChannelPointer (1));
    }
}

} // namespace ostrel::dsp
