#pragma once

#include "VectorLanes.h"

#include <juce_dsp/juce_dsp.h>

#include <array>

namespace ostrel::dsp
{
/** 2x oversampling of one or two channels through the framework's half-band
    polyphase IIR filters, exactly as
    juce::dsp::Oversampling<float> (2, 1, filterHalfBandPolyphaseIIR, true, false)
    does it: the same filter design and the same latency, and the same
    samples up to rounding.

    The framework filters each channel's two allpass branches one channel after
    the other, a chain of dependent steps per sample. Here the four branches
    (left direct, left delayed, right direct, right delayed) run side by side in
    the four lanes of one vector, which takes the oversampling from the largest
    cost of a block to a small one. */
class HalfBandOversampler
{
public:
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
    void processSamplesDown (const juce::dsp::AudioBlock<float>& output) noexcept;

private:
    // In each Float4, four samples side by side: at twice the rate, an even
    // and an odd sample of the left channel, then of the right.

    /** The allpass stages of one filter, direct branch in lanes 0 and 2 and
        delayed branch in lanes 1 and 3. The framework's designs give the
        delayed branch as many stages as the direct one or one fewer; its
        lanes then pass through the last stage unchanged. */
    template <std::size_t stages, bool delayedSkipsLast>
    struct Cascade
    {
        static constexpr std::size_t numStages = stages;
        static constexpr bool delayedSkipsLastStage = delayedSkipsLast;
        using History = std::array<Float4, numStages + 1>;

        std::array<Float4, numStages> alphas {};

        // The last input, then the last output of each stage (which is the
        // last input of the next).
        History history {};

        void design (float transitionWidth, float stopbandDb);
        void restoreRightChannel (const History& saved) noexcept;
    };

    // The framework's maximum-quality designs for one 2x stage have these
    // numbers of stages (design() checks them): known when the loops are
    // built, the stages unroll and their states stay in registers.
    using UpCascade = Cascade<4, true>;
    using DownCascade = Cascade<3, false>;

    static void upsampleBlock (UpCascade&, const float* left, const float* right, float* upLeft, float* upRight,
                               int numSamples) noexcept;
    static void downsampleBlock (DownCascade&, const float* upLeft, const float* upRight, float* left, float* right,
                                 float* delayedHalves, int numSamples) noexcept;

    UpCascade up;
    DownCascade down;
    float delayedHalf[2] {};
    juce::AudioBuffer<float> buffer;
    float latency = 0.0f;
};

} // namespace ostrel::dsp
