// Text formatters of the sample decoders: raw bytes to a display text of at most 31 characters.
#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "kel-lib-funzioni/src/geodesy.h"
#include "kel-lib-funzioni/src/gps-kinematics.h"
#include "kel-lib-funzioni/src/sample-decoders-internal.h"
#include "kel-lib-funzioni/src/sample-decoders.h"
#include "kel-lib-streams-db/src/formats/gps-sample.h"
#include "platform/compiler.h"

using namespace sample_internal;

namespace
{

// One cell of the 32-byte text buffer is kept for the terminator, so CopyText, FieldBounds and the
// suffix step of LayOutField all work to 31 characters.
constexpr int kMaxTextLength = kValueTextSize - 1;

// The bound passed to vsnprintf is the fixed buffer size, not a parameter, so the buffer must have
// at least 32 bytes. A longer text is cut at 31 characters and still terminated.
KEL_PRINTF_FORMAT(2, 3) void Print(char* buffer, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, kValueTextSize, format, args);
    va_end(args);
}

// Copies at most `limit` characters (and at most 31), stopping at a NUL; terminates.
void CopyText(char* buffer, const char* text, size_t limit = kMaxTextLength)
{
    // The second bound protects the buffer whatever limit a caller passes. The loop tests the
    // limit before it reads text[i], so a record text without a NUL is not read past its end.
    limit = std::min<size_t>(limit, kMaxTextLength);
    size_t i = 0;
    for (; i < limit && text[i] != '\0'; ++i)
        buffer[i] = text[i];
    buffer[i] = '\0';
}

// The status text of the context, or the fallback text when it has no status formatter.
void StatusText(const SConverterContext& c, uint32_t status, char* buffer, int width, const char* fallback)
{
    if (c.statusFormatter != nullptr)
        c.statusFormatter(status, buffer, width);
    else
        CopyText(buffer, fallback);
}

// Ten to the power n, with n held to 18 because 10^18 is the largest power of ten an int64_t can
// hold. Zero or a negative n gives 1.
int64_t Power10(int n)
{
    int64_t p = 1;
    for (int i = 0; i < n && i < 18; ++i)
        p *= 10;
    return p;
}

// Steps 3 and 5 to 8 of the fixed-width layout: `digits` is the decimal text of the scaled
// magnitude (the value times 10^decimals, rounded as the caller wants).
void LayOutField(char* buffer, std::string_view digits, int width, int decimals, int padding, bool negative,
                 char positiveSuffix, char negativeSuffix)
{
    // The point takes a cell of its own on top of the width, so width 5 with 2 decimals fills 6
    // characters.
    const int length = decimals > 0 ? width + 1 : width;
    // A minus sign needs one of the digit cells. With decimals equal to width or width - 1 there
    // is no spare cell before the digit ahead of the point, so the limit of 0 turns each negative
    // value into dashes. Width 4 with 2 decimals leaves room for -1.23; with 3 decimals it has
    // none for -1.234.
    const int limit = !negative ? width : (decimals == width || decimals == width - 1) ? 0 : width - 1;
    char dashes[kValueTextSize];
    if (static_cast<int>(digits.size()) > limit)
    {
        // The dashes stand in for the digits and go through the same placement, so the point stays
        // where it was: width 5 with 2 decimals shows ---.-- for a value that does not fit.
        std::memset(dashes, '-', static_cast<size_t>(width));
        digits = std::string_view(dashes, static_cast<size_t>(width));
    }

    // The whole buffer is zeroed first: this terminates the field and gives the suffix step below
    // a NUL to search for.
    std::memset(buffer, 0, kValueTextSize);
    std::memset(buffer, ' ', static_cast<size_t>(length));
    // Digits are placed from the right, and cells left over become zeros. For 12.34 with width 5
    // and 2 decimals, the digits 1234 give 012.34; the loop below then turns the leading zero into
    // a blank, a minus sign or a shift.
    int next = static_cast<int>(digits.size()) - 1;
    int placed = 0;
    for (int i = length - 1; i >= 0; --i, ++placed)
    {
        if (decimals > 0 && placed == decimals)
            buffer[i] = '.';
        else
            buffer[i] = next >= 0 ? digits[static_cast<size_t>(next--)] : '0';
    }

    // Leading zeros.
    const bool shift = padding == 1 || padding == 2;
    const char pad = padding == 2 ? '\0' : ' ';
    int pos = 0;
    // The loop stops before the last cell, so a zero value keeps one digit. It also keeps the
    // reads of pos + 1 and pos + 2 inside the buffer, as length is at most 31.
    while (pos < length - 1 && buffer[pos] == '0')
    {
        const char after = buffer[pos + 1];
        if (after == '0')
        {
            // The zero just before the point has to stay, so the minus sign takes the zero ahead
            // of it: -0.12 with width 5 and 2 decimals goes from 000.12 to a blank followed by
            // -0.12.
            if (buffer[pos + 2] == '.' && negative)
            {
                buffer[pos] = '-';
                break;
            }
        }
        else
        {
            // This is the last zero before the first significant digit, so the sign goes here,
            // directly against the number: 012.34 becomes -12.34. When both suffixes are given,
            // the suffix letter carries the sign instead.
            if (negative && (positiveSuffix == 0 || negativeSuffix == 0))
            {
                buffer[pos] = '-';
                break;
            }
            // The zero before the point is part of the number, as in 0.50, and must not be
            // removed.
            if (after == '.')
                break;
        }
        // Shifting moves the rest of the field one cell left and pads at its end, so pos stays put
        // and the same cell is tested again. Without shifting, the zero becomes a blank and pos
        // moves on.
        if (shift)
        {
            std::memmove(buffer + pos, buffer + pos + 1, static_cast<size_t>(length - 1 - pos));
            buffer[length - 1] = pad;
            // A pad character right after this cell means only one digit is left. Stopping here
            // keeps the single 0 of a zero value, which another pass would shift out.
            if (buffer[pos + 1] == pad)
                break;
        }
        else
        {
            buffer[pos++] = ' ';
        }
    }

    // Suffix after the field, keeping the terminator.
    if (positiveSuffix != 0 && negativeSuffix != 0)
    {
        // The suffix goes after the first NUL, so with padding mode 2 it follows the shifted
        // number directly, while with blanks it follows the full field. The bound keeps buffer[31]
        // as terminator; a field of 30 or more characters gets no suffix.
        for (int i = 0; i < kMaxTextLength - 1; ++i)
        {
            if (buffer[i] == '\0')
            {
                buffer[i] = ' ';
                buffer[i + 1] = negative ? negativeSuffix : positiveSuffix;
                break;
            }
        }
    }
}

