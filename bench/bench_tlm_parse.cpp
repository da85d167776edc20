// The TLM parse against its floor, on one generated session of about 512 MiB: 100 channels from
// 10 to 1000 Hz in 'S' and 'M' records. The floor reads the same file once and writes 12 bytes
// per decoded sample once, into one file per channel in the same folder. Goal: the parse takes at
// most twice the floor.
//
// The session is written once per run into a temporary folder, which is removed at the end.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "kel-lib-streams-db/src/formats/tlm/parser/ParserKel_2Gv4.h"
#include "kel-lib-util-func/src/exe_path_name.h"
#include "tests/support/temp-dir.h"
#include "tests/support/tlm/tlm-session-writer.h"

namespace
{
using namespace testsupport;

constexpr uint64_t kTargetBytes = 512ull << 20;
constexpr uint32_t kNumberCode = TlmMeasureCode(11, 0, 0);

// Channel groups: ids, rate, and how the samples are recorded (a block of `block` samples per
// 'M' record, or 'S' records when block is 0).
struct Group
{
    uint16_t firstId;
    uint16_t count;
    uint32_t hz;
    uint32_t block;
};
constexpr Group kGroups[] = {
    {1, 10, 1000, 20}, // 'M' records of 20 ms
    {11, 20, 200, 10}, // 'M' records of 50 ms
    {31, 30, 50, 0},   // 'S' records
    {61, 40, 10, 0},   // 'S' records
};

struct Session
{
    std::unique_ptr<TempDir> dir;
    std::string path;
    std::wstring widePath;
    std::wstring work;
    uint64_t bytes = 0;
    std::vector<uint64_t> samplesPerChannel; // by channel id
    uint64_t samples = 0;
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
    s.samplesPerChannel.assign(101, 0);

    TlmSessionWriter w;
    w.Text("RCR", "Bench").Text("VEH", "Car").Text("TRK ", "Track");
    TlmCnf cnf;
    for (const Group& g : kGroups)
        for (uint16_t i = 0; i < g.count; ++i)
        {
            const uint16_t id = static_cast<uint16_t>(g.firstId + i);
            cnf.Channel(MakeTlmChannel(id, "Ch" + std::to_string(id), kNumberCode, kTlmFmtU16, 2, 1000000 / g.hz));
        }
    w.Cnf(cnf);

    std::FILE* f = std::fopen(s.path.c_str(), "wb");
    if (f == nullptr)
        return;
    std::vector<uint16_t> block(32);
    uint64_t written = 0;
    for (uint32_t t = 0; written + w.Size() < kTargetBytes; t += 100)
    {
        for (const Group& g : kGroups)
        {
            const uint32_t perTick = g.hz / 10; // samples per 100 ms
            const uint32_t periodMs = 1000 / g.hz;
            for (uint16_t i = 0; i < g.count; ++i)
            {
                const uint16_t id = static_cast<uint16_t>(g.firstId + i);
                if (g.block == 0)
                {
                    for (uint32_t k = 0; k < perTick; ++k)
                        w.RecordS<uint16_t>(t + k * periodMs, id, static_cast<uint16_t>(t + k + id));
                }
                else
                {
                    for (uint32_t b = 0; b < perTick / g.block; ++b)
                    {
                        for (uint32_t k = 0; k < g.block; ++k)
                            block[k] = static_cast<uint16_t>(t + b * g.block + k + id);
                        w.RecordM(t + b * g.block * periodMs, id, static_cast<uint16_t>(g.block), block.data(),
                                  g.block * sizeof(uint16_t));
                    }
                }
                s.samplesPerChannel[id] += perTick;
                s.samples += perTick;
            }
        }
        if (w.Size() > (8u << 20))
        {
            written += w.Size();
            w.FlushTo(f);
        }
    }
    written += w.Size();
    w.FlushTo(f);
    std::fclose(f);
    s.bytes = written;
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
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * s.bytes));
    state.counters["samples"] = static_cast<double>(s.samples);
}
BENCHMARK(BM_TlmParse)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// The floor: one read of the file, and 12 bytes per sample written once to one file per channel.
void BM_TlmParseFloorReadAndWrite(benchmark::State& state)
{
    Session& s = TheSession();
    std::vector<char> in(1 << 20);
    std::vector<char> out(1 << 16, 7);
    for (auto _ : state)
    {
        const int fd = ::open(s.path.c_str(), O_RDONLY);
        uint64_t total = 0;
        for (ssize_t n; (n = ::read(fd, in.data(), in.size())) > 0;)
            total += static_cast<uint64_t>(n);
        ::close(fd);
        benchmark::DoNotOptimize(total);
        for (size_t id = 1; id < s.samplesPerChannel.size(); ++id)
        {
            const std::string name = (s.dir->path() / "work" / ("floor" + std::to_string(id) + ".tmp")).string();
            const int wfd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            uint64_t left = s.samplesPerChannel[id] * 12;
            while (left > 0)
            {
                const size_t chunk = left < out.size() ? static_cast<size_t>(left) : out.size();
                if (::write(wfd, out.data(), chunk) != static_cast<ssize_t>(chunk))
                    break;
                left -= chunk;
            }
            ::close(wfd);
        }
        state.PauseTiming();
        for (size_t id = 1; id < s.samplesPerChannel.size(); ++id)
            std::filesystem::remove(s.dir->path() / "work" / ("floor" + std::to_string(id) + ".tmp"));
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * s.bytes));
    state.counters["samples"] = static_cast<double>(s.samples);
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
