#pragma once

#include "InputFile.h"
#include "MeterSummary.h"
#include "WavOutputFile.h"

#include <functional>

namespace ostrel::render
{
/** Runs a processor over a whole file, block by block, as a host would. */
class OfflineRenderer
{
public:
    /** Told the fraction done after every block; returning false stops the render. */
    using ProgressCallback = std::function<bool (double fraction)>;

    /** With alignToInput the processor's reported latency is taken out: the
        input is followed by that many samples of silence and as many samples
        are dropped from the start of the output, so output sample n belongs to
        input sample n and both files have the same length. */
    OfflineRenderer (OstrelCompressorAudioProcessor& processor, int blockSize, bool alignToInput);

    /** Prepares the processor for the file's rate and channel layout, then
        renders all of it into the output. A file that ends before its header
        says, or cannot be decoded to its end, fails the render, saying how
        much of it could be read. */
    juce::Result render (InputFile& input, WavOutputFile& output, const ProgressCallback& progress);

    const MeterSummary& getMeterSummary() const noexcept { return meters; }

private:
    juce::Result prepare (double sampleRate, int numChannels);

    OstrelCompressorAudioProcessor& processor;
    const int blockSize;
    const bool alignToInput;
    MeterSummary meters;
};
} // namespace ostrel::render