// Width and decimals within the 31 characters of the buffer.
void FieldBounds(const SConverterContext& c, int maxDecimals, int& width, int& decimals)
{
    // Decimals are bounded first, because the width limit depends on them: with a point in the
    // field only 30 digit cells fit in the 31 characters.
    decimals = std::clamp(c.decimals, 0, maxDecimals);
    width = std::clamp(c.width, 0, decimals > 0 ? kMaxTextLength - 1 : kMaxTextLength);
}

// Decimal digits of a non-negative integral value; a text too long for any field when the value
// is not finite or too large.
std::string_view IntegralDigits(double integral, char* storage, size_t size)
{
    // The 33 nines are longer than the widest field, so LayOutField replaces them with dashes.
    // This also keeps NaN and infinity texts out of the digits, and below 1e32 the text has at
    // most 32 digits. The storage must hold at least 33 characters.
    if (!std::isfinite(integral) || integral >= 1e32)
    {
        std::memset(storage, '9', kValueTextSize + 1);
        return std::string_view(storage, kValueTextSize + 1);
    }
    const int n = std::snprintf(storage, size, "%.0f", integral);
    return std::string_view(storage, n > 0 ? static_cast<size_t>(n) : 0);
}

// Runs only with automatic decimals on, and has to come before FieldBounds because it rewrites
// c.decimals. A negative value is passed with one cell less, which is the cell its minus sign will
// use.
void RunAdjustDecimals(SConverterContext& c, double x)
{
    if (c.autoDecimals == 0)
        return;
    const int integerPart = SaturateToInt32(x < 0 ? -x : x);
    if (x < 0)
        AdjustDecimals(c, c.width - 1, integerPart, -1);
    else
        AdjustDecimals(c, c.width, integerPart, 1);
}

// Applies the unit to a raw value and prints it as an integer. The unit pointer is used without a
// test, so the context must have a unit before this or the other plain numeric formatters run.
int FormatSigned(const SConverterContext& c, int32_t raw, char* buffer, const char* format)
{
    const float v = static_cast<float>(raw) * c.unit->scale + c.unit->offset;
    Print(buffer, format, SaturateToInt32(v));
    return 0;
}

// Time texts. `tenths` selects one fraction digit where a formatter offers the choice.
int LapTimeText(const SConverterContext& c, int32_t t, char* buffer)
{
    STimeSplit x;
    SplitMilliseconds(t, x);
    // One decimal shows tenths, any other setting hundredths, and from one hour on the fraction
    // gives way to the hours. The digits are cut, not rounded: 83456 ms gives 1:23.4 or 1:23.45.
    if (c.decimals == 1)
    {
        if (x.hours > 0)
            Print(buffer, "%2d:%02d:%02d", x.hours, x.minutes, x.seconds);
        else
            Print(buffer, "%2d:%02d.%d", x.minutes, x.seconds, x.hundredths / 10);
    }
    else
    {
        if (x.hours > 0)
            Print(buffer, "%2d:%02d:%02d", x.hours % 100, x.minutes, x.seconds);
        else
            Print(buffer, "%2d:%02d.%02d", x.minutes, x.seconds, x.hundredths);
    }
    return 0;
}

