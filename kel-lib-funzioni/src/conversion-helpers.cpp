/*
 * Converts numbers and rewrites short texts in storage the caller owns. Floating-point results
 * become integers through one saturating conversion, so out-of-range input has a defined result.
 * The hexadecimal readers share one digit lookup, and the writers that take an untyped pointer let
 * the digit count decide how many bytes they read behind it. The clock texts differ in what they
 * return, so their results cannot be tested in the same way.
 */
#include "kel-lib-funzioni/src/conversion-helpers.h"

#include "kel-lib-funzioni/src/printf-engine.h"
#include "kel-lib-funzioni/src/sample-decoders-internal.h"

#include <cstring>

namespace
{
constexpr float kFahrenheitPerCelsius = 1.8f;
constexpr float kFahrenheitZero = 32.0f;
constexpr float kCelsiusPerFahrenheit = 0.5555556f;
constexpr float kMilesPerKm = 0.62137276f;
constexpr float kKmPerMile = 1.60934f;

const char kUpperHex[] = "0123456789ABCDEF";

// Collects into a local, so the caller's value changes only once a digit was read. A terminator is
// no hex digit and ends the loop, so nothing behind it is read. For an 8-bit type "ABC" gives 0xAB
// and "1G" gives 1.
template <typename T>
int32_t ReadHexDigits(const char* text, T& value)
{
    if (text == nullptr)
        return 0;
    T result = 0;
    size_t read = 0;
    for (; read < 2 * sizeof(T); ++read)
    {
        const uint8_t digit = HexDigitValue(text[read]);
        if (digit == 0xFF)
            break;
        result = static_cast<T>((result << 4) | digit);
    }
    if (read == 0)
        return 0;
    value = result;
    return 1;
}

// Takes an unsigned char because a plain char may be negative for bytes above 127. Code 127 itself
// passes.
bool IsCopied(unsigned char c) { return c >= 32 && c < 128; }

// Moves the 26 ASCII letters from `first` to the other case, up to n characters or a terminator.
size_t ShiftCase(char* text, size_t n, char first, char target)
{
    size_t i = 0;
    for (; text != nullptr && i < n && text[i] != '\0'; ++i)
    {
        if (text[i] >= first && text[i] < first + 26)
            text[i] = static_cast<char>(text[i] - first + target);
    }
    return i;
}
} // namespace

uint32_t RoundUpToMultiple(uint32_t value, uint32_t step)
{
    // The zero test must come first, as the remainder by 0 is undefined. With value 10 and step 4
    // the remainder is 2, and 10 + 4 - 2 gives 12.
    if (step == 0 || value % step == 0)
        return value;
    return value + step - value % step;
}

// A plain conversion of a float beyond the int range, or of NaN, would be undefined.
int32_t RoundToInt(float x) { return sample_internal::SaturateToInt32(x < 0.0f ? x - 0.5f : x + 0.5f); }

float CelsiusToFahrenheit(float x) { return x * kFahrenheitPerCelsius + kFahrenheitZero; }
float FahrenheitToCelsius(float x) { return (x - kFahrenheitZero) * kCelsiusPerFahrenheit; }
float KmToMiles(float x) { return x * kMilesPerKm; }
float MilesToKm(float x) { return x * kKmPerMile; }
// The cast picks the float overload; without it each int form would call itself without end. 21
// degrees give 69.8, rounded to 70. Integers beyond 24 bits may lose low digits in the float.
int32_t CelsiusToFahrenheit(int32_t x) { return RoundToInt(CelsiusToFahrenheit(static_cast<float>(x))); }
int32_t FahrenheitToCelsius(int32_t x) { return RoundToInt(FahrenheitToCelsius(static_cast<float>(x))); }
int32_t KmToMiles(int32_t x) { return RoundToInt(KmToMiles(static_cast<float>(x))); }
int32_t MilesToKm(int32_t x) { return RoundToInt(MilesToKm(static_cast<float>(x))); }

