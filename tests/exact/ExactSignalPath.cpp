// Compiled with -Dostrel=ostrel_exact and OSTREL_EXACT_MATH, together with the
// DSP units, so dsp:: below is the standard-maths build of the units.

#include "ExactSignalPath.h"

#include "dsp/SignalPath.h"

#include <cstring>
#include <stdexcept>

namespace ostrel_exact
{
void processSettingsBytesWithExactMaths (juce::AudioBuffer<float>& audio, const void* settingsBytes,
                                         size_t settingsSize, double sampleRate, int blockSize, juce::int64 mojoSeed)
{
    dsp::SignalPath::Settings settings;

    if (settingsSize != sizeof settings)
        throw std::invalid_argument ("not the signal path's settings");

    std::memcpy (&settings, settingsBytes, sizeof settings);

    dsp::SignalPath path;
    path.setSeed (mojoSeed);
    path.setSettings (settings);
    path.prepare ({ sampleRate, (juce::uint32) blockSize, 2 });

    for (int start = 0; start < audio.getNumSamples(); start += blockSize)
    {
        const auto numSamples = juce::jmin (blockSize, audio.getNumSamples() - start);
        path.process (juce::dsp::AudioBlock<float> (audio).getSubBlock ((size_t) start, (size_t) numSamples));
    }
}
} // namespace ostrel_exact
