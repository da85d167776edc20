/*
 * Supplies text helpers in narrow and wide twins (case mapping, removal, splitting, trimming),
 * plus path separator scans, a grid size calculation and an ordering by UTF-16 units. Twins share
 * a template where the logic is the same and differ in how characters are classified: narrow code
 * works byte by byte, while wide code partly asks the platform layer. The text functions keep no
 * state; they return a new string, change their argument in place or append to the caller's
 * vector. SGridLayout is the exception: its setters work out rows and columns from an item count
 * and set the index back to 0.
 */
#include "kel-lib-util-func/src/text/string-utils.h"

#include "kel-lib-util-func/src/text/text-conversion-utf8.h"
#include "platform/codepage.h"
#include "platform/path-separators.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
// Codes below 256 stay with AsciiLower and the others go to the platform. The cast matters where
// wchar_t is signed: a negative value becomes a large one and does not pass for a small code.
wchar_t LocaleLower(wchar_t c) { return static_cast<uint32_t>(c) < 256 ? AsciiLower(c) : platform::UnicodeToLower(c); }
wchar_t LocaleUpper(wchar_t c) { return static_cast<uint32_t>(c) < 256 ? AsciiUpper(c) : platform::UnicodeToUpper(c); }

template <class S, class F>
void Transform(S& text, F f)
{
    for (auto& c : text)
        c = f(c);
}

template <class S, class Pred>
S RemovedIf(S text, Pred pred)
{
    // remove_if only moves the kept characters forward; without the erase the string would keep
    // its old length and a leftover tail. The text was taken by value, so the caller's string is
    // untouched.
    text.erase(std::remove_if(text.begin(), text.end(), pred), text.end());
    return text;
}

// The range covers tab, line feed, vertical tab, form feed and carriage return. Bytes of
// multi-byte UTF-8 characters do not match, whether char is signed or not.
bool IsCSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// Positions of the first and last characters not in the set.
struct SetTable
{
    // One flag per byte value, so a test costs one lookup however long the set is. A multi-byte
    // UTF-8 character in the set counts as its separate bytes.
    bool in[256] = {};
    explicit SetTable(const std::string& set)
    {
        for (char c : set)
            in[static_cast<unsigned char>(c)] = true;
    }
    bool operator()(char c) const { return in[static_cast<unsigned char>(c)]; }
};

// npos means that the text is empty or consists of set characters only; the trim functions rely on
// that.
size_t FirstNotIn(const std::string& text, const std::string& set)
{
    SetTable t(set);
    for (size_t i = 0; i < text.size(); ++i)
        if (!t(text[i]))
            return i;
    return std::string::npos;
}

size_t LastNotIn(const std::string& text, const std::string& set)
{
    SetTable t(set);
    // The counter runs one ahead of the position it tests, so the unsigned value can stop at 0
    // instead of wrapping.
    for (size_t i = text.size(); i > 0; --i)
        if (!t(text[i - 1]))
            return i - 1;
    return std::string::npos;
}

// Wide characters do not fit a table of 256 flags, so these overloads use the library search. The
// trim templates pick the right one by argument type.
size_t FirstNotIn(const std::wstring& text, const std::wstring& set) { return text.find_first_not_of(set); }
size_t LastNotIn(const std::wstring& text, const std::wstring& set) { return text.find_last_not_of(set); }

template <class S>
S TrimLeftOf(const S& text, const S& set)
{
    size_t i = FirstNotIn(text, set);
    // A text made up only of set characters comes back unchanged here, whereas TrimRightOf turns
    // it into an empty one.
    return i == S::npos ? text : text.substr(i);
}

template <class S>
S TrimRightOf(const S& text, const S& set)
{
    size_t i = LastNotIn(text, set);
    return i == S::npos ? S() : text.substr(0, i + 1);
}

