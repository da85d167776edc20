#pragma once
// UTF-8 and wide-text code points, one at a time, for the converters and the formatting engine.
// Malformed input never fails: each maximal invalid subsequence stands for one U+FFFD.
#include <cstddef>

namespace textcodec
{
inline constexpr char32_t kReplacement = 0xFFFD;

// Decodes the code point at p (p < end) and moves p past it.
inline char32_t DecodeUtf8(const unsigned char*& p, const unsigned char* end)
{
    unsigned b = *p++;
    if (b < 0x80)
        return b;
    unsigned need;
    char32_t cp;
    unsigned lo = 0x80, hi = 0xBF;
    if (b >= 0xC2 && b <= 0xDF)
    {
        need = 1;
        cp = b & 0x1F;
    }
    else if (b >= 0xE0 && b <= 0xEF)
    {
        need = 2;
        cp = b & 0x0F;
        if (b == 0xE0)
            lo = 0xA0; // overlong
        else if (b == 0xED)
            hi = 0x9F; // surrogates
    }
    else if (b >= 0xF0 && b <= 0xF4)
    {
        need = 3;
        cp = b & 0x07;
        if (b == 0xF0)
            lo = 0x90; // overlong
        else if (b == 0xF4)
            hi = 0x8F; // beyond U+10FFFF
    }
    else
        return kReplacement;
    for (; need > 0; --need)
    {
        if (p == end || *p < lo || *p > hi)
            return kReplacement; // the offending byte starts the next sequence
        cp = (cp << 6) | (*p++ & 0x3F);
        lo = 0x80;
        hi = 0xBF;
    }
    return cp;
}

inline bool IsScalar(char32_t c) { return c < 0xD800 || (c > 0xDFFF && c <= 0x10FFFF); }

// Takes one code point of wide text at p (p < end). Wide text holds one code point per unit, but a
// UTF-16 surrogate pair that reached it in two units is joined; anything else that is not a
// Unicode scalar value gives U+FFFD.
inline char32_t NextWide(const wchar_t*& p, const wchar_t* end)
{
    char32_t c = static_cast<char32_t>(*p++);
    if (c >= 0xD800 && c <= 0xDBFF && p != end)
    {
        char32_t d = static_cast<char32_t>(*p);
        if (d >= 0xDC00 && d <= 0xDFFF)
        {
            ++p;
            return 0x10000 + ((c - 0xD800) << 10) + (d - 0xDC00);
        }
    }
    return IsScalar(c) ? c : kReplacement;
}

// Bytes that EncodeUtf8 writes for c.
inline size_t Utf8Length(char32_t c) { return !IsScalar(c) ? 3 : c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4; }

// Writes the UTF-8 form of a scalar value (U+FFFD for anything else); returns its length.
inline size_t EncodeUtf8(char32_t c, char* out)
{
    if (!IsScalar(c))
        c = kReplacement;
    if (c < 0x80)
    {
        out[0] = static_cast<char>(c);
        return 1;
    }
    if (c < 0x800)
    {
        out[0] = static_cast<char>(0xC0 | (c >> 6));
        out[1] = static_cast<char>(0x80 | (c & 0x3F));
        return 2;
    }
    if (c < 0x10000)
    {
        out[0] = static_cast<char>(0xE0 | (c >> 12));
        out[1] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out[2] = static_cast<char>(0x80 | (c & 0x3F));
        return 3;
    }
    out[0] = static_cast<char>(0xF0 | (c >> 18));
    out[1] = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out[2] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out[3] = static_cast<char>(0x80 | (c & 0x3F));
    return 4;
}
} // namespace textcodec
