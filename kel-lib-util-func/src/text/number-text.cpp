/*
 * Turns numbers into text and text into numbers for narrow and wide strings alike. The work sits
 * in templates over the character type, and the public functions below mostly just pick a type and
 * flags. Reading goes through an input stream, integers are written with std::to_chars into a
 * stack buffer and then widened, and floating-point values go through an output stream. The
 * conversions share no state, so calls do not depend on each other or on their order.
 * HexStringToBytes stands apart: it parses its pairs itself and appends to a vector owned by the
 * caller.
 */
#include "kel-lib-util-func/src/text/number-text.h"

#include <charconv>
#include <cstdio>
#include <iomanip>
#include <locale>
#include <sstream>

namespace
{
// Standard stream extraction, so that ranges, signs and partial numbers behave as the stream
// library defines; the classic locale keeps '.' as decimal point whatever the global locale is.
template <class T, class Ch>
T Read(const std::basic_string<Ch>& text, bool hex = false)
{
    std::basic_istringstream<Ch> in(text);
    in.imbue(std::locale::classic());
    if (hex)
        in >> std::hex;
    // An empty or all-blank text ends the extraction before anything is stored, so this 0 is what
    // the caller then gets.
    T value = 0;
    in >> value;
    // The stream state is not reported. A number out of range comes back as the nearest limit of
    // T: "3000000000" read as int32_t gives 2147483647.
    return value;
}

template <class Ch>
std::basic_string<Ch> Widened(const char* p, size_t n)
{
    // Converts character by character, which keeps the value because the callers pass only ASCII
    // digits, signs and points.
    return std::basic_string<Ch>(p, p + n);
}

template <class Ch, class T>
std::basic_string<Ch> Decimal(T value)
{
    // The longest 64-bit values, such as -9223372036854775808, take 20 characters, so to_chars
    // cannot run out of room and its error code needs no check.
    char buf[24];
    auto r = std::to_chars(buf, buf + sizeof buf, value);
    // to_chars writes no terminator; the length has to come from the end pointer.
    return Widened<Ch>(buf, static_cast<size_t>(r.ptr - buf));
}

template <class Ch>
std::basic_string<Ch> WriteDouble(double value, int32_t precision, bool fixed, bool setPrecision)
{
    std::basic_ostringstream<Ch> out;
    out.imbue(std::locale::classic());
    if (fixed)
        out << std::fixed;
    // A negative precision must not reach the stream, which then stays at its default of 6. With
    // precision 2, 1.5 becomes "1.50" in fixed notation; with precision 3, 1234.5 becomes
    // "1.23e+03" in general notation.
    if (setPrecision && precision >= 0)
        out << std::setprecision(precision);
    out << value;
    return out.str();
}

template <class Ch, class T>
std::basic_string<Ch> ZeroPadded(T value, int32_t width)
{
    std::basic_string<Ch> digits = Decimal<Ch>(value);
    // The sign of the width is tested first: cast to size_t, a negative width would turn into a
    // huge one and insert would be asked for that many zeros.
    if (width > 0 && digits.size() < static_cast<size_t>(width))
        digits.insert(0, static_cast<size_t>(width) - digits.size(), Ch('0'));
    return digits;
}

template <class Ch>
std::basic_string<Ch> Hex(uint32_t value, int32_t width)
{
    // Exactly enough for the largest value, "ffffffff"; there is no room for a terminator and none
    // is needed.
    char buf[8];
    auto r = std::to_chars(buf, buf + sizeof buf, value, 16);
    std::basic_string<Ch> digits = Widened<Ch>(buf, static_cast<size_t>(r.ptr - buf));
    if (width > 0 && digits.size() < static_cast<size_t>(width))
        digits.insert(0, static_cast<size_t>(width) - digits.size(), Ch('0'));
    return digits;
}

template <class Ch>
std::basic_string<Ch> ByteSize(uint64_t n, bool pluralBytes)
{
    struct Unit
    {
        uint64_t size;
        const char* name;
    };
    // Ordered from the largest unit down, because the loop takes the first one that fits. Steps
    // are 1024, not 1000.
    static constexpr Unit kUnits[] = {
        {1ULL << 40, " TB"}, {1ULL << 30, " GB"}, {1ULL << 20, " MB"}, {1ULL << 10, " kB"}};
    char buf[64];
    for (const Unit& u : kUnits)
        if (n >= u.size)
        {
            // The unit is chosen before rounding: 1536 gives "1.50 kB", and 1048575, one below a
            // megabyte, gives "1024.00 kB".
            auto r = std::to_chars(buf, buf + sizeof buf, static_cast<double>(n) / static_cast<double>(u.size),
                                   std::chars_format::fixed, 2);
            std::basic_string<Ch> text = Widened<Ch>(buf, static_cast<size_t>(r.ptr - buf));
            for (const char* p = u.name; *p; ++p)
                text.push_back(static_cast<Ch>(*p));
            return text;
        }
    std::basic_string<Ch> text = Decimal<Ch>(n);
    // Zero takes the singular as well: "0 byte".
    const char* unit = pluralBytes && n > 1 ? " bytes" : " byte";
    for (const char* p = unit; *p; ++p)
        text.push_back(static_cast<Ch>(*p));
    return text;
}

// The whole text matches (\+|-)?[0-9]*(\.?([0-9]+))$ .
template <class Ch>
bool IsNumber(const std::basic_string<Ch>& text)
{
    auto isDigit = [](Ch c) { return c >= '0' && c <= '9'; };
    size_t i = 0, n = text.size();
    if (i < n && (text[i] == '+' || text[i] == '-'))
        ++i;
    size_t intDigits = 0;
    while (i < n && isDigit(text[i]))
        ++i, ++intDigits;
    // The text ended without a point. An empty text or a lone sign has no digits and is refused
    // here.
    if (i == n)
        return intDigits > 0;
    if (text[i] != '.')
        return false;
    ++i;
    size_t fracDigits = 0;
    while (i < n && isDigit(text[i]))
        ++i, ++fracDigits;
    // Characters left over after the fraction, as in "1.2.3", refuse the text, and so does a point
    // without digits behind it. Digits before the point are not required.
    return i == n && fracDigits > 0;
}
} // namespace

