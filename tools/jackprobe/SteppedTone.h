#pragma once

#include <cstdint>

/** The probe's test signal: a 1 kHz sine that steps between a loud and a
    quiet level every half second, so a compressor shows up as a smaller gap
    between the two levels at its output. */
class SteppedTone
{
public:
    static constexpr float loudPeak = 0.5f;       // -6 dBFS
    static constexpr float levelStepDb = 24.0f;   // quiet = loud - 24 dB
    static constexpr double frequencyHz = 1000.0;
    static constexpr double segmentSeconds = 0.5;

    explicit SteppedTone (double sampleRate);

    float sampleAt (std::int64_t frame) const noexcept;
    bool isLoudSegment (int segment) const noexcept { return segment % 2 == 0; }
    std::int64_t segmentLength() const noexcept { return segmentFrames; }

private:
    double sampleRate;
    std::int64_t segmentFrames;
    float quietPeak;
};
