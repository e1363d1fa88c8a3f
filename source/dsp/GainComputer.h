#pragma once

namespace ostrel::dsp
{
// Static gain reduction in dB for a level above (or below) the threshold,
// with a 9 dB soft knee centred on the threshold. slope is 1 - 1 / ratio.
inline float staticGainReductionDb (float overshootDb, float slope) noexcept
{
    if (overshootDb > 4.5f)
        return slope * overshootDb;

    if (overshootDb > -4.5f)
    {
        const auto intoKnee = overshootDb + 4.5f;
        return slope * (intoKnee * intoKnee) / 18.0f;
    }

    return 0.0f;
}

inline float slopeForRatio (float ratio) noexcept
{
    return 1.0f - 1.0f / ratio;
}
} // namespace ostrel::dsp