double WStringToDouble(const std::wstring& text) { return Read<double>(text); }
double StringToDouble(const std::string& text) { return Read<double>(text); }
float WStringToFloat(const std::wstring& text) { return Read<float>(text); }
float StringToFloat(const std::string& text) { return Read<float>(text); }
int32_t WStringToLong(const std::wstring& text) { return Read<int32_t>(text); }
int32_t StringToLong(const std::string& text) { return Read<int32_t>(text); }
// Despite their names, the two Int readers return unsigned values; the signed 32-bit readers are
// the Long ones above.
uint32_t WStringToInt(const std::wstring& text) { return Read<uint32_t>(text); }
uint32_t StringToInt(const std::string& text) { return Read<uint32_t>(text); }
int64_t WStringToInt64(const std::wstring& text) { return Read<int64_t>(text); }
int64_t StringToInt64(const std::string& text) { return Read<int64_t>(text); }
uint64_t WStringToUInt64(const std::wstring& text) { return Read<uint64_t>(text); }
uint64_t StringToUInt64(const std::string& text) { return Read<uint64_t>(text); }
uint32_t HexWStringToUInt(const std::wstring& text) { return Read<uint32_t>(text, true); }
uint32_t HexStringToUInt(const std::string& text) { return Read<uint32_t>(text, true); }

// The precision of 0 passed here is ignored because setPrecision is false.
std::wstring DoubleToWString(double value) { return WriteDouble<wchar_t>(value, 0, false, false); }
std::string DoubleToString(double value) { return WriteDouble<char>(value, 0, false, false); }
std::wstring DoubleToWStringPrec(double value, int32_t precision, bool fixed)
{
    return WriteDouble<wchar_t>(value, precision, fixed, true);
}
std::string DoubleToStringPrec(double value, int32_t precision, bool fixed)
{
    return WriteDouble<char>(value, precision, fixed, true);
}
std::wstring FloatToWStringFixed(float value) { return WriteDouble<wchar_t>(value, 0, true, false); }
std::string FloatToStringFixed(float value) { return WriteDouble<char>(value, 0, true, false); }
// The float is widened to double without loss, so a high precision shows digits beyond what a
// float holds: 0.1f with 10 fixed decimals gives "0.1000000015".
std::wstring FloatToWStringPrec(float value, int32_t precision, bool fixed)
{
    return WriteDouble<wchar_t>(value, precision, fixed, true);
}
std::string FloatToStringPrec(float value, int32_t precision, bool fixed)
{
    return WriteDouble<char>(value, precision, fixed, true);
}

