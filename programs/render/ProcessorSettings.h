#pragma once

#include "plugin/PluginProcessor.h"
#include "RenderOptions.h"

namespace ostrel::render
{
/** Puts the processor into the state the command line asks for: the preset
    first, then the state file, then each --set in the order given, wherever
    they stood on the line. Fails, naming the culprit, on an unknown preset,
    an unreadable or invalid state file, an unknown parameter id or a value
    outside the parameter's range. */
juce::Result applySettings (OstrelCompressorAudioProcessor& processor, const RenderOptions& options);
} // namespace ostrel::render
