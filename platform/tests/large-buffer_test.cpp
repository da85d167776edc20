/*
 * Checks the allocator for large buffers directly, through its allocate and free calls, and as the
 * allocator of std::vector. A buffer of kLargeBufferMin bytes or more must start on a multiple of
 * that size. Freeing takes the size as well as the pointer, so the tests pass the same size to
 * both calls. On Windows the memory map is queried as well, to see what is committed, reserved and
 * released.
 */
#include "platform/large-buffer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <numeric>
#include <vector>
#if defined(_WIN32)
#include <windows.h>
#endif

namespace
{
using platform::kLargeBufferMin;

TEST(LargeBuffer, SizesAroundTheThresholdAreWritableToTheirLastByte)
{
    for (const size_t bytes :
         {size_t{0}, size_t{1}, kLargeBufferMin - 1, kLargeBufferMin, kLargeBufferMin + 1, 3 * kLargeBufferMin + 4095})
    {
        auto* const at = static_cast<uint8_t*>(platform::AllocateLargeBuffer(bytes));
        ASSERT_NE(at, nullptr) << bytes;
        // A request for no bytes still gives a pointer that is not null, with one byte that can be
        // written.
        const size_t n = bytes == 0 ? 1 : bytes;
        std::memset(at, 0x5A, n);
        EXPECT_EQ(at[n - 1], 0x5A) << bytes;
        if (bytes >= kLargeBufferMin)
        {
            EXPECT_EQ(reinterpret_cast<uintptr_t>(at) % kLargeBufferMin, 0u) << "starts on a large page";
        }
        platform::FreeLargeBuffer(at, bytes);
    }
    platform::FreeLargeBuffer(nullptr, kLargeBufferMin);
}

TEST(LargeBuffer, AnImpossibleSizeFailsWithoutThrowing)
{
    // So close to SIZE_MAX, rounding up to whole pages could wrap round to a small size and seem
    // to succeed.
    EXPECT_EQ(platform::AllocateLargeBuffer(SIZE_MAX - 16), nullptr);
    std::vector<uint8_t, platform::LargeBufferAllocator<uint8_t>> v;
    // The allocator turns the null into bad_alloc. The count stays below max_size, since above it
    // the vector would throw length_error without asking the allocator.
    EXPECT_THROW(v.reserve(v.max_size() / 2 + 1), std::bad_alloc);
}

TEST(LargeBuffer, ContainersKeepTheirElementsAcrossGrowth)
{
    // Growth moves the elements from a heap block into a mapping of its own and between mappings.
    std::vector<uint32_t, platform::LargeBufferAllocator<uint32_t>> v(16, 7u);
    EXPECT_EQ(v[15], 7u) << "a value asked for is given";
    v.resize(3 * kLargeBufferMin / sizeof(uint32_t));
    EXPECT_EQ(v.back(), 0u) << "a cleared allocator value-initialises";
    std::iota(v.begin(), v.end(), 0u);
    // More than doubling the size forces a new block, so the old elements must arrive there and
    // only the added ones be 9.
    v.resize(v.size() * 2 + 5, 9u);
    EXPECT_EQ(v[12345], 12345u);
    EXPECT_EQ(v[3 * kLargeBufferMin / sizeof(uint32_t) - 1], 3 * kLargeBufferMin / sizeof(uint32_t) - 1);
    EXPECT_EQ(v.back(), 9u);

    std::vector<uint8_t, platform::LargeBufferAllocator<uint8_t, false>> raw(kLargeBufferMin + 3);
    std::memset(raw.data(), 1, raw.size());
    raw.assign(raw.size(), 2);
    EXPECT_EQ(raw.back(), 2) << "an uncleared allocator still stores the values it is given";
}
#if defined(_WIN32)
// Without large pages (a privilege users lack): normal pages on a large-page boundary, memory
// only for the buffer's whole large pages, and the whole reservation given back by its base.
TEST(LargeBuffer, WindowsCommitsTheAlignedPagesAndFreesTheReservation)
{
    // One byte past a large page takes two whole ones.
    auto* const at = static_cast<uint8_t*>(platform::AllocateLargeBuffer(kLargeBufferMin + 1));
    ASSERT_NE(at, nullptr);
    MEMORY_BASIC_INFORMATION buffer, after;
    ASSERT_EQ(::VirtualQuery(at, &buffer, sizeof buffer), sizeof buffer);
    EXPECT_EQ(buffer.State, static_cast<DWORD>(MEM_COMMIT));
    EXPECT_EQ(buffer.BaseAddress, at);
    EXPECT_EQ(buffer.RegionSize, 2 * kLargeBufferMin) << "whole large pages";
    ASSERT_EQ(::VirtualQuery(at + 2 * kLargeBufferMin, &after, sizeof after), sizeof after);
    EXPECT_EQ(after.State, static_cast<DWORD>(MEM_RESERVE)) << "the rest of the reservation has no memory";
    EXPECT_EQ(after.AllocationBase, buffer.AllocationBase);
    platform::FreeLargeBuffer(at, kLargeBufferMin + 1);
    MEMORY_BASIC_INFORMATION freed;
    ASSERT_EQ(::VirtualQuery(buffer.AllocationBase, &freed, sizeof freed), sizeof freed);
    EXPECT_EQ(freed.State, static_cast<DWORD>(MEM_FREE));
    // The free region may have merged with free neighbours, so only a lower bound holds.
    EXPECT_GE(freed.RegionSize, 3 * kLargeBufferMin) << "the unaligned head went too";
}
#endif
} // namespace
