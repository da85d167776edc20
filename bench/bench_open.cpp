// Opening large generated sessions through the exported functions, and copying a channel out.
// The sessions are the parse benchmark's: 100 channels from 10 to 1000 Hz in 'S' and 'M' records,
// the first sample hours into the logger's clock, of 128, 512 and 1024 MiB (KEL_BENCH_MIB="128"
// or "128,512" for fewer; each size is written, measured and removed before the next).
//   BM_OpenFloor/<MiB>    reading the file once and writing 12 bytes per decoded sample once,
//                         into one file per channel, then deleting those files ("removeMs");
//   BM_OpenTlm/<MiB>      open_file on the plain session, then close_file_i; "xFloor" is the
//                         open's wall time over the floor's of the same run, "xFloorCpu" the
//                         same in CPU time (goal: at most 1.5 on two cores, 2 on one),
//                         "xFloorClose" the open and the close over the floor and its
//                         deletion, "closeMs" the close alone (goal: at most 20); both report
//                         the user and system CPU milliseconds of an iteration's open
//                         ("userMs", "sysMs");
//   BM_OpenPeakRss/<MiB>  the peak resident memory an open adds, in a child process of its own
//                         ("peakMiB", and "xSession" against the session's size; the backing
//                         files are storage, not memory), and what the open session still holds
//                         ("heldMiB"); goal: a peak of at most 16 MiB and a flat "heldMiB" at every
//                         size, measured from 32 MiB to 2 GiB by KEL_BENCH_MIB="32,128,512,2048"
//                         --benchmark_filter=BM_OpenPeakRss (a 2 GiB session takes about 9 GB of
//                         disk with its backing files);
//   BM_OpenTlz/<MiB>      the same session compressed, against BM_InflatePlusOpenTlm: zlib's
//                         inflate of it into a file plus the plain open of that file (goal: at
//                         most 1.2x);
//   BM_GetChannelSamples  a whole channel into host buffers, against BM_ChannelCopyMemcpy of the
//                         bytes it writes (goal: at least 1/4 of memcpy's rate).
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench-sandbox.h"
#include "bench/open-close.h"
#include "bench/open-peak-rss.h"
#include "bench/register-session.h"
#include "export/kelmatlab.h"
#include "kel-lib-util-func/src/text/text-conversion.h"
#include "kel-lib-zip2/src/lz77.h"
#include "tests/support/temp-dir.h"
#include "tests/support/tlm/bench-session.h"

namespace
{
namespace fs = std::filesystem;
using namespace testsupport;

struct SBigSession
{
    TempDir dir;
    std::string plain;
    std::string packed;
    uint64_t fileBytes = 0;
    BenchSession data;
    SFloorSpent floor; // from BM_OpenFloor
    int64_t floorIterations = 0;
};

// The session being measured, and the channel opened from it; replaced for every size.
std::unique_ptr<SBigSession> g_session;
uint64_t g_sessionMib = 0;
void CloseChannel();

// The session of `mib` MiB, written when the last one had another size (which goes first, with
// its open channel). Benchmarks run in the order they were registered, so each size is written
// once.
SBigSession& SessionOf(uint64_t mib)
{
    if (g_session != nullptr && g_sessionMib == mib)
        return *g_session;
    CloseChannel();
    g_session.reset();
    auto session = std::make_unique<SBigSession>();
    session->plain = (session->dir.path() / "big.tlm").string();
    if (!WriteBenchSession(session->plain, mib << 20, session->data))
        std::abort();
    session->fileBytes = fs::file_size(session->plain);
    session->packed = (session->dir.path() / "packed" / "big.tlz").string();
    fs::create_directories(session->dir.path() / "packed");
    if (ILz77::EncodeFile(Utf8ToWString(session->plain), Utf8ToWString(session->packed)) != 0)
        std::abort();
    g_session = std::move(session);
    g_sessionMib = mib;
    return *g_session;
}

SBigSession& Session(const benchmark::State& state) { return SessionOf(static_cast<uint64_t>(state.range(0))); }

// The floor of the parse benchmark: one read of the file, and 12 bytes per sample written once
// to one file per channel; then those files deleted.
void BM_OpenFloor(benchmark::State& state)
{
    SBigSession& s = Session(state);
    const fs::path work = s.dir.path() / "floor";
    SFloorSpent spent;
    for (auto _ : state)
    {
        fs::create_directories(work);
        spent.floor.Time([&] { benchmark::DoNotOptimize(RunParseFloor(s.plain, work, s.data.samplesPerChannel)); });
        TimedRemoveAll(work, spent);
    }
    s.floor = spent;
    s.floorIterations = static_cast<int64_t>(state.iterations());
    ReportFloor(state, spent);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * s.fileBytes));
}

void BM_OpenTlm(benchmark::State& state)
{
    SBigSession& s = Session(state);
    SOpenCloseSpent spent;
    for (auto _ : state)
        TimedOpenClose(state, s.plain, spent);
    ReportOpenClose(state, spent, s.floor, s.floorIterations);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * s.fileBytes));
    state.counters["samples"] = static_cast<double>(s.data.samples);
}

