#pragma once

#include "RenderOptions.h"

namespace ostrel::render
{
/** Renders one file as the options say and prints the one-line summary on
    standard output. Every check that can fail before any audio is processed
    runs first, so a bad command line never touches the output. */
juce::Result runRender (const RenderOptions& options);
} // namespace ostrel::render
