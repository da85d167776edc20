/*
 * Pins down the exact results of the checksum, rounding, unit, hex, digit, text and clock helpers,
 * with most weight on their limits. Many tests walk through a table of inputs and name the failing
 * row. Buffers and output values are preset to a marker, so that writing too much, or writing on
 * failure, becomes visible. Each test sets up its own data and depends on no other.
 */
#include "kel-lib-funzioni/src/checksums.h"
#include "kel-lib-funzioni/src/conversion-helpers.h"

#include <array>
#include <climits>
#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <iterator>
#include <limits>
#include <string>

TEST(Checksums, SumLittleEndianWordsAndDropTheTail)
{
    const char* abc = "abc";
    const char* abcd = "abcd";
    // The byte values of the text are added: 97 + 98 + 99 = 294.
    EXPECT_EQ(ChecksumSum8(abc, 3), 294);
    // The words are read low byte first: "ab" is 0x6261 and "cd" is 0x6463, which add up to
    // 0xC6C4. With three bytes only the first word counts, and the 32-bit sum of three bytes has
    // no complete word and is 0.
    EXPECT_EQ(ChecksumSum16(abcd, 4), 0xC6C4);
    EXPECT_EQ(ChecksumSum16(abc, 3), 0x6261);
    EXPECT_EQ(ChecksumSum32(abcd, 4), 0x64636261u);
    EXPECT_EQ(ChecksumSum32(abc, 3), 0u);
    EXPECT_EQ(ChecksumSum16(abc, 1), 0);
    EXPECT_EQ(ChecksumSum8(nullptr, 10), 0);
    EXPECT_EQ(ChecksumSum8(abc, 0), 0);
    EXPECT_EQ(ChecksumSum32(nullptr, 8), 0u);

    const unsigned char ff[600] = {};
    unsigned char all[600];
    std::memset(all, 0xFF, sizeof all);
    EXPECT_EQ(ChecksumSum8(ff, sizeof ff), 0);
    // Sums keep only their low bits. 76500 - 65536 leaves 10964, the three 16-bit words below
    // leave 0xFFFD, and the two 32-bit words leave 0xFFFFFFFE.
    EXPECT_EQ(ChecksumSum8(all, 300), static_cast<uint16_t>(300 * 255));        // 76500 wraps
    EXPECT_EQ(ChecksumSum16(all, 6), static_cast<uint16_t>(3 * 0xFFFF));        // wraps
    EXPECT_EQ(ChecksumSum32(all, 8), static_cast<uint32_t>(2ull * 0xFFFFFFFF)); // wraps

    // Types 1, 2 and 3 select the 8, 16 and 32-bit sums; the neighbours 0 and 4 are unknown and
    // give 0.
    EXPECT_EQ(ChecksumByType(abcd, 4, 1), ChecksumSum8(abcd, 4));
    EXPECT_EQ(ChecksumByType(abcd, 4, 2), 0xC6C4u);
    EXPECT_EQ(ChecksumByType(abcd, 4, 3), 0x64636261u);
    EXPECT_EQ(ChecksumByType(abcd, 4, 0), 0u);
    EXPECT_EQ(ChecksumByType(abcd, 4, 4), 0u);
}

TEST(ConversionHelpers, RoundingAndUnits)
{
    EXPECT_EQ(RoundUpToMultiple(10, 4), 12u);
    EXPECT_EQ(RoundUpToMultiple(12, 4), 12u);
    EXPECT_EQ(RoundUpToMultiple(0, 4), 0u);
    // A multiple of 0 returns the value unchanged, so the helper must not divide before checking
    // for it.
    EXPECT_EQ(RoundUpToMultiple(10, 0), 10u);
    // Halves go away from zero, so -2.5 becomes -3 and not -2.
    EXPECT_EQ(RoundToInt(-2.5f), -3);
    EXPECT_EQ(RoundToInt(2.5f), 3);
    EXPECT_EQ(RoundToInt(2.49f), 2);
    EXPECT_EQ(RoundToInt(-0.4f), 0);

    // Integer arguments give rounded integers: 100 km is about 62.14 miles, hence 62, and 100
    // miles is about 160.93 km, hence 161. Float arguments, further down, are not rounded.
    EXPECT_EQ(CelsiusToFahrenheit(100), 212);
    EXPECT_EQ(CelsiusToFahrenheit(-40), -40);
    EXPECT_EQ(FahrenheitToCelsius(212), 100);
    EXPECT_EQ(KmToMiles(100), 62);
    EXPECT_EQ(MilesToKm(100), 161);
    // The float constants exactly, so the two directions are not inverses.
    EXPECT_EQ(CelsiusToFahrenheit(1.0f), 1.0f * 1.8f + 32.0f);
    EXPECT_EQ(FahrenheitToCelsius(50.0f), (50.0f - 32.0f) * 0.5555556f);
    EXPECT_EQ(KmToMiles(3.0f), 3.0f * 0.62137276f);
    EXPECT_EQ(MilesToKm(3.0f), 3.0f * 1.60934f);

    int32_t d = 0, m = 0, s = 0;
    // The sign is carried by each part that is not zero, so -1.5 degrees is -1 and -30, not -1 and
    // 30.
    DegreesToDms(-1.5, d, m, s);
    EXPECT_EQ((std::array{d, m, s}), (std::array{-1, -30, 0}));
    // The fraction 0.7625 times 60 is 45.75 minutes, and the remaining 0.75 times 60 is 45
    // seconds.
    DegreesToDms(45.7625, d, m, s);
    EXPECT_EQ((std::array{d, m, s}), (std::array{45, 45, 45}));
    double degrees = 0;
    DmsToDegrees(degrees, 45, 45, 45);
    EXPECT_DOUBLE_EQ(degrees, 45.7625);
}