template <class S>
void Split(const S& s, const S& p, std::vector<S>& fields)
{
    // Without this exit an empty text would yield one empty field instead of none.
    if (s.empty())
        return;
    // An empty separator would be found at the start position again and again without moving on,
    // so the loop below would never end.
    if (p.empty())
    {
        fields.push_back(s);
        return;
    }
    size_t start = 0;
    for (;;)
    {
        size_t found = s.find(p, start);
        if (found == S::npos)
        {
            fields.push_back(s.substr(start));
            return;
        }
        fields.push_back(s.substr(start, found - start));
        start = found + p.size();
        // A separator at the very end adds no empty field, but leading and doubled ones do:
        // "a,,b," gives "a", "" and "b". Fields are appended to whatever the vector already holds.
        if (start >= s.size())
            return;
    }
}

template <class S>
S WithoutTrailingNuls(S text)
{
    while (!text.empty() && text.back() == 0)
        text.pop_back();
    return text;
}

int32_t ToInt32(double v)
{
    // Written as a negation so that NaN, for which every comparison is false, gives 0 like the
    // negative values.
    if (!(v >= 0))
        return 0;
    // The limit is tested before the cast, since converting a double that does not fit the integer
    // is undefined.
    return v >= static_cast<double>(std::numeric_limits<int32_t>::max()) ? std::numeric_limits<int32_t>::max()
                                                                         : static_cast<int32_t>(v);
}

// Rounds up through the remainder, because the usual n + d - 1 could overflow for a large n. The
// divisor must not be 0.
uint64_t CeilDiv(uint64_t n, uint64_t d) { return n / d + (n % d != 0); }

int32_t ClampCount(uint64_t v)
{
    return v > static_cast<uint64_t>(std::numeric_limits<int32_t>::max()) ? std::numeric_limits<int32_t>::max()
                                                                          : static_cast<int32_t>(v);
}
} // namespace

char ToLowerChar(const char& c) { return AsciiLower(c); }
// For narrow characters the Locale variants do the same as the plain ones; only the wide variants
// differ.
char ToLowerCharLocale(const char& c) { return AsciiLower(c); }
wchar_t ToLowerWChar(const wchar_t& c) { return AsciiLower(c); }
wchar_t ToLowerWCharLocale(const wchar_t& c) { return LocaleLower(c); }
char ToUpperChar(const char& c) { return AsciiUpper(c); }
char ToUpperCharLocale(const char& c) { return AsciiUpper(c); }
wchar_t ToUpperWChar(const wchar_t& c) { return AsciiUpper(c); }
wchar_t ToUpperWCharLocale(const wchar_t& c) { return LocaleUpper(c); }

char LowerCharInPlace(char& c) { return c = AsciiLower(c); }
char LowerCharInPlaceLocale(char& c) { return c = AsciiLower(c); }
wchar_t LowerWCharInPlace(wchar_t& c) { return c = AsciiLower(c); }
wchar_t LowerWCharInPlaceLocale(wchar_t& c) { return c = LocaleLower(c); }
char UpperCharInPlace(char& c) { return c = AsciiUpper(c); }
char UpperCharInPlaceLocale(char& c) { return c = AsciiUpper(c); }
wchar_t UpperWCharInPlace(wchar_t& c) { return c = AsciiUpper(c); }
wchar_t UpperWCharInPlaceLocale(wchar_t& c) { return c = LocaleUpper(c); }

void ToLowerString(std::string& text) { Transform(text, AsciiLower<char>); }
void ToLowerStringLocale(std::string& text) { Transform(text, AsciiLower<char>); }
void ToLowerWString(std::wstring& text) { Transform(text, AsciiLower<wchar_t>); }
void ToLowerWStringLocale(std::wstring& text) { Transform(text, LocaleLower); }
void ToUpperString(std::string& text) { Transform(text, AsciiUpper<char>); }
void ToUpperStringLocale(std::string& text) { Transform(text, AsciiUpper<char>); }
void ToUpperWString(std::wstring& text) { Transform(text, AsciiUpper<wchar_t>); }
void ToUpperWStringLocale(std::wstring& text) { Transform(text, LocaleUpper); }

