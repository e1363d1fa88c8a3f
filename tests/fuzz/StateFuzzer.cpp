// libFuzzer target: arbitrary bytes handed to the processor as a saved state.
// Whatever they hold, every parameter must stay finite and inside its range,
// also after the state saved next is restored, and a block of audio must come
// out finite with finite meter values. A broken rule aborts,
// which libFuzzer records as a crash together with the input.

#include "../FiniteChecks.h"
#include "plugin/PluginProcessor.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 256;

[[noreturn]] void fail (const juce::String& what)
{
    std::fprintf (stderr, "StateFuzzer: %s\n", what.toRawUTF8());
    std::abort();
}

bool isWithin (float value, float low, float high)
{
    return value >= low && value <= high; // false for NaN
}

void checkParameters (OstrelCompressorAudioProcessor& processor)
{
    for (auto* parameter : processor.getParameters())
    {
        auto& ranged = dynamic_cast<juce::RangedAudioParameter&> (*parameter);
        const auto& id = ranged.getParameterID();
        const auto& range = ranged.getNormalisableRange();
        const auto normalised = ranged.getValue();
        const auto raw = processor.apvts.getRawParameterValue (id)->load();

        if (! isWithin (normalised, 0.0f, 1.0f))
            fail (id + " has the normalised value " + juce::String (normalised));

        if (! isWithin (raw, range.start, range.end))
            fail (id + " has the plain value " + juce::String (raw) + ", outside "
                  + juce::String (range.start) + " to " + juce::String (range.end));
    }
}

void restoreSavedState (OstrelCompressorAudioProcessor& processor)
{
    juce::MemoryBlock saved;
    processor.getStateInformation (saved);

    if (saved.isEmpty())
        fail ("the processor saved an empty state");

    processor.setStateInformation (saved.getData(), (int) saved.getSize());
}

void fillTestSignal (juce::AudioBuffer<float>& buffer)
{
    // Loud enough that the compressor works at any threshold.
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.setSample (ch, i, 0.8f * (float) std::sin (0.07 * i + ch));
}

void checkProcessing (OstrelCompressorAudioProcessor& processor)
{
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    fillTestSignal (buffer);
    processor.processBlock (buffer, midi);

    if (! ostrel::test::allSamplesFinite (buffer))
        fail ("a non-finite output sample");

    if (! ostrel::test::publishedMetersFinite (processor))
        fail ("a non-finite published meter value");
}

struct Fixture
{
    // The parameter tree's timer wants the framework's message machinery.
    juce::ScopedJuceInitialiser_GUI framework;
    OstrelCompressorAudioProcessor processor;
    juce::MemoryBlock defaultState;

    Fixture()
    {
        processor.setMojoSeed (1);
        processor.prepareToPlay (sampleRate, blockSize);
        processor.getStateInformation (defaultState);
    }
};

Fixture* fixture = nullptr;
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***);
extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size);

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    // One prepared processor for all inputs: building and preparing one per
    // input would cost most of the run. Never deleted: libFuzzer leaves
    // through exit(), after statics that the framework's shutdown still uses.
    fixture = new Fixture();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    if (size > (std::size_t) std::numeric_limits<int>::max())
        return 0;

    // Every input starts from the default parameters, so a failure replays from its input alone.
    auto& processor = fixture->processor;
    processor.setStateInformation (fixture->defaultState.getData(), (int) fixture->defaultState.getSize());

    processor.setStateInformation (data, (int) size);
    checkParameters (processor);
    restoreSavedState (processor);
    checkParameters (processor);
    checkProcessing (processor);
    return 0;
}