// Values beyond the int range have no defined plain conversion: they saturate, and NaN gives 0.
TEST(ConversionHelpers, RoundingSaturatesOutsideTheIntRange)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case
    {
        int32_t got;
        int32_t expected;
    };
    // The results are computed while the table is built; the loop only compares. The last two rows
    // overflow through the scaling, since INT_MAX times 1.8 and INT_MIN times 1.60934 both leave
    // the int range.
    const Case cases[] = {
        {RoundToInt(3e9f), INT_MAX},
        {RoundToInt(-3e9f), INT_MIN},
        {RoundToInt(inf), INT_MAX},
        {RoundToInt(-inf), INT_MIN},
        {RoundToInt(nan), 0},
        {RoundToInt(2147483520.0f), 2147483520}, // the largest float below 2^31 still converts
        {CelsiusToFahrenheit(INT_MAX), INT_MAX},
        {MilesToKm(INT_MIN), INT_MIN},
    };
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(cases[i].got, cases[i].expected) << i;

    // Preset to 1, so the zeros expected for NaN must have been written by the call.
    int32_t d = 1, m = 1, s = 1;
    DegreesToDms(std::nan(""), d, m, s);
    EXPECT_EQ((std::array{d, m, s}), (std::array{0, 0, 0}));
    DegreesToDms(-1e12, d, m, s);
    EXPECT_EQ(d, INT_MIN);
}

TEST(ConversionHelpers, HexReadersFollowTheirOwnCaseRules)
{
    EXPECT_EQ(HexDigitValue('7'), 7);
    EXPECT_EQ(HexDigitValue('a'), 10);
    EXPECT_EQ(HexDigitValue('F'), 15);
    // 0xFF marks a character that is no hex digit; it cannot be confused with a digit value, which
    // ends at 15.
    EXPECT_EQ(HexDigitValue('g'), 0xFF);

    struct PairCase
    {
        const char* text;
        int32_t result;
        uint8_t value;
    };
    // This reader accepts capitals only, unlike HexDigitValue. It stores what it has read even
    // when it fails: "Aq" returns 0 but leaves 0xA0. Characters after the second are ignored, so
    // "0F7" gives 0x0F.
    const PairCase pairs[] = {{"A5", 1, 0xA5}, {"a5", 0, 0}, {"Aq", 0, 0xA0},
                              {"9", 0, 0x90},  {"", 0, 0},   {"0F7", 1, 0x0F}};
    for (const PairCase& c : pairs)
    {
        uint8_t value = 0x55;
        EXPECT_EQ(HexPairToByte(c.text, value), c.result) << c.text;
        EXPECT_EQ(value, c.value) << c.text;
    }

    uint16_t u16 = 0xAAAA;
    // Reading stops at the first character that is no digit, so "1F2G" gives 0x1F2. With no digit
    // at all the call fails and keeps the old value.
    EXPECT_EQ(HexToU16("1F2G", u16), 1);
    EXPECT_EQ(u16, 0x1F2);
    u16 = 0xAAAA;
    EXPECT_EQ(HexToU16("G", u16), 0);
    EXPECT_EQ(u16, 0xAAAA);
    // No more digits are read than the type can hold: four here, then two, eight and sixteen for
    // the other widths. The surplus is ignored and does not count as an error.
    EXPECT_EQ(HexToU16("abcdef", u16), 1);
    EXPECT_EQ(u16, 0xABCD);
    uint8_t u8 = 0;
    EXPECT_EQ(HexToU8("fff", u8), 1);
    EXPECT_EQ(u8, 0xFF);
    uint32_t u32 = 0;
    EXPECT_EQ(HexToU32("DeadBeef1", u32), 1);
    EXPECT_EQ(u32, 0xDEADBEEFu);
    uint64_t u64 = 0;
    EXPECT_EQ(HexToU64("0123456789abcdef0", u64), 1);
    EXPECT_EQ(u64, 0x0123456789ABCDEFull);

    // The stored width follows the digit count; a first non-digit stores nothing.
    uint64_t wide = ~0ull;
    // The target is all ones, which shows the bytes that were stored. A count of 2 replaces the
    // low byte and 4 the low two bytes, but 3 replaces all 64 bits, so the target must be large
    // enough for the count passed.
    EXPECT_EQ(HexTextToValue("12", &wide, 3), 1);
    EXPECT_EQ(wide, 0x12u);
    wide = ~0ull;
    EXPECT_EQ(HexTextToValue("12", &wide, 2), 1);
    EXPECT_EQ(wide, 0xFFFFFFFFFFFFFF12ull);
    wide = ~0ull;
    EXPECT_EQ(HexTextToValue("abcd", &wide, 4), 1);
    EXPECT_EQ(wide, 0xFFFFFFFFFFFFABCDull);
    wide = 7;
    // Both failures, a bad first character and a count above 16, must leave the 7 in place; one
    // check covers the two.
    EXPECT_EQ(HexTextToValue("x1", &wide, 2), 0);
    EXPECT_EQ(HexTextToValue("11", &wide, 17), 0);
    EXPECT_EQ(wide, 7u);
}

