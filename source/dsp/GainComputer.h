#pragma once

#include "FloatBits.h"

namespace ostrel::dsp
{
// Static gain reduction in dB for a level above (or below) the threshold,
// with a 9 dB soft knee centred on the threshold. slope is 1 - 1 / ratio.
// Both segments are computed and one is chosen without a branch, so a loop
// over samples vectorises.
inline float staticGainReductionDb (float overshootDb, float slope) noexcept
{
    const auto intoKnee = overshootDb + 4.5f;
    const auto knee = slope * (intoKnee * intoKnee) / 18.0f;
    const auto line = slope * overshootDb;
    return floatbits::select (overshootDb > 4.5f, line, floatbits::select (overshootDb > -4.5f, knee, 0.0f));
}

inline float slopeForRatio (float ratio) noexcept
{
    return 1.0f - 1.0f / ratio;
}

/** The compressor's static curve as settings: a threshold and a ratio (at
    least 1), and the gain reduction in dB they give a level. */
class StaticCurve
{
public:
    void setThreshold (float newThresholdDb) noexcept { thresholdDb = newThresholdDb; }

    void setRatio (float newRatio) noexcept
    {
        ratio = newRatio > 1.0f ? newRatio : 1.0f;
        slope = slopeForRatio (ratio);
    }

    float getThresholdDb() const noexcept { return thresholdDb; }
    float getRatio() const noexcept       { return ratio; }
    float getSlope() const noexcept       { return slope; }

    float reductionDb (float levelDb) const noexcept { return staticGainReductionDb (levelDb - thresholdDb, slope); }

private:
    float thresholdDb = 0.0f, ratio = 1.5f, slope = slopeForRatio (1.5f);
};
} // namespace ostrel::dsp
