// The TLM parse against its floor, on generated sessions of 128, 512 and 1024 MiB (KEL_BENCH_MIB
// for fewer: "128" or "128,512"): 100 channels from 10 to 1000 Hz in 'S' and 'M' records, the
// first sample hours into the logger's clock. The floor reads the same file once and writes 12
// bytes per decoded sample once, into one file per channel in the same folder. Goal: the parse
// takes at most twice the floor ("xFloor"). BM_TlmParsePeakRss gives the peak resident memory a
// parse adds, measured in a child process of its own, against the session's size.
//
// Each session is written into a temporary folder, measured, and removed before the next.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench/register-session.h"
#include "kel-lib-streams-db/src/formats/tlm/parser/ParserKel_2Gv4.h"
#include "kel-lib-util-func/src/files/exe_path_name.h"
#include "tests/support/temp-dir.h"
#include "tests/support/tlm/bench-session.h"

namespace
{
using namespace testsupport;
using Clock = std::chrono::steady_clock;

struct Session
{
    std::unique_ptr<TempDir> dir;
    std::string path;
    std::wstring widePath;
    std::wstring work;
    BenchSession data;
    double floorSeconds = 0; // one floor run
};

Session& TheSession()
{
    static Session s;
    return s;
}

// The session of `mib` MiB, written when the last one had another size (which goes first).
// Benchmarks run in the order they were registered, so each size is written once.
Session& SessionOf(uint64_t mib)
{
    static uint64_t current = 0;
    Session& s = TheSession();
    if (current == mib)
        return s;
    s = Session{};
    current = mib;
    s.dir = std::make_unique<TempDir>();
    s.path = (s.dir->path() / "bench.tlm").string();
    s.widePath = s.dir->wstr() + L"bench.tlm";
    s.work = s.dir->wstr() + L"work";
    std::filesystem::create_directories(s.dir->path() / "work");
    if (!WriteBenchSession(s.path, mib << 20, s.data))
        std::abort();
    return s;
}

// One parse; the parser's destruction, which removes the backing files, is not timed.
double ParseOnce(benchmark::State& state, const Session& s)
{
    const Clock::time_point start = Clock::now();
    auto parser = std::make_unique<CParserKel_2Gv4>(nullptr, s.work, s.widePath);
    const SParseResult result = parser->ParsaFile();
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    state.PauseTiming();
    if (!result.ok)
        state.SkipWithError("parse failed");
    parser.reset();
    state.ResumeTiming();
    return seconds;
}

void BM_TlmParse(benchmark::State& state)
{
    Session& s = SessionOf(static_cast<uint64_t>(state.range(0)));
    double seconds = 0;
    for (auto _ : state)
        seconds += ParseOnce(state, s);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * s.data.bytes));
    state.counters["samples"] = static_cast<double>(s.data.samples);
    if (s.floorSeconds > 0)
        state.counters["xFloor"] = seconds / static_cast<double>(state.iterations()) / s.floorSeconds;
}

// The floor: one read of the file, and 12 bytes per sample written once to one file per channel.
void BM_TlmParseFloorReadAndWrite(benchmark::State& state)
{
    Session& s = SessionOf(static_cast<uint64_t>(state.range(0)));
    const std::filesystem::path floor = s.dir->path() / "floor";
    double seconds = 0;
    for (auto _ : state)
    {
        std::filesystem::create_directories(floor);
        const Clock::time_point start = Clock::now();
        benchmark::DoNotOptimize(RunParseFloor(s.path, floor, s.data.samplesPerChannel));
        seconds += std::chrono::duration<double>(Clock::now() - start).count();
        state.PauseTiming();
        std::filesystem::remove_all(floor);
        state.ResumeTiming();
    }
    s.floorSeconds = seconds / static_cast<double>(state.iterations());
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * s.data.bytes));
    state.counters["samples"] = static_cast<double>(s.data.samples);
}

void BM_TlmParsePeakRss(benchmark::State& state)
{
    Session& s = SessionOf(static_cast<uint64_t>(state.range(0)));
    ResidentGrowth growth;
    for (auto _ : state)
    {
        growth = MeasureResidentGrowth([&s] {
            auto parser = std::make_unique<CParserKel_2Gv4>(nullptr, s.work, s.widePath);
            return parser->ParsaFile().ok;
        });
    }
    if (!growth.worked)
        state.SkipWithError("the parse failed, or this system gives no peak of resident memory");
    const uint64_t peak = growth.peak;
    state.counters["peakMiB"] = static_cast<double>(peak) / (1 << 20);
    state.counters["xSession"] = static_cast<double>(peak) / static_cast<double>(s.data.bytes);
}

// Grouped by size, the floor first in each group: the parse's ratio is taken against it.
void RegisterAll()
{
    for (const uint64_t mib : BenchSessionSizesMiB())
    {
        const auto arg = static_cast<int64_t>(mib);
        RegisterSessionBenchmark("BM_TlmParseFloorReadAndWrite", BM_TlmParseFloorReadAndWrite, arg, 3);
        RegisterSessionBenchmark("BM_TlmParse", BM_TlmParse, arg, 3);
        RegisterSessionBenchmark("BM_TlmParsePeakRss", BM_TlmParsePeakRss, arg, 1);
    }
}
} // namespace

int main(int argc, char** argv)
{
    // The options file and the units profile go to a temporary folder, never beside the program.
    TempDir base;
    CExePathName::GetInstance().SetBaseFolderW(base.wstr());
    CExePathName::GetInstance().SetBaseFolderA(base.str());

    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    RegisterAll();
    benchmark::RunSpecifiedBenchmarks();
    TheSession() = Session{};
    benchmark::Shutdown();
    return 0;
}
