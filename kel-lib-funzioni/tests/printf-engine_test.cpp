/*
 * Checks a small printf engine on its three ways out: into a sized buffer, through a cursor, and
 * character by character to an installed callback, which also carries the hex dump. The engine
 * returns the length the full text would have, even when part of it is cut or dropped. Its rules
 * differ from the standard ones in places, so most results are fixed strings, and snprintf serves
 * as the reference just for formats where both agree. The callback is global state, which its test
 * clears at the end.
 */
#include "kel-lib-funzioni/src/printf-engine.h"

#include <climits>
#include <cstdio>
#include <gtest/gtest.h>
#include <string>

namespace
{
// The callback receives a character and nothing else, so the text has to be gathered in a variable
// that outlives the call; clear it before a new comparison.
std::string gCollected;
void Collect(char c) { gCollected += c; }

// Also checks that the returned count equals the stored length. That holds only for uncut text, so
// a case must stay below 128 characters.
std::string Format(const char* format, ...)
{
    char buffer[128];
    va_list args;
    va_start(args, format);
    const int32_t count = FormatIntoBufferV(buffer, sizeof buffer, format, args);
    va_end(args);
    EXPECT_EQ(count, static_cast<int32_t>(std::string(buffer).size())) << format;
    return buffer;
}

// Returns what this one call produced, whereas cursor.count keeps the running total, so the two
// can be compared.
int32_t FormatWithCursor(SPrintfCursor& cursor, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    const int32_t produced = PrintfEngine(format, args, &cursor);
    va_end(args);
    return produced;
}

struct Case
{
    // Holds a copy of the text, because the buffer it was formatted in is gone once Format
    // returns.
    std::string got;
    const char* expected;
};
} // namespace