int NarrowLapTimeText(const SConverterContext& c, int32_t t, char* buffer)
{
    // Zero and the largest int32 count as no time. They return an error status along with the
    // text, so FormatValueText reports false for them.
    if (t == 0 || t == 0x7FFFFFFF)
    {
        CopyText(buffer, "--");
        return kSampleStatusError;
    }
    STimeSplit x;
    SplitMilliseconds(t, x);
    // The layout gives up precision as the time grows: hundredths below ten minutes, tenths from
    // there to one hour, then hours, minutes and seconds, and from ten hours only hours and
    // minutes. In the middle form the seconds follow a point, so 3723000 ms reads 1:02.03.
    if (x.hours <= 0)
    {
        if (c.decimals == 1 || x.minutes >= 10)
            Print(buffer, "%2d:%02d.%d", x.minutes, x.seconds, x.hundredths / 10);
        else
            Print(buffer, "%d:%02d.%02d", x.minutes, x.seconds, x.hundredths);
    }
    else if (x.hours >= 10)
    {
        Print(buffer, "%3d:%02d", x.hours, x.minutes);
    }
    else
    {
        Print(buffer, "%d:%02d.%02d", x.hours, x.minutes, x.seconds);
    }
    return 0;
}

// The sign is written by the format string and the parts are printed as magnitudes, because a part
// that is 0 cannot show a minus: -250 ms splits into 0 seconds and -25 hundredths and must read
// -0.25. From one minute on, tenths replace hundredths, so 75300 ms gives +1:15.3.
void SignedDiffWideText(int32_t t, char* buffer)
{
    STimeSplit x;
    SplitMilliseconds(t, x);
    if (t >= 60000)
        Print(buffer, "+%d:%02d.%01d", x.minutes, x.seconds, x.hundredths / 10);
    else if (t >= 0)
        Print(buffer, "+%d.%02d", x.seconds, x.hundredths);
    else if (t > -60000)
        Print(buffer, "-%d.%02d", std::abs(x.seconds), std::abs(x.hundredths));
    else
        Print(buffer, "-%d:%02d.%01d", std::abs(x.minutes), std::abs(x.seconds), std::abs(x.hundredths) / 10);
}

// Below one hour the text has three fraction digits, but the split holds hundredths, so the last
// digit is 0: 83456 ms reads 1:23.450. Hours are reduced modulo 100 to stay within two digits.
void ClockText(int32_t t, char* buffer)
{
    STimeSplit x;
    SplitMilliseconds(t, x);
    if (x.hours > 0)
        Print(buffer, "%2d:%02d:%02d", x.hours % 100, x.minutes, x.seconds);
    else
        Print(buffer, "%2d:%02d.%03d", x.minutes, x.seconds, 10 * x.hundredths);
}

// Texts stored in a record: up to the terminator, the end of the record and 31 characters.
int CopyRecordText(const uint8_t* text, size_t bytesLeft, char* buffer)
{
    CopyText(buffer, reinterpret_cast<const char*>(text), bytesLeft);
    return 0;
}

// Rates the satellite count alone. The callers rule out a missing or incomplete fix before they
// ask for this text.
const char* FixQualityText(uint32_t satellites)
{
    if (satellites < 4)
        return "GPS Low";
    if (satellites < 6)
        return "GPS Weak";
    return "GPS Good";
}

// Reserved 32-bit coordinates: the status text (width -1) or "?".
int CoordinateText(SConverterContext& c, const uint8_t* value, char* buffer, double factor, bool scaled,
                   char positiveSuffix, char negativeSuffix)
{
    const int32_t raw = ReadLE<int32_t>(value);
    // The reserved codes must be caught before scaling, or they would be shown as ordinary
    // coordinates. Width -1 keeps FormatStatus from shortening the status text.
    if (const uint32_t flag = ReservedStatus32(static_cast<uint32_t>(raw)))
    {
        StatusText(c, flag, buffer, -1, "?");
        return static_cast<int>(flag);
    }
    // The product is computed in double because a coordinate in 1e-7 degrees can need ten
    // significant digits, more than a float holds: 456789012 becomes 45.6789012. The unit is
    // applied only when the caller asks for it.
    double x = raw * factor;
    if (scaled)
        x = x * c.unit->scale + c.unit->offset;
    FormatFixedWidth(c, x, buffer, positiveSuffix, negativeSuffix);
    return 0;
}

// The gap texts of the race-timing packets.
int GapText(uint32_t v, uint32_t kind, char* buffer)
{
    // These two codes are shown as an error whatever the kind; 4095 is the 12-bit field with all
    // bits set. The return value stays 0, so callers see the error only in the text.
    if (v == 4001 || v == 4095)
        CopyText(buffer, "err");
    else if (kind == 0)
        Print(buffer, "%2u", v);
    else if (v == 0)
        CopyText(buffer, "0");
    else
        FormatTimingValue(v, static_cast<int>(kind), buffer);
    return 0;
}

} // namespace

// Truncating division gives each part the sign of t or makes it 0: -1500 ms splits into -1 second
// and -50 hundredths, which is why the signed formatters take absolute values.
void SplitMilliseconds(int32_t t, STimeSplit& out)
{
    out.hours = t / 3600000;
    out.minutes = t / 60000 - 60 * out.hours;
    out.seconds = (t % 60000) / 1000;
    // Only the seconds within the minute are subtracted. Whole minutes need no subtraction, since
    // each adds 6000 hundredths and drops out of the remainder by 100: 83456 gives 60456 / 10 =
    // 6045, so 45.
    out.hundredths = ((t - 1000 * out.seconds) / 10) % 100;
}