TEST(ConversionHelpers, HexAndDecimalWriters)
{
    char text[16] = {};
    // Only the low four bits of each byte count: 0xAB gives B and 0x7F gives F.
    const uint8_t nibbles[] = {0x01, 0xAB, 0x7F};
    NibblesToHexText(text, nibbles, 3);
    EXPECT_EQ(std::string(text, 3), "1BF");
    const uint32_t v32 = 0x12345678;
    std::memset(text, '.', sizeof text);
    // The five lowest digits of 0x12345678 are written, and the dot after them shows that no
    // terminator follows. Callers have to add their own.
    ValueToHexText(text, &v32, 5);
    EXPECT_EQ(std::string(text, 6), "45678.");
    const uint8_t v8 = 0xC3;
    ValueToHexText(text, &v8, 2);
    EXPECT_EQ(std::string(text, 2), "C3");
    std::memset(text, '.', sizeof text);
    // Counts of 9 and 0 must both be ignored for this helper, leaving the dots alone.
    ValueToHexText(text, &v32, 9);
    ValueToHexText(text, &v32, 0);
    EXPECT_EQ(text[0], '.');
    U16ToHex4(text, 0xBEEF);
    EXPECT_EQ(std::string(text, 4), "BEEF");
    ByteToHex2(text, 0x0A);
    EXPECT_EQ(std::string(text, 2), "0A");

    EXPECT_EQ(BcdToBinary(0x42), 42);
    EXPECT_EQ(BinaryToBcd(42), 0x42);
    EXPECT_EQ(BinaryToBcd(BcdToBinary(0x99)), 0x99);

    uint8_t digits[8] = {};
    const uint16_t v16 = 42;
    // The output holds digit values, not characters, and 10 stands for a blanked leading zero: 42
    // in four places is 10, 10, 4, 2. The last place is never blanked, so zero still shows one 0.
    ValueToDecimalDigits(digits, &v16, 4, true);
    EXPECT_EQ((std::array<uint8_t, 4>{digits[0], digits[1], digits[2], digits[3]}),
              (std::array<uint8_t, 4>{10, 10, 4, 2}));
    const uint16_t zero = 0;
    ValueToDecimalDigits(digits, &zero, 3, true);
    EXPECT_EQ((std::array<uint8_t, 3>{digits[0], digits[1], digits[2]}), (std::array<uint8_t, 3>{10, 10, 0}));
    const uint32_t big = 12345;
    ValueToDecimalDigits(digits, &big, 5, false);
    EXPECT_EQ((std::array<uint8_t, 5>{digits[0], digits[1], digits[2], digits[3], digits[4]}),
              (std::array<uint8_t, 5>{1, 2, 3, 4, 5}));
    const uint8_t over = 123;
    // The first place receives whatever is left: 123 gives 3 in the last place and 12 in the
    // first, which is no single digit.
    ValueToDecimalDigits(digits, &over, 2, false);
    EXPECT_EQ(digits[0], 12); // more digits than positions
    EXPECT_EQ(digits[1], 3);

    uint8_t six[6] = {};
    // 123456 milliseconds are 2 minutes, 3 seconds and 456 thousandths, laid out as 2, 03, 456.
    // With blanking on, 507 keeps only its three thousandths digits.
    const uint32_t lap = 123456;
    TimeToDisplayDigits(six, &lap, false);
    EXPECT_EQ((std::array<uint8_t, 6>{six[0], six[1], six[2], six[3], six[4], six[5]}),
              (std::array<uint8_t, 6>{2, 0, 3, 4, 5, 6}));
    const uint32_t shortLap = 507;
    TimeToDisplayDigits(six, &shortLap, true);
    EXPECT_EQ((std::array<uint8_t, 6>{six[0], six[1], six[2], six[3], six[4], six[5]}),
              (std::array<uint8_t, 6>{10, 10, 10, 5, 0, 7}));
}

