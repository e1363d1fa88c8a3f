/*
 * Takes one render from its options to a finished file. It judges the output path, opens the
 * input, configures a processor, opens the output with the input's sample rate and channel count,
 * then renders until the audio ends or a signal sets the shared interrupt flag. Each step hands
 * its failure straight back, and the destructors of the locals clean up on the way out. Only the
 * commit at the end puts the result under its final name.
 */
#include "RenderCommand.h"
#include "InputFile.h"
#include "OfflineRenderer.h"
#include "ProcessorSettings.h"
#include "ProgressBar.h"

#include <csignal>
#include <filesystem>
#include <iostream>

namespace ostrel::render
{
namespace
{
// A signal handler may portably write this type. Nothing sets it back to 0, so after one interrupt
// keepGoing answers false for the rest of the process.
volatile std::sig_atomic_t interrupted = 0;

// Ctrl-C ends the render at the next block, so that the temporary file is
// cleaned up and the output stays untouched.
void stopAtNextBlock (int)
{
    interrupted = 1;
}

bool isSameFile (const juce::File& a, const juce::File& b)
{
    namespace fs = std::filesystem;
    const fs::path first (a.getFullPathName().toStdString()), second (b.getFullPathName().toStdString());
    std::error_code firstError, secondError, equivalenceError;

    // Canonical paths see through "..", "." and symbolic links; equivalent()
    // also catches a hard link to the same file.
    const auto canonicalFirst = fs::weakly_canonical (first, firstError);
    const auto canonicalSecond = fs::weakly_canonical (second, secondError);

    if (! firstError && ! secondError && canonicalFirst == canonicalSecond)
        return true;

    // An output that does not exist yet matches nothing here, so the answer is false and a new
    // file name is accepted.
    return fs::equivalent (first, second, equivalenceError) && ! equivalenceError;
}

juce::Result checkOutputPath (const RenderOptions& options)
{
    const auto& output = options.output;

    if (! output.hasFileExtension ("wav;wave"))
        return juce::Result::fail ("output " + output.getFullPathName() + " must be a .wav file");

    if (output.isDirectory())
        return juce::Result::fail ("output " + output.getFullPathName() + " is a folder");

    if (isSameFile (options.input, output))
        return juce::Result::fail ("output " + output.getFullPathName() + " is the input file; choose another name");

    return juce::Result::ok();
}

juce::String describeFile (const juce::AudioFormatReader& reader)
{
    // The length is samples divided by rate: 96000 samples at 48000 Hz are shown as 2.00 s.
    return juce::String (reader.sampleRate, 0) + " Hz, " + juce::String (reader.numChannels) + " ch, "
           + juce::String ((double) reader.lengthInSamples / reader.sampleRate, 2) + " s";
}
} // namespace

juce::Result runRender (const RenderOptions& options)
{
    if (auto checked = checkOutputPath (options); checked.failed())
        return checked;

    auto input = openInputFile (options.input);

    if (input.reader == nullptr)
        return juce::Result::fail (input.error);

    OstrelCompressorAudioProcessor processor;

    if (options.seed.has_value())
        processor.setMojoSeed (*options.seed);

    if (auto applied = applySettings (processor, options); applied.failed())
        return applied;

    auto& reader = *input.reader;
    WavOutputFile output (options.output);

    if (auto opened = output.open (reader.sampleRate, (int) reader.numChannels, options.bitsPerSample);
        opened.failed())
        return opened;

    OfflineRenderer renderer (processor, options.blockSize, options.alignToInput);
    std::signal (SIGINT, stopAtNextBlock);
    std::signal (SIGTERM, stopAtNextBlock);

    {
        // The inner block ends the bar's life before the summary is printed, because its
        // destructor is what wipes the line. On a failed render the same happens before the caller
        // can print the error.
        ProgressBar progressBar ((double) reader.lengthInSamples / reader.sampleRate);
        const auto keepGoing = [&] (double done)
        {
            progressBar.update (done);
            return interrupted == 0;
        };

        if (auto rendered = renderer.render (input, output, keepGoing); rendered.failed())
            return rendered;
    }

    // The summary waits for this to succeed, so it is not printed for a file that never reached
    // its place.
    if (auto committed = output.commit(); committed.failed())
        return committed;

    std::cout << options.output.getFileName() << ": " << describeFile (reader) << "; "
              << renderer.getMeterSummary().describe() << std::endl;
    return juce::Result::ok();
}
} // namespace ostrel::render
