#pragma once
// UTF-8 and wide-text code points, one at a time, for the converters and the formatting engine,
// and the whole-text conversions written once over the wide unit's width. Malformed input never
// fails: each maximal invalid subsequence stands for one U+FFFD.
#include <cstddef>
#include <string>
#include <string_view>
#include <type_traits>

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
inline bool IsHighSurrogate(char32_t c) { return c >= 0xD800 && c <= 0xDBFF; }
inline bool IsLowSurrogate(char32_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

// Wide text is UTF-32 where its unit has 32 bits and UTF-16 where it has 16 (wchar_t on Windows):
// everything here is written over the unit, so both forms behave alike.
template <class Unit>
inline constexpr bool kIsUtf16Unit = sizeof(Unit) == 2;

// Takes one code point of wide text at p (p < end). A surrogate pair is joined, whatever the unit
// (in 32-bit units it reached the text from UTF-16); anything else that is not a Unicode scalar
// value, a lone or reversed surrogate too, gives U+FFFD.
template <class Unit>
inline char32_t NextWide(const Unit*& p, const Unit* end)
{
    static_assert(sizeof(Unit) == 2 || sizeof(Unit) == 4);
    using Bits = std::conditional_t<sizeof(Unit) == 2, char16_t, char32_t>;
    char32_t c = static_cast<Bits>(*p++);
    if (IsHighSurrogate(c) && p != end)
    {
        char32_t d = static_cast<Bits>(*p);
        if (IsLowSurrogate(d))
        {
            ++p;
            return 0x10000 + ((c - 0xD800) << 10) + (d - 0xDC00);
        }
    }
    return IsScalar(c) ? c : kReplacement;
}

// Units that EncodeWide writes for c.
template <class Unit>
inline size_t WideLength(char32_t c)
{
    return kIsUtf16Unit<Unit> && IsScalar(c) && c >= 0x10000 ? 2 : 1;
}

// Writes c (U+FFFD for what is not a scalar value) as wide units, a pair above U+FFFF in 16-bit
// units; returns how many.
template <class Unit>
inline size_t EncodeWide(char32_t c, Unit* out)
{
    if (!IsScalar(c))
        c = kReplacement;
    if (kIsUtf16Unit<Unit> && c >= 0x10000)
    {
        out[0] = static_cast<Unit>(0xD800 + ((c - 0x10000) >> 10));
        out[1] = static_cast<Unit>(0xDC00 + ((c - 0x10000) & 0x3FF));
        return 2;
    }
    out[0] = static_cast<Unit>(c);
    return 1;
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
// UTF-8 to wide units; malformed input becomes U+FFFD.
template <class Unit>
std::basic_string<Unit> FromUtf8(std::string_view text)
{
    std::basic_string<Unit> out;
    if (text.empty())
        return out;
    // No code point takes fewer bytes than units, in either unit width.
    out.resize(text.size());
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text.data());
    const unsigned char* end = p + text.size();
    Unit* o = out.data();
    while (p != end)
    {
        if (*p < 0x80)
            *o++ = static_cast<Unit>(*p++);
        else
            o += EncodeWide(DecodeUtf8(p, end), o);
    }
    out.resize(static_cast<size_t>(o - out.data()));
    return out;
}

// Writes the UTF-8 form of the wide units [p, end), pairs joined, and returns its length: at most
// 4 bytes per unit.
template <class Unit>
size_t WriteUtf8(const Unit* p, const Unit* end, char* out)
{
    char* o = out;
    while (p != end)
        o += EncodeUtf8(NextWide(p, end), o);
    return static_cast<size_t>(o - out);
}

// Wide units to UTF-8, pairs joined; what is not a scalar value becomes U+FFFD.
template <class Unit>
std::string ToUtf8(std::basic_string_view<Unit> text)
{
    std::string out;
    const Unit* begin = text.data();
    const Unit* end = begin + text.size();
    size_t bytes = 0;
    for (const Unit* p = begin; p != end;)
        bytes += Utf8Length(NextWide(p, end));
    out.resize(bytes);
    WriteUtf8(begin, end, out.data());
    return out;
}

// Wide text from one unit width to another (UTF-16 as a stored format holds it to wchar_t and
// back), with the same replacement rule.
template <class To, class From>
std::basic_string<To> ConvertWide(std::basic_string_view<From> text)
{
    std::basic_string<To> out;
    out.reserve(text.size());
    const From* end = text.data() + text.size();
    for (const From* p = text.data(); p != end;)
    {
        To units[2];
        out.append(units, EncodeWide(NextWide(p, end), units));
    }
    return out;
}
} // namespace textcodec
