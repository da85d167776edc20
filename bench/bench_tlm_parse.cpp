// The TLM parse against its floor, on one generated session of about 512 MiB: 100 channels from
// 10 to 1000 Hz in 'S' and 'M' records. The floor reads the same file once and writes 12 bytes
// per decoded sample once, into one file per channel in the same folder. Goal: the parse takes at
// most twice the floor.
//
// The session is written once per run into a temporary folder, which is removed at the end.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "kel-lib-streams-db/src/formats/tlm/parser/ParserKel_2Gv4.h"
#include "kel-lib-util-func/src/exe_path_name.h"
#include "tests/support/temp-dir.h"
#include "tests/support/tlm/bench-session.h"

namespace
{
using namespace testsupport;

constexpr uint64_t kTargetBytes = 512ull << 20;

struct Session
{
    std::unique_ptr<TempDir> dir;
    std::string path;
    std::wstring widePath;
    std::wstring work;
    BenchSession data;
};

Session& TheSession()
{
    static Session s;
    return s;
}

void Generate(Session& s)
{
    s.dir = std::make_unique<TempDir>();
    s.path = (s.dir->path() / "bench.tlm").string();
    s.widePath = s.dir->wstr() + L"bench.tlm";
    s.work = s.dir->wstr() + L"work";
    std::filesystem::create_directories(s.dir->path() / "work");
    if (!WriteBenchSession(s.path, kTargetBytes, s.data))
        std::abort();
}

void BM_TlmParse(benchmark::State& state)
{
    Session& s = TheSession();
    for (auto _ : state)
    {
        auto parser = std::make_unique<CParserKel_2Gv4>(nullptr, s.work, s.widePath);
        const SParseResult result = parser->ParsaFile();
        if (!result.ok)
            state.SkipWithError("parse failed");
        state.PauseTiming();
        parser.reset(); // removes the channels' backing files
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * s.data.bytes));
    state.counters["samples"] = static_cast<double>(s.data.samples);
}
BENCHMARK(BM_TlmParse)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// The floor: one read of the file, and 12 bytes per sample written once to one file per channel.
void BM_TlmParseFloorReadAndWrite(benchmark::State& state)
{
    Session& s = TheSession();
    const std::filesystem::path floor = s.dir->path() / "floor";
    for (auto _ : state)
    {
        std::filesystem::create_directories(floor);
        benchmark::DoNotOptimize(RunParseFloor(s.path, floor, s.data.samplesPerChannel));
        state.PauseTiming();
        std::filesystem::remove_all(floor);
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * s.data.bytes));
    state.counters["samples"] = static_cast<double>(s.data.samples);
}
BENCHMARK(BM_TlmParseFloorReadAndWrite)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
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
    Generate(TheSession());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    TheSession().dir.reset();
    return 0;
}
