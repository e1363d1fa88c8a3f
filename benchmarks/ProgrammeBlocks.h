#pragma once

// The loop the benchmarks share: a stereo 48 kHz programme handed to the code
// under test in successive blocks of state.range (0) frames, and the figures
// per frame and per second of audio.

#include "MusicLikeSignal.h"

#include <benchmark/benchmark.h>
#include <juce_audio_basics/juce_audio_basics.h>

namespace ostrel::bench
{
constexpr double benchmarkSampleRate = 48000.0;

/** Calls process (buffer) for each block; only its time counts towards the
    figures: per_frame (CPU time per stereo frame), realtime_factor (seconds
    of audio per second of CPU time) and cpu_s_per_100s. */
template <typename Process>
void runOverProgramme (benchmark::State& state, Process&& process)
{
    static const auto programme = MusicLikeSignal::renderStereo (benchmarkSampleRate, 10.0);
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
        process (buffer);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
        position += (size_t) blockSize;
    }

    const auto frames = (double) state.iterations() * blockSize;
    const auto audioSeconds = frames / benchmarkSampleRate;
    state.counters["per_frame"] = benchmark::Counter (frames, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["realtime_factor"] = benchmark::Counter (audioSeconds, benchmark::Counter::kIsRate);
    state.counters["cpu_s_per_100s"] = benchmark::Counter (audioSeconds / 100.0, benchmark::Counter::kIsRate
                                                                                     | benchmark::Counter::kInvert);
}
} // namespace ostrel::bench
