#pragma once

#include <juce_dsp/juce_dsp.h>

#include <array>
#include <cstdint>
#include <type_traits>

namespace ostrel::dsp
{
/** 2x oversampling of one or two channels through the framework's half-band
    polyphase IIR filters, exactly as
    juce::dsp::Oversampling<float> (2, 1, filterHalfBandPolyphaseIIR, true, false)
    does it: the same filter design, the same arithmetic in the same order,
    hence the same samples to the bit and the same latency.

    The framework filters each channel's two allpass branches one channel after
    the other, a chain of dependent steps per sample. Here the four branches
    (left direct, left delayed, right direct, right delayed) run side by side in
    the four lanes of one vector, which takes the oversampling from the largest
    cost of a block to a small one. */
class HalfBandOversampler
{
public:
    /** Four samples side by side: at twice the rate, an even and an odd sample
        of the left channel, then of the right. */
    using Lanes = float __attribute__ ((vector_size (16)));

    HalfBandOversampler();

    /** Sizes the buffer for blocks of up to maximumBlockSize samples and clears the filters. */
    void prepare (int maximumBlockSize);
    void reset() noexcept;

    /** The delay of up- then down-sampling at the base rate, in fractional samples. */
    float getLatencyInSamples() const noexcept { return latency; }

    /** Up-samples the first one or two channels of input; returns the result,
        2n samples per channel, in the oversampler's own buffer. */
    juce::dsp::AudioBlock<float> processSamplesUp (const juce::dsp::AudioBlock<float>& input) noexcept;

    /** Filters and decimates the buffer back into output, which has the
        channels and length of the last up-sampled block. */
    void processSamplesDown (juce::dsp::AudioBlock<float>& output) noexcept
    {
        processSamplesDown (output, [] (Lanes x) noexcept { return x; });
    }

    /** The same, with each pair of up-sampled samples first given to
        condition (Lanes) -> Lanes, in order. Work that has to run sample by
        sample at twice the rate just before the decimation can go here, where
        its chain of steps overlaps with the filters' own. */
    template <typename Conditioner>
    void processSamplesDown (juce::dsp::AudioBlock<float>& output, Conditioner&& condition) noexcept;

private:
    using LaneMask = std::int32_t __attribute__ ((vector_size (16)));

    /** The allpass stages of one filter, direct branch in lanes 0 and 2 and
        delayed branch in lanes 1 and 3. The delayed branch may have one stage
        fewer; its lanes then pass through the last stage unchanged. */
    struct Cascade
    {
        static constexpr int maxStages = 8;

        std::array<Lanes, maxStages> alphas {};
        LaneMask lastStageInUse {};
        std::array<Lanes, maxStages> states {};
        int numStages = 0;

        void design (float transitionWidth, float stopbandDb);
        void snapToZero() noexcept;
        void restoreRightChannel (const std::array<Lanes, maxStages>& saved) noexcept;
    };

    // The per-sample loops, one instance per number of stages so that the
    // stages unroll and their states stay in registers.
    template <std::size_t numStages>
    static void upsample (Cascade&, const float* left, const float* right, float* upLeft, float* upRight,
                          int numSamples) noexcept;
    template <std::size_t numStages, typename Conditioner>
    static void downsample (Cascade&, const float* upLeft, const float* upRight, float* left, float* right,
                            float* delayedHalves, int numSamples, Conditioner& condition) noexcept;

    template <std::size_t numStages>
    static Lanes runStages (const Lanes (&alphas)[numStages], Lanes (&states)[numStages], LaneMask lastStageInUse,
                            Lanes x) noexcept;

    using Upsampler = decltype (&upsample<1>);

    Cascade up, down;
    Upsampler upsampler = nullptr;
    float delayedHalf[2] {};
    juce::AudioBuffer<float> buffer;
    float latency = 0.0f;
};

/** Runs one input through the cascade's stages: each a first-order allpass
    in the framework's form, output = alpha x + state, state = x - alpha output. */
template <std::size_t numStages>
HalfBandOversampler::Lanes HalfBandOversampler::runStages (const Lanes (&alphas)[numStages], Lanes (&states)[numStages],
                                                           LaneMask lastStageInUse, Lanes x) noexcept
{
    for (std::size_t stage = 0; stage < numStages; ++stage)
    {
        const Lanes output = alphas[stage] * x + states[stage];
        states[stage] = x - alphas[stage] * output;

        if (stage < numStages - 1)
            x = output;
        else
            x = (Lanes) (((LaneMask) output & lastStageInUse) | ((LaneMask) x & ~lastStageInUse));
    }

    return x;
}

template <std::size_t numStages, typename Conditioner>
void HalfBandOversampler::downsample (Cascade& cascade, const float* upLeft, const float* upRight, float* left,
                                      float* right, float* delayedHalves, int numSamples,
                                      Conditioner& condition) noexcept
{
    Lanes alphas[numStages], states[numStages];
    for (std::size_t stage = 0; stage < numStages; ++stage)
    {
        alphas[stage] = cascade.alphas[stage];
        states[stage] = cascade.states[stage];
    }

    auto delayedLeft = delayedHalves[0], delayedRight = delayedHalves[1];

    for (int i = 0; i < numSamples; ++i)
    {
        const auto in = condition (Lanes { upLeft[2 * i], upLeft[2 * i + 1], upRight[2 * i], upRight[2 * i + 1] });
        const auto out = runStages (alphas, states, cascade.lastStageInUse, in);
        left[i] = (delayedLeft + out[0]) * 0.5f;
        delayedLeft = out[1];

        if (right != nullptr)
        {
            right[i] = (delayedRight + out[2]) * 0.5f;
            delayedRight = out[3];
        }
    }

    delayedHalves[0] = delayedLeft;
    delayedHalves[1] = delayedRight;

    for (std::size_t stage = 0; stage < numStages; ++stage)
        cascade.states[stage] = states[stage];
}

template <typename Conditioner>
void HalfBandOversampler::processSamplesDown (juce::dsp::AudioBlock<float>& output, Conditioner&& condition) noexcept
{
    const auto numChannels = juce::jmin ((int) output.getNumChannels(), 2);
    auto* right = numChannels > 1 ? output.getChannelPointer (1) : nullptr;
    const auto saved = down.states;
    const auto run = [&] (auto stages)
    {
        downsample<decltype (stages)::value> (down, buffer.getReadPointer (0), buffer.getReadPointer (1),
                                              output.getChannelPointer (0), right, delayedHalf,
                                              (int) output.getNumSamples(), condition);
    };

    // One instance of the loop for each possible number of stages, so that
    // the stages unroll and their states stay in registers.
    static_assert (Cascade::maxStages == 8);
    switch (down.numStages)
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

    // A mono block leaves the right channel's filters as they were.
    if (right == nullptr)
        down.restoreRightChannel (saved);

    down.snapToZero();
}
} // namespace ostrel::dsp
