// Loading a generated S3 firmware file of about 100 MB (a 32 MiB image, 16 data bytes a line, CR LF
// line ends) with GetBinBuffPtrAndLen, beside the floor it stands on: reading the file's lines
// twice, once for the address range and once for the bytes.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "kel-lib-util-func/src/DeviceInfo2G/mhx-2-bin/MHX2Bin.h"
#include "kel-lib-util-func/src/files/filesystem.h"
#include "tests/support/temp-dir.h"

namespace
{
constexpr uint32_t kImage = uint32_t(32) << 20;
constexpr uint32_t kPerLine = 16;

// Both benchmarks call this before their timed loop. The function-local statics write the file
// once per process, on the first call, and `dir` is declared ahead of `path` because the lambda
// writes into it.
const std::wstring& FirmwareFile()
{
    static testsupport::TempDir dir;
    static const std::wstring path = [] {
        std::string text;
        // 48 characters a line: 4 for type and count, 8 address, 32 data, 2 checksum, 2 for CR LF.
        // 2 Mi lines make 96 MiB of text.
        text.reserve(size_t(kImage / kPerLine) * 48);
        char line[64];
        uint32_t seed = 1;
        for (uint32_t address = 0; address < kImage; address += kPerLine)
        {
            // The count covers 4 address bytes, 16 data bytes and the checksum: 21, written as 15
            // hex. It is itself part of the checksum.
            unsigned sum = kPerLine + 5;
            int n = std::snprintf(line, sizeof line, "S3%02X%08X", kPerLine + 5, address);
            for (int i = 0; i < 4; ++i)
                sum += address >> (8 * i) & 0xFF;
            for (uint32_t i = 0; i < kPerLine; ++i)
            {
                seed = seed * 1103515245u + 12345u;
                // The top byte, because the low bits of such a generator repeat after short
                // periods.
                const unsigned b = seed >> 24;
                sum += b;
                n += std::snprintf(line + n, sizeof line - static_cast<size_t>(n), "%02X", b);
            }
            // Ones' complement of the sum's low byte: a sum of 0x315 gives EA.
            std::snprintf(line + n, sizeof line - static_cast<size_t>(n), "%02X\r\n", ~sum & 0xFF);
            text += line;
        }
        return dir.Write("firmware.s3", text).wstring();
    }();
    return path;
}

void BM_GetBinBuffPtrAndLen(benchmark::State& state)
{
    const std::wstring& path = FirmwareFile();
    for (auto _ : state)
    {
        // A new object each iteration, so its creation and destruction are timed too.
        std::unique_ptr<IMHX2Bin> m(CreateMhx2BinForFile(path));
        uint16_t checksum = 0;
        uint32_t start = 0, end = 0;
        const uint8_t* image = m->GetBinBuffPtrAndLen(checksum, start, end);
        // The check takes `end` as exclusive: from address 0 it must be 0x2000000.
        if (image == nullptr || end - start != kImage)
        {
            state.SkipWithError("the firmware file did not load");
            return;
        }
        benchmark::DoNotOptimize(checksum);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kImage);
}
BENCHMARK(BM_GetBinBuffPtrAndLen)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ReadLinesTwice(benchmark::State& state)
{
    const std::wstring& path = FirmwareFile();
    for (auto _ : state)
    {
        for (int pass = 0; pass < 2; ++pass)
        {
            // Declared inside the pass, so each pass also pays for building and freeing the
            // strings.
            std::vector<std::string> lines;
            if (!IFileSystem::LeggiFileAsTextLines(path, lines))
            {
                state.SkipWithError("the firmware file cannot be read");
                return;
            }
            benchmark::DoNotOptimize(lines.data());
        }
    }
    // Counts image bytes, not the threefold text, so the two rates compare directly.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kImage);
}
BENCHMARK(BM_ReadLinesTwice)->Unit(benchmark::kMillisecond)->Iterations(3);
} // namespace

BENCHMARK_MAIN();
