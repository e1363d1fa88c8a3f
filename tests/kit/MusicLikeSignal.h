#pragma once

#include <cstdint>
#include <vector>

namespace ostrel::bench
{
/** A repeatable stereo test programme for the benchmarks: a bass line, a
    chord, a kick, a snare and hi-hats at 120 bpm over a little noise, peaking
    near -3 dBFS, so a compressor alternates between attack and release the
    way it does on a mix. Every bench renders the same samples. */
class MusicLikeSignal
{
public:
    MusicLikeSignal (double sampleRate, std::uint32_t seed = 1);

    /** Writes the next numSamples of each channel. */
    void render (float* left, float* right, int numSamples) noexcept;

    /** A whole programme of the given length, channel after channel. */
    static std::vector<float> renderStereo (double sampleRate, double seconds);

private:
    float nextNoise() noexcept;
    float voiceSample (double timeInBeat, double beat) noexcept;

    double sampleRate;
    std::int64_t position = 0;
    std::uint32_t noiseState;
    float hatNoiseLowpass = 0.0f;
};
} // namespace ostrel::bench
