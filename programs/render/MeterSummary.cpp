/*
 * Keeps the largest of the values read after each block and words them as one line. Peaks start at
 * the meter floor, so a render without blocks reports the floor itself.
 */
#include "MeterSummary.h"

namespace ostrel::render
{
namespace
{
float louder (const std::atomic<float>& left, const std::atomic<float>& right) noexcept
{
    return juce::jmax (left.load(), right.load());
}

juce::String levelText (float db, float floorDb)
{
    // At the floor the true level may be lower still, so -60 is written as "<= -60.0 dBFS".
    return (db <= floorDb ? "<= " : "") + juce::String (db, 1) + " dBFS";
}
} // namespace

void MeterSummary::addBlock (const OstrelCompressorAudioProcessor& processor) noexcept
{
    largestReductionDb = juce::jmax (largestReductionDb, processor.gainReductionDb.load());
    inputPeakDb = juce::jmax (inputPeakDb, louder (processor.inputLevelLeftDb, processor.inputLevelRightDb));
    outputPeakDb = juce::jmax (outputPeakDb, louder (processor.outputLevelLeftDb, processor.outputLevelRightDb));
}

juce::String MeterSummary::describe() const
{
    return "largest gain reduction " + juce::String (largestReductionDb, 1) + " dB, input peak "
           + levelText (inputPeakDb, meterFloorDb) + ", output peak " + levelText (outputPeakDb, meterFloorDb);
}
} // namespace ostrel::render
