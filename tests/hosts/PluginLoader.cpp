/*
 * Looks up the built VST3 and LV2 plug-ins through JUCE and creates instances of them for tests. A
 * load goes through describe, which caches a successful scan for each format, and then asks the
 * manager for an instance. A missing format or plug-in throws, while a failed creation is recorded
 * as a non-fatal test failure and gives null.
 */
#include "PluginLoader.h"

#include "PluginBundles.h"

#include <gtest/gtest.h>

namespace
{
constexpr auto lv2PluginUri = "urn:ostrel:compressor";
}

const char* formatName (PluginFormat format)
{
    return format == PluginFormat::vst3 ? "VST3" : "LV2";
}

void PrintTo (PluginFormat format, std::ostream* os)
{
    *os << formatName (format);
}

PluginLoader::PluginLoader()
{
    manager.addDefaultFormats();
}

PluginLoader& PluginLoader::shared()
{
    static PluginLoader loader;
    return loader;
}

std::unique_ptr<juce::AudioPluginInstance> PluginLoader::load (PluginFormat format, double sampleRate, int blockSize)
{
    juce::String error;
    auto instance = manager.createPluginInstance (describe (format), sampleRate, blockSize, error);
    EXPECT_NE (instance, nullptr) << error;
    return instance;
}

juce::AudioPluginFormat& PluginLoader::findFormat (PluginFormat format)
{
    for (auto* candidate : manager.getFormats())
        if (candidate->getName() == formatName (format))
            return *candidate;

    throw std::runtime_error ("this build hosts no " + std::string (formatName (format)));
}

const juce::PluginDescription& PluginLoader::describe (PluginFormat format)
{
    // The enum value is the array index: vst3 is 0 and lv2 is 1, so a third format needs a larger
    // array.
    auto& found = descriptions[(size_t) format];

    if (found.isEmpty())
    {
        auto& hostFormat = findFormat (format);

        if (format == PluginFormat::vst3)
        {
            hostFormat.findAllTypesForFile (found, OSTREL_VST3_BUNDLE);
        }
        else
        {
            // LV2 hosts find plug-ins by URI once the bundle's folder is scanned.
            const auto folder = juce::File (OSTREL_LV2_BUNDLE).getParentDirectory();
            hostFormat.searchPathsForPlugins (juce::FileSearchPath (folder.getFullPathName()), false, false);
            hostFormat.findAllTypesForFile (found, lv2PluginUri);
        }
    }

    // An empty scan leaves the cache empty, so the next call scans again before it gets here.
    if (found.size() != 1)
        throw std::runtime_error ("the built " + std::string (formatName (format)) + " plug-in was not found");

    return *found[0];
}
