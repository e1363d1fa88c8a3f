#pragma once

#include <juce_core/juce_core.h>

#include <optional>
#include <vector>

namespace ostrel::render
{
/** One "--set id=value" from the command line, value still unchecked against the parameter. */
struct ParameterSetting
{
    juce::String id;
    double value = 0.0;
};

/** Everything the command line asks of one render. */
struct RenderOptions
{
    static constexpr int defaultBlockSize = 512;
    static constexpr int largestBlockSize = 65536;

    juce::File input, output;
    std::optional<juce::String> preset;
    std::optional<juce::File> stateFile;
    std::vector<ParameterSetting> settings;   // in command-line order
    int blockSize = defaultBlockSize;
    int bitsPerSample = 32;
    std::optional<juce::int64> seed;
    bool alignToInput = false;
};

/** The outcome of reading the command line: options, a request for help, or an error. */
struct CommandLine
{
    RenderOptions options;
    bool wantsHelp = false;
    juce::String error;   // empty when the line was understood
};

/** Reads the arguments that follow the program name. Options may stand before,
    between or after the two file names; "--" ends the options. Relative paths
    are taken from the current working directory. */
CommandLine parseCommandLine (const juce::StringArray& arguments);
} // namespace ostrel::render