void DegreesToDms(double degrees, int32_t& wholeDegrees, int32_t& minutes, int32_t& seconds)
{
    // As in RoundToInt: a plain conversion of an angle beyond the int range would be undefined.
    wholeDegrees = sample_internal::SaturateToInt32(degrees);
    // Each part is cut from what the previous truncation left: 45.5625 leaves 0.5625, which is
    // 33.75 minutes, so 33 minutes, and the last 0.75 gives 45 seconds.
    const double fractionMinutes = (degrees - wholeDegrees) * 60.0;
    minutes = sample_internal::SaturateToInt32(fractionMinutes);
    seconds = sample_internal::SaturateToInt32((fractionMinutes - minutes) * 60.0);
}

// The parts are simply added, so a negative angle needs the sign on each of them: -10 and -30 give
// -10.5, while -10 and 30 give -9.5.
void DmsToDegrees(double& degrees, int32_t wholeDegrees, int32_t minutes, int32_t seconds)
{
    degrees = minutes / 60.0 + wholeDegrees + seconds / 3600.0;
}

uint8_t HexDigitValue(char c)
{
    if (c >= '0' && c <= '9')
        return static_cast<uint8_t>(c - '0');
    if (c >= 'A' && c <= 'F')
        return static_cast<uint8_t>(c - 'A' + 10);
    if (c >= 'a' && c <= 'f')
        return static_cast<uint8_t>(c - 'a' + 10);
    return 0xFF;
}

int32_t HexPairToByte(const char* text, uint8_t& value)
{
    value = 0;
    if (text == nullptr)
        return 0;
    for (int i = 0; i < 2; ++i)
    {
        const char c = text[i];
        // Stricter than HexDigitValue, which would let lower case through. A terminator in the
        // first place fails here too, so the second character is not touched.
        if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F')))
            return 0;
        // "3F" gives 0x30 after the first pass and 0x3F after the second.
        value = static_cast<uint8_t>(i == 0 ? HexDigitValue(c) << 4 : value | HexDigitValue(c));
    }
    return 1;
}

int32_t HexToU8(const char* text, uint8_t& value) { return ReadHexDigits(text, value); }
int32_t HexToU16(const char* text, uint16_t& value) { return ReadHexDigits(text, value); }
int32_t HexToU32(const char* text, uint32_t& value) { return ReadHexDigits(text, value); }
int32_t HexToU64(const char* text, uint64_t& value) { return ReadHexDigits(text, value); }

int32_t HexTextToValue(const char* text, void* value, int32_t digits)
{
    if (text == nullptr || value == nullptr || digits < 0 || digits > 16)
        return 0;
    uint64_t result = 0;
    for (int32_t i = 0; i < digits; ++i)
    {
        const uint8_t digit = HexDigitValue(text[i]);
        if (digit == 0xFF)
        {
            if (i == 0)
                return 0;
            break;
        }
        result = (result << 4) | digit;
    }
    // The requested count, not the number of digits found, sets the stored width, and the caller's
    // object must be that wide. "7" read with a count of 4 stores 2 bytes; counts such as 3 or 0
    // store 8.
    switch (digits)
    {
    case 1:
    case 2: *static_cast<uint8_t*>(value) = static_cast<uint8_t>(result); break;
    case 4: *static_cast<uint16_t*>(value) = static_cast<uint16_t>(result); break;
    case 8: *static_cast<uint32_t*>(value) = static_cast<uint32_t>(result); break;
    default: *static_cast<uint64_t*>(value) = result; break;
    }
    return 1;
}

void NibblesToHexText(char* destination, const uint8_t* source, size_t count)
{
    if (destination == nullptr || source == nullptr)
        return;
    // One character for each source byte, from its low four bits only: 0x3C writes 'C'.
    for (size_t i = 0; i < count; ++i)
        destination[i] = kUpperHex[source[i] & 0xF];
}

void ValueToHexText(char* destination, const void* value, int32_t digits)
{
    if (destination == nullptr || value == nullptr || digits < 1 || digits > 8)
        return;
    uint32_t v;
    if (digits == 2)
        v = *static_cast<const uint8_t*>(value);
    else if (digits == 4)
        v = *static_cast<const uint16_t*>(value);
    else
        v = *static_cast<const uint32_t*>(value);
    // Fills from the right, so a count smaller than the value's digits keeps the low ones: 0x12345
    // with 3 digits gives "345", and 0x2A with 4 gives "002A".
    for (int32_t i = digits; i-- > 0; v >>= 4)
        destination[i] = kUpperHex[v & 0xF];
}

