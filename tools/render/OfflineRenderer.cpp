/*
 * Runs an audio file through the processor block by block and writes the result. render first
 * calls prepare with the file's own rate and channel count; each pass then reads, processes in
 * place, updates the meters, writes and reports progress. The first failure ends the run. With
 * alignment on, the run is longer by the processor's latency and as many samples are dropped from
 * the start, so the output keeps the input's length.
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

    if (! processor.setBusesLayout (layout))
        return juce::Result::fail ("the processor does not accept " + juce::String (numChannels) + " channels");

    processor.setNonRealtime (true);
    processor.setRateAndBufferSizeDetails (sampleRate, blockSize);
    processor.prepareToPlay (sampleRate, blockSize);
    return juce::Result::ok();
}

juce::Result OfflineRenderer::render (juce::AudioFormatReader& input, WavOutputFile& output,
                                      const ProgressCallback& progress)
{
    const auto numChannels = (int) input.numChannels;

    if (auto prepared = prepare (input.sampleRate, numChannels); prepared.failed())
        return prepared;

    // Asked for only after prepare, because a processor may set its latency in prepareToPlay.
    const juce::int64 latency = alignToInput ? processor.getLatencySamples() : 0;
    const auto total = input.lengthInSamples + latency;
    juce::AudioBuffer<float> buffer (numChannels, blockSize);
    juce::MidiBuffer noMidi;

    for (juce::int64 position = 0; position < total; position += blockSize)
    {
        const auto numSamples = (int) juce::jmin ((juce::int64) blockSize, total - position);
        // Refers to the memory of buffer without allocating, and gives a short last block its true
        // length.
        juce::AudioBuffer<float> block (buffer.getArrayOfWritePointers(), numChannels, numSamples);

        // Past the end of the file the reader fills in silence, which is what
        // flushes the latency out of the processor.
        if (! input.read (&block, 0, numSamples, position, true, true))
            return juce::Result::fail ("reading the input failed at sample " + juce::String (position));

        processor.processBlock (block, noMidi);
        meters.addBlock (processor);

        // Latency can span several blocks: with 700 samples and blocks of 512, the first pass
        // skips 512 and writes none, the second skips 188 and writes 324, and later ones skip
        // nothing.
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
