// Opening a large generated PLM session (version 700) through the exported functions: about 100
// physical rows from 10 to 1000 Hz, one speed row, a tenth of the rows smoothed with one to three
// passes, a few laps; 128 MiB by default (KEL_BENCH_MIB, as for the TLM benchmarks).
//   BM_PlmOpenFloor/<MiB>    the floor of the TLM open benchmark on this file: reading it once in
//                            1 MiB pieces and writing 12 bytes per decoded sample once, in 64 KiB
//                            pieces, into one file per channel in the same folder, then deleting
//                            those files ("removeMs");
//   BM_PlmOpen/<MiB>         open_file on the session, then close_file_i; "xFloor" is the open's
//                            wall time over the floor's of the same run (goal: at most 1.5),
//                            "xFloorCpu" the same in CPU time, "xFloorClose" the open and the
//                            close over the floor and its deletion, "closeMs" the close alone
//                            (goal: at most 20);
//   BM_PlmOpenPeakRss/<MiB>  the peak resident memory the open adds, in a child process of its
//                            own ("peakMiB", "xSession" against the session's size), and what
//                            the open session still holds ("heldMiB").
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "bench/bench-sandbox.h"
#include "bench/open-close.h"
#include "bench/open-peak-rss.h"
#include "bench/register-session.h"
#include "export/kelmatlab.h"
#include "tests/support/plm/plm-memory-image.h"
#include "tests/support/plm/plm-session-writer.h"
#include "tests/support/temp-dir.h"
#include "tests/support/tlm/bench-session.h"

namespace
{
namespace fs = std::filesystem;
using namespace testsupport;

struct SPlmSession
{
    TempDir dir;
    std::string path;
    uint64_t fileBytes = 0;
    std::vector<uint64_t> samplesPerChannel{0}; // by channel number from 1, as the floor wants
    uint64_t samples = 0;
    SFloorSpent floor;
    int64_t floorIterations = 0;
};

std::unique_ptr<SPlmSession> g_session;
uint64_t g_sessionMib = 0;

// Rate codes of 10, 20, 50, 100, 200, 500 and 1000 Hz.
constexpr int16_t kRateCodes[] = {2, 3, 4, 5, 6, 7, 8};
constexpr uint32_t kRates[] = {10, 20, 50, 100, 200, 500, 1000};
constexpr int kRows = 100;

PlmSessionSpec BuildSessionLayout(uint64_t targetBytes)
{
    uint64_t hzSum = 10; // the speed row
    for (int i = 0; i < kRows; ++i)
        hzSum += kRates[i % 7];
    // Two bytes a raw sample: the recording long enough for the size.
    const uint32_t seconds = static_cast<uint32_t>(targetBytes / (2 * hzSum));
    PlmSessionSpec s;
    s.version = 700;
    s.racer = "Bench";
    s.dateTime = "01-06-24 09:00:00";
    s.serial = 777;
    for (int i = 0; i <= kRows; ++i)
    {
        PlmRowSpec row;
        const bool speed = i == kRows;
        row.name = speed ? "Speed" : "ch" + std::to_string(i);
        row.sensorId = speed ? 111 : 0;
        row.rateCode = speed ? 2 : kRateCodes[i % 7];
        if (!speed && i % 10 == 0)
            row.filterWord = static_cast<int16_t>(1 + (i / 10) % 3); // smoothing passes
        const uint32_t n = (speed ? 10 : kRates[i % 7]) * seconds;
        row.raw.resize(n);
        for (uint32_t k = 0; k < n; ++k)
            row.raw[k] = static_cast<uint16_t>((k * 37u + static_cast<uint32_t>(i) * 101u) % 4096u);
        s.rows.push_back(std::move(row));
    }
    const uint32_t laps = 5;
    for (uint32_t l = 0; l < laps; ++l)
        s.laps.push_back(PlmLapSpec{seconds * 1000 / laps, 0, static_cast<int16_t>(l + 1), 1});
    s.runSheets = {1};
    return s;
}

SPlmSession& SessionOf(uint64_t mib)
{
    if (g_session != nullptr && g_sessionMib == mib)
        return *g_session;
    g_session.reset();
    auto session = std::make_unique<SPlmSession>();
    session->path = (session->dir.path() / "big.plm").string();
    {
        const PlmSessionSpec layout = BuildSessionLayout(mib << 20);
        for (const PlmRowSpec& row : layout.rows)
        {
            session->samplesPerChannel.push_back(row.raw.size());
            session->samples += row.raw.size();
        }
        const PlmBytes bytes = WritePlm(layout);
        std::ofstream out(session->path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        if (!out)
            std::abort();
    }
    session->fileBytes = fs::file_size(session->path);
    g_session = std::move(session);
    g_sessionMib = mib;
    return *g_session;
}

SPlmSession& Session(const benchmark::State& state) { return SessionOf(static_cast<uint64_t>(state.range(0))); }

void BM_PlmOpenFloor(benchmark::State& state)
{
    SPlmSession& s = Session(state);
    const fs::path work = s.dir.path() / "floor";
    SFloorSpent spent;
    for (auto _ : state)
    {
        fs::create_directories(work);
        spent.floor.Time([&] { benchmark::DoNotOptimize(RunParseFloor(s.path, work, s.samplesPerChannel)); });
        TimedRemoveAll(work, spent);
    }
    s.floor = spent;
    s.floorIterations = static_cast<int64_t>(state.iterations());
    ReportFloor(state, spent);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * s.fileBytes));
}

