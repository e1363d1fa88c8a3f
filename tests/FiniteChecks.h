/*
 * Two predicates for tests that run the processor: whether a buffer, or the five meter values the
 * processor publishes, are free of NaN and infinity.
 */
#pragma once

#include "plugin/PluginProcessor.h"

#include <cmath>

namespace ostrel::test
{
// A buffer with no channels or no samples counts as finite.
inline bool allSamplesFinite (const juce::AudioBuffer<float>& buffer)
{
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            if (! std::isfinite (buffer.getSample (ch, i)))
                return false;

    return true;
}

inline bool publishedMetersFinite (const OstrelCompressorAudioProcessor& processor)
{
    for (const auto* meter : { &processor.gainReductionDb, &processor.inputLevelLeftDb, &processor.inputLevelRightDb,
                               &processor.outputLevelLeftDb, &processor.outputLevelRightDb })
        if (! std::isfinite (meter->load()))
            return false;

    return true;
}
} // namespace ostrel::test