// The first matching flag decides the text when several are set. With none of the four set the
// buffer is left as it was.
void FormatStatus(uint32_t status, char* buffer, int width)
{
    const char* text;
    if (status & kSampleStatusOverflow)
        text = "---";
    else if (status & kSampleStatusNoData)
        text = "   ";
    else if (status & kSampleStatusInvalid)
        text = "---";
    else if (status & kSampleStatusError)
        text = "Err";
    else
        return;
    CopyText(buffer, text);
    // Only widths 1 and 2 shorten the text, so a caller that wants all three characters can pass
    // -1.
    if (width == 1 || width == 2)
        buffer[width] = '\0';
}

// ---- Fixed-width numbers ----

void AdjustDecimals(SConverterContext& c, int w, int v, int s)
{
    // k is the number of decimals being tried, from the highest allowed down. It starts at w - 1
    // at most, so at least one digit remains for the integer part and the powers below have
    // exponents of 0 or more.
    int k = 0;
    int64_t range = 0;
    if (w <= 1)
        c.decimals = 0;
    else
    {
        k = std::min(c.autoDecimalsLimit, w - 1);
        if (k <= 0)
            c.decimals = 0;
    }
    while (k > 0)
    {
        // With w = 4 and k = 2 the range is 100 - 10 = 90. An integer part up to 90 takes two
        // decimals, one of 99 or more tries k = 1, and 91 to 98 is decided by the state of the
        // previous call.
        range = Power10(w - k) - Power10(w - k - 1);
        if (v <= range)
        {
            c.decimals = k;
            break;
        }
        // The bound is one below the power of ten because rounding can add a digit: 99.996 with
        // two decimals becomes 10000 hundredths, which no longer fits width 4.
        if (v >= Power10(w - k) - 1)
        {
            if (--k == 0)
                c.decimals = 0;
            continue;
        }
        // Inside the band, a smaller previous range or a change of sign takes one decimal less,
        // and a larger previous range takes k. With the same range and sign the decimals stay as
        // they are, so a value moving within the band does not make the text jump.
        if (c.lastRange < range || s * c.lastSign < 0)
            c.decimals = k - 1;
        else if (c.lastRange > range)
            c.decimals = k;
        break;
    }
    // The state is stored in the context on each call, so a context belongs to one channel;
    // sharing it would mix the histories of two values.
    c.lastSign = s;
    c.lastRange = range;
}

void FormatFixedWidth(SConverterContext& c, double x, char* buffer, char positiveSuffix, char negativeSuffix)
{
    RunAdjustDecimals(c, x);
    int width = 0;
    int decimals = 0;
    FieldBounds(c, 30, width, decimals);
    const bool negative = x < 0;
    if (negative)
        x = -x;
    x *= static_cast<double>(Power10(std::min(decimals, 8)));
    char storage[64];
    // Adding 0.5 to the magnitude and truncating rounds halves away from zero on both sides: 2.5
    // and -2.5 without decimals become 3 and -3.
    const std::string_view digits = IntegralDigits(std::trunc(x + 0.5), storage, sizeof(storage));
    LayOutField(buffer, digits, width, decimals, c.paddingMode, negative, positiveSuffix, negativeSuffix);
}

// Shows the float decoder's value with at most three decimals. A missing decoder counts as an
// error status, and a non-zero status ends in the status text before AdjustDecimals runs, so bad
// samples do not disturb its state.
int FormatFloatSample(SConverterContext& c, const uint8_t* value, char* buffer)
{
    uint32_t status = 0;
    float f = 0.0f;
    if (c.floatDecoder == nullptr)
        status = kSampleStatusError;
    else
        f = c.floatDecoder(c, value, status);
    if (status != 0)
    {
        StatusText(c, status, buffer, c.width, "?");
        return static_cast<int>(status);
    }
    RunAdjustDecimals(c, f);
    int width = 0;
    int decimals = 0;
    FieldBounds(c, 3, width, decimals);
    const bool negative = f < 0;
    if (negative)
        f = -f;
    f *= static_cast<float>(Power10(decimals));
    // With no decimals the value is cut, not rounded.
    const float integral = decimals == 0 ? std::trunc(f) : std::trunc(f + 0.5f);
    char storage[64];
    LayOutField(buffer, IntegralDigits(integral, storage, sizeof(storage)), width, decimals, c.paddingMode, negative, 0,
                0);
    return 0;
}

// Prefers the double decoder and falls back to the float one. Unlike FormatFloatSample it allows
// five decimals and also rounds when there are none, so 12.9 reads 13 here and 12 there.
int FormatDoubleSample(SConverterContext& c, const uint8_t* value, char* buffer)
{
    uint32_t status = 0;
    double x = 0.0;
    if (c.doubleDecoder != nullptr)
        x = c.doubleDecoder(c, value, status);
    else if (c.floatDecoder != nullptr)
        x = c.floatDecoder(c, value, status);
    else
        status = kSampleStatusError;
    if (status != 0)
    {
        StatusText(c, status, buffer, c.width, "?");
        return static_cast<int>(status);
    }
    RunAdjustDecimals(c, x);
    int width = 0;
    int decimals = 0;
    FieldBounds(c, 5, width, decimals);
    const bool negative = x < 0;
    if (negative)
        x = -x;
    x *= static_cast<double>(Power10(decimals));
    char storage[64];
    LayOutField(buffer, IntegralDigits(std::trunc(x + 0.5), storage, sizeof(storage)), width, decimals, c.paddingMode,
                negative, 0, 0);
    return 0;
}

