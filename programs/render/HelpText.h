#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace ostrel::render
{
/** The --help text, listing the processor's own parameters and presets so it
    cannot drift from them. */
juce::String helpText (juce::AudioProcessor& processor);
} // namespace ostrel::render