void U16ToHex4(char* destination, uint16_t value) { ValueToHexText(destination, &value, 4); }

void ByteToHex2(char* destination, uint8_t value) { ValueToHexText(destination, &value, 2); }

// The high nibble counts tens: 0x59 gives 5 * 10 + 9 = 59, and BinaryToBcd turns 59 back into
// 0x59.
uint8_t BcdToBinary(uint8_t bcd) { return static_cast<uint8_t>((bcd >> 4) * 10 + (bcd & 0xF)); }

uint8_t BinaryToBcd(uint8_t value) { return static_cast<uint8_t>(((value / 10) << 4) | (value % 10)); }

void ValueToDecimalDigits(uint8_t* digits, const void* value, int32_t count, bool blank)
{
    if (digits == nullptr || value == nullptr || count < 1 || count > 8)
        return;
    uint32_t v;
    if (count <= 2)
        v = *static_cast<const uint8_t*>(value);
    else if (count <= 4)
        v = *static_cast<const uint16_t*>(value);
    else
        v = *static_cast<const uint32_t*>(value);
    for (int32_t i = count - 1; i > 0; --i, v /= 10)
        digits[i] = static_cast<uint8_t>(v % 10);
    // Position 0 is not reduced modulo 10: 255 with a count of 2 gives 25 and 5.
    digits[0] = static_cast<uint8_t>(v);
    // Stops before the last position, so a value of 0 still shows one 0; 7 in three positions
    // becomes 10, 10, 7.
    for (int32_t i = 0; blank && i < count - 1 && digits[i] == 0; ++i)
        digits[i] = 10;
}

void TimeToDisplayDigits(uint8_t* digits, const uint32_t* hundredths, bool blank)
{
    if (digits == nullptr || hundredths == nullptr)
        return;
    const uint32_t t = *hundredths;
    // Each quotient is reduced by the size of its own place, 6 for the tens of seconds. 8345
    // hundredths, or 1:23.45, give 0, 1, 2, 3, 4, 5.
    digits[0] = static_cast<uint8_t>(t / 60000);
    digits[1] = static_cast<uint8_t>(t / 6000 % 10);
    digits[2] = static_cast<uint8_t>(t / 1000 % 6);
    digits[3] = static_cast<uint8_t>(t / 100 % 10);
    digits[4] = static_cast<uint8_t>(t / 10 % 10);
    digits[5] = static_cast<uint8_t>(t % 10);
    for (int i = 0; blank && i < 5 && digits[i] == 0; ++i)
        digits[i] = 10;
}