// ---- Plain numeric texts ----

int FormatNone(SConverterContext&, const uint8_t*, char* buffer)
{
    CopyText(buffer, "- -");
    return kSampleStatusError;
}

int FormatS32(SConverterContext& c, const uint8_t* value, char* buffer)
{
    const uint32_t raw = ReadLE<uint32_t>(value);
    if (const uint32_t flag = ReservedStatus32(raw))
    {
        StatusText(c, flag, buffer, c.width, "?");
        return static_cast<int>(flag);
    }
    return FormatSigned(c, static_cast<int32_t>(raw), buffer, "%d");
}

int FormatS16(SConverterContext& c, const uint8_t* value, char* buffer)
{
    const uint16_t raw = ReadLE<uint16_t>(value);
    if (const uint32_t flag = ReservedStatus16(raw))
    {
        StatusText(c, flag, buffer, c.width, "?");
        return static_cast<int>(flag);
    }
    const float v = static_cast<float>(static_cast<int16_t>(raw)) * c.unit->scale + c.unit->offset;
    Print(buffer, "%d", static_cast<int>(static_cast<int16_t>(SaturateToInt32(v))));
    return 0;
}

// One byte cannot hold any of the 16-bit or 32-bit reserved codes, so this formatter and FormatU8
// have no status check and always return 0.
int FormatS8(SConverterContext& c, const uint8_t* value, char* buffer)
{
    const float v = static_cast<float>(static_cast<int8_t>(value[0])) * c.unit->scale + c.unit->offset;
    Print(buffer, "%d", static_cast<int>(static_cast<int8_t>(SaturateToInt32(v))));
    return 0;
}

int FormatU32(SConverterContext& c, const uint8_t* value, char* buffer)
{
    const uint32_t raw = ReadLE<uint32_t>(value);
    if (const uint32_t flag = ReservedStatus32(raw))
    {
        StatusText(c, flag, buffer, c.width, "?");
        return static_cast<int>(flag);
    }
    // Calculated in double, which holds each 32-bit integer exactly; a float has only 24
    // significant bits.
    const double v = static_cast<double>(c.unit->scale) * raw + static_cast<double>(c.unit->offset);
    Print(buffer, "%u", static_cast<uint32_t>(static_cast<uint64_t>(SaturateToInt64(v))));
    return 0;
}

int FormatU16(SConverterContext& c, const uint8_t* value, char* buffer)
{
    const uint16_t raw = ReadLE<uint16_t>(value);
    if (const uint32_t flag = ReservedStatus16(raw))
    {
        StatusText(c, flag, buffer, c.width, "?");
        return static_cast<int>(flag);
    }
    const float v = static_cast<float>(raw) * c.unit->scale + c.unit->offset;
    Print(buffer, "%u", static_cast<unsigned>(static_cast<uint16_t>(SaturateToInt32(v))));
    return 0;
}

int FormatU8(SConverterContext& c, const uint8_t* value, char* buffer)
{
    const float v = static_cast<float>(value[0]) * c.unit->scale + c.unit->offset;
    Print(buffer, "%u", static_cast<unsigned>(static_cast<uint8_t>(SaturateToInt32(v))));
    return 0;
}

// ---- Gear ----

int FormatGear(SConverterContext&, const uint8_t* value, char* buffer)
{
    const uint16_t raw = ReadLE<uint16_t>(value);
    // The reserved codes lie outside the letter codes and would otherwise reach the default case,
    // which builds a character from the number.
    if (const uint32_t flag = ReservedStatus16(raw))
    {
        CopyText(buffer, "-");
        return static_cast<int>(flag);
    }
    const int code = static_cast<int16_t>(raw);
    char ch;
    switch (code)
    {
    case 0: ch = 'N'; break;
    case -1: ch = 'R'; break;
    case -2: ch = 'D'; break;
    case -3: ch = 'P'; break;
    case -4: ch = 'S'; break;
    case -5: ch = 'W'; break;
    case -6: ch = 'd'; break;
    case -7: ch = 'B'; break;
    case -8: ch = 'L'; break;
    case -9: ch = 'H'; break;
    // Ten has no single digit: the default case would turn it into the character after 9, so it
    // shares the dash with -10. Codes 1 to 9 become their digits there.
    case 10:
    case -10: ch = '-'; break;
    default: ch = static_cast<char>('0' + code); break;
    }
    buffer[0] = ch;
    buffer[1] = '\0';
    return 0;
}

// ---- Times ----

int FormatLapTimeSample(SConverterContext& c, const uint8_t* value, char* buffer)
{
    const int32_t t = ReadLE<int32_t>(value);
    // Neither value is a reserved code, so both need their own test ahead of ReservedStatus32.
    if (t == 0 || t == 0x7FFFFFFF)
    {
        CopyText(buffer, "--");
        return kSampleStatusError;
    }
    if (const uint32_t flag = ReservedStatus32(static_cast<uint32_t>(t)))
    {
        StatusText(c, flag, buffer, -1, "--");
        return static_cast<int>(flag);
    }
    return LapTimeText(c, t, buffer);
}

