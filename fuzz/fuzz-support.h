#pragma once
// What the fuzzers that need files share: a folder of their own, removed at exit, and writing an
// input into a file.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace fuzzsupport
{
// A fresh folder named after the target, in memory (/dev/shm) where there is one: the parse
// writes a backing file per channel, and a disk under load makes every run wait for it. It goes at
// exit with what is left in it.
inline std::string MakeFolder(const char* target)
{
    static std::string folder;
    const char* base = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    std::string pattern = std::string(base) + "/kel-fuzz-" + target + "-XXXXXX";
    if (!mkdtemp(pattern.data()))
        std::abort();
    folder = pattern;
    std::atexit([] {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    });
    return folder;
}

inline bool WriteFile(const std::string& path, const uint8_t* data, size_t size)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    const bool ok = size == 0 || std::fwrite(data, 1, size, f) == size;
    return std::fclose(f) == 0 && ok;
}
} // namespace fuzzsupport