void BM_PlmOpen(benchmark::State& state)
{
    SPlmSession& s = Session(state);
    SOpenCloseSpent spent;
    for (auto _ : state)
        TimedOpenClose(state, s.path, spent);
    ReportOpenClose(state, spent, s.floor, s.floorIterations);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * s.fileBytes));
    state.counters["samples"] = static_cast<double>(s.samples);
}

void BM_PlmOpenPeakRss(benchmark::State& state)
{
    SPlmSession& s = Session(state);
    ReportOpenPeakRss(state, s.path, s.fileBytes);
}

std::vector<uint64_t> Sizes()
{
    // One size unless asked for more: the session is held whole while it is written.
    return std::getenv("KEL_BENCH_MIB") != nullptr ? BenchSessionSizesMiB() : std::vector<uint64_t>{128};
}

// A version-500 session whose samples all come from the full 32 MiB logger memory image it
// carries (new layout, ten fixed channels in one frame sequence, a lap group every 100000 frames;
// KEL_BENCH_V500_CHANNELS="88" for up to 88, those past 24 a logger's extra channels), measured by
// the benchmarks above:
//   BM_PlmV500OpenFloor/32     the floor, which also writes two files of the image's size in
//                              64 KiB pieces (the conversion's two work files);
//   BM_PlmV500Open/32          open_file on the session, "xFloor" against that floor (goal: at
//                              most 1.5);
//   BM_PlmV500OpenPeakRss/32   the peak resident memory the open adds.
constexpr uint32_t kV500ImageMib = 32;
constexpr uint32_t kV500LapFrames = 100000;

// 0 for a count the session cannot have.
uint8_t V500Channels()
{
    const char* asked = std::getenv("KEL_BENCH_V500_CHANNELS");
    if (asked == nullptr)
        return 10;
    char* end = nullptr;
    const long n = std::strtol(asked, &end, 10);
    return static_cast<uint8_t>(end != asked && *end == '\0' && n >= 1 && n <= 88 ? n : 0);
}

std::unique_ptr<SPlmSession> g_v500;