void BM_OpenPeakRss(benchmark::State& state)
{
    SBigSession& s = Session(state);
    ReportOpenPeakRss(state, s.plain, s.fileBytes);
}

// zlib's inflate of the compressed file into a file, then the plain open of that file.
void BM_InflatePlusOpenTlm(benchmark::State& state)
{
    SBigSession& s = Session(state);
    const std::string out = (s.dir.path() / "inflated.tlm").string();
    std::vector<unsigned char> in(1 << 20), buf(1 << 22);
    for (auto _ : state)
    {
        std::FILE* src = std::fopen(s.packed.c_str(), "rb");
        std::FILE* dst = std::fopen(out.c_str(), "wb");
        z_stream z{};
        inflateInit(&z);
        int rc = Z_OK;
        while (rc != Z_STREAM_END)
        {
            z.avail_in = static_cast<uInt>(std::fread(in.data(), 1, in.size(), src));
            if (z.avail_in == 0)
                break;
            z.next_in = in.data();
            do
            {
                z.avail_out = static_cast<uInt>(buf.size());
                z.next_out = buf.data();
                rc = inflate(&z, Z_NO_FLUSH);
                std::fwrite(buf.data(), 1, buf.size() - z.avail_out, dst);
            } while (z.avail_out == 0 && rc == Z_OK);
            if (rc != Z_OK && rc != Z_STREAM_END)
                break;
        }
        inflateEnd(&z);
        std::fclose(src);
        std::fclose(dst);
        SOpenCloseSpent spent;
        TimedOpenClose(state, out, spent);
        state.PauseTiming();
        std::remove(out.c_str());
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * s.fileBytes));
}

void BM_OpenTlz(benchmark::State& state)
{
    SBigSession& s = Session(state);
    const std::string expanded = (fs::path(s.packed).parent_path() / "big.tlm").string();
    for (auto _ : state)
    {
        SOpenCloseSpent spent;
        TimedOpenClose(state, s.packed, spent);
        state.PauseTiming();
        std::remove(expanded.c_str()); // the next open expands beside the file again
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * s.fileBytes));
}

struct SOpenChannel
{
    int index = 0;
    int count = 0;
    std::vector<double> times, values;
};

// The channel of the session being measured, opened once; closed before the session goes.
std::unique_ptr<SOpenChannel> g_channel;

SOpenChannel& OpenChannel(const benchmark::State& state)
{
    SBigSession& s = Session(state);
    if (g_channel == nullptr)
    {
        g_channel = std::make_unique<SOpenChannel>();
        SOpenChannel& o = *g_channel;
        o.index = open_file(s.plain.c_str());
        o.count = o.index > 0 ? get_channel_samples_count(o.index, 0) : 0;
        o.times.resize(static_cast<size_t>(o.count > 0 ? o.count : 1));
        o.values.resize(o.times.size());
    }
    return *g_channel;
}

void CloseChannel()
{
    if (g_channel != nullptr && g_channel->index > 0)
        close_file_i(g_channel->index);
    g_channel.reset();
}

void BM_GetChannelSamples(benchmark::State& state)
{
    SOpenChannel& c = OpenChannel(state);
    if (c.count <= 0)
    {
        state.SkipWithError("no channel");
        return;
    }
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(get_channel_samples(c.index, 0, c.times.data(), c.values.data(), c.count));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * c.count * 16));
}

// The bytes get_channel_samples writes (a time and a value, 16 bytes a sample), by memcpy.
void BM_ChannelCopyMemcpy(benchmark::State& state)
{
    SOpenChannel& c = OpenChannel(state);
    const size_t n = c.times.size();
    std::vector<double> from(n * 2, 1.0), to(n * 2, 0.0);
    for (auto _ : state)
    {
        std::memcpy(to.data(), from.data(), n * 16);
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * n * 16));
}

// Grouped by size, the floor first in each group: the open's ratio is taken against it.
void RegisterAll()
{
    using Fn = void (*)(benchmark::State&);
    for (const uint64_t mib : BenchSessionSizesMiB())
    {
        const auto arg = static_cast<int64_t>(mib);
        for (const auto& [name, fn] : {std::pair<const char*, Fn>{"BM_OpenFloor", BM_OpenFloor},
                                       {"BM_OpenTlm", BM_OpenTlm},
                                       {"BM_InflatePlusOpenTlm", BM_InflatePlusOpenTlm},
                                       {"BM_OpenTlz", BM_OpenTlz}})
            RegisterSessionBenchmark(name, fn, arg, 3);
        RegisterSessionBenchmark("BM_OpenPeakRss", BM_OpenPeakRss, arg, 1);
        benchmark::RegisterBenchmark("BM_GetChannelSamples", BM_GetChannelSamples)
            ->Arg(arg)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark("BM_ChannelCopyMemcpy", BM_ChannelCopyMemcpy)
            ->Arg(arg)
            ->Unit(benchmark::kMillisecond);
    }
}
} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    // One size at a time is on disk.
    const CBenchSandbox sandbox;
    RegisterAll();
    benchmark::RunSpecifiedBenchmarks();
    CloseChannel();
    g_session.reset();
    benchmark::Shutdown();
    return 0;
}