TEST(ConversionHelpers, IntToTextKeepsTheLowDigits)
{
    struct Case
    {
        int32_t value;
        int32_t size;
        const char* text;
    };
    // The size includes the terminator and the sign, and the highest digits are dropped first:
    // -12345 in 4 bytes keeps the sign and "45". INT_MIN is tested because its positive value does
    // not fit an int32_t.
    const Case cases[] = {
        {-42, 8, "-42"},      {0, 8, "0"},
        {12345, 4, "345"},    {-12345, 4, "-45"},
        {7, 1, ""},           {-7, 2, "-"},
        {5, 2, "5"},          {INT_MIN, 12, "-2147483648"},
        {INT_MIN, 5, "-648"}, {INT_MAX, 11, "2147483647"},
    };
    for (const Case& c : cases)
    {
        char buffer[16];
        std::memset(buffer, 'z', sizeof buffer);
        EXPECT_EQ(IntToText(c.value, buffer, c.size), static_cast<int32_t>(std::strlen(c.text))) << c.value;
        EXPECT_STREQ(buffer, c.text) << c.value << " in " << c.size;
        // The byte just past the given size must keep its marker; the buffer is larger than the
        // biggest size in the table so that this byte exists.
        EXPECT_EQ(buffer[c.size], 'z') << c.value << " in " << c.size;
    }
    // With size 0 there is no room even for a terminator, so nothing may be written.
    char untouched = 'z';
    EXPECT_EQ(IntToText(5, &untouched, 0), 0);
    EXPECT_EQ(untouched, 'z');
}

TEST(ConversionHelpers, FindTextInBufferTriesEveryStartWithinTheLength)
{
    const char buffer[] = {'a', 'b', 'c', 'd', 'e', 'X', 'Y'}; // no terminator
    struct Case
    {
        const char* pattern;
        size_t length;
        int position; // -1: none
    };
    // A match must lie wholly within the length: "eX" needs index 5, so it is missed with length 5
    // and found at 4 with length 6. Patterns longer than the length must fail without reading past
    // it.
    const Case cases[] = {
        {"", 5, 0},    {"ab", 5, 0}, {"de", 5, 3},  {"abcde", 5, 0},         {"abcdeX", 5, -1}, {"e", 5, 4},
        {"eX", 5, -1}, {"eX", 6, 4}, {"zz", 5, -1}, {"abcdefghijkl", 5, -1}, {"a", 0, -1},      {"XY", 7, 5},
    };
    for (const Case& c : cases)
    {
        const char* found = FindTextInBuffer(buffer, c.pattern, c.length);
        EXPECT_EQ(found == nullptr ? -1 : static_cast<int>(found - buffer), c.position)
            << c.pattern << " in " << c.length;
    }
    // A zero byte ends the search early: "cd" lies within the five bytes but behind the
    // terminator.
    const char stopped[] = "ab\0cd";
    EXPECT_EQ(FindTextInBuffer(stopped, "cd", 5), nullptr);
}

