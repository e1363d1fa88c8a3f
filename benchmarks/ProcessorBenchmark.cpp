// Cost of processBlock on a stereo 48 kHz programme, in blocks of 16 to 4096
// frames. The time per iteration is the time per block; per_frame is the CPU
// time per stereo frame, realtime_factor seconds of audio processed per
// second of CPU time.

#include "ProgrammeBlocks.h"
#include "plugin/PluginProcessor.h"

#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

namespace
{
using ostrel::ParameterIndex;
using Setting = std::pair<ParameterIndex, float>;

// Everything that makes a block expensive at once.
const std::vector<Setting> heavySetting { { ParameterIndex::threshold, -30.0f }, { ParameterIndex::ratio, 8.0f },
                                          { ParameterIndex::mojo, 100.0f },      { ParameterIndex::mojoOn, 1.0f },
                                          { ParameterIndex::mix, 100.0f },       { ParameterIndex::autoGain, 1.0f },
                                          { ParameterIndex::autoRelease, 1.0f } };

void processProgramme (benchmark::State& state, const std::vector<Setting>& settings)
{
    OstrelCompressorAudioProcessor processor;
    processor.setMojoSeed (1);
    for (const auto& [parameter, value] : settings)
        ostrel::setPlainValue (processor.apvts, parameter, value);
    processor.prepareToPlay (ostrel::bench::benchmarkSampleRate, (int) state.range (0));

    juce::MidiBuffer midi;
    ostrel::bench::runOverProgramme (state, [&] (juce::AudioBuffer<float>& buffer)
                                     { processor.processBlock (buffer, midi); });
}

void processBlockDefaults (benchmark::State& state) { processProgramme (state, {}); }
void processBlockHeavy (benchmark::State& state)    { processProgramme (state, heavySetting); }

void blockSizes (benchmark::internal::Benchmark* benchmark)
{
    benchmark->ArgName ("frames")->Unit (benchmark::kMicrosecond)->MinTime (1.0);

    for (const auto frames : { 16, 32, 64, 128, 256, 512, 1024, 4096 })
        benchmark->Arg (frames);
}

BENCHMARK (processBlockDefaults)->Apply (blockSizes);
BENCHMARK (processBlockHeavy)->Apply (blockSizes);
} // namespace

// The parameter tree needs the framework's message machinery.
int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI framework;
    benchmark::Initialize (&argc, argv);

    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;

    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
