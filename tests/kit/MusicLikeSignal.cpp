/*
 * Synthesizes a repeatable stereo test signal at 120 bpm, one sample at a time: pitched voices,
 * hat, snare and a faint noise floor. The running sample position supplies the time and, with the
 * noise and hat filter state, carries over between render calls, so consecutive blocks join
 * without a seam.
 */
#include "MusicLikeSignal.h"

#include <cmath>

namespace ostrel::bench
{
namespace
{
constexpr double twoPi = 6.283185307179586;
constexpr double beatSeconds = 0.5; // 120 bpm
// One root per four beats: beat 9 gives 9 / 4 = 2.25, truncated to index 2, 73.42 Hz. The pattern
// repeats after 16 beats, 8 seconds.
constexpr double bassRoots[] { 55.0, 55.0, 73.42, 65.41 };

double decay (double t, double timeConstant) { return std::exp (-t / timeConstant); }
} // namespace

// A zero state would stay zero through every xorshift step, so seed 0 becomes 1.
MusicLikeSignal::MusicLikeSignal (double rate, std::uint32_t seed)
    : sampleRate (rate), noiseState (seed != 0 ? seed : 1)
{
}

float MusicLikeSignal::nextNoise() noexcept
{
    // xorshift32: cheap, and the same sequence on every machine.
    noiseState ^= noiseState << 13;
    noiseState ^= noiseState >> 17;
    noiseState ^= noiseState << 5;
    return (float) noiseState * (2.0f / 4294967296.0f) - 1.0f;
}

void MusicLikeSignal::render (float* left, float* right, int numSamples) noexcept
{
    for (int i = 0; i < numSamples; ++i, ++position)
    {
        const auto t = (double) position / sampleRate;
        const auto beat = std::floor (t / beatSeconds);
        const auto timeInBeat = t - beat * beatSeconds;

        const auto voices = voiceSample (timeInBeat, beat);
        const auto eighth = std::fmod (timeInBeat, beatSeconds * 0.5);
        hatNoiseLowpass += 0.6f * (nextNoise() - hatNoiseLowpass);
        const auto hat = (nextNoise() - hatNoiseLowpass) * (float) (0.12 * decay (eighth, 0.02));
        // Noise is drawn here only on odd beats, so adding, removing or reordering draws changes
        // all later noise.
        const auto snare = ((int) beat % 2 == 1) ? nextNoise() * (float) (0.3 * decay (timeInBeat, 0.08)) : 0.0f;
        const auto floorNoise = 0.003f * nextNoise();

        left[i] = voices + 0.8f * hat + snare + floorNoise;
        right[i] = 0.9f * voices + 1.2f * hat + 0.8f * snare - floorNoise;
    }
}

float MusicLikeSignal::voiceSample (double timeInBeat, double beat) noexcept
{
    const auto t = (double) position / sampleRate;

    // Kick: a sine gliding from about 120 Hz down to 50 Hz.
    const auto kickPhase = twoPi * (50.0 * timeInBeat + 70.0 * 0.03 * (1.0 - decay (timeInBeat, 0.03)));
    const auto kick = 0.55 * std::sin (kickPhase) * decay (timeInBeat, 0.12);

    // Bass: four harmonics of the bar's root, plucked on every beat.
    const auto root = bassRoots[(int) std::fmod (beat / 4.0, 4.0)];
    auto bass = 0.0;
    for (int harmonic = 1; harmonic <= 4; ++harmonic)
        bass += std::sin (twoPi * root * harmonic * t) / harmonic;
    // Falls linearly from 0.16 to 0.064 over the beat.
    bass *= 0.16 * (1.0 - timeInBeat / beatSeconds * 0.6);

    // A sustained minor chord two octaves above the root.
    const auto chord = 0.05 * (std::sin (twoPi * root * 4.0 * t) + std::sin (twoPi * root * 4.0 * 1.1892 * t)
                               + std::sin (twoPi * root * 4.0 * 1.4983 * t));

    return (float) (kick + bass + chord);
}

// Returns the whole left channel followed by the whole right one, not interleaved: 0.5 s at 48000
// Hz gives 48000 floats, the right starting at index 24000.
std::vector<float> MusicLikeSignal::renderStereo (double sampleRate, double seconds)
{
    const auto length = (size_t) std::llround (sampleRate * seconds);
    std::vector<float> samples (2 * length);
    MusicLikeSignal signal (sampleRate);
    signal.render (samples.data(), samples.data() + length, (int) length);
    return samples;
}
} // namespace ostrel::bench
