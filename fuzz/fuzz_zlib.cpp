// The zlib file codec. It works from file to file only, so each input goes through a file in a
// folder of the target's own: expanded as a stream, and compressed and expanded again, which must
// give the input back.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "fuzz/fuzz-support.h"
#include "kel-lib-zip2/src/lz77.h"

namespace
{
std::string g_dir;

std::vector<uint8_t> ReadFile(const std::string& path)
{
    std::vector<uint8_t> bytes;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        std::abort();
    uint8_t chunk[65536];
    size_t n = 0;
    while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0)
        bytes.insert(bytes.end(), chunk, chunk + n);
    std::fclose(f);
    return bytes;
}

std::wstring Wide(const std::string& path) { return std::filesystem::path(path).wstring(); }
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    g_dir = fuzzsupport::MakeFolder("zlib");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string input = g_dir + "/input";
    const std::string packed = g_dir + "/packed";
    const std::string output = g_dir + "/output";
    if (!fuzzsupport::WriteFile(input, data, size))
        return 0;
    const int32_t expanded = ILz77::DecodeFile(Wide(input), Wide(output));
    struct stat st;
    if (expanded != 0 && stat(output.c_str(), &st) == 0)
        std::abort(); // a failed expansion leaves no partial file
    std::remove(output.c_str());

    if (ILz77::EncodeFile(Wide(input), Wide(packed)) != 0)
        std::abort();
    if (ILz77::DecodeFile(Wide(packed), Wide(output)) != 0)
        std::abort();
    if (ReadFile(output) != std::vector<uint8_t>(data, data + size))
        std::abort();
    std::remove(output.c_str());
    std::remove(packed.c_str());
    std::remove(input.c_str());
    return 0;
}
