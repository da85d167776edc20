/*
 * Checks the conversions between text and numbers, booleans and calendar times against tables of
 * literal results. Numbers follow the rules of a standard stream in the classic locale: leading
 * blanks are skipped, reading stops at the first character that does not fit, a failure gives 0
 * and an overflow the nearest limit. The 8-bit readers, which narrow a wider number, and the
 * boolean reader, which compares the whole text, depart from this. Each test makes many calls on
 * one converter, so state left behind by a call can show in the next result.
 */
#include "kel-lib-utils/src/app-utils/a-to-num.h"

#include "kel-lib-util-func/src/text/tests/tm-test-support.h"

#include <cstdint>
#include <functional>
#include <gtest/gtest.h>
#include <limits>
#include <locale>

using tmtest::Tm;

namespace
{
// The last three fields are compared with 0 and not with `want`: weekday, day of the year and
// daylight saving have no place in the text, so a parsed time must have them cleared.
void ExpectTm(const std::tm& got, const std::tm& want, const std::wstring& text)
{
    EXPECT_EQ(got.tm_mday, want.tm_mday) << text;
    EXPECT_EQ(got.tm_mon, want.tm_mon) << text;
    EXPECT_EQ(got.tm_year, want.tm_year) << text;
    EXPECT_EQ(got.tm_hour, want.tm_hour) << text;
    EXPECT_EQ(got.tm_min, want.tm_min) << text;
    EXPECT_EQ(got.tm_sec, want.tm_sec) << text;
    EXPECT_EQ(got.tm_wday, 0) << text;
    EXPECT_EQ(got.tm_yday, 0) << text;
    EXPECT_EQ(got.tm_isdst, 0) << text;
}

// A locale a host might install: grouping by thousands and a decimal comma.
struct GroupingPunct : std::numpunct<wchar_t>
{
    wchar_t do_decimal_point() const override { return L','; }
    wchar_t do_thousands_sep() const override { return L'.'; }
    // Group sizes are character values, so this is the number three and not the digit. With this
    // facet 1234567 would print as 1.234.567 and 2.5 as 2,5.
    std::string do_grouping() const override { return "\3"; }
};
} // namespace

