#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

enum class PluginFormat { vst3, lv2 };

const char* formatName (PluginFormat format);

/** Names the format in test failure messages. */
void PrintTo (PluginFormat format, std::ostream* os);

/** Finds the built plug-ins through the framework's plug-in format manager,
    as a host application scanning for them would, and creates instances. */
class PluginLoader
{
public:
    PluginLoader();

    /** A fresh instance; fails the current test and returns null when the
        plug-in cannot be created. */
    std::unique_ptr<juce::AudioPluginInstance> load (PluginFormat format, double sampleRate, int blockSize);

    /** The one loader the tests share: scanning once is enough. */
    static PluginLoader& shared();

private:
    juce::AudioPluginFormat& findFormat (PluginFormat format);
    const juce::PluginDescription& describe (PluginFormat format);

    juce::AudioPluginFormatManager manager;
    std::array<juce::OwnedArray<juce::PluginDescription>, 2> descriptions;
};
