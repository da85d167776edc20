#include "platform/stream-copy.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace platform
{
void CopyStreaming(void* to, const void* from, size_t length) noexcept
{
    auto* out = static_cast<uint8_t*>(to);
    const auto* in = static_cast<const uint8_t*>(from);
#if defined(__SSE2__)
    // Up to the destination's alignment in the usual way, then whole 16-byte blocks past the cache.
    const size_t head = std::min(length, static_cast<size_t>(-reinterpret_cast<uintptr_t>(out) & 15));
    std::memcpy(out, in, head);
    out += head;
    in += head;
    length -= head;
    for (; length >= 64; length -= 64, out += 64, in += 64)
    {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 16));
        const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 32));
        const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 48));
        _mm_stream_si128(reinterpret_cast<__m128i*>(out), a);
        _mm_stream_si128(reinterpret_cast<__m128i*>(out + 16), b);
        _mm_stream_si128(reinterpret_cast<__m128i*>(out + 32), c);
        _mm_stream_si128(reinterpret_cast<__m128i*>(out + 48), d);
    }
    // Streaming stores are weakly ordered: they are made visible before the caller hands on.
    _mm_sfence();
#endif
    std::memcpy(out, in, length);
}
} // namespace platform