std::string RemoveChar(const std::string& text, char c)
{
    return RemovedIf(text, [c](char x) { return x == c; });
}

std::wstring RemoveWChar(const std::wstring& text, wchar_t c)
{
    return RemovedIf(text, [c](wchar_t x) { return x == c; });
}

std::string RemoveWhiteSpace(const std::string& text) { return RemovedIf(text, IsCSpace); }

std::wstring RemoveWhiteSpaceW(const std::wstring& text) { return RemovedIf(text, platform::UnicodeIsSpace); }

void RemoveNonPrintable(std::string& text)
{
    // Bytes from 0x80 up are dropped either way: as signed chars they are negative and fail the
    // first test, as unsigned ones the second. UTF-8 characters outside ASCII therefore vanish
    // entirely, as do tabs and line breaks.
    text.erase(std::remove_if(text.begin(), text.end(), [](char c) { return c < 0x20 || c > 0x7E; }), text.end());
}

void RemoveNonPrintableW(std::wstring& text)
{
    text.erase(std::remove_if(text.begin(), text.end(), [](wchar_t c) { return !platform::UnicodeIsPrintable(c); }),
               text.end());
}

void SplitString(const std::string& text, const std::string& separator, std::vector<std::string>& fields)
{
    Split(text, separator, fields);
}

void SplitWString(const std::wstring& text, const std::wstring& separator, std::vector<std::wstring>& fields)
{
    Split(text, separator, fields);
}

std::string TrimLeft(const std::string& text, const std::string& set) { return TrimLeftOf(text, set); }
std::wstring TrimLeftW(const std::wstring& text, const std::wstring& set) { return TrimLeftOf(text, set); }
std::string TrimLeftBlanks(const std::string& text) { return TrimLeftOf(text, std::string(" \t")); }
std::wstring TrimLeftBlanksW(const std::wstring& text) { return TrimLeftOf(text, std::wstring(L" \t")); }
std::string TrimRight(const std::string& text, const std::string& set) { return TrimRightOf(text, set); }
std::wstring TrimRightW(const std::wstring& text, const std::wstring& set) { return TrimRightOf(text, set); }
std::string TrimRightBlanks(const std::string& text) { return TrimRightOf(text, std::string(" \t")); }
std::wstring TrimRightBlanksW(const std::wstring& text) { return TrimRightOf(text, std::wstring(L" \t")); }
// An all-blank text becomes empty through the right trim; the left trim alone would hand it back
// whole.
std::string TrimBlanks(const std::string& text) { return TrimLeftBlanks(TrimRightBlanks(text)); }
std::wstring TrimBlanksW(const std::wstring& text) { return TrimLeftBlanksW(TrimRightBlanksW(text)); }
std::string RemoveTrailingNuls(const std::string& text) { return WithoutTrailingNuls(text); }
std::wstring RemoveTrailingNulsW(const std::wstring& text) { return WithoutTrailingNuls(text); }

std::wstring ToForwardSlashes(const std::wstring& path)
{
    std::wstring out = path;
    std::replace(out.begin(), out.end(), L'\\', L'/');
    return out;
}

// The position is an exclusive end and may lie beyond the text, npos included. With '/' as
// separator, "a//b" and position 3 give 1, the end of the part before the run.
void SkipSeparatorsBackward(const std::wstring& text, size_t& position)
{
    position = std::min(position, text.size());
    while (position > 0 && platform::IsPathSeparator(text[position - 1]))
        --position;
}

// Moves from any separator of a run to its last one: with '/' as separator, "a//b" and position 1
// give 2. A position that is not on a separator becomes npos.
void LastSeparatorOfRun(const std::wstring& text, size_t& position)
{
    if (position >= text.size() || !platform::IsPathSeparator(text[position]))
    {
        position = std::wstring::npos;
        return;
    }
    while (position < text.size() && platform::IsPathSeparator(text[position]))
        ++position;
    // The check above guarantees at least one step forward, so stepping back cannot go below the
    // starting position.
    --position;
}