int FormatLapTimeSampleNarrow(SConverterContext& c, const uint8_t* value, char* buffer)
{
    return NarrowLapTimeText(c, ReadLE<int32_t>(value), buffer);
}

int FormatSignedDiffWide(SConverterContext& c, const uint8_t* value, char* buffer)
{
    const int32_t t = ReadLE<int32_t>(value);
    if (const uint32_t flag = ReservedStatus32(static_cast<uint32_t>(t)))
    {
        StatusText(c, flag, buffer, -1, "--");
        return static_cast<int>(flag);
    }
    SignedDiffWideText(t, buffer);
    return 0;
}

int FormatSignedDiffNarrow(SConverterContext& c, const uint8_t* value, char* buffer)
{
    const int32_t t = ReadLE<int32_t>(value);
    if (const uint32_t flag = ReservedStatus32(static_cast<uint32_t>(t)))
    {
        StatusText(c, flag, buffer, -1, "--");
        return static_cast<int>(flag);
    }
    // From five characters on there is room for the plus sign, so the wide text is used. The
    // narrow form leaves a positive sign out.
    if (c.width >= 5)
    {
        SignedDiffWideText(t, buffer);
        return 0;
    }
    STimeSplit x;
    SplitMilliseconds(t, x);
    if (t >= 60000)
        Print(buffer, "%d:%02d.%01d", x.minutes, x.seconds, x.hundredths / 10);
    else if (t >= 0)
        Print(buffer, "%d.%02d", x.seconds, x.hundredths);
    else if (t > -60000)
        Print(buffer, "-%d.%02d", std::abs(x.seconds), std::abs(x.hundredths));
    else
        Print(buffer, "-%d.%02d", std::abs(x.minutes), std::abs(x.seconds));
    return 0;
}

// Reads the lap number at byte 2 and the time at byte 4 of the record. A lap 7 of 83456 ms reads
// 1:23.450 (7).
int FormatLapRecord(SConverterContext&, const uint8_t* value, char* buffer)
{
    const int32_t t = ReadLE<int32_t>(value + 4);
    const unsigned lap = ReadLE<uint16_t>(value + 2);
    STimeSplit x;
    SplitMilliseconds(t, x);
    if (x.hours > 0)
        Print(buffer, "%2d:%02d:%02d (%u)", x.hours % 100, x.minutes, x.seconds, lap);
    else
        Print(buffer, "%2d:%02d.%03d (%u)", x.minutes, x.seconds, 10 * x.hundredths, lap);
    return 0;
}

int FormatTimeAt0(SConverterContext&, const uint8_t* value, char* buffer)
{
    ClockText(ReadLE<int32_t>(value), buffer);
    return 0;
}

int FormatTimeAt4(SConverterContext&, const uint8_t* value, char* buffer)
{
    ClockText(ReadLE<int32_t>(value + 4), buffer);
    return 0;
}

int FormatOdometerTime(SConverterContext& c, const uint8_t* value, char* buffer)
{
    const uint32_t t = ReadLE<uint32_t>(value);
    // Returns without writing, so the text is whatever the buffer held before. FormatValueText
    // clears the buffer first, which makes the text empty; a direct caller has to do the same.
    if (const uint32_t flag = ReservedStatus32(t))
        return static_cast<int>(flag);
    // The count is in seconds. With width above 4, 45000 reads 12:30, and from 1000 hours on the
    // minutes are dropped; a narrower field shows only the hours, modulo 10000.
    const uint32_t hours = t / 3600;
    if (c.width > 4)
    {
        if (hours < 1000)
            Print(buffer, "%3u:%02u", hours, (t / 60) % 60);
        else
            Print(buffer, "%5u", hours);
    }
    else
    {
        Print(buffer, "%4u", hours % 10000);
    }
    return 0;
}

// ---- Texts in the record ----

int FormatAssociatedString(SConverterContext&, const uint8_t* value, char* buffer)
{
    // The text follows a 16-bit code. When that code is reserved the text is not read and the
    // buffer stays untouched, as in FormatOdometerTime.
    if (const uint32_t flag = ReservedStatus16(ReadLE<uint16_t>(value)))
        return static_cast<int>(flag);
    return CopyRecordText(value + 2, static_cast<size_t>(GetSampleTypeSize(kSMPL_FMT_STR_CODE_2_6) - 2), buffer);
}

int FormatStringAt2(SConverterContext&, const uint8_t* value, char* buffer)
{
    return CopyRecordText(value + 2, static_cast<size_t>(GetSampleTypeSize(kSMPL_FMT_STR_CODE_2_30) - 2), buffer);
}

int FormatStringAt0(SConverterContext&, const uint8_t* value, char* buffer)
{
    return CopyRecordText(value, static_cast<size_t>(GetSampleTypeSize(kSMPL_FMT_STR_8)), buffer);
}

int FormatDateTimePacket(SConverterContext&, const uint8_t*, char* buffer)
{
    CopyText(buffer, "Date and Time Packet");
    return 0;
}

int FormatLapPacket1G(SConverterContext&, const uint8_t*, char* buffer)
{
    CopyText(buffer, "LAP Packet 1G");
    return 0;
}

