#include "SignalPath.h"
#include "FloatBits.h"

namespace ostrel::dsp
{
namespace
{
bool differ (float a, float b) noexcept { return ! juce::exactlyEqual (a, b); }
} // namespace

void SignalPath::setSettings (const Settings& newSettings) noexcept
{
    applySettings (newSettings, false);

    // Before the first block since prepare or reset there is nothing to fade
    // from: a path bypassed from its first block (a host that sets its
    // controls only then) starts bypassed, as one set before prepare does.
    if (! hasProcessed)
        outputStage.reset (applied.bypass);
}

void SignalPath::applySettings (const Settings& s, bool everything) noexcept
{
    // The conversions behind each setting (powers of ten, exponentials,
    // divisions) cost more than a short block's samples: only what moved is
    // worked out again. Each setting is taken over on its own: the caller
    // has just written them a value at a time, and copying them as a whole
    // would read them back several at a time, which waits for those stores.
    const auto moved = [everything] (auto now, auto& before)
    {
        const auto changed = everything || differ ((float) now, (float) before);
        before = now;
        return changed;
    };

    if (moved (s.inputGainDb, applied.inputGainDb))
        inputGain = juce::Decibels::decibelsToGain (s.inputGainDb);

    if (moved (s.thresholdDb, applied.thresholdDb))
    {
        compressor.setThreshold (s.thresholdDb);
        outputStage.setThreshold (s.thresholdDb);
    }

    if (moved (s.ratio, applied.ratio))
    {
        compressor.setRatio (s.ratio);
        outputStage.setRatio (s.ratio);
    }

    if (moved (s.attackMs, applied.attackMs))
        compressor.setAttack (s.attackMs);

    if (moved (s.releaseMs, applied.releaseMs))
        compressor.setRelease (s.releaseMs);

    if (moved (s.autoRelease, applied.autoRelease))
        compressor.setAutoRelease (s.autoRelease);

    if (moved (s.mojoPercent, applied.mojoPercent) | moved (s.mojoOn, applied.mojoOn))
        mojo.setAmount (s.mojoOn ? 0.01f * s.mojoPercent : 0.0f);

    if (moved (s.mixPercent, applied.mixPercent))
        outputStage.setMix (0.01f * s.mixPercent);

    if (moved (s.outputGainDb, applied.outputGainDb))
        outputStage.setOutputGain (juce::Decibels::decibelsToGain (s.outputGainDb));

    if (moved (s.autoGain, applied.autoGain))
        outputStage.setAutoGain (s.autoGain);

    if (moved (s.bypass, applied.bypass))
        outputStage.setBypassed (s.bypass);
}

void SignalPath::prepare (const juce::dsp::ProcessSpec& processSpec)
{
    preparedBlockSize = (int) juce::jmax ((juce::uint32) 1, processSpec.maximumBlockSize);
    takesWidePath = processorRunsWidePath();
    const juce::dsp::ProcessSpec stageSpec { processSpec.sampleRate, (juce::uint32) preparedBlockSize, 2 };

    applySettings (applied, true);
    compressor.prepare (stageSpec);
    mojo.prepare (stageSpec);
    outputStage.prepare (stageSpec, mojo.getLatencyInSamples());

    reset();
}

void SignalPath::reset() noexcept
{
    compressor.reset();
    mojo.reset();
    outputStage.reset (applied.bypass);
    hasProcessed = false;
}

SignalPath::Meters SignalPath::process (const juce::dsp::AudioBlock<const float>& input,
                                        const juce::dsp::AudioBlock<float>& output) noexcept
{
    const auto numChannels = juce::jmin (output.getNumChannels(), (size_t) 2);
    const auto numSamples = output.getNumSamples();
    Meters meters;
    jassert (input.getNumChannels() >= numChannels && input.getNumSamples() == numSamples);

    if (numChannels == 0 || numSamples == 0 || preparedBlockSize == 0)
        return meters;

    const auto wet = output.getSubsetChannelBlock (0, numChannels);

    if (takesWidePath && juce::jmin (numSamples, (size_t) preparedBlockSize) >= widePathFrom)
        processPiecesWide (input, wet, meters);
    else
        processPieces (input, wet, meters);

    hasProcessed = true;

    if (numChannels == 1)
    {
        meters.inputPeak[1] = meters.inputPeak[0];
        meters.outputPeak[1] = meters.outputPeak[0];
    }

    return meters;
}

OSTREL_PATH_CLONES void SignalPath::processPieces (const juce::dsp::AudioBlock<const float>& input,
                                                   const juce::dsp::AudioBlock<float>& output, Meters& meters) noexcept
{
    takePieces (input, output, meters);
}

OSTREL_WIDE_PATH void SignalPath::processPiecesWide (const juce::dsp::AudioBlock<const float>& input,
                                                     const juce::dsp::AudioBlock<float>& output, Meters& meters) noexcept
{
    takePieces (input, output, meters);
}

void SignalPath::takePieces (const juce::dsp::AudioBlock<const float>& input,
                             const juce::dsp::AudioBlock<float>& output, Meters& meters) noexcept
{
    const auto numSamples = output.getNumSamples();

    for (size_t start = 0; start < numSamples; start += (size_t) preparedBlockSize)
    {
        const auto length = juce::jmin ((size_t) preparedBlockSize, numSamples - start);
        processPiece (input.getSubBlock (start, length), output.getSubBlock (start, length), meters);
    }
}

/** Applies the input gain, from the input into the block the path works in,
    and keeps a dry copy, in one pass rather than three. */
void SignalPath::screenInput (const float* input, float* samples, float* dryCopy, int numSamples) const noexcept
{
    // NaN, infinities, and samples far beyond any real audio: a float over
    // of +20 dB at the full +24 dB of input gain still stays below this
    // (about +54 dBFS). Such a sample is garbage, not signal; let through,
    // it would drive the compressor's detector into seconds of absurd gain
    // reduction, with the automatic gain following it, or overflow the power
    // averages. It becomes silence.
    constexpr auto largestUsable = 500.0f;
    const auto gain = inputGain;

    // Eight samples at a time in lanes of our own, then the rest one at a
    // time (inRegister() keeps the compiler from vectorising those too): its
    // own vectorising of the three pointers adds checks and tails that cost
    // a short block more than its samples. A NaN fails the comparison.
    Float8 gains, limits;
    fill (gains, gain);
    fill (limits, largestUsable);
    int i = 0;

    for (; i + numLanes<Float8> <= numSamples; i += numLanes<Float8>)
    {
        Float8 scaled;
        load (scaled, input + i);
        scaled *= gains;
        auto magnitudes = scaled;
        takeMagnitudes (magnitudes);
        const auto usable = (Float8) ((Mask8) scaled & (magnitudes <= limits));
        store (samples + i, usable);
        store (dryCopy + i, usable);
    }

    for (; i < numSamples; ++i)
    {
        const auto scaled = inRegister (input[i]) * gain;
        const auto usable = floatbits::select (std::abs (scaled) <= largestUsable, scaled, 0.0f);
        samples[i] = usable;
        dryCopy[i] = usable;
    }
}

void SignalPath::processPiece (const juce::dsp::AudioBlock<const float>& input, const juce::dsp::AudioBlock<float>& wet,
                               Meters& meters) noexcept
{
    const auto numChannels = wet.getNumChannels();
    const auto numSamples = (int) wet.getNumSamples();

    for (size_t ch = 0; ch < numChannels; ++ch)
        screenInput (input.getChannelPointer (ch), wet.getChannelPointer (ch), outputStage.getDryInput ((int) ch),
                     numSamples);

    auto* left = wet.getChannelPointer (0);
    auto* right = numChannels > 1 ? wet.getChannelPointer (1) : nullptr;
    const auto detected = compressor.process (left, right, numSamples);
    mojo.process (wet, compressor.getAverageReductionDb());
    const auto peaks = outputStage.process (wet);

    meters.inputPeak[0] = juce::jmax (meters.inputPeak[0], detected.peakLeft);
    meters.inputPeak[1] = juce::jmax (meters.inputPeak[1], detected.peakRight);

    if (recoverFromNonFiniteAudio (wet, peaks))
        return;

    meters.maxReductionDb = juce::jmax (meters.maxReductionDb, detected.maxReductionDb);
    meters.outputPeak[0] = juce::jmax (meters.outputPeak[0], peaks.left);
    meters.outputPeak[1] = juce::jmax (meters.outputPeak[1], peaks.right);
}

bool SignalPath::recoverFromNonFiniteAudio (const juce::dsp::AudioBlock<float>& output,
                                            OutputStage::Peaks peaks) noexcept
{
    // Samples far beyond full scale can still overflow inside the path; if
    // anything became non-finite, start the memories afresh rather than let
    // it poison every later block. The output's peaks show a non-finite
    // sample, with no pass over the block of its own.
    if (std::isfinite (peaks.left) && std::isfinite (peaks.right)
        && std::isfinite (compressor.getEnvelopeDb() + compressor.getAverageReductionDb()))
        return false;

    output.clear();
    reset();
    return true;
}
} // namespace ostrel::dsp
