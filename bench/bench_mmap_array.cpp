// Appending 12-byte records (a float channel's samples) to a memory-mapped array, alone and as
// channels do (write-ahead, many arrays side by side), beside a memcpy of the same bytes.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <sys/mman.h>
#include <vector>

#include "kel-lib-util-func/src/files/memory-mapped-array.h"
#include "tests/support/temp-dir.h"

namespace
{
constexpr uint64_t kRecords = uint64_t(8) << 20; // 96 MiB of records
constexpr uint32_t kRecordSize = 12;

void BM_MmapArrayAppend(benchmark::State& state)
{
    testsupport::TempDir dir;
    const std::wstring path = dir.wstr() + L"0.tmp";
    for (auto _ : state)
    {
        // Creating the file and removing it with its pages are no part of appending.
        state.PauseTiming();
        auto a = std::make_unique<MemoryMappedArray>(path, kRecordSize, MemoryMappedArray::kModeAppend, true);
        state.ResumeTiming();
        for (uint64_t i = 0; i < kRecords; ++i)
        {
            uint8_t* p;
            a->NextWriteRecord(&p);
            const float v = static_cast<float>(i);
            std::memcpy(p, &i, 8);
            std::memcpy(p + 8, &v, 4);
        }
        a->Close();
        benchmark::DoNotOptimize(a->HasFailed());
        state.PauseTiming();
        a.reset();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kRecords * kRecordSize));
}

// As a channel appends: write-ahead on, so a window goes to the file piece by piece as it fills.
// `channels` arrays are filled side by side, a record to each in turn, as a session's channels are
// (more channels than the descriptors the arrays hold open at once).
void BM_MmapArrayAppendWriteAhead(benchmark::State& state)
{
    testsupport::TempDir dir;
    const size_t channels = static_cast<size_t>(state.range(0));
    const uint64_t perChannel = kRecords / channels;
    for (auto _ : state)
    {
        state.PauseTiming();
        std::vector<std::unique_ptr<MemoryMappedArray>> arrays;
        for (size_t c = 0; c < channels; ++c)
        {
            arrays.push_back(std::make_unique<MemoryMappedArray>(dir.wstr() + std::to_wstring(c) + L".tmp", kRecordSize,
                                                                 MemoryMappedArray::kModeAppend, true));
            arrays.back()->SetWriteAhead(true);
        }
        state.ResumeTiming();
        for (uint64_t i = 0; i < perChannel; ++i)
            for (auto& a : arrays)
            {
                uint8_t* p;
                a->NextWriteRecord(&p);
                const float v = static_cast<float>(i);
                std::memcpy(p, &i, 8);
                std::memcpy(p + 8, &v, 4);
            }
        for (auto& a : arrays)
            a->Close();
        state.PauseTiming();
        arrays.clear();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * perChannel * channels * kRecordSize));
}

void BM_MmapArrayReadBack(benchmark::State& state)
{
    testsupport::TempDir dir;
    const std::wstring path = dir.wstr() + L"0.tmp";
    MemoryMappedArray a(path, kRecordSize, MemoryMappedArray::kModeAppend, true);
    for (uint64_t i = 0; i < kRecords; ++i)
    {
        uint8_t* p;
        a.NextWriteRecord(&p);
        std::memcpy(p, &i, 8);
    }
    a.Close();
    for (auto _ : state)
    {
        uint8_t* view;
        a.Reopen(MemoryMappedArray::kModeRead, &view);
        uint64_t sum = 0;
        uint8_t* p;
        while (a.NextReadRecord(&p), p != nullptr)
        {
            uint64_t t;
            std::memcpy(&t, p, 8);
            sum += t;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kRecords * kRecordSize));
}

void BM_MemcpyMmapArrayRecords(benchmark::State& state)
{
    std::vector<uint8_t> src(kRecords * kRecordSize, 1);
    std::vector<uint8_t> dst(src.size());
    for (auto _ : state)
    {
        std::memcpy(dst.data(), src.data(), src.size());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * src.size()));
}
// The same copy into pages never touched before, as every appended window is: what the first
// touch of a page costs on this machine, whatever writes it.
void BM_MemcpyIntoFreshPages(benchmark::State& state)
{
    const size_t n = kRecords * kRecordSize;
    std::vector<uint8_t> src(n, 1);
    for (auto _ : state)
    {
        void* m = ::mmap(nullptr, n, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (m == MAP_FAILED)
        {
            state.SkipWithError("mmap failed");
            break;
        }
        std::memcpy(m, src.data(), n);
        benchmark::ClobberMemory();
        ::munmap(m, n);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * n));
}
} // namespace

BENCHMARK(BM_MemcpyMmapArrayRecords)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MemcpyIntoFreshPages)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MmapArrayAppend)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MmapArrayAppendWriteAhead)->Arg(1)->Arg(50)->Arg(100)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MmapArrayReadBack)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
