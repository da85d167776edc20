#include "platform/detail/system.h"
#include "platform/large-buffer.h"

#include <malloc.h>
#include <sys/mman.h>

#include <cstdint>

namespace platform::detail
{
void* MapLargeBuffer(size_t length) noexcept
{
    // One large page more, so that the buffer can start on one: only whole aligned large pages
    // are given as such.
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

void UnmapLargeBuffer(void* at, size_t length) noexcept { ::munmap(at, length); }
} // namespace platform::detail

namespace platform
{
void GiveBackFreeHeap() noexcept
{
#if defined(__GLIBC__)
    // The heap's freed chunks keep their pages; this gives back every whole free page.
    ::malloc_trim(0);
#endif
}
} // namespace platform
