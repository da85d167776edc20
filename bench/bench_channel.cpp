// Parsed-channel hot paths: appending samples during a parse, moving a channel that starts hours
// into the logger's clock onto the session's axis, and copying a whole channel out to a host
// buffer, against memcpy of the same bytes (10 million 12-byte float records).
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

#include "kel-lib-streams-db/src/formats/ParsedChannel.h"
#include "kel-lib-util-func/src/files/exe_path_name.h"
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

// A session's first sample lies hours into the logger's clock: after the parse every channel is
// moved to start at 0, and the reads see the moved times.
constexpr uint64_t kLoggerStart = uint64_t(3) * 3600 * 1000000; // 3 h

// Samples from 0 on; with `shifted` appended from kLoggerStart and then moved to 0.
std::unique_ptr<CParsedChannel<float>> FilledChannel(int32_t number, bool shifted = false)
{
    auto ch = std::make_unique<CParsedChannel<float>>("Speed", number, Scratch().path().wstring());
    ILmChannel* channel = ch.get();
    const uint64_t base = shifted ? kLoggerStart : 0;
    for (uint64_t i = 0; i < kSamples; ++i)
        channel->AddValore(base + i * kPeriod, static_cast<float>(i & 1023));
    ch->CloseStorage();
    if (shifted)
        ch->ShiftTimes(kLoggerStart, 0);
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

// The shift of one channel onto the session's axis, as the open does it after the walk: there
// and back again, one shift per iteration.
void BM_ChannelShiftTimes(benchmark::State& state)
{
    auto ch = FilledChannel(4, true);
    bool back = true;
    for (auto _ : state)
    {
        ch->ShiftTimes(back ? 0 : kLoggerStart, back ? kLoggerStart : 0);
        back = !back;
    }
    if (ch->GetNumSamples() != kSamples || ch->GetFirstTime() != (back ? 0 : kLoggerStart))
        state.SkipWithError("not shifted");
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kSamples * kRecordBytes));
}
BENCHMARK(BM_ChannelShiftTimes)->Unit(benchmark::kMicrosecond);

// The host getter: every sample as a time in seconds and a double value. Argument 1: of a
// channel shifted from hours to 0 (the reads give the moved times).
void BM_ChannelGetSamples(benchmark::State& state)
{
    auto ch = FilledChannel(2, state.range(0) != 0);
    std::vector<double> times(kSamples, 0.0), values(kSamples, 0.0);
    for (auto _ : state)
    {
        const int32_t n = ch->GetSamples(times.data(), values.data(), static_cast<int32_t>(kSamples));
        if (n != static_cast<int32_t>(kSamples) || times[1] != static_cast<double>(kPeriod) * 1e-6)
            state.SkipWithError("short or unshifted copy");
        benchmark::DoNotOptimize(values.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kSamples * kRecordBytes));
}
BENCHMARK(BM_ChannelGetSamples)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Every record: exactly the bytes of the memcpy baseline (argument 1: shifted, as above).
void BM_ChannelGetAllRecords(benchmark::State& state)
{
    auto ch = FilledChannel(3, state.range(0) != 0);
    std::vector<DataStreamSample<float>> records(kSamples);
    for (auto _ : state)
    {
        if (ch->GetAllRecords(records.data(), kSamples) != kSamples || records[1].time != kPeriod)
            state.SkipWithError("short or unshifted copy");
        benchmark::DoNotOptimize(records.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kSamples * kRecordBytes));
}
BENCHMARK(BM_ChannelGetAllRecords)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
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
