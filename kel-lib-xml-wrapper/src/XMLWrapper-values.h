#pragma once
// Value texts of element properties: numbers read and written as the standard numeric streams do
// in the classic locale (whatever locale the host process runs in), and collections joined with
// and split at a separator.
#include <cstdint>
#include <string>

namespace xmlvalues
{
// Leading white space and a sign skipped; reading stops at the first character that does not fit;
// no number gives 0; a value out of range gives the type's limit.
int32_t ReadInt32(const std::wstring& text);
// Decimal; a leading '-' negates modulo 2^32 ("-1" gives 4294967295).
uint32_t ReadUInt32(const std::wstring& text);
// Base from the text: "0x"/"0X" hexadecimal, a leading "0" octal, otherwise decimal.
uint32_t ReadUInt32AutoBase(const std::wstring& text);
uint64_t ReadUInt64AutoBase(const std::wstring& text);
// Hexadecimal digits after an optional "0x"/"0X".
uint64_t ReadHex(const std::wstring& text, unsigned bits);
double ReadDouble(const std::wstring& text);
float ReadFloat(const std::wstring& text);

std::wstring WriteInt32(int32_t value);
std::wstring WriteUInt64(uint64_t value);
// printf %g with `precision` significant digits (a negative precision means 6).
std::wstring WriteDouble(double value, int32_t precision);
// "0x" and exactly `digits` lower-case hexadecimal digits.
std::wstring WriteHex(uint64_t value, unsigned digits);

inline std::wstring ValueText(const std::wstring& value) { return value; }
inline std::wstring ValueText(uint32_t value) { return WriteUInt64(value); }

inline void ConvertPiece(const std::wstring& piece, std::wstring& out) { out = piece; }
inline void ConvertPiece(const std::wstring& piece, uint32_t& out) { out = ReadUInt32(piece); }

// Appends every value and, after each value whose text is not empty, the separator; then removes
// the last separator it appended, when that is the last character (never a character that the
// text held before). An empty collection adds nothing.
template <class Collection>
void JoinValues(const Collection& values, wchar_t separator, std::wstring& text)
{
    size_t lastSeparator = std::wstring::npos;
    for (const auto& value : values)
    {
        std::wstring piece = ValueText(value);
        if (piece.empty())
            continue;
        text += piece;
        lastSeparator = text.size();
        text += separator;
    }
    if (lastSeparator != std::wstring::npos && lastSeparator + 1 == text.size())
        text.erase(lastSeparator);
}

// Splits at every separator (empty pieces count) and hands each piece to `add` after converting
// it with `convert`. A missing or empty text gives nothing.
template <class Value, class Convert, class Add>
void SplitValues(const std::wstring* text, wchar_t separator, Convert convert, Add add)
{
    if (text == nullptr || text->empty())
        return;
    size_t start = 0;
    for (;;)
    {
        size_t end = text->find(separator, start);
        Value value{};
        convert(text->substr(start, end == std::wstring::npos ? std::wstring::npos : end - start), value);
        add(value);
        if (end == std::wstring::npos)
            break;
        start = end + 1;
    }
}
} // namespace xmlvalues
