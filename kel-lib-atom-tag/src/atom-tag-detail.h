#pragma once
// Byte-level building blocks shared by the atom-tag sources (not part of the library's interface).
#include <cstdint>
#include <cstring>

#include "kel-lib-util-func/src/text/byte-order.h"

namespace atomtag_detail
{
constexpr uint8_t kOpen = 0x3C;  // '<'
constexpr uint8_t kMagic = 0x68; // 'h'
constexpr uint8_t kClose = 0x3E; // '>'
constexpr size_t kHeader = 12;
constexpr size_t kTrailer = 8;
constexpr size_t kFrame = kHeader + kTrailer;

inline bool IsHeader(const uint8_t* h) { return h[0] == kOpen && h[1] == kMagic && h[11] == kClose; }
inline bool IsTrailer(const uint8_t* t) { return t[0] == kOpen && t[7] == kClose; }

// Name bytes equal, compared from the first and ending after a matching NUL of `a`.
inline bool NameBytesMatch(const uint8_t* a, const uint8_t* b)
{
    for (int i = 0; i < 4; ++i)
    {
        if (a[i] != b[i])
            return false;
        if (a[i] == 0)
            return true;
    }
    return true;
}

// Name bytes equal a text compared byte by byte, stopping after a matching NUL of the text.
inline bool NameMatchesText(const uint8_t* nameBytes, const char* text)
{
    for (int i = 0; i < 4; ++i)
    {
        const uint8_t c = static_cast<uint8_t>(text[i]);
        if (nameBytes[i] != c)
            return false;
        if (c == 0)
            return true;
    }
    return true;
}

// 12-byte header: name copied up to its first NUL (at most 4 bytes, the rest 0).
inline void MakeBinAtomTagHeader(uint8_t* h, uint32_t packedName, uint32_t length, uint8_t version)
{
    h[0] = kOpen;
    h[1] = kMagic;
    WriteLE32(h + 2, packedName);
    WriteLE32(h + 6, length);
    h[10] = version;
    h[11] = kClose;
}

inline void MakeBinAtomTagTrailer(uint8_t* t, uint32_t packedName, uint16_t checksum)
{
    t[0] = kOpen;
    WriteLE32(t + 1, packedName);
    WriteLE16(t + 5, checksum);
    t[7] = kClose;
}
} // namespace atomtag_detail
