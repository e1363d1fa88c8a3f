/*
 * Computes each sample from its frame number alone, so frames can be asked for in any order.
 */
#include "SteppedTone.h"

#include <cmath>

// At 48000 Hz a segment is 24000 frames; the quiet peak is 0.5 * 10^-1.2, about 0.032.
SteppedTone::SteppedTone (double rate)
    : sampleRate (rate),
      segmentFrames ((std::int64_t) std::llround (segmentSeconds * rate)),
      quietPeak (loudPeak * std::pow (10.0f, -levelStepDb / 20.0f))
{
}

float SteppedTone::sampleAt (std::int64_t frame) const noexcept
{
    const auto segment = (int) (frame / segmentFrames);
    const auto peak = isLoudSegment (segment) ? loudPeak : quietPeak;
    const auto phase = 2.0 * M_PI * frequencyHz * (double) frame / sampleRate;
    return peak * (float) std::sin (phase);
}