void SGridLayout::Reset() { index = 0; }

// Aims at a square grid, with rows taking the rounding: 5 items give ceil(2.24) = 3 rows and
// ceil(5 / 3) = 2 columns.
void SGridLayout::SetCount(uint64_t n)
{
    int32_t r = ToInt32(std::ceil(std::sqrt(static_cast<double>(n))));
    // With no items the root is 0, and the division for the columns needs a divisor of at least 1.
    // The result is 1 row and 0 columns.
    if (r == 0)
        r = 1;
    rows = r;
    columns = ClampCount(CeilDiv(n, static_cast<uint64_t>(r)));
    index = 0;
}

void SGridLayout::SetCountForArea(uint64_t n, double width, double height)
{
    SetCount(n);
    // SetCount favours rows, so an area wider than it is high gets the two swapped: 5 items in 800
    // x 600 become 2 rows of 3.
    if (width > height && columns < rows)
        std::swap(rows, columns);
}

// Tries each column count from 1 to n and keeps the one with the largest cell of the given
// width-to-height ratio. For 3 items in 300 x 100 with ratio 1, the cell areas are about 1111,
// 2500 and 10000, so 3 columns win. The time grows with n.
void SGridLayout::SetCountBestFit(uint64_t n, double width, double height, double aspect)
{
    int64_t best = -1;
    double bestArea = 0;
    for (uint64_t c = 1; c <= n; ++c)
    {
        const uint64_t r = CeilDiv(n, c);
        double w = width / static_cast<double>(c);
        double h = w / aspect;
        // The cell is first sized by the column width; if it is then too high for its row, the row
        // height decides and the width follows from the ratio.
        if (h > height / static_cast<double>(r))
        {
            h = height / static_cast<double>(r);
            w = h * aspect;
        }
        const double area = w * h;
        // The strict comparison keeps the smaller column count on a tie and passes over areas that
        // are zero or NaN.
        if (area > bestArea)
        {
            best = static_cast<int64_t>(c);
            bestArea = area;
        }
    }
    // No candidate was accepted, for instance because n is 0 or the area has no width: fall back
    // to one column. With n = 0 that leaves 0 rows.
    const uint64_t cols = best < 0 ? 1 : static_cast<uint64_t>(best);
    columns = ClampCount(cols);
    rows = ClampCount(CeilDiv(n, cols));
    index = 0;
}

std::u16string ToUtf16Units(std::wstring_view text) { return textcodec::ConvertWide<char16_t>(text); }

std::wstring FromUtf16Units(std::u16string_view units) { return textcodec::ConvertWide<wchar_t>(units); }

// For a character beyond U+FFFF this computes the high surrogate: U+1F600 gives 0xD800 + (0xF600
// >> 10) = 0xD83D. Smaller values are their own unit.
uint32_t FirstUtf16Unit(wchar_t c)
{
    const uint32_t u = static_cast<uint32_t>(c);
    return u >= 0x10000u ? 0xD800u + ((u - 0x10000u) >> 10) : u;
}

// Orders strings as their UTF-16 forms would compare, also where wchar_t holds whole code points.
// The two orders differ above the surrogates: U+1F600 starts with 0xD83D and so sorts before
// U+FF01, although its code point is larger.
bool Utf16Less::operator()(const std::wstring& a, const std::wstring& b) const
{
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i)
    {
        if (a[i] == b[i])
            continue;
        const uint32_t ua = FirstUtf16Unit(a[i]);
        const uint32_t ub = FirstUtf16Unit(b[i]);
        if (ua != ub)
            return ua < ub;
        // Two characters beyond U+FFFF with the same high surrogate differ only in the low one,
        // which rises with the code point, so comparing the code points is enough.
        return static_cast<uint32_t>(a[i]) < static_cast<uint32_t>(b[i]);
    }
    // One string is a prefix of the other, and the shorter comes first. Equal strings give false,
    // as a strict ordering requires.
    return a.size() < b.size();
}
