/*
 * One template does the summing for all three word widths. The selector by kind widens the 16-bit
 * results of kinds 1 and 2 to 32 bits, so those stay within 65535.
 */
#include "kel-lib-funzioni/src/checksums.h"

namespace
{
template <typename Sum, size_t Width>
Sum SumWords(const void* buffer, size_t length)
{
    if (buffer == nullptr)
        return 0;
    const auto* bytes = static_cast<const uint8_t*>(buffer);
    Sum sum = 0;
    for (size_t at = 0; at + Width <= length; at += Width)
    {
        Sum word = 0;
        // Runs from the highest address down, so the lowest byte ends up least significant: bytes
        // 34 12 give 0x1234.
        for (size_t i = Width; i-- > 0;)
            word = static_cast<Sum>((word << 8) | bytes[at + i]);
        sum = static_cast<Sum>(sum + word);
    }
    return sum;
}
} // namespace

uint16_t ChecksumSum8(const void* bytes, size_t length) { return SumWords<uint16_t, 1>(bytes, length); }

uint16_t ChecksumSum16(const void* buffer, size_t length) { return SumWords<uint16_t, 2>(buffer, length); }

uint32_t ChecksumSum32(const void* buffer, size_t length) { return SumWords<uint32_t, 4>(buffer, length); }

uint32_t ChecksumByType(const void* buffer, size_t length, uint16_t kind)
{
    switch (kind)
    {
    case 1: return ChecksumSum8(buffer, length);
    case 2: return ChecksumSum16(buffer, length);
    case 3: return ChecksumSum32(buffer, length);
    default: return 0;
    }
}