// Every conversion, flag and width rule of the engine, including where it departs from printf.
TEST(PrintfEngine, ConversionsFlagsAndWidths)
{
    const Case cases[] = {
        {Format("%5d", 42), "   42"},
        {Format("%-5d|", 42), "42   |"},
        {Format("%05d", 42), "00042"},
        {Format("%05d", -42), "00-42"},
        {Format("%-5d|", -42), "-42  |"},
        {Format("%x", 255), "ff"},
        {Format("%X", 255), "FF"},
        {Format("%p", 255), "FF"},
        {Format("%P", 255), "FF"},
        {Format("%b", 5), "101"},
        {Format("%o", 8), "10"},
        {Format("%u", -1), "4294967295"},
        {Format("%d", INT_MIN), "-2147483648"},
        {Format("%d", 0), "0"},
        {Format("%D", 7), "7"},
        {Format("%08X", 0xBEEF), "0000BEEF"},
        {Format("%lX", 0x123456789ABCDEF0L), "9ABCDEF0"},
        {Format("%ld", -5L), "-5"},
        {Format("%b", -1), "1111111111111111"}, // 16 digits at most
        {Format("%c", 65), "A"},
        {Format("%5c|", 0x141), "A|"}, // low byte, width ignored
        {Format("%5s", "ab"), "   ab"},
        {Format("%-5s|", "ab"), "ab   |"},
        {Format("%05s", "ab"), "   ab"}, // strings are padded with blanks only
        {Format("%2s", "abcdef"), "abcdef"},
        {Format("%s", static_cast<const char*>(nullptr)), "(null)"},
        {Format("%%"), "%"},
        {Format("%.2f", 1.5), ".2f"},
        {Format("%f"), "f"},
        {Format("a%"), "a"},
        {Format("a%5"), "a"},
        {Format("%s=%s|\r\n", "key", "value"), "key=value|\r\n"},
        {Format("%s=0x%X|\r\n", "key", 0x1A), "key=0x1A|\r\n"},
        {Format("%s=%d.%06d|\r\n", "key", 3, 25), "key=3.000025|\r\n"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.got, c.expected);
}

TEST(PrintfEngine, CutOutputIsTerminatedAndCountsTheWholeLength)
{
    // Filled with a marker so that a byte written past the stated size can be seen.
    char buffer[8] = "zzzzzzz";
    // Size 6 leaves room for five characters and the terminator, yet the count is the full 8.
    EXPECT_EQ(FormatIntoBuffer(buffer, 6, "%s", "abcdefgh"), 8);
    EXPECT_STREQ(buffer, "abcde");
    EXPECT_EQ(buffer[6], 'z');

    // A size of 1 holds just the terminator, a size of 0 touches nothing, and a null buffer merely
    // counts.
    EXPECT_EQ(FormatIntoBuffer(buffer, 1, "%d", 12345), 5);
    EXPECT_STREQ(buffer, "");
    buffer[0] = 'q';
    EXPECT_EQ(FormatIntoBuffer(buffer, 0, "%d", 12345), 5);
    EXPECT_EQ(buffer[0], 'q');
    EXPECT_EQ(FormatIntoBuffer(nullptr, 10, "abc"), 3);
}

// A cursor near the top of the count range: the count stops at the largest int rather than
// overflowing, and nothing more is stored.
TEST(PrintfEngine, CountSaturatesAtTheLargestInt)
{
    char buffer[8] = "zzzzzzz";
    // The total starts 2 below the limit while six characters follow, so adding without a check
    // would overflow a signed int.
    SPrintfCursor cursor{buffer, 7, INT32_MAX - 2};
    EXPECT_EQ(FormatWithCursor(cursor, "%s", "abcdef"), 6);
    EXPECT_EQ(cursor.count, INT32_MAX);
    EXPECT_EQ(cursor.position, buffer);
    EXPECT_EQ(buffer[0], 'z');
}

// The engine matches snprintf wherever their rules agree: decimal and hexadecimal with widths.
TEST(PrintfEngine, AgreesWithSnprintfOnPlainIntegers)
{
    const int values[] = {0, 1, -1, 9, 10, 255, -255, 65535, 123456789, INT_MAX, INT_MIN + 1};
    // Zero padding is tried with %X and not with %d, because the engine puts the zeros before the
    // sign: %05d of -42 gives 00-42.
    const char* formats[] = {"%d", "%u", "%x", "%X", "%o", "%12d", "%-12u|", "%012X"};
    for (const char* format : formats)
    {
        for (int v : values)
        {
            char expected[64];
            std::snprintf(expected, sizeof expected, format, v);
            EXPECT_EQ(Format(format, v), expected) << format << " of " << v;
        }
    }
}

TEST(PrintfEngine, CallbackOutputAndHexDump)
{
    gCollected.clear();
    SetOutputCallback(nullptr);
    // With no callback the text is dropped but still counted: "dropped 1" has 9 characters.
    EXPECT_EQ(PrintToOutput("dropped %d", 1), 9);
    const unsigned char abc[] = {0x41, 0x42, 0x43};
    HexDump(abc, 256, sizeof abc);
    EXPECT_EQ(gCollected, "");

    SetOutputCallback(Collect);
    EXPECT_EQ(PrintToOutput("%03d;", 7), 4);
    EXPECT_EQ(gCollected, "007;");

    gCollected.clear();
    HexDump(abc, 256, sizeof abc);
    EXPECT_EQ(gCollected, "00000100  41 42 43   ABC\r\n");

    gCollected.clear();
    // Nine bytes force a second row, since a row holds eight. The address wraps from FFFFFFF8 to
    // 00000000, and bytes outside the printable ASCII range show as dots while the blank stays
    // itself.
    const unsigned char bytes[] = {'0', '1', '2', '3', 0x00, 0x7F, 0x80, ' ', 'z'};
    HexDump(bytes, 0xFFFFFFF8u, sizeof bytes);
    EXPECT_EQ(gCollected, "FFFFFFF8  30 31 32 33 00 7F 80 20   0123... \r\n"
                          "00000000  7A   z\r\n");
    // The callback stays installed until replaced, so later tests would otherwise keep writing
    // into gCollected.
    SetOutputCallback(nullptr);
}
