#pragma once

#include "FastMath.h"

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
    return fastmath::select (overshootDb > 4.5f, line, fastmath::select (overshootDb > -4.5f, knee, 0.0f));
}

inline float slopeForRatio (float ratio) noexcept
{
    return 1.0f - 1.0f / ratio;
}
} // namespace ostrel::dsp
