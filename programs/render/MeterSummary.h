#pragma once

#include "plugin/PluginProcessor.h"

namespace ostrel::render
{
/** Gathers, block by block, what the processor publishes for its meters, and
    tells the extremes of the whole render. */
class MeterSummary
{
public:
    /** Reads the values the processor published for the block it just processed. */
    void addBlock (const OstrelCompressorAudioProcessor& processor) noexcept;

    float getLargestReductionDb() const noexcept { return largestReductionDb; }
    float getInputPeakDb() const noexcept { return inputPeakDb; }
    float getOutputPeakDb() const noexcept { return outputPeakDb; }

    /** For example "largest gain reduction 14.2 dB, input peak 0.0 dBFS, output peak -14.1 dBFS". */
    juce::String describe() const;

private:
    static constexpr float meterFloorDb = -60.0f;   // the published levels never go lower

    float largestReductionDb = 0.0f;
    float inputPeakDb = meterFloorDb;
    float outputPeakDb = meterFloorDb;
};
} // namespace ostrel::render
