// Building the summary of a folder of 10,000 TKK files of 2,000 route points each, beside its
// floor: the same files listed and read whole once.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "kel-lib-atom-tag/src/iAtomTagEnc.h"
#include "kel-lib-tkk/src/tkk/extra-data/extra-track-data.h"
#include "kel-lib-tkk/src/tkk/file-riassuntivo/file-riassuntivo.h"
#include "kel-lib-tkk/src/track-formats/nation-codes.h"
#include "kel-lib-tkk/src/track-formats/tkk-records.h"
#include "kel-lib-util-func/src/files/filesystem.h"
#include "kel-lib-util-func/src/text/text-conversion.h"
#include "platform/fs.h"
#include "tests/support/temp-dir.h"

namespace
{
// Generates a temporary folder of track files once, then times two ways through it: building a
// summary object from the directory, and listing the folder and reading each file. Both take the
// folder from one shared static, which also holds the total byte count. The summary is checked by
// its number of entries and the plain read by its byte total, so an incomplete pass is reported as
// an error and not as a fast time.
constexpr int kFiles = 10000;
constexpr int kPoints = 2000;
const char* const kNations[] = {"IT", "DE", "FR", "US", "GB", "BE", "NL", "ES"};

// Writes the record's raw bytes under the given tag. Nothing here ties the tag name to the record
// type, so each call has to pair them correctly.
template <class Record>
void Append(std::vector<uint8_t>& out, const char* name, const Record& r)
{
    AppendBinAtomTag(out, name, r.bytes.data(), r.kSize, 0);
}

// One file as the writer lays it out, with its extra data and a logo that the summary skips.
std::vector<uint8_t> TrackFile(int n)
{
    using V = STagInfoVarianteTKK_fw;
    STagHeaderTKK header;
    InitTagHeaderTKK(header);
    char name[32];
    std::snprintf(name, sizeof name, "Track %05d", n);
    header.SetText<STagHeaderTKK::kLongName, 256>(name);
    V v;
    InitTagVarianteInfo(v);
    v.SetText<V::kShortName, V::kShortNameSize>(name);
    // The modulus is the number of entries in kNations and has to follow it: track 10 takes index
    // 2, "FR".
    StoreNationCode(v.At(V::kNation), kNations[n % 8]);
    // The variant's position is also the first route point, as both offsets below are zero at i =
    // 0. The largest latitude base, for n = 9999, is 409999000, well inside int32_t.
    const int32_t lat = 400000000 + n * 1000, lon = 90000000 + (n % 97) * 10000;
    v.Set<int32_t, V::kLatitude>(lat);
    v.Set<int32_t, V::kLongitude>(lon);
    v.Set<uint32_t, V::kDate>(0x155CC8B8u);
    SVariantSwRecord longName;
    InitVariantSwRecord(longName);
    SVariantIndex index;
    InitVariantIndex(index);
    // Twelve bytes a point: three little-endian 32-bit integers at offsets 0, 4 and 8, so point 1
    // starts at byte 12 and the block takes 24000 bytes.
    std::vector<uint8_t> points(size_t(kPoints) * 12);
    for (int i = 0; i < kPoints; ++i)
    {
        WriteLE<int32_t>(points.data() + 12 * i, lat + i * 7);
        WriteLE<int32_t>(points.data() + 12 * i + 4, lon + (i % 100) * 5);
        WriteLE<int32_t>(points.data() + 12 * i + 8, 160000 + i);
    }
    std::vector<uint8_t> out;
    Append(out, "Ptkk", header);
    Append(out, "Vnfo", v);
    Append(out, "V_sw", longName);
    Append(out, "Vidx", index);
    AppendBinAtomTag(out, "pts", points, 0);
    const uint8_t surface[4] = {1, 0, 0, 0};
    AppendBinAtomTag(out, "srfs", surface, 4, 0);
    std::string logo = "logo.png";
    // The terminator is pushed separately because assigning the literal doesn't store it. The
    // block is the name, a zero byte and the filler: 8 + 1 + 2000 = 2009 bytes.
    logo.push_back('\0');
    logo.append(2000, 'L');
    AppendBinAtomTag(out, "lgo", reinterpret_cast<const uint8_t*>(logo.data()), logo.size(), 0);
    CXmlDatiPlusOK plus;
    STrackAddressTexts texts;
    texts.city = L"City";
    texts.web_site = L"https://example.org/";
    plus.SetAddressTexts(&texts);
    std::string xml;
    plus.Save(xml);
    AppendBinAtomTag(out, "plus", reinterpret_cast<const uint8_t*>(xml.data()), xml.size(), 0);
    return out;
}

struct Folder
{
    testsupport::TempDir dir;
    // Sum of the generated file sizes: the floor compares its own total with it, and both
    // benchmarks derive their throughput from it.
    uint64_t bytes = 0;

    Folder()
    {
        // Years count from 1900 and months from 0, so this is 1 January 2022. The day is set
        // because a zeroed tm holds day 0, which is no calendar day.
        std::tm t{};
        t.tm_year = 122;
        t.tm_mday = 1;
        for (int n = 0; n < kFiles; ++n)
        {
            // Distinct key texts: one second per 256 files.
            t.tm_sec = (n / 256) % 60;
            // Stays 0 with the present count: file 9999 gets second 39 and last key number 15.
            // Minutes start to matter at 60 * 256 = 15360 files.
            t.tm_min = (n / 256) / 60;
            char key[9];
            EncodeBase36Key(PackTrackKeyText(1, 0, t, static_cast<uint8_t>(n % 256)), key);
            const std::vector<uint8_t> file = TrackFile(n);
            dir.Write(std::string(key) + ".tkk", std::string(file.begin(), file.end()));
            bytes += file.size();
        }
    }
};

// Built on the first call, which both benchmarks make before their timed loops. It stays in place
// when the library calls a benchmark again with another iteration count.
Folder& Data()
{
    static Folder folder;
    return folder;
}

void BM_CreaDaDirettorio(benchmark::State& state)
{
    Folder& f = Data();
    for (auto _ : state)
    {
        // A new object each pass, so no pass starts with entries from the last one. Its
        // construction and destruction are part of the measured time.
        CFileRiassuntivo summary;
        summary.CreaDaDirettorio(f.dir.wstr());
        if (summary.GetNumRiassunti() != size_t(kFiles))
            state.SkipWithError("summary incomplete");
        benchmark::DoNotOptimize(summary.GetRiassunti().data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * f.bytes));
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kFiles);
}

// The floor: the folder listed and every file read whole once.
void BM_ReadFilesFloor(benchmark::State& state)
{
    Folder& f = Data();
    for (auto _ : state)
    {
        std::vector<std::wstring> names;
        IFileSystem::ListFiles(f.dir.wstr(), names, L"*.tkk");
        // Declared outside the file loop so that its storage can serve one file after another.
        std::string bytes;
        uint64_t total = 0;
        for (const std::wstring& name : names)
        {
            // Folder and name are joined directly, so wstr() has to end with a separator.
            if (platform::fs::ReadRegularFile(f.dir.wstr() + name, bytes) != platform::SysError::None)
                state.SkipWithError("read failed");
            total += bytes.size();
        }
        if (total != f.bytes)
            state.SkipWithError("files incomplete");
        benchmark::DoNotOptimize(total);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * f.bytes));
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kFiles);
}
} // namespace

BENCHMARK(BM_CreaDaDirettorio)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadFilesFloor)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
