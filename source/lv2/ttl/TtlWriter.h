#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace ostrel::lv2
{
/** What the bundle's description says beyond the parameter table and the
    processor: set by the build. */
struct BundleFacts
{
    juce::String binaryFileName, name, description, licence, maintainer, version;
};

/** Writes the bundle's manifest.ttl, dsp.ttl and ui.ttl: the ports from the
    parameter table, the factory presets from the processor's programs. */
class TtlWriter
{
public:
    TtlWriter (juce::AudioProcessor& processor, BundleFacts facts);

    juce::String manifest();
    juce::String plugin() const;
    juce::String ui() const;

private:
    juce::String preset (int program);

    juce::AudioProcessor& processor;
    const BundleFacts facts;
};
} // namespace ostrel::lv2
