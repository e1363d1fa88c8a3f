/*
 * Runs the command-line program: parses the arguments, then prints the help text or passes the
 * options to the render. Errors from parsing and from rendering both go through one function to
 * standard error and give exit code 1; help and a finished render give 0.
 */
#include "HelpText.h"
#include "plugin/PluginProcessor.h"
#include "RenderCommand.h"

#include <iostream>

namespace
{
int fail (const juce::String& message)
{
    std::cerr << "ostrel-render: " << message << std::endl;
    return 1;
}
} // namespace

int main (int argc, char* argv[])
{
    // The parameter tree runs a framework timer, which needs the message machinery.
    juce::ScopedJuceInitialiser_GUI framework;

    // The first entry of argv is the program name, so it is left out.
    const auto line = ostrel::render::parseCommandLine (juce::StringArray (argv + 1, argc - 1));

    if (line.wantsHelp)
    {
        OstrelCompressorAudioProcessor processor;
        std::cout << ostrel::render::helpText (processor);
        return 0;
    }

    if (line.error.isNotEmpty())
        return fail (line.error);

    const auto result = ostrel::render::runRender (line.options);
    return result.wasOk() ? 0 : fail (result.getErrorMessage());
}
