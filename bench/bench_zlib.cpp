// Expanding a compressed session file to a file, beside zlib's own one-shot uncompress of the same
// stream in memory.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>
#include <zlib.h>

#include "bench/session-bytes.h"
#include "kel-lib-zip2/src/lz77.h"
#include "tests/support/temp-dir.h"

namespace
{
constexpr size_t kPlainSize = size_t(64) << 20;

struct Fixture
{
    testsupport::TempDir dir;
    std::string plain = SessionLikeBytes(kPlainSize, 11);
    std::string packed;
    std::wstring packedPath = dir.wstr() + L"s.tlz";
    std::wstring outPath = dir.wstr() + L"s.tlm";

    Fixture()
    {
        uLongf len = compressBound(plain.size());
        packed.resize(len);
        compress2(reinterpret_cast<Bytef*>(packed.data()), &len, reinterpret_cast<const Bytef*>(plain.data()),
                  plain.size(), Z_DEFAULT_COMPRESSION);
        packed.resize(len);
        std::ofstream(dir.path() / "s.tlz", std::ios::binary).write(packed.data(), static_cast<long>(packed.size()));
    }
};

Fixture& Data()
{
    static Fixture f;
    return f;
}

// Expansion into a new file, as when a compressed session is opened the first time.
void BM_Lz77DecodeFile(benchmark::State& state)
{
    Fixture& f = Data();
    for (auto _ : state)
    {
        state.PauseTiming();
        std::filesystem::remove(f.dir.path() / "s.tlm");
        state.ResumeTiming();
        if (ILz77::DecodeFile(f.packedPath, f.outPath) != ILz77::kOk)
            return state.SkipWithError("the expansion failed");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * f.plain.size()));
}

// The same expansion with most of the file system's cost of storing the output taken away: into
// memory-backed files (a device is no file the expansion replaces).
void BM_Lz77DecodeToMemoryFile(benchmark::State& state)
{
    Fixture& f = Data();
    const std::filesystem::path folder = "/dev/shm";
    std::error_code ec;
    if (!std::filesystem::is_directory(folder, ec))
        return state.SkipWithError("no memory-backed folder /dev/shm");
    const std::filesystem::path out = folder / ("bench-zlib-" + std::to_string(std::random_device{}()) + ".tlm");
    for (auto _ : state)
    {
        state.PauseTiming();
        std::filesystem::remove(out, ec);
        state.ResumeTiming();
        if (ILz77::DecodeFile(f.packedPath, out.wstring()) != ILz77::kOk)
        {
            state.SkipWithError("the expansion failed");
            break;
        }
    }
    std::filesystem::remove(out, ec);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * f.plain.size()));
}

void BM_ZlibUncompressMemory(benchmark::State& state)
{
    Fixture& f = Data();
    std::vector<Bytef> out(f.plain.size());
    for (auto _ : state)
    {
        uLongf len = out.size();
        benchmark::DoNotOptimize(
            uncompress(out.data(), &len, reinterpret_cast<const Bytef*>(f.packed.data()), f.packed.size()));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * f.plain.size()));
}
} // namespace

BENCHMARK(BM_ZlibUncompressMemory)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Lz77DecodeFile)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Lz77DecodeToMemoryFile)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
