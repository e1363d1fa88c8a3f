#pragma once

#include "Compressor.h"
#include "MojoSaturator.h"
#include "OutputStage.h"
#include "VectorLanes.h"

#include <juce_dsp/juce_dsp.h>

#include <array>

namespace ostrel::dsp
{
/** The whole signal path of one or two channels, in place: input gain with
    the screening of unusable samples, the compressor, the mojo stage, and the
    output stage (dry/wet mix, automatic make-up, output gain, bypass), with a
    fresh start after non-finite audio. */
class SignalPath
{
public:
    /** Every setting, in the units the controls show. */
    struct Settings
    {
        float inputGainDb = 0.0f;
        float thresholdDb = 0.0f;
        float ratio = 1.5f;
        float attackMs = 8.0f;
        float releaseMs = 200.0f;
        bool autoRelease = true;
        float mojoPercent = 0.0f;
        bool mojoOn = true;
        float mixPercent = 100.0f;
        float outputGainDb = 0.0f;
        bool autoGain = true;
        bool bypass = false;
    };

    /** What one call of process() measured; for a mono block the right
        channel's values repeat the left's. */
    struct Meters
    {
        float maxReductionDb = 0.0f;
        std::array<float, 2> inputPeak {};
        std::array<float, 2> outputPeak {};
    };

    /** Takes the settings for the blocks that follow. Only what a changed
        setting affects is worked out again. */
    void setSettings (const Settings& newSettings) noexcept;

    /** Makes the mojo stage's random wanders repeatable (offline rendering, tests). */
    void setSeed (juce::int64 seed) noexcept { mojo.setSeed (seed); }

    void prepare (const juce::dsp::ProcessSpec& processSpec);

    /** Clears every memory; the crossfade starts at the bypass setting's position. */
    void reset() noexcept;

    /** The delay of the processed path, in (fractional) samples at the base rate. */
    float getLatencyInSamples() const noexcept { return mojo.getLatencyInSamples(); }

    /** Processes the first one or two channels of the block in place. A block
        longer than the prepared size is taken in prepared-size pieces. */
    Meters process (const juce::dsp::AudioBlock<float>& block) noexcept { return process (block, block); }

    /** The same, reading the input from its own block, of the output's
        length and at least its channels: the same memory as the output, or
        none of it. */
    Meters process (const juce::dsp::AudioBlock<const float>& input,
                    const juce::dsp::AudioBlock<float>& output) noexcept;

private:
    void applySettings (const Settings& newSettings, bool everything) noexcept;
    // The block's work, with every stage built into it (see OSTREL_PATH_CLONES),
    // and the same for AVX-512, which blocks of widePathFrom samples and more take.
    OSTREL_PATH_CLONES void processPieces (const juce::dsp::AudioBlock<const float>& input,
                                           const juce::dsp::AudioBlock<float>& output, Meters& meters) noexcept;
    OSTREL_WIDE_PATH void processPiecesWide (const juce::dsp::AudioBlock<const float>& input,
                                             const juce::dsp::AudioBlock<float>& output, Meters& meters) noexcept;
    void takePieces (const juce::dsp::AudioBlock<const float>& input, const juce::dsp::AudioBlock<float>& output,
                     Meters& meters) noexcept;
    void processPiece (const juce::dsp::AudioBlock<const float>& input, const juce::dsp::AudioBlock<float>& output,
                       Meters& meters) noexcept;
    void screenInput (const float* input, float* samples, float* dry, int numSamples) const noexcept;
    bool recoverFromNonFiniteAudio (const juce::dsp::AudioBlock<float>& output, OutputStage::Peaks peaks) noexcept;

    Compressor compressor;
    MojoSaturator mojo;
    OutputStage outputStage;

    // The settings last taken.
    Settings applied;
    float inputGain = 1.0f;
    int preparedBlockSize = 0;
    bool hasProcessed = false;

    // Measured: at 16 samples the AVX-512 version costs a percent or two more
    // than the AVX2 one, from 32 on less.
    static constexpr size_t widePathFrom = 32;
    bool takesWidePath = false;
};
} // namespace ostrel::dsp
