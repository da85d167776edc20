#include "kel-lib-tkk/src/track-formats/coordinate-text.h"

#include "kel-lib-util-func/src/text/number-text.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <string>

namespace
{
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

constexpr double kPowersOfTen[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                   1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
} // namespace

namespace
{
// The digits from p on appended to the mantissa; where they end.
[[gnu::always_inline]] inline const char* ReadDigits(const char* p, const char* end, uint64_t& mantissa)
{
    uint64_t m = mantissa;
    for (; p < end; ++p)
    {
        const unsigned digit = static_cast<unsigned char>(*p) - unsigned('0');
        if (digit > 9)
            break;
        m = m * 10 + digit;
    }
    mantissa = m;
    return p;
}

// The value of a plain decimal at the start of the text (after blanks), and where its scan
// stopped; false when the text starts otherwise and must be read the long way. Inlined, as the
// inner step of reading millions of coordinates.
[[gnu::always_inline]] inline bool QuickValue(std::string_view text, double& value, size_t& stop)
{
    const char* p = text.data();
    const char* const end = p + text.size();
    while (p < end && IsBlank(*p))
        ++p;
    const char* const start = p;
    const bool negative = p < end && *p == '-';
    if (p < end && (*p == '-' || *p == '+'))
        ++p;
    // The digits as one integer (wrapping when there are too many for it to be used).
    uint64_t mantissa = 0;
    const char* const whole = p;
    p = ReadDigits(p, end, mantissa);
    size_t digits = static_cast<size_t>(p - whole), afterPoint = 0;
    if (p < end && *p == '.')
    {
        const char* const fraction = ++p;
        p = ReadDigits(p, end, mantissa);
        afterPoint = static_cast<size_t>(p - fraction);
        digits += afterPoint;
    }
    // Exponents, special values and anything a stream might take further go the long way.
    if (digits == 0 || (p < end && (*p == 'e' || *p == 'E' || *p == '.' || (*p | 0x20) == 'x' || (*p | 0x20) == 'p')))
        return false;
    stop = static_cast<size_t>(p - text.data());
    // Up to 15 digits make an integer below 2^53; it and the power of ten are exact doubles, so
    // their quotient is the correctly rounded value, as a full conversion gives it.
    if (digits <= 15)
    {
        value = static_cast<double>(mantissa) / kPowersOfTen[afterPoint];
        value = negative ? -value : value;
        return true;
    }
    const auto [last, error] = std::from_chars(*start == '+' ? start + 1 : start, p, value);
    return error == std::errc() && last == p;
}
} // namespace

double CoordinateValue(std::string_view text)
{
    double value = 0;
    size_t stop = 0;
    if (QuickValue(text, value, stop))
        return value;
    std::wstring wide;
    wide.reserve(text.size());
    for (const char c : text)
        wide.push_back(static_cast<wchar_t>(static_cast<unsigned char>(c)));
    return WStringToDouble(wide);
}

double LeadingPartValue(std::string_view text, size_t& comma)
{
    double value = 0;
    size_t stop = 0;
    if (QuickValue(text, value, stop))
    {
        // The scan stops at the comma that ends the part, unless text it ignores comes first.
        comma = stop < text.size() && text[stop] == ',' ? stop : text.find(',', stop);
        return value;
    }
    comma = text.find(',');
    return CoordinateValue(text.substr(0, comma));
}

bool LeadingPairValues(std::string_view text, double& first, double& second)
{
    size_t comma = 0;
    first = LeadingPartValue(text, comma);
    if (comma == std::string_view::npos)
    {
        second = 0;
        return false;
    }
    second = LeadingPartValue(text.substr(comma + 1), comma);
    return true;
}

size_t NextTupleValues(std::string_view text, size_t at, char separator, double& first, double& second, bool& pair)
{
    // Read in place, the two numbers first and the separator looked for after them, where that
    // gives the same as cutting the tuple first: no blank leads a number, so none is skipped past
    // the separator, and the separator is no character of a number or the comma after it.
    static constexpr std::string_view kNumberCharacters = "+-.0123456789,";
    size_t stop = 0;
    if (kNumberCharacters.find(separator) == std::string_view::npos && !IsBlank(text[at]) &&
        QuickValue(text.substr(at), first, stop) && at + stop < text.size() && text[at + stop] == ',')
    {
        const size_t next = at + stop + 1;
        if (next < text.size() && !IsBlank(text[next]) && QuickValue(text.substr(next), second, stop))
        {
            pair = true;
            // What follows the second number is short (",0" in most files): no call to a search.
            size_t end = next + stop;
            while (end < text.size() && text[end] != separator)
                ++end;
            return end;
        }
    }
    const size_t end = std::min(text.find(separator, at), text.size());
    pair = LeadingPairValues(text.substr(at, end - at), first, second);
    return end;
}
