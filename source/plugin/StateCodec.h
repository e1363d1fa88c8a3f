#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

/** Turns the parameter tree into the bytes a host stores, and a stored state
    back into parameter values. Hosts hand back whatever they saved, or
    something damaged, so a state is checked before the framework's XML
    reader sees it and refused unless it is one of ours. */
namespace ostrel::StateCodec
{
void write (juce::AudioProcessorValueTreeState& tree, juce::MemoryBlock& destination);

/** Applies a stored state to the tree. Returns false, changing nothing, when
    the bytes are not a state of this processor. */
bool read (juce::AudioProcessorValueTreeState& tree, const void* data, int sizeInBytes);
} // namespace ostrel::StateCodec
