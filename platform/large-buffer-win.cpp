#include "platform/detail/system.h"
#include "platform/large-buffer.h"

#include <windows.h>

#include <cstdint>

namespace platform::detail
{
void* MapLargeBuffer(size_t length) noexcept
{
    // Large pages need a privilege users do not hold: normal pages, on a large-page boundary as
    // elsewhere. A reservation cannot be trimmed, so one large page more is reserved and only the
    // aligned part committed; the whole reservation goes by its base.
    auto* const base = static_cast<uint8_t*>(::VirtualAlloc(nullptr, length + kLargePage, MEM_RESERVE, PAGE_NOACCESS));
    if (base == nullptr)
        return nullptr;
    const size_t skip = (kLargePage - reinterpret_cast<uintptr_t>(base) % kLargePage) % kLargePage;
    void* const at = ::VirtualAlloc(base + skip, length, MEM_COMMIT, PAGE_READWRITE);
    if (at == nullptr)
        ::VirtualFree(base, 0, MEM_RELEASE);
    return at;
}

void UnmapLargeBuffer(void* at, size_t) noexcept
{
    MEMORY_BASIC_INFORMATION region;
    if (::VirtualQuery(at, &region, sizeof region) == sizeof region)
        ::VirtualFree(region.AllocationBase, 0, MEM_RELEASE);
}
} // namespace platform::detail

namespace platform
{
// The system's heap gives back large blocks (window buffers) itself when they are freed.
void GiveBackFreeHeap() noexcept {}
} // namespace platform