TEST(ConversionHelpers, TextEditing)
{
    char text[] = "aBc-Z\0yy";
    EXPECT_EQ(ToLowerN(text, 2), 2u);
    EXPECT_STREQ(text, "abc-Z");
    // The limit of 100 exceeds the text, so the terminator ends the work after 5 characters. The
    // lower-case y behind it shows that nothing further was changed.
    EXPECT_EQ(ToUpperN(text, 100), 5u);
    EXPECT_STREQ(text, "ABC-Z");
    EXPECT_EQ(text[6], 'y');
    char mixed[] = "mIx 9";
    EXPECT_EQ(ToUpperInPlace(mixed), 5u);
    EXPECT_STREQ(mixed, "MIX 9");

    EXPECT_EQ(CountPrintable("ab\tc\x7f\x80\xff"), 4u);
    char blanks[] = "AB  CD";
    EXPECT_STREQ(CutAtDoubleBlank(blanks), "AB");
    char single[] = "A B C ";
    EXPECT_STREQ(CutAtDoubleBlank(single), "A B C ");

    char field[] = "abcdef";
    const uint8_t width = 5;
    // The first five characters are shifted right by two and padded with blanks: "abc" moves up,
    // "de" is lost, and "f" lies outside the width and stays. When the shift exceeds the width, as
    // in the next case, the text is left alone.
    RightJustify(field, &width, 2);
    EXPECT_STREQ(field, "  abcf");
    char narrow[] = "abc";
    const uint8_t one = 1;
    RightJustify(narrow, &one, 2);
    EXPECT_STREQ(narrow, "abc");
}

TEST(ConversionHelpers, CopyUntilDelimiterBoundsTheCopy)
{
    struct Case
    {
        const char* source;
        uint32_t capacity;
        const char* copied;
    };
    // The capacity includes the terminator, so 4 allows three characters. The tab and the byte
    // 0x80 are left out of the copy and not counted.
    const Case cases[] = {
        {"name;rest", 16, "name"}, {"na\tme\x80;x", 16, "name"}, {"abcdef", 4, "abc"}, {"abc", 1, ""},
        {";abc", 16, ""},          {"abc", 16, "abc"},
    };
    for (const Case& c : cases)
    {
        char output[16];
        std::memset(output, 'z', sizeof output);
        // This argument works both ways: it brings in the capacity and takes back the number of
        // characters copied, so it has to be set again before each call.
        uint32_t capacityLength = c.capacity;
        const uint32_t count = CopyUntilDelimiter(output, c.source, &capacityLength, ';');
        EXPECT_STREQ(output, c.copied) << c.source;
        EXPECT_EQ(count, std::strlen(c.copied)) << c.source;
        EXPECT_EQ(capacityLength, count) << c.source;
    }
    char output = 'z';
    uint32_t none = 0;
    EXPECT_EQ(CopyUntilDelimiter(&output, "abc", &none, ';'), 0u);
    EXPECT_EQ(output, 'z');
}

TEST(ConversionHelpers, ClockTexts)
{
    struct Case
    {
        bool twelve;
        int32_t size, h, m, s;
        const char* text;
        int32_t result;
    };
    // Hours 0 and 12 both show as 12, and negative seconds leave the seconds out. The return
    // values differ: the 12-hour form gives 0, or 1 when the text was cut, as with "11:59:59PM" in
    // 10 bytes. The 24-hour form gives the full text length even when cut, so "13:" still returns
    // 8.
    const Case cases[] = {
        {true, 16, 0, 5, 9, "12:05:09AM", 0},   {true, 16, 13, 5, -1, "01:05PM", 0},
        {true, 16, 12, 0, 0, "12:00:00PM", 0},  {true, 11, 23, 59, 59, "11:59:59PM", 0},
        {true, 10, 23, 59, 59, "11:59:59P", 1}, {true, 4, 1, 2, 3, "01:", 1},
        {false, 16, 13, 5, 9, "13:05:09", 8},   {false, 16, 0, 7, -1, "00:07", 5},
        {false, 4, 13, 5, 9, "13:", 8},
    };
    for (const Case& c : cases)
    {
        // One byte more than the largest size in the table, so the check past the end stays inside
        // the array.
        char buffer[17];
        std::memset(buffer, 'z', sizeof buffer);
        const int32_t result =
            c.twelve ? Clock12Text(buffer, c.size, c.h, c.m, c.s) : Clock24Text(buffer, c.size, c.h, c.m, c.s);
        EXPECT_STREQ(buffer, c.text) << c.h << ":" << c.m << ":" << c.s;
        EXPECT_EQ(result, c.result) << c.text;
        EXPECT_EQ(buffer[c.size], 'z') << c.text;
    }
    EXPECT_EQ(Clock12Text(nullptr, 16, 1, 2, 3), 1);
    EXPECT_EQ(Clock24Text(nullptr, 16, 1, 2, 3), 8);
}
