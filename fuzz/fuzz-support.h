#pragma once
// What the fuzzers that need files share: a folder of their own, removed at exit, writing an
// input into a file, emptying the folder between inputs, and inputs whose sums are made right so
// that a parser reads past its check.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <unistd.h>
#include <vector>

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

inline bool WriteFile(const std::string& path, std::string_view bytes)
{
    return WriteFile(path, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

inline std::wstring Wide(const std::string& path) { return std::filesystem::path(path).wstring(); }

// Removes everything in the folder, the folder itself staying.
inline void Empty(const std::string& folder)
{
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ignored))
        std::filesystem::remove_all(entry.path(), ignored);
}

// Gives every binary atom tag of the bytes whose frame is whole (header, length inside the bytes,
// trailer of the same name) the byte sum of its payload, inner tags first; true when a sum changed.
// The mutations then reach what the parsers do with a tag past the check of its sum.
inline bool RepairAtomTagSums(std::vector<uint8_t>& bytes)
{
    struct Frame
    {
        size_t at;
        size_t length;
    };
    std::vector<Frame> frames;
    const size_t n = bytes.size();
    for (size_t a = 0; a + 20 <= n; ++a)
    {
        const uint8_t* h = bytes.data() + a;
        if (h[0] != '<' || h[1] != 'h' || h[11] != '>')
            continue;
        const size_t length = size_t(h[6]) | size_t(h[7]) << 8 | size_t(h[8]) << 16 | size_t(h[9]) << 24;
        if (length > n - a - 20)
            continue;
        const uint8_t* t = h + 12 + length;
        if (t[0] != '<' || t[7] != '>' || !std::equal(h + 2, h + 6, t + 1))
            continue;
        frames.push_back({a, length});
    }
    std::stable_sort(frames.begin(), frames.end(), [](const Frame& x, const Frame& y) { return x.length < y.length; });
    bool changed = false;
    for (const Frame& f : frames)
    {
        uint32_t sum = 0;
        for (size_t i = 0; i < f.length; ++i)
            sum += bytes[f.at + 12 + i];
        uint8_t* c = bytes.data() + f.at + 12 + f.length + 5;
        const uint8_t lo = static_cast<uint8_t>(sum), hi = static_cast<uint8_t>(sum >> 8);
        changed = changed || c[0] != lo || c[1] != hi;
        c[0] = lo;
        c[1] = hi;
    }
    return changed;
}

// Gives a KMB image the sum of its words after the first, as its checksum.
inline void RepairKmbSum(std::vector<uint8_t>& bytes)
{
    if (bytes.size() < 4)
        return;
    uint32_t sum = 0;
    for (size_t at = 4; at + 4 <= bytes.size(); at += 4)
        sum += uint32_t(bytes[at]) | uint32_t(bytes[at + 1]) << 8 | uint32_t(bytes[at + 2]) << 16 |
               uint32_t(bytes[at + 3]) << 24;
    for (int i = 0; i < 4; ++i)
        bytes[i] = static_cast<uint8_t>(sum >> (8 * i));
}
} // namespace fuzzsupport
