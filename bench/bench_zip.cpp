// Zipping a folder tree of session-like files and extracting it again, beside the floor of the
// same work: zlib's own raw deflate and inflate of the same bytes in memory plus writing them once.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>
#include <zlib.h>

#include "bench/session-bytes.h"
#include "kel-lib-zip2/src/zip-archive/zip-archive.h"
#include "tests/support/temp-dir.h"

namespace
{
// Writes a small folder tree once and keeps the same bytes in memory. The archive benchmarks work
// on the tree on disk, while the floors start from the memory copy and call zlib directly. All
// four count the uncompressed size as bytes processed, so packing and unpacking rates can be set
// side by side whatever the compression ratio.
constexpr size_t kFileSize = size_t(16) << 20;
constexpr int kFiles = 16; // 256 MiB in all

struct Tree
{
    // Has to stay above root and archive: members are initialised in declaration order, and both
    // take their paths from it.
    testsupport::TempDir dir;
    std::vector<std::string> contents;
    std::string root = dir.str() + "tree";
    // Lies beside the tree folder and not in it, so zipping root doesn't take in the archive
    // itself.
    std::string archive = dir.str() + "tree.zip";

    Tree()
    {
        for (int i = 0; i < kFiles; ++i)
        {
            contents.push_back(SessionLikeBytes(kFileSize, static_cast<uint32_t>(i)));
            // Files go round four subfolders: number 5 becomes s1/session5.tlm.
            const auto path =
                std::filesystem::path(root) / ("s" + std::to_string(i % 4)) / ("session" + std::to_string(i) + ".tlm");
            std::filesystem::create_directories(path.parent_path());
            // The temporary stream is closed at the end of the statement, so the file is complete
            // before anything reads it.
            std::ofstream(path, std::ios::binary).write(contents.back().data(), static_cast<long>(kFileSize));
        }
    }
};

Tree& Data()
{
    static Tree tree;
    return tree;
}

void WriteOnce(const std::string& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<long>(bytes.size()));
}

void BM_ZipTree(benchmark::State& state)
{
    Tree& t = Data();
    for (auto _ : state)
    {
        // Declared inside the loop so that each pass starts from 0, whatever the call does with
        // it.
        int mode = 0;
        if (ZipFolderToFile(t.archive.c_str(), mode, -1, t.root.c_str(), static_cast<int>(t.root.size()), nullptr) != 0)
            state.SkipWithError("zip failed");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kFiles * static_cast<int64_t>(kFileSize));
}

void BM_UnzipTree(benchmark::State& state)
{
    Tree& t = Data();
    int mode = 0;
    // Made here, before the timed loop, so this benchmark doesn't rely on BM_ZipTree having run.
    ZipFolderToFile(t.archive.c_str(), mode, -1, t.root.c_str(), static_cast<int>(t.root.size()), nullptr);
    const std::string out = t.dir.str() + "out";
    // Not emptied between passes: the second pass extracts into a folder that already holds the
    // first one's output.
    std::filesystem::create_directories(out);
    for (auto _ : state)
        if (ExtractZipToFolder(t.archive.c_str(), 0, 1, out.c_str(), nullptr) != 0)
            state.SkipWithError("unzip failed");
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kFiles * static_cast<int64_t>(kFileSize));
}

// Compresses in a single call: deflateBound, asked after the stream is set up, gives a buffer
// large enough for Z_FINISH to complete at once, and total_out then trims it. Negative window bits
// leave out the zlib header and checksum, the bare form in which a zip entry stores deflated data.
std::string RawDeflate(const std::string& plain)
{
    z_stream z{};
    deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    std::string out(deflateBound(&z, plain.size()), '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(plain.data()));
    z.avail_in = static_cast<uInt>(plain.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

void BM_FloorDeflateAndWrite(benchmark::State& state)
{
    Tree& t = Data();
    const std::string path = t.dir.str() + "floor.bin";
    for (auto _ : state)
    {
        // Opened and closed within the iteration, so truncating, flushing and closing the file are
        // timed too.
        std::ofstream out(path, std::ios::binary);
        for (const auto& c : t.contents)
        {
            const std::string packed = RawDeflate(c);
            out.write(packed.data(), static_cast<long>(packed.size()));
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kFiles * static_cast<int64_t>(kFileSize));
}

void BM_FloorInflateAndWrite(benchmark::State& state)
{
    Tree& t = Data();
    // Compressed ahead of the loop, so only inflating and writing are measured.
    std::vector<std::string> packed;
    for (const auto& c : t.contents)
        packed.push_back(RawDeflate(c));
    // Exactly one plain file long, which lets a single inflate call reach the end of each stream.
    // The buffer is reused for every file.
    std::string plain(kFileSize, '\0');
    for (auto _ : state)
        for (size_t i = 0; i < packed.size(); ++i)
        {
            z_stream z{};
            // The window bits must match those in RawDeflate: with a positive value inflate would
            // look for a zlib header that isn't there.
            inflateInit2(&z, -MAX_WBITS);
            z.next_in = reinterpret_cast<Bytef*>(packed[i].data());
            z.avail_in = static_cast<uInt>(packed[i].size());
            z.next_out = reinterpret_cast<Bytef*>(plain.data());
            z.avail_out = static_cast<uInt>(plain.size());
            inflate(&z, Z_FINISH);
            inflateEnd(&z);
            WriteOnce(t.dir.str() + "floor" + std::to_string(i) + ".bin", plain);
        }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kFiles * static_cast<int64_t>(kFileSize));
}
} // namespace

// The pass count is fixed at two and not left to the library's timing: 2 * 256 MiB makes 512 MiB
// of plain data per benchmark.
BENCHMARK(BM_ZipTree)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_FloorDeflateAndWrite)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_UnzipTree)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_FloorInflateAndWrite)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK_MAIN();
