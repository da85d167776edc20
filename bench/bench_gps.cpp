// The GPS getters' work on one trace: the derived series (local frame, rate, smoothed
// accelerations) and the 10 Hz channels, from a 20 Hz trace of the given length in hours. The
// time grows linearly with the trace.
#include "kel-lib-streams-db/src/formats/gps/NavSolSamples.h"
#include "kel-lib-streams-db/tests/gps/gps-fixture.h"

#include <benchmark/benchmark.h>
#include <memory>

namespace
{
// Laps of a 200 m circle at 30 m/s.
std::vector<SGpsRawSample> Samples(int64_t hours)
{
    return gpsfix::Trace(1000, 50, static_cast<double>(hours) * 3600.0, gpsfix::Circle(200, 30, true));
}

std::unique_ptr<CNavSolSamples> Fed(const std::vector<SGpsRawSample>& samples)
{
    auto trace = std::make_unique<CNavSolSamples>();
    for (const SGpsRawSample& s : samples)
        trace->AddRawSample(uint64_t{s.timeMs} * 1000, &s);
    return trace;
}

void BM_GpsDeriveAndResample(benchmark::State& state)
{
    const std::vector<SGpsRawSample> samples = Samples(state.range(0));
    for (auto _ : state)
    {
        state.PauseTiming();
        std::unique_ptr<CNavSolSamples> trace = Fed(samples);
        std::vector<SGpsChannelData<float>> floats;
        std::vector<SGpsChannelData<double>> doubles;
        std::vector<uint64_t> axis;
        state.ResumeTiming();
        trace->ResampleChannels(100000, 0, 0, floats, doubles, axis);
        benchmark::DoNotOptimize(axis.data());
        benchmark::DoNotOptimize(floats[kGpsLatAcc].values.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(samples.size() * sizeof(SGpsRawSample)));
    state.SetComplexityN(state.range(0));
}

// Acceptance of the raw samples as the TLM reader offers them.
void BM_GpsAddRawSamples(benchmark::State& state)
{
    const std::vector<SGpsRawSample> samples = Samples(state.range(0));
    for (auto _ : state)
    {
        std::unique_ptr<CNavSolSamples> trace = Fed(samples);
        benchmark::DoNotOptimize(trace->GetSampleCount());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(samples.size() * sizeof(SGpsRawSample)));
    state.SetComplexityN(state.range(0));
}
} // namespace

BENCHMARK(BM_GpsDeriveAndResample)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);
BENCHMARK(BM_GpsAddRawSamples)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);

BENCHMARK_MAIN();
