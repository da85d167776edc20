// Large buffers: small requests on the heap, large ones in memory of their own.
#include "platform/large-buffer.h"

#include <cstdint>

#include "platform/detail/system.h"

namespace platform
{
namespace
{
using detail::kLargePage;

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
    return detail::MapLargeBuffer(MappedLength(bytes));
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
        detail::UnmapLargeBuffer(at, MappedLength(bytes));
}
} // namespace platform
