// Parsed-channel hot paths: appending samples during a parse and copying a whole channel out to
// a host buffer, against memcpy of the same bytes (10 million 12-byte float records).
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

#include "kel-lib-streams-db/src/formats/ParsedChannel.h"
#include "kel-lib-util-func/src/exe_path_name.h"
#include "tests/support/temp-dir.h"

namespace
{
constexpr uint64_t kSamples = 10'000'000;
constexpr uint64_t kRecordBytes = sizeof(DataStreamSample<float>);
constexpr uint64_t kPeriod = 1000; // 1 kHz

testsupport::TempDir& Scratch()
{
    static testsupport::TempDir dir;
    return dir;
}

std::unique_ptr<CParsedChannel<float>> FilledChannel(int32_t number)
{
    auto ch = std::make_unique<CParsedChannel<float>>("Speed", number, Scratch().path().wstring());
    ILmChannel* channel = ch.get();
    for (uint64_t i = 0; i < kSamples; ++i)
        channel->AddValore(i * kPeriod, static_cast<float>(i & 1023));
    ch->CloseStorage();
    return ch;
}

void BM_Memcpy(benchmark::State& state)
{
    std::vector<char> from(kSamples * kRecordBytes, 1);
    std::vector<char> to(kSamples * kRecordBytes, 0);
    for (auto _ : state)
    {
        std::memcpy(to.data(), from.data(), from.size());
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kSamples * kRecordBytes));
}
BENCHMARK(BM_Memcpy)->Unit(benchmark::kMillisecond);

// One AddValore per sample through the channel interface, as the TLM converters append.
void BM_ChannelAppend(benchmark::State& state)
{
    for (auto _ : state)
    {
        state.PauseTiming();
        auto ch = std::make_unique<CParsedChannel<float>>("Speed", 1, Scratch().path().wstring());
        ILmChannel* channel = ch.get();
        state.ResumeTiming();
        for (uint64_t i = 0; i < kSamples; ++i)
            channel->AddValore(i * kPeriod, static_cast<float>(i & 1023));
        channel->CloseStorage();
        state.PauseTiming();
        ch.reset();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kSamples * kRecordBytes));
}
BENCHMARK(BM_ChannelAppend)->Unit(benchmark::kMillisecond);

// The host getter: every sample as a time in seconds and a double value.
void BM_ChannelGetSamples(benchmark::State& state)
{
    auto ch = FilledChannel(2);
    std::vector<double> times(kSamples, 0.0), values(kSamples, 0.0);
    for (auto _ : state)
    {
        const int32_t n = ch->GetSamples(times.data(), values.data(), static_cast<int32_t>(kSamples));
        if (n != static_cast<int32_t>(kSamples))
            state.SkipWithError("short copy");
        benchmark::DoNotOptimize(values.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kSamples * kRecordBytes));
}
BENCHMARK(BM_ChannelGetSamples)->Unit(benchmark::kMillisecond);

// Every record unchanged: exactly the bytes of the memcpy baseline.
void BM_ChannelGetAllRecords(benchmark::State& state)
{
    auto ch = FilledChannel(3);
    std::vector<DataStreamSample<float>> records(kSamples);
    for (auto _ : state)
    {
        if (ch->GetAllRecords(records.data(), kSamples) != kSamples)
            state.SkipWithError("short copy");
        benchmark::DoNotOptimize(records.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kSamples * kRecordBytes));
}
BENCHMARK(BM_ChannelGetAllRecords)->Unit(benchmark::kMillisecond);
} // namespace

int main(int argc, char** argv)
{
    // The channels read "options-converter.txt" from the application folder: keep it in scratch.
    CExePathName::GetInstance().SetBaseFolderW(Scratch().wstr());
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
