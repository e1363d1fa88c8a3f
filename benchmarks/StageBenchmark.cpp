// Cost of each stage of the signal path on its own, stereo 48 kHz, in blocks
// of 16 and 512 frames: where a block's time goes. copyOnly is the loop's own
// cost (copying the programme into the block).

#include "ProgrammeBlocks.h"
#include "dsp/Compressor.h"
#include "dsp/HalfBandOversampler.h"
#include "dsp/MojoSaturator.h"
#include "dsp/OutputStage.h"
#include "dsp/SignalPath.h"

#include <benchmark/benchmark.h>

#include <algorithm>

namespace
{
/** Runs stage (block) over the programme's blocks. */
template <typename Stage>
void runOverProgramme (benchmark::State& state, Stage&& stage)
{
    ostrel::bench::runOverProgramme (state, [&] (juce::AudioBuffer<float>& buffer)
                                     { stage (juce::dsp::AudioBlock<float> (buffer)); });
}

juce::dsp::ProcessSpec specFor (const benchmark::State& state)
{
    return { ostrel::bench::benchmarkSampleRate, (juce::uint32) state.range (0), 2 };
}

void copyOnly (benchmark::State& state)
{
    runOverProgramme (state, [] (juce::dsp::AudioBlock<float>) {});
}

void oversampler (benchmark::State& state)
{
    ostrel::dsp::HalfBandOversampler stage;
    stage.prepare ((int) state.range (0));
    runOverProgramme (state, [&] (juce::dsp::AudioBlock<float> block)
                      {
                          stage.processSamplesUp (block);
                          stage.processSamplesDown (block);
                      });
}

void upsampleOnly (benchmark::State& state)
{
    ostrel::dsp::HalfBandOversampler stage;
    stage.prepare ((int) state.range (0));
    runOverProgramme (state, [&] (juce::dsp::AudioBlock<float> block) { stage.processSamplesUp (block); });
}

void compressor (benchmark::State& state)
{
    ostrel::dsp::Compressor stage;
    stage.prepare (specFor (state));
    runOverProgramme (state, [&] (juce::dsp::AudioBlock<float> block)
                      { stage.process (block.getChannelPointer (0), block.getChannelPointer (1),
                                       (int) block.getNumSamples()); });
}

void mojo (benchmark::State& state, float amount)
{
    ostrel::dsp::MojoSaturator stage;
    stage.setSeed (1);
    stage.setAmount (amount);
    stage.prepare (specFor (state));
    runOverProgramme (state, [&] (juce::dsp::AudioBlock<float> block) { stage.process (block, 3.0f); });
}

void outputStage (benchmark::State& state)
{
    ostrel::dsp::OutputStage stage;
    stage.prepare (specFor (state), 3.4f);
    stage.reset (false);
    runOverProgramme (state, [&] (juce::dsp::AudioBlock<float> block)
                      {
                          for (size_t ch = 0; ch < block.getNumChannels(); ++ch)
                              std::copy_n (block.getChannelPointer (ch), block.getNumSamples(), stage.getDryInput ((int) ch));

                          block.multiplyBy (0.5f);
                          stage.process (block);
                      });
}

void signalPath (benchmark::State& state)
{
    ostrel::dsp::SignalPath stage;
    stage.setSeed (1);
    stage.prepare (specFor (state));
    runOverProgramme (state, [&] (juce::dsp::AudioBlock<float> block) { stage.process (block); });
}

void blockSizes (benchmark::internal::Benchmark* benchmark)
{
    benchmark->ArgName ("frames")->Unit (benchmark::kMicrosecond)->Arg (16)->Arg (512);
}

BENCHMARK (copyOnly)->Apply (blockSizes);
BENCHMARK (oversampler)->Apply (blockSizes);
BENCHMARK (upsampleOnly)->Apply (blockSizes);
BENCHMARK (compressor)->Apply (blockSizes);
BENCHMARK_CAPTURE (mojo, off, 0.0f)->Apply (blockSizes);
BENCHMARK_CAPTURE (mojo, full, 1.0f)->Apply (blockSizes);
BENCHMARK (outputStage)->Apply (blockSizes);
BENCHMARK (signalPath)->Apply (blockSizes);
} // namespace