std::wstring IntToWString(int32_t value) { return Decimal<wchar_t>(value); }
std::string IntToString(int32_t value) { return Decimal<char>(value); }
std::wstring Int64ToWString(int64_t value) { return Decimal<wchar_t>(value); }
std::string Int64ToString(int64_t value) { return Decimal<char>(value); }
std::wstring UInt64ToWString(uint64_t value) { return Decimal<wchar_t>(value); }
std::string ULongLongToString(uint64_t value) { return Decimal<char>(value); }
std::wstring ULongLongToWString(uint64_t value) { return Decimal<wchar_t>(value); }
std::string UInt64ToString(uint64_t value) { return Decimal<char>(value); }
std::wstring UIntToWString(uint32_t value) { return Decimal<wchar_t>(value); }
std::string UIntToString(uint32_t value) { return Decimal<char>(value); }

std::wstring IntToWStringZeroPadded(int32_t value, int32_t width) { return ZeroPadded<wchar_t>(value, width); }
std::wstring UIntToWStringZeroPadded(uint32_t value, int32_t width) { return ZeroPadded<wchar_t>(value, width); }
std::string UIntToStringZeroPadded(uint32_t value, int32_t width) { return ZeroPadded<char>(value, width); }
std::wstring UIntToHexWString(uint32_t value, int32_t width) { return Hex<wchar_t>(value, width); }
std::string UIntToHexString(uint32_t value, int32_t width) { return Hex<char>(value, width); }
std::wstring BoolToWString(bool value) { return value ? L"1" : L"0"; }
std::string BoolToString(bool value) { return value ? "1" : "0"; }
std::wstring ByteSizeToWString(uint64_t bytes) { return ByteSize<wchar_t>(bytes, false); }
std::string ByteSizeToString(uint64_t bytes) { return ByteSize<char>(bytes, true); }

// An exact comparison with one character: "00", "0.0" and "false" all count as true.
bool IsNotZeroText(const std::wstring& text) { return text != L"0"; }
bool IsNotZeroString(const std::string& text) { return text != "0"; }
bool IsNumberWString(const std::wstring& text) { return IsNumber(text); }
bool IsNumberString(const std::string& text) { return IsNumber(text); }

bool HexStringToBytes(const std::string& text, std::vector<uint8_t>& bytes)
{
    const size_t n = text.size();
    // Only saves reallocations. Bytes already in the vector are kept, and push_back still grows it
    // when they take up the room.
    if (bytes.capacity() < n / 2)
        bytes.reserve(n / 2);
    // Comparing i + 1 with n leaves an unpaired last character unread and also copes with an empty
    // text, where n - 1 would wrap.
    for (size_t i = 0; i + 1 < n; i += 2)
    {
        // sscanf needs a terminated string, so each pair is copied out; this also keeps it from
        // reading into the next pair.
        const char pair[3] = {text[i], text[i + 1], '\0'};
        unsigned value = 0;
        // An unreadable pair still appends a byte, so the byte for the pair at position i stays at
        // i / 2 after the vector's earlier content.
        if (std::sscanf(pair, "%02X", &value) != 1)
            value = 0;
        bytes.push_back(static_cast<uint8_t>(value & 0xFF));
    }
    // A false result undoes nothing: the bytes of the complete pairs have been appended by then.
    return n % 2 == 0;
}

std::wstring JoinWithZeroPaddedInt(const std::wstring& a, int32_t value, int32_t width, const std::wstring& b)
{
    // The number goes last although it is passed between the two texts: "a", 7, 3, "b" gives
    // "ab007".
    return a + b + IntToWStringZeroPadded(value, width);
}

std::wstring JoinWithZeroPaddedUInt(const std::wstring& a, uint32_t value, int32_t width, const std::wstring& b)
{
    return a + b + UIntToWStringZeroPadded(value, width);
}
