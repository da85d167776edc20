#include "platform/read-ahead.h"

#include <gtest/gtest.h>

#if defined(_WIN32)
#include <windows.h>
#else
#include <sys/mman.h>
#endif

#include <cstring>
#include <fstream>
#include <string>

#include "tests/support/temp-dir.h"

namespace
{
constexpr uint64_t kPage = platform::ReadAheadFile::kLargePage;

// A file of `size` bytes, its byte i = i * 7 + i / 4096 outside the holes (left unwritten).
std::string Sparse(const testsupport::TempDir& dir, uint64_t size,
                   const std::vector<std::pair<uint64_t, uint64_t>>& holes, std::string& expected)
{
    expected.assign(static_cast<size_t>(size), '\0');
    for (uint64_t i = 0; i < size; ++i)
        expected[static_cast<size_t>(i)] = static_cast<char>(i * 7 + i / 4096);
    for (const auto& [from, to] : holes)
        std::memset(expected.data() + from, 0, static_cast<size_t>(to - from));
    const std::string path = dir.str() + "sparse.bin";
    std::fstream f(path, std::ios::out | std::ios::binary | std::ios::trunc);
    uint64_t at = 0;
    for (const auto& [from, to] : holes)
    {
        f.seekp(static_cast<std::streamoff>(at));
        f.write(expected.data() + at, static_cast<std::streamsize>(from - at));
        at = to;
    }
    f.seekp(static_cast<std::streamoff>(at));
    f.write(expected.data() + at, static_cast<std::streamsize>(size - at));
    return path;
}
} // namespace

// A reader going forward a window at a time, forgetting what lies behind it, reads every byte of
// the file as it is, holes as zeros, though the memory behind it is used again in front of it.
TEST(ReadAheadFile, WindowsReadOverMemoryUsedAgainHoldTheFile)
{
    testsupport::TempDir dir;
    const uint64_t size = 13 * kPage + 12345;
    std::string expected;
    const std::string path = Sparse(
        dir, size, {{3 * kPage + 100, 6 * kPage + 4096}, {9 * kPage, 9 * kPage + 700000}, {12 * kPage, size - 10}},
        expected);
    for (const uint64_t window : {kPage + 4096 * 3 + 17, 3 * kPage})
    {
        platform::ReadAheadFile file;
        ASSERT_TRUE(file.Open(std::wstring(path.begin(), path.end())));
        ASSERT_EQ(file.Size(), size);
        uint64_t reached = 0, forgotten = 0;
        while (reached < size)
        {
            const uint64_t end = std::min(size, reached + window);
            ASSERT_TRUE(file.Read(reached, end)) << window << " " << reached;
            // What the window holds: everything since the last whole page forgotten.
            ASSERT_EQ(std::memcmp(file.Data() + forgotten, expected.data() + forgotten, end - forgotten), 0)
                << window << " " << reached;
            reached = end;
            const uint64_t to = (reached - window / 2) / kPage * kPage;
            if (to > forgotten)
            {
                file.Discard(forgotten, to);
                forgotten = to;
            }
        }
    }
}

// What is forgotten without a whole large page in it is given back in full, on both sides of a
// large-page edge, not kept resident for the life of the read.
TEST(ReadAheadFile, ForgettingLessThanALargePageGivesItAllBack)
{
    testsupport::TempDir dir;
    std::string expected;
    const std::string path = Sparse(dir, 4 * kPage, {}, expected);
    platform::ReadAheadFile file;
    ASSERT_TRUE(file.Open(std::wstring(path.begin(), path.end())));
    ASSERT_TRUE(file.Read(0, 4 * kPage));
    const uint64_t from = kPage / 2 + kPage, to = 2 * kPage + kPage / 2;
    file.Discard(from, to);
#if defined(_WIN32)
    // Decommitted: the range is reserved without memory, in one region.
    MEMORY_BASIC_INFORMATION region;
    ASSERT_EQ(::VirtualQuery(file.Data() + from, &region, sizeof region), sizeof region);
    EXPECT_EQ(region.State, static_cast<DWORD>(MEM_RESERVE));
    EXPECT_EQ(static_cast<uint8_t*>(region.BaseAddress), file.Data() + from);
    EXPECT_EQ(region.RegionSize, to - from);
#else
    std::vector<unsigned char> resident((to - from) / 4096);
    ASSERT_EQ(::mincore(file.Data() + from, to - from, resident.data()), 0);
    for (size_t i = 0; i < resident.size(); ++i)
        ASSERT_EQ(resident[i] & 1, 0) << "page " << i << " of the forgotten range is still resident";
#endif
    // What was not forgotten still reads as the file.
    EXPECT_EQ(std::memcmp(file.Data() + to, expected.data() + to, 4 * kPage - to), 0);
}
