// Cost of each stage of the signal path on its own, stereo 48 kHz, in blocks
// of 16 and 512 frames: where a block's time goes. copyOnly is the loop's own
// cost (copying the programme into the block).
//
// The stages have no versions for the processor of their own: the signal
// path builds them into each of its versions (see OSTREL_PATH_CLONES). Each
// stage's block is built here in the same way, so that its figure is what it
// costs there, less the calls between the stages.

#include "ProgrammeBlocks.h"
#include "dsp/Compressor.h"
#include "dsp/HalfBandOversampler.h"
#include "dsp/MojoSaturator.h"
#include "dsp/OutputStage.h"
#include "dsp/SignalPath.h"
#include "dsp/VectorLanes.h"

#include <benchmark/benchmark.h>

#include <algorithm>

namespace
{
using Block = juce::dsp::AudioBlock<float>;

OSTREL_PATH_CLONES void oversample (ostrel::dsp::HalfBandOversampler& stage, const Block& block, bool andBack) noexcept
{
    stage.processSamplesUp (block);

    if (andBack)
        stage.processSamplesDown (block);
}

OSTREL_PATH_CLONES void compress (ostrel::dsp::Compressor& stage, const Block& block) noexcept
{
    stage.process (block.getChannelPointer (0), block.getChannelPointer (1), (int) block.getNumSamples());
}

OSTREL_PATH_CLONES void colour (ostrel::dsp::MojoSaturator& stage, const Block& block) noexcept
{
    stage.process (block, 3.0f);
}

OSTREL_PATH_CLONES void finish (ostrel::dsp::OutputStage& stage, const Block& block) noexcept
{
    for (size_t ch = 0; ch < block.getNumChannels(); ++ch)
        std::copy_n (block.getChannelPointer (ch), block.getNumSamples(), stage.getDryInput ((int) ch));

    block.multiplyBy (0.5f);
    stage.process (block);
}

/** Runs stage (block) over the programme's blocks. */
template <typename Stage>
void runOverProgramme (benchmark::State& state, Stage&& stage)
{
    ostrel::bench::runOverProgramme (state, [&] (juce::AudioBuffer<float>& buffer) { stage (Block (buffer)); });
}

juce::dsp::ProcessSpec specFor (const benchmark::State& state)
{
    return { ostrel::bench::benchmarkSampleRate, (juce::uint32) state.range (0), 2 };
}

void copyOnly (benchmark::State& state)
{
    runOverProgramme (state, [] (Block) {});
}

void oversampler (benchmark::State& state)
{
    ostrel::dsp::HalfBandOversampler stage;
    stage.prepare ((int) state.range (0));
    runOverProgramme (state, [&] (Block block) { oversample (stage, block, true); });
}

void upsampleOnly (benchmark::State& state)
{
    ostrel::dsp::HalfBandOversampler stage;
    stage.prepare ((int) state.range (0));
    runOverProgramme (state, [&] (Block block) { oversample (stage, block, false); });
}

void compressor (benchmark::State& state)
{
    ostrel::dsp::Compressor stage;
    stage.prepare (specFor (state));
    runOverProgramme (state, [&] (Block block) { compress (stage, block); });
}

void mojo (benchmark::State& state, float amount)
{
    ostrel::dsp::MojoSaturator stage;
    stage.setSeed (1);
    stage.setAmount (amount);
    stage.prepare (specFor (state));
    runOverProgramme (state, [&] (Block block) { colour (stage, block); });
}

void outputStage (benchmark::State& state)
{
    ostrel::dsp::OutputStage stage;
    stage.prepare (specFor (state), 3.4f);
    stage.reset (false);
    runOverProgramme (state, [&] (Block block) { finish (stage, block); });
}

void signalPath (benchmark::State& state)
{
    ostrel::dsp::SignalPath stage;
    stage.setSeed (1);
    stage.prepare (specFor (state));
    runOverProgramme (state, [&] (Block block) { stage.process (block); });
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
