// The GPS getters' work on one trace: the derived series (local frame, rate, smoothed
// accelerations) and the 10 Hz channels, from a 20 Hz trace of the given length in hours. The
// time grows linearly with the trace. The adding of samples also reports the heap the trace
// holds and the most it held while samples came in, per sample offered.
#include "kel-lib-streams-db/src/formats/gps/NavSolSamples.h"
#include "kel-lib-streams-db/src/formats/gps/tests/gps-fixture.h"

#include <atomic>
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <memory>
#include <new>

namespace
{
std::atomic<size_t> gLiveBytes{0};
std::atomic<size_t> gPeakBytes{0};

// Every block carries its size in front, so that a free knows what it gives back.
constexpr size_t kHeader = alignof(std::max_align_t);
} // namespace

void* operator new(size_t size)
{
    auto* block = static_cast<unsigned char*>(std::malloc(size + kHeader));
    if (block == nullptr)
        throw std::bad_alloc();
    *reinterpret_cast<size_t*>(block) = size;
    const size_t live = gLiveBytes.fetch_add(size) + size;
    size_t peak = gPeakBytes.load();
    while (live > peak && !gPeakBytes.compare_exchange_weak(peak, live))
    {
    }
    return block + kHeader;
}

// The compiler takes the block for one of operator new's and the free for a mismatch.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* p) noexcept
{
    if (p == nullptr)
        return;
    auto* block = static_cast<unsigned char*>(p) - kHeader;
    gLiveBytes.fetch_sub(*reinterpret_cast<size_t*>(block));
    std::free(block);
}
#pragma GCC diagnostic pop

void operator delete(void* p, size_t /*size*/) noexcept { operator delete(p); }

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
    size_t held = 0;
    size_t peak = 0;
    for (auto _ : state)
    {
        const size_t before = gLiveBytes.load();
        gPeakBytes.store(before);
        std::unique_ptr<CNavSolSamples> trace = Fed(samples);
        held = gLiveBytes.load() - before;
        peak = gPeakBytes.load() - before;
        benchmark::DoNotOptimize(trace->GetSampleCount());
    }
    const auto perSample = [&](size_t bytes) {
        return benchmark::Counter(static_cast<double>(bytes) / static_cast<double>(samples.size()));
    };
    state.counters["held_B_per_sample"] = perSample(held);
    state.counters["peak_B_per_sample"] = perSample(peak);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(samples.size() * sizeof(SGpsRawSample)));
    state.SetComplexityN(state.range(0));
}
} // namespace

BENCHMARK(BM_GpsDeriveAndResample)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);
BENCHMARK(BM_GpsAddRawSamples)->Arg(1)->Arg(4)->Arg(16)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);

BENCHMARK_MAIN();
