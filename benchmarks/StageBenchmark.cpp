// Cost of each stage of the signal path on its own, stereo 48 kHz, in blocks
// of 16 and 512 frames: where a block's time goes. per_frame is the CPU time
// per stereo frame.

#include "MusicLikeSignal.h"
#include "dsp/Compressor.h"
#include "dsp/HalfBandOversampler.h"
#include "dsp/MojoSaturator.h"
#include "dsp/OutputStage.h"
#include "dsp/SignalPath.h"

#include <benchmark/benchmark.h>

namespace
{
constexpr double sampleRate = 48000.0;

/** Runs stage (block) over successive blocks of a stereo programme. */
template <typename Stage>
void runOverProgramme (benchmark::State& state, Stage&& stage)
{
    static const auto programme = ostrel::bench::MusicLikeSignal::renderStereo (sampleRate, 10.0);
    const auto programmeLength = programme.size() / 2;
    const auto blockSize = (int) state.range (0);
    juce::AudioBuffer<float> buffer (2, blockSize);
    size_t position = 0;

    for (auto _ : state)
    {
        if (position + (size_t) blockSize > programmeLength)
            position = 0;

        buffer.copyFrom (0, 0, programme.data() + position, blockSize);
        buffer.copyFrom (1, 0, programme.data() + programmeLength + position, blockSize);
        stage (juce::dsp::AudioBlock<float> (buffer));
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
        position += (size_t) blockSize;
    }

    state.counters["per_frame"] = benchmark::Counter ((double) state.iterations() * blockSize,
                                                      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

juce::dsp::ProcessSpec specFor (const benchmark::State& state)
{
    return { sampleRate, (juce::uint32) state.range (0), 2 };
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
    juce::AudioBuffer<float> dry (2, (int) state.range (0));
    runOverProgramme (state, [&] (juce::dsp::AudioBlock<float> block)
                      {
                          juce::dsp::AudioBlock<float> dryBlock (dry);
                          dryBlock.copyFrom (block);
                          block.multiplyBy (0.5f);
                          stage.process (block, dryBlock);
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
