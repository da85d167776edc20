#pragma once
// Small text helpers: case folding, removal of characters, splitting, trimming, path separators
// and a grid layout of cells. Formatting into strings is in format-string.h.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The classic locale's case rule, whatever locale the host made global: the 26 ASCII letters
// only, of any character type.
template <class Ch>
constexpr Ch AsciiLower(Ch c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<Ch>(c - 'A' + 'a') : c;
}
template <class Ch>
constexpr Ch AsciiUpper(Ch c)
{
    return (c >= 'a' && c <= 'z') ? static_cast<Ch>(c - 'a' + 'A') : c;
}

// Case folding. The plain members change only the 26 ASCII letters (also in wide text). The
// *Locale members do the same below 256 and use the Unicode case mapping from 256 up.
char ToLowerChar(const char& c);
char ToLowerCharLocale(const char& c);
wchar_t ToLowerWChar(const wchar_t& c);
wchar_t ToLowerWCharLocale(const wchar_t& c);
char ToUpperChar(const char& c);
char ToUpperCharLocale(const char& c);
wchar_t ToUpperWChar(const wchar_t& c);
wchar_t ToUpperWCharLocale(const wchar_t& c);
// In place; return the new value.
char LowerCharInPlace(char& c);
char LowerCharInPlaceLocale(char& c);
wchar_t LowerWCharInPlace(wchar_t& c);
wchar_t LowerWCharInPlaceLocale(wchar_t& c);
char UpperCharInPlace(char& c);
char UpperCharInPlaceLocale(char& c);
wchar_t UpperWCharInPlace(wchar_t& c);
wchar_t UpperWCharInPlaceLocale(wchar_t& c);
// Whole strings, in place.
void ToLowerString(std::string& text);
void ToLowerStringLocale(std::string& text);
void ToLowerWString(std::wstring& text);
void ToLowerWStringLocale(std::wstring& text);
void ToUpperString(std::string& text);
void ToUpperStringLocale(std::string& text);
void ToUpperWString(std::wstring& text);
void ToUpperWStringLocale(std::wstring& text);

// Removal of characters; the others keep their order.
std::string RemoveChar(const std::string& text, char c);
std::wstring RemoveWChar(const std::wstring& text, wchar_t c);
// Blank, tab, line feed, vertical tab, form feed, carriage return.
std::string RemoveWhiteSpace(const std::string& text);
// Unicode white space.
std::wstring RemoveWhiteSpaceW(const std::wstring& text);
// Keeps 0x20 to 0x7E only.
void RemoveNonPrintable(std::string& text);
// Keeps letters, digits, punctuation and blanks (blank and tab).
void RemoveNonPrintableW(std::wstring& text);

// Appends the fields of `text` between occurrences of `separator` to `fields` (not emptied first):
// "a,,b" gives "a", "", "b"; "a,b," gives "a", "b"; an empty text gives nothing. An empty
// separator splits nothing: the whole text is one field.
void SplitString(const std::string& text, const std::string& separator, std::vector<std::string>& fields);
void SplitWString(const std::wstring& text, const std::wstring& separator, std::vector<std::wstring>& fields);

// TrimLeft keeps a text made only of set characters as it is; TrimRight gives the empty text.
std::string TrimLeft(const std::string& text, const std::string& set);
std::wstring TrimLeftW(const std::wstring& text, const std::wstring& set);
std::string TrimLeftBlanks(const std::string& text);
std::wstring TrimLeftBlanksW(const std::wstring& text);
std::string TrimRight(const std::string& text, const std::string& set);
std::wstring TrimRightW(const std::wstring& text, const std::wstring& set);
std::string TrimRightBlanks(const std::string& text);
std::wstring TrimRightBlanksW(const std::wstring& text);
// Right, then left: an all-blank text gives the empty text.
std::string TrimBlanks(const std::string& text);
std::wstring TrimBlanksW(const std::wstring& text);
std::string RemoveTrailingNuls(const std::string& text);
std::wstring RemoveTrailingNulsW(const std::wstring& text);

// Path separators: '/' and '\'.
std::wstring ToForwardSlashes(const std::wstring& path);
// Moves `position` back over the separators just before it (also clamps it to the length).
void SkipSeparatorsBackward(const std::wstring& text, size_t& position);
// From a separator at `position`, moves it to the last separator of that run; otherwise sets it
// to std::wstring::npos.
void LastSeparatorOfRun(const std::wstring& text, size_t& position);

// UTF-16 code units of a wide text: a pair for a character above U+FFFF (a pair already in the
// text stays one), U+FFFD for a value that is no character (a lone surrogate, above U+10FFFF).
std::u16string ToUtf16Units(std::wstring_view text);
// Wide text of UTF-16 code units: a pair is one character, a lone surrogate U+FFFD.
std::wstring FromUtf16Units(std::u16string_view units);
// The first UTF-16 code unit of a character (the high surrogate above U+FFFF).
uint32_t FirstUtf16Unit(wchar_t c);
// Orders wide texts as their UTF-16 code units compare (a prefix first), so that an order comes
// out the same whatever the width of wchar_t.
struct Utf16Less
{
    bool operator()(const std::wstring& a, const std::wstring& b) const;
};

// A number of cells laid out as rows and columns.
struct SGridLayout
{
    int32_t rows = 0;
    int32_t columns = 0;
    uint64_t index = 0;

    void Reset();
    // Rows = ceiling of the square root, columns as needed: 5 cells give 3 rows of 2.
    void SetCount(uint64_t n);
    // As SetCount, with rows and columns exchanged for an area wider than high.
    void SetCountForArea(uint64_t n, double width, double height);
    // The column count that gives the largest cells of the aspect ratio (width over height).
    void SetCountBestFit(uint64_t n, double width, double height, double aspect);
};
