// The MD5 digest over 64 MiB in memory, beside OpenSSL's MD5 of the same bytes (linked into this
// benchmark only). Both digests are compared first: a benchmark of a wrong digest measures nothing.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <openssl/evp.h>
#include <random>
#include <string>

#include "kel-lib-utils/src/app-utils/md5.h"

namespace
{
// Times two MD5 implementations on one shared buffer of pseudo-random bytes. Each benchmark first
// asks DigestsAgree, which hashes the buffer both ways once, and leaves without timing anything if
// the results differ.
constexpr size_t kSize = size_t(64) << 20;

const std::string& Bytes()
{
    static const std::string bytes = [] {
        std::string s(kSize, '\0');
        std::mt19937_64 rng(5);
        // kSize must stay a multiple of 8: each step overwrites 8 bytes in place, so the string
        // neither grows nor is overrun.
        for (size_t i = 0; i < kSize; i += 8)
        {
            const uint64_t v = rng();
            s.replace(i, 8, reinterpret_cast<const char*>(&v), 8);
        }
        return s;
    }();
    return bytes;
}

std::string OpenSslHex(const std::string& bytes)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    // The word returned on failure can never equal a hex digest, so an OpenSSL error shows up as a
    // disagreement.
    if (EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_md5(), nullptr) != 1)
        return "failed";
    std::string hex;
    char two[3];
    for (unsigned int i = 0; i < length; ++i)
    {
        std::snprintf(two, sizeof two, "%02x", digest[i]);
        hex += two;
    }
    return hex;
}

bool DigestsAgree(benchmark::State& state)
{
    // The static keeps the result for both benchmarks, but the error is set on each caller's own
    // state.
    static const bool agree = Md5Hex(Bytes()) == OpenSslHex(Bytes());
    if (!agree)
        state.SkipWithError("CMd5 and OpenSSL give different digests");
    return agree;
}

void BM_CMd5(benchmark::State& state)
{
    if (!DigestsAgree(state))
        return;
    const std::string& bytes = Bytes();
    for (auto _ : state)
    {
        CMd5 md5;
        // The length is passed as 32 bits. 64 MiB fits, but a kSize of 4 GiB would be cut to 0.
        md5.Update(bytes.data(), static_cast<uint32_t>(bytes.size()));
        md5.Finalize();
        benchmark::DoNotOptimize(md5);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kSize));
}

void BM_OpenSslMd5(benchmark::State& state)
{
    if (!DigestsAgree(state))
        return;
    const std::string& bytes = Bytes();
    unsigned char digest[EVP_MAX_MD_SIZE];
    for (auto _ : state)
    {
        unsigned int length = 0;
        // One EVP_Digest call sets up, hashes and finishes, matching the construct, Update and
        // Finalize steps timed for CMd5.
        benchmark::DoNotOptimize(EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_md5(), nullptr));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kSize));
}
} // namespace

BENCHMARK(BM_CMd5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenSslMd5)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
