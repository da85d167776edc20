// Opening a large generated session through the exported functions, and copying a channel out.
// The session is the parse benchmark's: about 512 MiB (KEL_BENCH_OPEN_MIB for another size) of
// 100 channels from 10 to 1000 Hz in 'S' and 'M' records.
//   BM_OpenTlm            open_file on the plain session against BM_OpenFloor: reading the file
//                         once and writing 12 bytes per decoded sample once, into one file per
//                         channel (goal: at most 2x the floor's time);
//   BM_OpenTlz            the same session compressed, against BM_InflatePlusOpenTlm: zlib's
//                         inflate of it into a file plus the plain open of that file (goal: at
//                         most 1.2x);
//   BM_GetChannelSamples  a whole channel into host buffers, against BM_ChannelCopyMemcpy of the
//                         bytes it writes (goal: at least 1/4 of memcpy's rate).
// The close that follows every open (it deletes the backing files) is not timed. The session,
// its compressed copy and the work folders live in one temporary folder, removed at the end.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "export/kelmatlab.h"
#include "kel-lib-util-func/src/exe_path_name.h"
#include "kel-lib-util-func/src/text-conversion.h"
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
};

uint64_t TargetBytes()
{
    const char* v = std::getenv("KEL_BENCH_OPEN_MIB");
    const long mib = v ? std::atol(v) : 512;
    return static_cast<uint64_t>(mib > 0 ? mib : 512) << 20;
}

std::unique_ptr<SBigSession> gSession;

SBigSession& Session()
{
    if (!gSession)
    {
        auto session = std::make_unique<SBigSession>();
        const fs::path tmp = session->dir.path() / "tmp";
        fs::create_directories(tmp);
        setenv("TMPDIR", (tmp.string() + "/").c_str(), 1);
        session->plain = (session->dir.path() / "big.tlm").string();
        if (!WriteBenchSession(session->plain, TargetBytes(), session->data))
            std::abort();
        session->fileBytes = fs::file_size(session->plain);
        session->packed = (session->dir.path() / "packed" / "big.tlz").string();
        fs::create_directories(session->dir.path() / "packed");
        if (ILz77::EncodeFile(Utf8ToWString(session->plain), Utf8ToWString(session->packed)) != 0)
            std::abort();
        gSession = std::move(session);
    }
    return *gSession;
}

// Opens the file (timed) and closes it again (not timed).
void OpenClose(benchmark::State& state, const std::string& path)
{
    const int index = open_file(path.c_str());
    state.PauseTiming();
    if (index <= 0)
        state.SkipWithError(get_last_open_error());
    else
        close_file_i(index);
    state.ResumeTiming();
}

// The floor of the parse benchmark: one read of the file, and 12 bytes per sample written once
// to one file per channel.
void BM_OpenFloor(benchmark::State& state)
{
    SBigSession& s = Session();
    const fs::path work = s.dir.path() / "floor";
    for (auto _ : state)
    {
        fs::create_directories(work);
        benchmark::DoNotOptimize(RunParseFloor(s.plain, work, s.data.samplesPerChannel));
        state.PauseTiming();
        fs::remove_all(work);
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * s.fileBytes));
}
BENCHMARK(BM_OpenFloor)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_OpenTlm(benchmark::State& state)
{
    SBigSession& s = Session();
    for (auto _ : state)
        OpenClose(state, s.plain);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * s.fileBytes));
    state.counters["samples"] = static_cast<double>(s.data.samples);
}
BENCHMARK(BM_OpenTlm)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// zlib's inflate of the compressed file into a file, then the plain open of that file.
void BM_InflatePlusOpenTlm(benchmark::State& state)
{
    SBigSession& s = Session();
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
        OpenClose(state, out);
        state.PauseTiming();
        std::remove(out.c_str());
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * s.fileBytes));
}
BENCHMARK(BM_InflatePlusOpenTlm)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_OpenTlz(benchmark::State& state)
{
    SBigSession& s = Session();
    const std::string expanded = (fs::path(s.packed).parent_path() / "big.tlm").string();
    for (auto _ : state)
    {
        OpenClose(state, s.packed);
        state.PauseTiming();
        std::remove(expanded.c_str()); // the next open expands beside the file again
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * s.fileBytes));
}
BENCHMARK(BM_OpenTlz)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

struct SOpenChannel
{
    int index = 0;
    int count = 0;
    std::vector<double> times, values;
};

std::unique_ptr<SOpenChannel> gChannel;

SOpenChannel& OpenChannel()
{
    if (!gChannel)
    {
        auto o = std::make_unique<SOpenChannel>();
        o->index = open_file(Session().plain.c_str());
        o->count = o->index > 0 ? get_channel_samples_count(o->index, 0) : 0;
        o->times.resize(static_cast<size_t>(o->count > 0 ? o->count : 1));
        o->values.resize(o->times.size());
        gChannel = std::move(o);
    }
    return *gChannel;
}

void BM_GetChannelSamples(benchmark::State& state)
{
    SOpenChannel& c = OpenChannel();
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
BENCHMARK(BM_GetChannelSamples)->Unit(benchmark::kMillisecond);

// The bytes get_channel_samples writes (a time and a value, 16 bytes a sample), by memcpy.
void BM_ChannelCopyMemcpy(benchmark::State& state)
{
    SOpenChannel& c = OpenChannel();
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
BENCHMARK(BM_ChannelCopyMemcpy)->Unit(benchmark::kMillisecond);
} // namespace

int main(int argc, char** argv)
{
    // The options file and the units profile go to a temporary folder, never beside the program.
    testsupport::TempDir base;
    CExePathName::GetInstance().SetBaseFolderW(base.wstr());
    CExePathName::GetInstance().SetBaseFolderA(base.str());

    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // The open channel's work folder, then the session's folder with all that is left in it.
    if (gChannel && gChannel->index > 0)
        close_file_i(gChannel->index);
    gChannel.reset();
    gSession.reset();
    return 0;
}
