// The aligned 13-tap low pass over one million floats, beside its floor: one plain 13-tap
// convolution pass over the same samples. The filter adds the 13 correlations of its delay
// search and its copies to that pass.
#include "kel-lib-streams-db/src/formats/transforms/Filtri.h"

#include <benchmark/benchmark.h>
#include <cmath>
#include <vector>

namespace
{
constexpr size_t kSamples = 1000000;

std::vector<float> Signal()
{
    std::vector<float> v(kSamples);
    for (size_t i = 0; i < v.size(); ++i)
        v[i] = static_cast<float>(50.0 + 20.0 * std::sin(static_cast<double>(i) * 0.01) + 3.0 * std::sin(i * 1.7));
    return v;
}

void BM_FirLowPassAligned(benchmark::State& state)
{
    const std::vector<float> input = Signal();
    std::vector<float> v;
    for (auto _ : state)
    {
        state.PauseTiming();
        v = input;
        state.ResumeTiming();
        CFiltri::FilterFirLowPassAligned(v.data(), static_cast<uint32_t>(v.size()));
        benchmark::DoNotOptimize(v.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kSamples));
}

void BM_Plain13TapConvolution(benchmark::State& state)
{
    const std::vector<float> input = Signal();
    std::vector<float> out(kSamples);
    float taps[13];
    for (int k = 0; k < 13; ++k)
        taps[k] = 1.0f / 13.0f + static_cast<float>(k) * 0.001f;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(taps);
        for (size_t i = 12; i < kSamples; ++i)
        {
            float s = taps[0] * input[i];
            for (size_t k = 1; k < 13; ++k)
                s += taps[k] * input[i - k];
            out[i] = s;
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kSamples));
}
} // namespace

BENCHMARK(BM_FirLowPassAligned)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Plain13TapConvolution)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
