// Cost of the fast tanh alone, away from the rest of the signal path: one
// block of the saturator's size (two channels of 1024 samples at twice the
// rate), in a loop built the way the saturator's is, for AVX2 and for SSE2.

#include "dsp/FastMath.h"
#include "dsp/VectorLanes.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace
{
OSTREL_VECTOR_CLONES void hyperbolicTangentOf (const float* in, float* out, int numSamples) noexcept
{
    for (int i = 0; i < numSamples; ++i)
        out[i] = ostrel::dsp::fastmath::hyperbolicTangent (in[i]);
}

void hyperbolicTangentBlock (benchmark::State& state)
{
    constexpr int numSamples = 2048;

    // The curve's arguments at full drive: both of tanh's methods and its limit.
    std::vector<float> in (numSamples), out (numSamples);
    for (int i = 0; i < numSamples; ++i)
        in[(size_t) i] = -10.0f + 20.0f * (float) i / (float) numSamples;

    for (auto _ : state)
    {
        hyperbolicTangentOf (in.data(), out.data(), numSamples);
        benchmark::DoNotOptimize (out.data());
        benchmark::ClobberMemory();
    }

    state.SetItemsProcessed (state.iterations() * numSamples);
}

BENCHMARK (hyperbolicTangentBlock)->Unit (benchmark::kMicrosecond);
} // namespace
