/*
 * Feeds an opened file through the processor block by block, gathers its meter values and writes
 * the result. render prepares the processor first, then repeats read, process, meter, write and
 * progress until the file and any latency are through; a failed read or write, or a false from
 * progress, ends it at once with the reason. The input must have been opened without an error,
 * since its reader and endWatch are used unchecked.
 */
#include "OfflineRenderer.h"

namespace ostrel::render
{
OfflineRenderer::OfflineRenderer (OstrelCompressorAudioProcessor& processorToUse, int samplesPerBlock, bool align)
    : processor (processorToUse), blockSize (samplesPerBlock), alignToInput (align)
{
}

juce::Result OfflineRenderer::prepare (double sampleRate, int numChannels)
{
    const auto channels = juce::AudioChannelSet::canonicalChannelSet (numChannels);
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (channels);
    layout.outputBuses.add (channels);

    // The layout is set before prepareToPlay, so that the processor prepares for the file's
    // channels.
    if (! processor.setBusesLayout (layout))
        return juce::Result::fail ("the processor does not accept " + juce::String (numChannels) + " channels");

    processor.setNonRealtime (true);
    processor.setRateAndBufferSizeDetails (sampleRate, blockSize);
    processor.prepareToPlay (sampleRate, blockSize);
    return juce::Result::ok();
}

namespace
{
juce::Result couldReadOnly (const InputFile& input, juce::int64 samplesRead)
{
    // To the hundredth, as the summary gives lengths, but never so far up
    // that a file missing its last milliseconds reads as whole.
    const auto secondsPromised = (double) input.reader->lengthInSamples / input.reader->sampleRate;
    const auto nearest = std::round ((double) samplesRead / input.reader->sampleRate * 100.0) / 100.0;
    // With 10 s promised and 9.998 s read, nearest is 10.0 and the cap 9.99, so 9.99 is reported;
    // for a file under 0.01 s the cap falls below 0 and jmax lifts it to 0.
    const auto secondsRead = juce::jmax (0.0, juce::jmin (nearest, std::floor (secondsPromised * 100.0) / 100.0 - 0.01));
    return juce::Result::fail (input.file.getFullPathName() + ": could read only " + juce::String (secondsRead, 2)
                               + " s of " + juce::String (secondsPromised, 2) + " s");
}
} // namespace

juce::Result OfflineRenderer::render (InputFile& inputFile, WavOutputFile& output, const ProgressCallback& progress)
{
    auto& input = *inputFile.reader;
    const auto numChannels = (int) input.numChannels;

    if (auto prepared = prepare (input.sampleRate, numChannels); prepared.failed())
        return prepared;

    // Asked for only after prepare, as a processor may set its latency in prepareToPlay.
    const juce::int64 latency = alignToInput ? processor.getLatencySamples() : 0;
    const auto total = input.lengthInSamples + latency;
    juce::AudioBuffer<float> buffer (numChannels, blockSize);
    inputFile.endWatch->startWatching();
    juce::MidiBuffer noMidi;

    for (juce::int64 position = 0; position < total; position += blockSize)
    {
        const auto numSamples = (int) juce::jmin ((juce::int64) blockSize, total - position);
        // Refers to buffer's samples without copying them, so a shorter last block needs no sample
        // memory of its own.
        juce::AudioBuffer<float> block (buffer.getArrayOfWritePointers(), numChannels, numSamples);

        // Past the end of the file the reader fills in silence, which is what
        // flushes the latency out of the processor. It does the same, and
        // reports success, where the file stops short: only the watch tells.
        if (const auto held = readInputBlock (inputFile, block, position); held < numSamples)
            return couldReadOnly (inputFile, juce::jmin (position + held, input.lengthInSamples));

        processor.processBlock (block, noMidi);
        meters.addBlock (processor);

        // With a latency of 700 and blocks of 512, the first block is dropped whole, the second
        // loses 188 samples and later ones none, so a full render writes exactly lengthInSamples.
        const auto skipped = (int) juce::jlimit ((juce::int64) 0, (juce::int64) numSamples, latency - position);

        if (auto written = output.write (block, skipped, numSamples - skipped); written.failed())
            return written;

        if (! progress ((double) (position + numSamples) / (double) juce::jmax ((juce::int64) 1, total)))
            return juce::Result::fail ("interrupted before the end; the output file was left as it was");
    }

    processor.releaseResources();
    return juce::Result::ok();
}
} // namespace ostrel::render
