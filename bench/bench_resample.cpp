// Resampling a 20 Hz trace at 10 Hz: one forward walk, so the time grows linearly with the trace
// (the argument is the trace length in hours).
#include "kel-lib-streams-db/src/formats/DataStream.h"

#include <benchmark/benchmark.h>
#include <cmath>

namespace
{
template <class T>
DataStream<T> Trace(int64_t hours)
{
    DataStream<T> s(L"GPS Speed", 16, 0);
    const uint64_t n = static_cast<uint64_t>(hours) * 3600 * 20;
    s.samples.reserve(n);
    for (uint64_t i = 0; i < n; ++i)
        s.samples.emplace_back(i * 50000 + (i % 7) * 10, static_cast<T>(30.0 + 20.0 * std::sin(i * 0.001)));
    s.UpdateSampleBounds();
    return s;
}

template <class T>
void BM_Resample20HzTo10Hz(benchmark::State& state)
{
    const DataStream<T> trace = Trace<T>(state.range(0));
    DataStream<T> out;
    for (auto _ : state)
    {
        trace.ResampleWhole(out, 100, true);
        benchmark::DoNotOptimize(out.samples.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(trace.samples.size() * sizeof(DataStreamSample<T>)));
    state.SetComplexityN(state.range(0));
}
} // namespace

BENCHMARK_TEMPLATE(BM_Resample20HzTo10Hz, double)
    ->Arg(1)
    ->Arg(4)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);
BENCHMARK_TEMPLATE(BM_Resample20HzTo10Hz, float)
    ->Arg(1)
    ->Arg(4)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

BENCHMARK_MAIN();
