// The atom-tag walk over a session-sized buffer of tags and sample-record runs, beside a memcpy of
// the same bytes.
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <vector>

#include "kel-lib-atom-tag/src/iAtomTagEnc.h"

namespace
{
// Four benchmarks run over one synthetic buffer of 256 MiB, which SessionBuffer builds at its
// first call and then shares read-only. The walk hands tags and record runs to a Consumer, while
// the decode collects tags into a vector. The checksum and the memcpy pass over the same bytes, so
// the four byte rates can be compared directly.
constexpr size_t kBufferSize = size_t(256) << 20;
constexpr size_t kRecordSize = 16; // '(' 'A' and 14 bytes of samples

// Tags of 40 to 400 payload bytes, each followed by a run of 0 to 80 records; the tail is filled
// with records so the buffer is exactly kBufferSize bytes.
const std::vector<uint8_t>& SessionBuffer()
{
    // The local static runs the lambda once. Each benchmark fetches the buffer before its timed
    // loop, so the build is not measured, and the fixed seed gives the same bytes in every run.
    static const std::vector<uint8_t> buf = [] {
        std::vector<uint8_t> b;
        b.reserve(kBufferSize);
        std::mt19937 rng(42);
        std::vector<uint8_t> payload(400);
        uint8_t record[kRecordSize];
        // One round adds at most 400 payload bytes, the tag's own bytes and 80 * 16 = 1280 bytes
        // of records. Stopping 1700 bytes short leaves 20 bytes for the tag's own.
        while (b.size() + 420 + 80 * kRecordSize < kBufferSize)
        {
            payload.resize(40 + rng() % 361);
            for (auto& x : payload)
                x = static_cast<uint8_t>(rng());
            AppendBinAtomTag(b, "CHS", payload.data(), payload.size(), 1);
            const int run = static_cast<int>(rng() % 81);
            for (int r = 0; r < run; ++r)
            {
                record[0] = '(';
                record[1] = 'A';
                for (size_t i = 2; i < kRecordSize; ++i)
                    record[i] = static_cast<uint8_t>(rng());
                b.insert(b.end(), record, record + kRecordSize);
            }
        }
        // A tail of '(' bytes passes as records, because the hook looks only at the first byte of
        // each 16-byte step.
        while (b.size() < kBufferSize)
            b.push_back('(');
        return b;
    }();
    return buf;
}

// A record hook of the TLM parser's shape: consumes a run of records in one call.
struct Consumer final : IExternalHelper
{
    uint64_t tags = 0;
    uint64_t records = 0;
    uint64_t payloadBytes = 0;
    bool FoundTag(const SAtomTagInfo& t) override
    {
        ++tags;
        payloadBytes += t.payloadLength;
        return true;
    }
    int64_t ParseDataRecords(const uint8_t* buffer, size_t length, size_t offset) override
    {
        size_t p = offset;
        while (p < length && buffer[p] == '(')
        {
            ++records;
            p += kRecordSize;
        }
        // The last step can pass the end: with length 100 and offset 90, p becomes 106 and is cut
        // to 100, so 10 bytes are reported.
        if (p > length)
            p = length;
        // When no record starts at offset the result is 1 rather than 0.
        return p == offset ? 1 : static_cast<int64_t>(p - offset);
    }
};

void BM_WalkAtomTags(benchmark::State& state)
{
    const std::vector<uint8_t>& buf = SessionBuffer();
    for (auto _ : state)
    {
        Consumer c;
        benchmark::DoNotOptimize(WalkAtomTags(buf.data(), buf.size(), &c));
        benchmark::DoNotOptimize(c.tags);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(buf.size()));
}

void BM_DecodeAtomTags(benchmark::State& state)
{
    const std::vector<uint8_t>& buf = SessionBuffer();
    std::vector<SAtomTagInfo> tags;
    for (auto _ : state)
    {
        // clear() keeps the vector's capacity, so later rounds can reuse the storage that the
        // first one grew.
        tags.clear();
        DecodeAtomTags(buf.data(), buf.size(), tags);
        benchmark::DoNotOptimize(tags.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(buf.size()));
}

void BM_ChecksumAtomTag(benchmark::State& state)
{
    const std::vector<uint8_t>& buf = SessionBuffer();
    for (auto _ : state)
        benchmark::DoNotOptimize(AtomTagChecksum(buf.data(), buf.size()));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(buf.size()));
}

void BM_MemcpyAtomTagBuffer(benchmark::State& state)
{
    const std::vector<uint8_t>& buf = SessionBuffer();
    // Allocated and zeroed before the loop, so the timing covers the copy alone.
    std::vector<uint8_t> dst(buf.size());
    for (auto _ : state)
    {
        std::memcpy(dst.data(), buf.data(), buf.size());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(buf.size()));
}
} // namespace

BENCHMARK(BM_MemcpyAtomTagBuffer)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WalkAtomTags)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeAtomTags)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ChecksumAtomTag)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