TEST(AToNum, ValuesToText)
{
    // The 8-bit cases would fail if the value were streamed as a character. Floating values get
    // six significant digits without trailing zeros, and the exponent form once the exponent is
    // below -4 or at least 6: 1234567.0 gives 1.23457e+06. The least 32-bit value is written as a
    // difference because 2147483648 alone does not fit an int.
    auto n = IAToNum::createMe();
    struct Case
    {
        std::wstring got, want;
    } cases[] = {
        {n->Int8ToString(-5), L"-5"},
        {n->Int8ToString(-128), L"-128"},
        {n->UInt8ToString(200), L"200"},
        {n->Int16ToString(-32768), L"-32768"},
        {n->UInt16ToString(65535), L"65535"},
        {n->Int32ToString(-2147483647 - 1), L"-2147483648"},
        {n->UInt32ToString(4294967295u), L"4294967295"},
        {n->Int64ToString(std::numeric_limits<int64_t>::min()), L"-9223372036854775808"},
        {n->UInt64ToString(std::numeric_limits<uint64_t>::max()), L"18446744073709551615"},
        {n->Int32ToString(1234567), L"1234567"},
        {n->DoubleToString(3.14159265), L"3.14159"},
        {n->DoubleToString(1234567.0), L"1.23457e+06"},
        {n->DoubleToString(0.5), L"0.5"},
        {n->DoubleToString(0.1), L"0.1"},
        {n->DoubleToString(100000000.0), L"1e+08"},
        {n->DoubleToString(-0.000012345678), L"-1.23457e-05"},
        {n->FloatToString(3.14159265f), L"3.14159"},
        {n->FloatToString(0.1f), L"0.1"},
        {n->BoolToString(true), L"1"},
        {n->BoolToString(false), L"0"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.got, c.want);
}

TEST(AToNum, TextToValuesFollowStreamRules)
{
    // A stream leaves its target untouched when the text is empty, so with one the 0 expected for
    // empty text depends on the target starting at 0.
    auto n = IAToNum::createMe();
    // Readers of 16 bits and more clamp: 40000 becomes 32767. The 8-bit ones keep the low byte of
    // a wider number, so 300 gives 300 - 256 = 44 and -129 gives -129 + 256 = 127. For
    // StringToInt8 40000 is clamped first, and the low byte of 32767 is 0xFF, which is -1.
    struct Case
    {
        const wchar_t* text;
        std::function<double(const std::wstring&)> read;
        // A double holds integers of up to 32 bits exactly, so those rows compare without loss;
        // the 64-bit rows are rounded by their casts.
        double want;
    } cases[] = {
        {L"  42abc", [&](auto& t) { return n->StringToInt32(t); }, 42},
        {L"abc", [&](auto& t) { return n->StringToInt32(t); }, 0},
        {L"", [&](auto& t) { return n->StringToInt32(t); }, 0},
        {L"-7", [&](auto& t) { return n->StringToInt32(t); }, -7},
        {L"+7", [&](auto& t) { return n->StringToInt32(t); }, 7},
        {L"0x10", [&](auto& t) { return n->StringToInt32(t); }, 0}, // decimal only
        {L"1e3", [&](auto& t) { return n->StringToDouble(t); }, 1000},
        {L"3,5", [&](auto& t) { return n->StringToDouble(t); }, 3},
        {L"\t-2.5e-1x", [&](auto& t) { return n->StringToDouble(t); }, -0.25},
        {L"0.1", [&](auto& t) { return n->StringToFloat(t); }, 0.1f},
        {L"40000", [&](auto& t) { return n->StringToInt16(t); }, 32767},
        {L"-40000", [&](auto& t) { return n->StringToInt16(t); }, -32768},
        {L"70000", [&](auto& t) { return n->StringToUInt16(t); }, 65535},
        {L"256", [&](auto& t) { return n->StringToUInt8(t); }, 0},
        {L"300", [&](auto& t) { return n->StringToUInt8(t); }, 44},
        {L"300", [&](auto& t) { return n->StringToInt8(t); }, 44},
        {L"-129", [&](auto& t) { return n->StringToInt8(t); }, 127},
        {L"200", [&](auto& t) { return n->StringToInt8(t); }, -56},
        {L"40000", [&](auto& t) { return n->StringToInt8(t); }, -1}, // low byte of 32767
        {L"99999999999", [&](auto& t) { return n->StringToInt32(t); }, 2147483647},
        {L"4294967295", [&](auto& t) { return n->StringToUInt32(t); }, 4294967295.0},
        {L"-9223372036854775808", [&](auto& t) { return static_cast<double>(n->StringToInt64(t)); },
         -9223372036854775808.0},
        {L"18446744073709551615", [&](auto& t) { return static_cast<double>(n->StringToUInt64(t)); },
         18446744073709551615.0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.read(c.text), c.want) << c.text;
    // Exact 64-bit values, beyond what a double holds.
    EXPECT_EQ(n->StringToUInt64(L"18446744073709551615"), std::numeric_limits<uint64_t>::max());
    // As a double this would round up to 9223372036854775808, so an error of one shows only in an
    // integer comparison.
    EXPECT_EQ(n->StringToInt64(L"9223372036854775807"), std::numeric_limits<int64_t>::max());
}

TEST(AToNum, EveryCallStartsFromAFreshStream)
{
    auto n = IAToNum::createMe();
    // The order of these calls matters: with the failure flag still set, the next read would give
    // 0 and not 12.
    EXPECT_EQ(n->StringToInt32(L"x"), 0); // leaves the stream failed
    EXPECT_EQ(n->StringToInt32(L"12"), 12);
    EXPECT_EQ(n->StringToInt32(L"12"), 12); // leaves it at its end
    EXPECT_EQ(n->Int32ToString(5), L"5");
    // Stream extraction stores the largest finite double on overflow, where strtod would return
    // infinity.
    EXPECT_EQ(n->StringToDouble(L"1e999"), std::numeric_limits<double>::max());
    EXPECT_EQ(n->DoubleToString(2.5), L"2.5");
    EXPECT_EQ(n->DoubleToString(1.0 / 3.0), L"0.333333");
}

TEST(AToNum, HostLocaleChangesNothing)
{
    // The locale owns the facet made with new and deletes it. A stream takes the global locale
    // when it is built, so createMe is what has to run under the foreign one; the old locale is
    // put back before the checks, and later tests do not inherit it.
    const std::locale saved = std::locale::global(std::locale(std::locale::classic(), new GroupingPunct));
    auto n = IAToNum::createMe();
    std::locale::global(saved);
    EXPECT_EQ(n->Int32ToString(1234567), L"1234567");
    EXPECT_EQ(n->DoubleToString(2.5), L"2.5");
    EXPECT_EQ(n->StringToDouble(L"2.5"), 2.5);
    // With the foreign facet the point would be a group mark and the result 1234; in the classic
    // locale the reading stops there.
    EXPECT_EQ(n->StringToInt32(L"1.234"), 1);
}

TEST(AToNum, BooleansReadOnlyTheTextOne)
{
    // No blanks are skipped and no number is parsed: " 1" and "01" would read as 1 with the
    // integer readers but are false here.
    auto n = IAToNum::createMe();
    EXPECT_TRUE(n->StringToBool(L"1"));
    for (const wchar_t* text : {L"0", L"", L"true", L"01", L" 1", L"1 ", L"2", L"-1"})
        EXPECT_FALSE(n->StringToBool(text)) << text;
}

TEST(AToNum, CalendarTimes)
{
    auto n = IAToNum::createMe();
    std::tm t = Tm(2021, 3, 5, 7, 4, 9);
    // Set to values other than 0 so that the round trip shows them being dropped.
    t.tm_wday = 5;
    t.tm_yday = 63;
    t.tm_isdst = 1;
    const std::wstring text = n->TimeToString(t);
    EXPECT_EQ(text, L"5-3-2021 7:4:9");
    ExpectTm(n->StringToTime(text), Tm(2021, 3, 5, 7, 4, 9), text);

    // One character is skipped between two numbers, whatever it is. In "5--3-2021" the first dash
    // is that separator and the second the sign of month -3. Since tm counts months from 0 and
    // years from 1900, a missing month and year come out as -1 and -1900.
    struct Case
    {
        const wchar_t* text;
        std::tm want;
    } cases[] = {
        {L"5/3/2021T7.4.9", Tm(2021, 3, 5, 7, 4, 9)},
        {L"31-12-1999 23:59:59", Tm(1999, 12, 31, 23, 59, 59)},
        {L"5", Tm(0, 0, 5)},              // the missing fields read 0 before the offsets
        {L"5-x-2021 7:4:9", Tm(0, 0, 5)}, // one field that fails ends the reading
        {L"", Tm(0, 0, 0)},
        {L"5--3-2021", Tm(2021, -3, 5)},            // a separator is any one character
        {L"1-1-99999999999", Tm(2147483647, 1, 1)}, // clamped, then the reading ends
    };
    for (const Case& c : cases)
        ExpectTm(n->StringToTime(c.text), c.want, c.text);

    // The offsets wrap as the fields' 32-bit arithmetic does.
    std::tm wrapped = Tm(0, 1, 1);
    // -2147483648 - 1900 wraps to 2147481748; the difference written here gives the same number
    // without leaving the range of int.
    wrapped.tm_year = 2147483647 - 1899; // the year read clamped to the least int, less 1900
    ExpectTm(n->StringToTime(L"1-1--99999999999"), wrapped, L"clamped year");
    // The other direction: 2147483647 + 1900 wraps to -2147481749, and its minus sign follows the
    // separating dash.
    wrapped.tm_year = 2147483647;
    EXPECT_EQ(n->TimeToString(wrapped), L"1-1--2147481749 0:0:0");
}

TEST(AToNum, PaddedNumbers)
{
    auto n = IAToNum::createMe();
    // The width counts the digits without the prefix and is a minimum: 7 at width 3 gets two
    // zeros, 12345 at width 3 stays whole, and a width of zero or less adds nothing.
    EXPECT_EQ(n->PaddedUInt32ToString(L"N", 7, 3), L"N007");
    EXPECT_EQ(n->PaddedUInt32ToString(L"N", 7, 0), L"N7");
    EXPECT_EQ(n->PaddedUInt32ToString(L"N", 7, -4), L"N7");
    EXPECT_EQ(n->PaddedUInt32ToString(L"", 12345, 3), L"12345");
    EXPECT_EQ(n->PaddedUInt32ToString(L"id-", 12345, 5), L"id-12345");
    EXPECT_EQ(n->PaddedUInt32ToString(L"", 0, 2), L"00");
}