SPlmSession& V500Session()
{
    if (g_v500 != nullptr)
        return *g_v500;
    auto s = std::make_unique<SPlmSession>();
    s->path = (s->dir.path() / "v500.plm").string();
    const uint8_t channels = V500Channels();
    MemoryImageSpec shape;
    shape.endRun = false;                     // the data end with the image
    shape.deviceKind = channels > 24 ? 7 : 0; // a logger whose extra channels are kept
    for (uint8_t i = 0; i < channels; ++i)
    {
        MemoryChannelSpec c;
        c.number = static_cast<uint8_t>(i < 24 ? i : 32 + (i - 24));
        c.name = "m" + std::to_string(c.number);
        shape.channels.push_back(c);
        shape.sequence.push_back(c.number);
    }
    MemoryDataWriter data(shape);
    const size_t dataBytes = (size_t{kV500ImageMib} << 20) - 0x10000;
    const size_t frameBytes = 2 * (channels + 1u);
    std::vector<uint16_t> values(channels);
    for (uint32_t frame = 0; data.Size() + frameBytes <= dataBytes; ++frame)
    {
        if (frame % kV500LapFrames == kV500LapFrames - 1 && data.Size() + 12 + frameBytes <= dataBytes)
            data.LapGroup(1, static_cast<uint16_t>(frame / kV500LapFrames + 1), kV500LapFrames * 1000u);
        for (uint8_t n = 0; n < channels; ++n)
            values[n] = static_cast<uint16_t>((frame * 37u + n * 101u) % 4096u + 1u);
        data.Frame(values);
    }
    while (data.Size() < dataBytes)
        data.FrameMarker();
    for (const auto& [number, samples] : data.Expected())
    {
        s->samplesPerChannel.push_back(samples.size());
        s->samples += samples.size();
    }
    // The floor writes 12 bytes a sample: two channels as large as the image stand for the work
    // files.
    for (int workFile = 0; workFile < 2; ++workFile)
        s->samplesPerChannel.push_back((uint64_t{kV500ImageMib} << 20) / 12);
    const PlmBytes bytes = WritePlm(Version500Session(shape, data));
    std::ofstream out(s->path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out)
        std::abort();
    out.close();
    s->fileBytes = fs::file_size(s->path);
    g_v500 = std::move(s);
    return *g_v500;
}

// Runs a benchmark above with the version-500 session as its session, keeping the other one.
template <void (*Benchmark)(benchmark::State&)>
void OnV500Session(benchmark::State& state)
{
    if (V500Channels() == 0)
    {
        state.SkipWithError("KEL_BENCH_V500_CHANNELS takes a count from 1 to 88");
        return;
    }
    V500Session();
    std::swap(g_session, g_v500);
    const uint64_t mib = std::exchange(g_sessionMib, static_cast<uint64_t>(state.range(0)));
    Benchmark(state);
    state.counters["channels"] = V500Channels();
    std::swap(g_session, g_v500);
    g_sessionMib = mib;
}

void RegisterV500()
{
    using Fn = void (*)(benchmark::State&);
    for (const auto& [name, fn, iterations] :
         {std::tuple<const char*, Fn, int>{"BM_PlmV500OpenFloor", OnV500Session<BM_PlmOpenFloor>, 5},
          {"BM_PlmV500Open", OnV500Session<BM_PlmOpen>, 5},
          {"BM_PlmV500OpenPeakRss", OnV500Session<BM_PlmOpenPeakRss>, 1}})
        RegisterSessionBenchmark(name, fn, kV500ImageMib, iterations);
}

void RegisterAll()
{
    using Fn = void (*)(benchmark::State&);
    for (const uint64_t mib : Sizes())
    {
        const auto arg = static_cast<int64_t>(mib);
        for (const auto& [name, fn] :
             {std::pair<const char*, Fn>{"BM_PlmOpenFloor", BM_PlmOpenFloor}, {"BM_PlmOpen", BM_PlmOpen}})
            RegisterSessionBenchmark(name, fn, arg, 3);
        RegisterSessionBenchmark("BM_PlmOpenPeakRss", BM_PlmOpenPeakRss, arg, 1);
    }
    RegisterV500();
}
} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    const CBenchSandbox sandbox;
    RegisterAll();
    benchmark::RunSpecifiedBenchmarks();
    g_session.reset();
    g_v500.reset();
    benchmark::Shutdown();
    return 0;
}
