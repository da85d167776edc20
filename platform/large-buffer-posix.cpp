#include "platform/large-buffer.h"

#include <sys/mman.h>

#include <cstdint>
#include <new>

namespace platform
{
namespace
{
constexpr size_t kLargePage = size_t{2} << 20;

size_t MappedLength(size_t bytes) { return (bytes + kLargePage - 1) / kLargePage * kLargePage; }
} // namespace

void* AllocateLargeBuffer(size_t bytes) noexcept
{
    if (bytes == 0)
        bytes = 1;
    if (bytes < kLargeBufferMin)
        return ::operator new(bytes, std::nothrow);
    if (bytes > SIZE_MAX - 2 * kLargePage)
        return nullptr;
    // One large page more, so that the buffer can start on one: only whole aligned large pages
    // are given as such.
    const size_t length = MappedLength(bytes);
    void* m = ::mmap(nullptr, length + kLargePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (m == MAP_FAILED)
        return nullptr;
    auto* const base = static_cast<uint8_t*>(m);
    const size_t skip = (kLargePage - reinterpret_cast<uintptr_t>(base) % kLargePage) % kLargePage;
    if (skip != 0)
        ::munmap(base, skip);
    if (kLargePage - skip != 0)
        ::munmap(base + skip + length, kLargePage - skip);
    // Only a hint: without large pages the buffer is made of small ones.
    ::madvise(base + skip, length, MADV_HUGEPAGE);
    return base + skip;
}

void FreeLargeBuffer(void* at, size_t bytes) noexcept
{
    if (at == nullptr)
        return;
    if (bytes == 0)
        bytes = 1;
    if (bytes < kLargeBufferMin)
        ::operator delete(at);
    else
        ::munmap(at, MappedLength(bytes));
}
} // namespace platform
