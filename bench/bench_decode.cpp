// Decoding and converting raw samples into floats: one million signed 16-bit and one million
// float samples through their channels' converters, against a memcpy of the same output bytes.
// The goal is at least 1/8 of the memcpy rate for the block path.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "kel-lib-funzioni/src/channel-converter.h"
#include "kel-lib-funzioni/src/funzioni.h"

namespace
{

constexpr size_t kSamples = 1000000;

struct Channels
{
    std::vector<uint8_t> s16;
    std::vector<uint8_t> f32;
    std::unique_ptr<IConverter> s16Converter;
    std::unique_ptr<IConverter> f32Converter;
    std::vector<float> out;

    Channels() : s16(kSamples * 2), f32(kSamples * 4), out(2 * kSamples)
    {
        std::mt19937 random(42);
        std::uniform_int_distribution<int> raw(-20000, 20000);
        std::uniform_real_distribution<float> real(-100.0f, 100.0f);
        for (size_t i = 0; i < kSamples; ++i)
        {
            // Every 1000th value is a no-data value, as loggers write them.
            const int16_t a = i % 1000 == 0 ? static_cast<int16_t>(0xCFFE) : static_cast<int16_t>(raw(random));
            std::memcpy(&s16[i * 2], &a, 2);
            const float b = real(random);
            std::memcpy(&f32[i * 4], &b, 4);
        }
        // Water temperature (degrees C) and speed (km/h), as the TLM reader builds them.
        SChannelDescriptor d;
        std::memset(&d, 0, sizeof(d));
        d.fp_code = 0x1091;
        d.fmt = kSMPL_FMT_S16;
        d.sample_size = 2;
        s16Converter.reset(GetFunzioni()->CreateConverter(&d, d.fp_code, L"F", true, 5, 0, 15));
        d.fp_code = 0x10;
        d.fmt = kSMPL_FMT_FLOAT;
        d.sample_size = 4;
        f32Converter.reset(GetFunzioni()->CreateConverter(&d, d.fp_code, L"mph", true, 5, 0, 15));
    }
};

Channels& Data()
{
    static Channels channels;
    return channels;
}

void BM_DecodeBlock(benchmark::State& state)
{
    Channels& c = Data();
    for (auto _ : state)
    {
        c.s16Converter->GetFloatBlock(c.s16.data(), 2, kSamples, c.out.data());
        c.f32Converter->GetFloatBlock(c.f32.data(), 4, kSamples, c.out.data() + kSamples);
        benchmark::DoNotOptimize(c.out.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(c.out.size() * 4));
}
BENCHMARK(BM_DecodeBlock)->Unit(benchmark::kMillisecond);

// One virtual call per sample, as a reader that converts value by value does.
void BM_DecodePerSample(benchmark::State& state)
{
    Channels& c = Data();
    for (auto _ : state)
    {
        const IConverter* a = c.s16Converter.get();
        const IConverter* b = c.f32Converter.get();
        for (size_t i = 0; i < kSamples; ++i)
            c.out[i] = a->GetFloatAlt(c.s16.data() + i * 2);
        for (size_t i = 0; i < kSamples; ++i)
            c.out[kSamples + i] = b->GetFloatAlt(c.f32.data() + i * 4);
        benchmark::DoNotOptimize(c.out.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(c.out.size() * 4));
}
BENCHMARK(BM_DecodePerSample)->Unit(benchmark::kMillisecond);

// Baseline: copying the same number of output bytes.
void BM_MemcpyOutputBytes(benchmark::State& state)
{
    Channels& c = Data();
    std::vector<float> source(c.out.size(), 1.0f);
    for (auto _ : state)
    {
        std::memcpy(c.out.data(), source.data(), c.out.size() * sizeof(float));
        benchmark::DoNotOptimize(c.out.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(c.out.size() * 4));
}
BENCHMARK(BM_MemcpyOutputBytes)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
