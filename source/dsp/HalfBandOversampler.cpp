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

    numStages = (int) juce::jmax (direct.size(), delayed.size());
    jassert (numStages <= maxStages);

    for (size_t stage = 0; stage < (size_t) numStages; ++stage)
    {
        const auto hasDirect = stage < direct.size(), hasDelayed = stage < delayed.size();
        const auto directAlpha = hasDirect ? direct[stage] : 0.0f;
        const auto delayedAlpha = hasDelayed ? delayed[stage] : 0.0f;
        alphas[stage] = Lanes { directAlpha, delayedAlpha, directAlpha, delayedAlpha };
        inUse[stage] = LaneMask { -(int) hasDirect, -(int) hasDelayed, -(int) hasDirect, -(int) hasDelayed };
    }
}

HalfBandOversampler::Lanes HalfBandOversampler::Cascade::process (Lanes input) noexcept
{
    for (size_t stage = 0; stage < (size_t) numStages; ++stage)
    {
        const auto alpha = alphas[stage];
        const Lanes output = alpha * input + states[stage];
        states[stage] = input - alpha * output;

        const auto mask = inUse[stage];
        input = (Lanes) (((LaneMask) output & mask) | ((LaneMask) input & ~mask));
    }

    return input;
}

void HalfBandOversampler::Cascade::snapToZero() noexcept
{
    // As the framework does after every block, so that decaying tails end.
    for (auto& state : states)
        for (int lane = 0; lane < 4; ++lane)
            if (! (state[lane] < -1.0e-8f || state[lane] > 1.0e-8f))
                state[lane] = 0.0f;
}

void HalfBandOversampler::Cascade::restoreRightChannel (const std::array<Lanes, maxStages>& saved) noexcept
{
    for (size_t stage = 0; stage < states.size(); ++stage)
    {
        states[stage][2] = saved[stage][2];
        states[stage][3] = saved[stage][3];
    }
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
    up.states = {};
    down.states = {};
    delayedHalf[0] = delayedHalf[1] = 0.0f;
}

juce::dsp::AudioBlock<float> HalfBandOversampler::processSamplesUp (const juce::dsp::AudioBlock<float>& input) noexcept
{
    const auto numChannels = juce::jmin ((int) input.getNumChannels(), 2);
    const auto numSamples = (int) input.getNumSamples();
    jassert (2 * numSamples <= buffer.getNumSamples());

    const auto* left = input.getChannelPointer (0);
    const auto* right = numChannels > 1 ? input.getChannelPointer (1) : nullptr;
    auto* upLeft = buffer.getWritePointer (0);
    auto* upRight = buffer.getWritePointer (1);
    const auto saved = up.states;

    for (int i = 0; i < numSamples; ++i)
    {
        const auto r = right != nullptr ? right[i] : 0.0f;
        const auto out = up.process (Lanes { left[i], left[i], r, r });
        upLeft[2 * i] = out[0];
        upLeft[2 * i + 1] = out[1];
        upRight[2 * i] = out[2];
        upRight[2 * i + 1] = out[3];
    }

    // A mono block leaves the right channel's filters as they were.
    if (right == nullptr)
        up.restoreRightChannel (saved);

    up.snapToZero();
    return juce::dsp::AudioBlock<float> (buffer).getSubsetChannelBlock (0, (size_t) numChannels)
                                                 .getSubBlock (0, (size_t) (2 * numSamples));
}

void HalfBandOversampler::processSamplesDown (juce::dsp::AudioBlock<float>& output) noexcept
{
    const auto numChannels = juce::jmin ((int) output.getNumChannels(), 2);
    const auto numSamples = (int) output.getNumSamples();

    auto* left = output.getChannelPointer (0);
    auto* right = numChannels > 1 ? output.getChannelPointer (1) : nullptr;
    const auto* upLeft = buffer.getReadPointer (0);
    const auto* upRight = buffer.getReadPointer (1);
    const auto saved = down.states;
    auto delayedLeft = delayedHalf[0], delayedRight = delayedHalf[1];

    for (int i = 0; i < numSamples; ++i)
    {
        const auto out = down.process (Lanes { upLeft[2 * i], upLeft[2 * i + 1], upRight[2 * i], upRight[2 * i + 1] });
        left[i] = (delayedLeft + out[0]) * 0.5f;
        delayedLeft = out[1];

        if (right != nullptr)
        {
            right[i] = (delayedRight + out[2]) * 0.5f;
            delayedRight = out[3];
        }
    }

    if (right == nullptr)
        down.restoreRightChannel (saved);

    delayedHalf[0] = delayedLeft;
    delayedHalf[1] = delayedRight;
    down.snapToZero();
}
} // namespace ostrel::dsp