int FormatSvInfoPacket(SConverterContext&, const uint8_t*, char* buffer)
{
    CopyText(buffer, "GPS SV Info Packet");
    return 0;
}

// ---- GPS ----

int FormatNavSolFix(SConverterContext&, const uint8_t* value, char* buffer)
{
    // Only the fix kind is copied into an otherwise zeroed sample, so the shared test for a
    // missing fix sees nothing else of the record.
    SGpsRawSample fix{};
    fix.fixKind = value[offsetof(SGpsRawSample, fixKind)];
    const uint32_t satellites = value[offsetof(SGpsRawSample, satellites)];
    if (IsGpsSampleWithoutFix(fix) || satellites >= 250)
    {
        CopyText(buffer, "No GPS");
        return kSampleStatusNoData;
    }
    CopyText(buffer, fix.fixKind == 1 || fix.fixKind == 2 ? "GPS Search" : FixQualityText(satellites));
    return 0;
}

int FormatReceiverFix(SConverterContext&, const uint8_t* value, char* buffer)
{
    const uint32_t satellites = value[47];
    if (IsGpsFixKindInvalid(value) || satellites >= 250)
    {
        CopyText(buffer, "No GPS");
        return kSampleStatusNoData;
    }
    CopyText(buffer, value[10] < 3 ? "GPS Search" : FixQualityText(satellites));
    return 0;
}

// The whole position is converted on each call and one of the three results used: 0 latitude, 1
// longitude, 2 height. Only the height goes through the unit.
int FormatEcefLatitude(SConverterContext& c, const uint8_t* value, char* buffer)
{
    double geodetic[3];
    EcefToGeodeticAt(value, geodetic);
    FormatFixedWidth(c, geodetic[0], buffer, 'N', 'S');
    return 0;
}

int FormatEcefLongitude(SConverterContext& c, const uint8_t* value, char* buffer)
{
    double geodetic[3];
    EcefToGeodeticAt(value, geodetic);
    FormatFixedWidth(c, geodetic[1], buffer, 'E', 'W');
    return 0;
}

int FormatEcefHeight(SConverterContext& c, const uint8_t* value, char* buffer)
{
    double geodetic[3];
    EcefToGeodeticAt(value, geodetic);
    FormatFixedWidth(c, geodetic[2] * c.unit->scale + c.unit->offset, buffer, 0, 0);
    return 0;
}

int FormatDeg7Latitude(SConverterContext& c, const uint8_t* value, char* buffer)
{
    return CoordinateText(c, value, buffer, 1e-7, false, 'N', 'S');
}

int FormatDeg7Longitude(SConverterContext& c, const uint8_t* value, char* buffer)
{
    return CoordinateText(c, value, buffer, 1e-7, false, 'E', 'W');
}

int FormatMillimetres(SConverterContext& c, const uint8_t* value, char* buffer)
{
    return CoordinateText(c, value, buffer, 0.001, true, 0, 0);
}

int FormatCoordinateLatitude(SConverterContext& c, const uint8_t* value, char* buffer)
{
    // The factor depends on the decimals held on entry, before automatic decimals can change them.
    // With none, the raw integer is shown unscaled.
    return CoordinateText(c, value, buffer, c.decimals != 0 ? 1e-7 : 1.0, false, 'N', 'S');
}

int FormatCoordinateLongitude(SConverterContext& c, const uint8_t* value, char* buffer)
{
    return CoordinateText(c, value, buffer, c.decimals != 0 ? 1e-7 : 1.0, false, 'E', 'W');
}

// ---- Race timing ----

void FormatSignedSeconds(uint32_t s, uint32_t ms, bool negative, char* buffer)
{
    // The checks come first because the branches below rely on them: with ms at most 999, ms / 10
    // has two digits and ms / 100 has one.
    if (s == 241 || s > 254 || ms > 999)
    {
        CopyText(buffer, "err");
        return;
    }
    const char sign = negative ? '-' : '+';
    // Precision falls as the seconds grow, which keeps the text within five characters: +5.43,
    // then +12.3, then +75. The milliseconds are cut, not rounded, and an exact zero has no sign.
    if (s == 0)
    {
        if (ms == 0)
            CopyText(buffer, "0");
        else
            Print(buffer, "%c%1d.%02u", sign, 0, ms / 10);
    }
    else if (s <= 9)
        Print(buffer, "%c%1u.%02u", sign, s, ms / 10);
    else if (s <= 59)
        Print(buffer, "%c%u.%01u", sign, s, ms / 100);
    else
        Print(buffer, "%c%u", sign, s);
}

