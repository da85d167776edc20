#pragma once
// Copies that bypass the caller's cache, for data another thread reads next: the copy does not
// evict what the caller works on, and the destination's lines are not left in the caller's cache
// for the other thread to take from it.
#include <cstddef>

namespace platform
{
// Copies `length` bytes; the ranges do not overlap. The copy is complete (visible to a thread that
// synchronises with the caller after the call) when it returns.
void CopyStreaming(void* to, const void* from, size_t length) noexcept;
} // namespace platform