int32_t IntToText(int32_t value, char* buffer, int32_t size)
{
    if (buffer == nullptr || size < 1)
        return 0;
    buffer[0] = '\0';
    if (size < 2)
        return 0;
    const bool negative = value < 0;
    // The magnitude of the smallest int does not fit an int.
    uint32_t magnitude = negative ? 0u - static_cast<uint32_t>(value) : static_cast<uint32_t>(value);
    // Keeps a place for the terminator and, for a negative value, one for the sign: -12345 in 4
    // bytes becomes "-45", and in 2 bytes only "-".
    const int32_t maxDigits = negative ? size - 2 : size - 1;
    int32_t length = 0;
    // Tests at the end so that 0 yields one digit. The digits come out in reverse and are swapped
    // into order below, sign included.
    do
    {
        if (length >= maxDigits)
            break;
        buffer[length++] = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    if (negative)
        buffer[length++] = '-';
    buffer[length] = '\0';
    for (int32_t i = 0, j = length - 1; i < j; ++i, --j)
    {
        const char c = buffer[i];
        buffer[i] = buffer[j];
        buffer[j] = c;
    }
    return length;
}

size_t CountPrintable(const char* text)
{
    size_t count = 0;
    for (const char* p = text; p != nullptr && *p != '\0'; ++p)
        count += IsCopied(static_cast<unsigned char>(*p)) ? 1 : 0;
    return count;
}

const char* FindTextInBuffer(const char* buffer, const char* pattern, size_t length)
{
    if (buffer == nullptr || pattern == nullptr)
        return nullptr;
    const size_t patternLength = std::strlen(pattern);
    if (patternLength == 0)
        return buffer;
    // Also keeps the unsigned subtraction in the loop bound from wrapping.
    if (patternLength > length)
        return nullptr;
    // The last start tried leaves room for the whole pattern: 7 for 3 characters in 10 bytes. A
    // comparison may look behind a terminator, so all `length` bytes must be readable.
    for (size_t at = 0; at <= length - patternLength && buffer[at] != '\0'; ++at)
    {
        if (std::memcmp(buffer + at, pattern, patternLength) == 0)
            return buffer + at;
    }
    return nullptr;
}

size_t ToLowerN(char* text, size_t n) { return ShiftCase(text, n, 'A', 'a'); }

size_t ToUpperN(char* text, size_t n) { return ShiftCase(text, n, 'a', 'A'); }

size_t ToUpperInPlace(char* text) { return ToUpperN(text, SIZE_MAX); }

char* CutAtDoubleBlank(char* text)
{
    for (char* p = text; p != nullptr && *p != '\0'; ++p)
    {
        // Looking one ahead reaches the terminator at most. "AB CD  EF" becomes "AB CD", and a
        // single blank at the end stays.
        if (p[0] == ' ' && p[1] == ' ')
        {
            *p = '\0';
            break;
        }
    }
    return text;
}

void RightJustify(char* field, const uint8_t* width, uint8_t shift)
{
    if (field == nullptr || width == nullptr || *width < shift)
        return;
    const int32_t w = *width;
    // Source and target overlap, so the move runs from the right end; upwards it would overwrite
    // characters still to be moved. With width 5 and shift 2, "ABCxy" becomes two blanks and
    // "ABC".
    for (int32_t i = w - 1; i >= shift; --i)
        field[i] = field[i - shift];
    for (int32_t i = 0; i < shift; ++i)
        field[i] = ' ';
}

uint32_t CopyUntilDelimiter(char* output, const char* source, uint32_t* capacityLength, char delimiter)
{
    if (output == nullptr || source == nullptr || capacityLength == nullptr)
        return 0;
    const uint32_t capacity = *capacityLength;
    if (capacity == 0)
        return 0;
    uint32_t copied = 0;
    // The early return for 0 keeps capacity - 1 from wrapping. The delimiter is tested before the
    // filter, so a control character can serve as one. Skipped characters use no capacity.
    for (const char* p = source; *p != '\0' && *p != delimiter && copied < capacity - 1; ++p)
    {
        if (IsCopied(static_cast<unsigned char>(*p)))
            output[copied++] = *p;
    }
    output[copied] = '\0';
    *capacityLength = copied;
    return copied;
}

int32_t Clock12Text(char* buffer, int32_t size, int32_t hours, int32_t minutes, int32_t seconds)
{
    // Hour 0 shows as 12 AM, 12 as 12 PM and 13 as 01 PM.
    int32_t shown = hours % 12;
    if (shown == 0)
        shown = 12;
    const char* half = hours < 12 ? "AM" : "PM";
    const int32_t length = seconds < 0
                               ? FormatIntoBuffer(buffer, size, "%02d:%02d%s", shown, minutes, half)
                               : FormatIntoBuffer(buffer, size, "%02d:%02d:%02d%s", shown, minutes, seconds, half);
    // No buffer holds no text: that is no success either.
    return buffer != nullptr && length < size ? 0 : 1;
}

// Hours are printed as given, without a modulo. The result is a length, not the 0 or 1 of
// Clock12Text.
int32_t Clock24Text(char* buffer, int32_t size, int32_t hours, int32_t minutes, int32_t seconds)
{
    if (seconds < 0)
        return FormatIntoBuffer(buffer, size, "%02d:%02d", hours, minutes);
    return FormatIntoBuffer(buffer, size, "%02d:%02d:%02d", hours, minutes, seconds);
}