void FormatTimingValue(uint32_t v, int kind, char* buffer)
{
    // The text starts as err, and a branch replaces it only for a value it can show. Unknown kinds
    // and values out of range therefore need no handling of their own.
    char text[kValueTextSize] = "err";
    switch (kind)
    {
    case 1:
        if (v < 1000)
            Print(text, "%u", v);
        break;
    case 2:
    {
        const uint32_t m = v / 60;
        if (m <= 9)
            Print(text, "%01u:%02u", m, v % 60);
        else if (m <= 999)
            Print(text, "%u", m);
        break;
    }
    case 3:
    {
        // Here v is in seconds: up to 9:59 the text is minutes and seconds, after that hours and
        // minutes, so 4500 reads 1:15.
        const uint32_t m = v / 60;
        if (m <= 9)
            Print(text, "%01u:%02u", m, v % 60);
        else if (m <= 35999)
            Print(text, "%01u:%02u", v / 3600, m - 60 * (v / 3600));
        break;
    }
    case 4:
    {
        // Here v is in tenths of a second: 754 gives t = 75 and reads 1:15, while 234 reads 23.4.
        const uint32_t t = v / 10;
        if (t < 60)
            Print(text, "%u.%01u", t, v % 10);
        else
        {
            const uint32_t m = v / 600;
            if (m <= 9)
                Print(text, "%01u:%02u", m, t - 60 * m);
            else if (t <= 35999)
                Print(text, "%01u:%02u", v / 36000, m - 60 * (v / 36000));
        }
        break;
    }
    case 5:
    case 6:
    {
        // Kind 6 is ten times finer than kind 5, so one division brings it to hundredths. Then
        // 2345 gives s = 23 and 234 - 230 = 4, which reads 23.4; from 60 seconds on the text stays
        // err.
        if (kind == 6)
            v /= 10;
        const uint32_t s = v / 100;
        if (s <= 9)
            Print(text, "%01u.%02u", s, v % 100);
        else if (s <= 59)
            Print(text, "%2u.%01u", s, v / 10 - 10 * s);
        break;
    }
    default: break;
    }
    // Five characters is the limit for these texts. It matters for kind 3, where 100 hours or more
    // would need six.
    CopyText(buffer, std::strlen(text) > 5 ? "err" : text);
}

int FormatRaceTimingPosition(SConverterContext&, const uint8_t* value, char* buffer)
{
    // Positions 1 to 125 are shown. Anything else gives an empty text and an error status, not the
    // err text of the other race-timing formatters.
    const uint32_t p = Bits(Word(value, 0), 11, 17);
    if (p >= 1 && p <= 125)
    {
        Print(buffer, "%u", p);
        return 0;
    }
    buffer[0] = '\0';
    return kSampleStatusError;
}

int FormatRaceTimingLapTime(SConverterContext& c, const uint8_t* value, char* buffer)
{
    const uint32_t s = Bits(Word(value, 0), 20, 30);
    const uint32_t ms = Bits(Word(value, 1), 0, 9);
    // These codes must be caught before the two fields are joined, or they would form an ordinary
    // time. A combined time of 0 is left to NarrowLapTimeText, which shows it as two dashes with
    // an error status.
    if (s == 2046 || s == 2047 || ms == 1023)
    {
        CopyText(buffer, "err");
        return kSampleStatusError;
    }
    return NarrowLapTimeText(c, static_cast<int32_t>(1000 * s + ms), buffer);
}

int FormatRaceTimingToGo(SConverterContext&, const uint8_t* value, char* buffer)
{
    const uint32_t word1 = Word(value, 1);
    const uint32_t a = Bits(word1, 22, 29);
    const uint32_t kind = Bits(word1, 20, 21);
    // Unlike the gap texts, these two codes also return a non-zero status. The kind has two bits,
    // so only kinds 1 to 3 reach FormatTimingValue; a value of 75 with kind 2 reads 1:15.
    if (a == 241 || a == 255)
    {
        CopyText(buffer, "err");
        return kSampleStatusNoData;
    }
    if (kind == 0)
        Print(buffer, "%u", a);
    else if (a == 0)
        CopyText(buffer, "0");
    else
        FormatTimingValue(a, static_cast<int>(kind), buffer);
    return 0;
}

int FormatRaceTimingGapFirst(SConverterContext&, const uint8_t* value, char* buffer)
{
    const uint32_t word1 = Word(value, 1);
    return GapText(Bits(word1, 16, 27), Bits(word1, 13, 15), buffer);
}

int FormatRaceTimingGapFront(SConverterContext&, const uint8_t* value, char* buffer)
{
    const uint32_t word0 = Word(value, 0);
    return GapText(Bits(word0, 7, 18), Bits(word0, 4, 6), buffer);
}

int FormatRaceTimingGapRear(SConverterContext&, const uint8_t* value, char* buffer)
{
    // The gap value and its kind lie in different words here, while the other two gap formatters
    // find both in one word.
    return GapText(Bits(Word(value, 1), 0, 11), Bits(Word(value, 0), 20, 22), buffer);
}

int FormatRaceTimingBestDiff(SConverterContext&, const uint8_t* value, char* buffer)
{
    const uint32_t word0 = Word(value, 0);
    // The sign has its own bit beside the seconds, and the milliseconds come from the next word.
    // FormatSignedSeconds writes err for codes out of range, but the status returned here is still
    // 0.
    FormatSignedSeconds(Bits(word0, 23, 30), Bits(Word(value, 1), 0, 9), Bits(word0, 22, 22) != 0, buffer);
    return 0;
}

int FormatRaceTimingPrevDiff(SConverterContext&, const uint8_t* value, char* buffer)
{
    const uint32_t word0 = Word(value, 0);
    FormatSignedSeconds(Bits(word0, 4, 11), Bits(Word(value, 1), 0, 9), Bits(word0, 3, 3) != 0, buffer);
    return 0;
}
