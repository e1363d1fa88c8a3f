#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <type_traits>

namespace ostrel_exact
{
/** Processes a stereo buffer in place, in blocks of blockSize samples,
    through ostrel::dsp::SignalPath built a second time with the standard
    library's exp, log10, pow and tanh in place of the fast versions: the
    reference the fast maths is measured against. settings is a
    SignalPath::Settings, which this build knows under its own namespace: it
    is handed over as the bytes of the same struct. */
void processSettingsBytesWithExactMaths (juce::AudioBuffer<float>& audio, const void* settings, size_t settingsSize,
                                         double sampleRate, int blockSize, juce::int64 mojoSeed);

template <typename Settings>
void processWithExactMaths (juce::AudioBuffer<float>& audio, const Settings& settings, double sampleRate,
                            int blockSize, juce::int64 mojoSeed)
{
    static_assert (std::is_trivially_copyable_v<Settings>);
    processSettingsBytesWithExactMaths (audio, &settings, sizeof settings, sampleRate, blockSize, mojoSeed);
}
} // namespace ostrel_exact
