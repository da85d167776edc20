/*
 * Pins down the conversions between numbers and text with literal pairs. Reading takes the number
 * at the start of the text and gives zero when there is none, so the caller cannot tell "abc" from
 * "0"; the predicates are much stricter about what counts as a number. Writing is compared
 * character by character, including precision and zero padding. The wide and narrow forms are
 * expected to agree except for byte sizes, where only the narrow one has a plural.
 */
#include "kel-lib-util-func/src/text/number-text.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

TEST(NumberText, ReadingFloatingPoint)
{
    struct Case
    {
        const wchar_t* text;
        double value;
    };
    // Leading white space is skipped and reading stops at the first character that does not fit.
    // The decimal sign is a point, so "1,5" gives 1, and hex is not read, so "0x10" gives the 0
    // before the x.
    const Case cases[] = {
        {L"  3.25xyz", 3.25}, {L"abc", 0},  {L"", 0},    {L"1e3", 1000},  {L"-0.5", -0.5},
        {L"+7", 7},           {L".5", 0.5}, {L"1,5", 1}, {L"\t\n12", 12}, {L"0x10", 0},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(WStringToDouble(c.text), c.value) << "wide";
        // Copying character by character is enough because the texts are plain ASCII.
        std::wstring w = c.text;
        EXPECT_EQ(StringToDouble(std::string(w.begin(), w.end())), c.value) << "narrow";
    }
    EXPECT_FLOAT_EQ(WStringToFloat(L"2.5f"), 2.5f);
    EXPECT_FLOAT_EQ(StringToFloat("-1.25"), -1.25f);
}

TEST(NumberText, ReadingIntegers)
{
    EXPECT_EQ(WStringToLong(L"2147483647"), 2147483647);
    EXPECT_EQ(WStringToLong(L"-2147483648"), std::numeric_limits<int32_t>::min());
    EXPECT_EQ(StringToLong(" -12abc"), -12);
    EXPECT_EQ(StringToLong("x12"), 0);
    // The result is unsigned, so -1 wraps to 2^32 - 1 instead of being refused.
    EXPECT_EQ(WStringToInt(L"-1"), 4294967295u);
    EXPECT_EQ(StringToInt("4294967295"), 4294967295u);
    EXPECT_EQ(WStringToInt64(L"-9223372036854775808"), std::numeric_limits<int64_t>::min());
    EXPECT_EQ(StringToInt64("123456789012"), 123456789012LL);
    EXPECT_EQ(WStringToUInt64(L"18446744073709551615"), std::numeric_limits<uint64_t>::max());
    // Reading stops at the point; the fraction is dropped, not rounded.
    EXPECT_EQ(StringToUInt64("42.9"), 42u);
    EXPECT_EQ(HexWStringToUInt(L"ff"), 255u);
    EXPECT_EQ(HexWStringToUInt(L"FF"), 255u);
    EXPECT_EQ(HexWStringToUInt(L"0x1A"), 26u);
    EXPECT_EQ(HexStringToUInt("deadBEEF"), 0xDEADBEEFu);
    EXPECT_EQ(HexStringToUInt("g1"), 0u);
}

TEST(NumberText, WritingFloatingPoint)
{
    // Without a precision, six significant digits are written and trailing zeros dropped, as with
    // %g. 1234567 needs seven digits, so it is rounded and changes to an exponent.
    EXPECT_EQ(DoubleToWString(0.1), L"0.1");
    EXPECT_EQ(DoubleToWString(1234567.0), L"1.23457e+06");
    EXPECT_EQ(DoubleToWString(100.0), L"100");
    EXPECT_EQ(DoubleToString(-0.000012345), "-1.2345e-05");
    // The last argument decides what the precision counts: decimals when true, significant digits
    // when false. Two therefore gives 3.14 or 3.1. A negative precision falls back to six.
    EXPECT_EQ(DoubleToWStringPrec(3.14159, 2, true), L"3.14");
    EXPECT_EQ(DoubleToWStringPrec(3.14159, 2, false), L"3.1");
    EXPECT_EQ(DoubleToWStringPrec(3.14159, -1, true), L"3.141590");
    // 2.5 is an exact tie and goes to the even neighbour, 2.
    EXPECT_EQ(DoubleToStringPrec(2.5, 0, true), "2");
    EXPECT_EQ(DoubleToStringPrec(1234.5, -3, false), "1234.5");
    EXPECT_EQ(FloatToWStringFixed(1.5f), L"1.500000");
    EXPECT_EQ(FloatToStringFixed(-0.25f), "-0.250000");
    EXPECT_EQ(FloatToWStringPrec(0.1f, 10, true), L"0.1000000015"); // widened to 64 bits first
    EXPECT_EQ(FloatToStringPrec(0.1f, 3, false), "0.1");
}

TEST(NumberText, WritingIntegers)
{
    // Written as a subtraction because 2147483648 does not fit an int, so the minimum cannot be
    // spelled as one negated int literal.
    EXPECT_EQ(IntToWString(-2147483647 - 1), L"-2147483648");
    EXPECT_EQ(IntToString(0), "0");
    EXPECT_EQ(Int64ToWString(std::numeric_limits<int64_t>::min()), L"-9223372036854775808");
    EXPECT_EQ(Int64ToString(42), "42");
    EXPECT_EQ(UInt64ToWString(std::numeric_limits<uint64_t>::max()), L"18446744073709551615");
    EXPECT_EQ(ULongLongToString(7), "7");
    EXPECT_EQ(ULongLongToWString(8), L"8");
    EXPECT_EQ(UInt64ToString(std::numeric_limits<uint64_t>::max()), "18446744073709551615");
    EXPECT_EQ(UIntToWString(4294967295u), L"4294967295");
    EXPECT_EQ(UIntToString(3), "3");
    // The width is a minimum: shorter numbers are filled with zeros and longer ones are never cut.
    EXPECT_EQ(UIntToWStringZeroPadded(7, 3), L"007");
    EXPECT_EQ(UIntToWStringZeroPadded(12345, 3), L"12345");
    EXPECT_EQ(UIntToStringZeroPadded(5, 0), "5");
    // The zeros go in front of the whole text, sign included: "-5" has two characters, so a width
    // of 4 puts two zeros before the minus.
    EXPECT_EQ(IntToWStringZeroPadded(-5, 4), L"00-5");
    EXPECT_EQ(IntToWStringZeroPadded(5, -3), L"5");
    EXPECT_EQ(UIntToHexWString(255, 4), L"00ff");
    EXPECT_EQ(UIntToHexString(0xABCDEF12u, 2), "abcdef12");
    EXPECT_EQ(UIntToHexString(0, 0), "0");
    EXPECT_EQ(BoolToWString(true), L"1");
    EXPECT_EQ(BoolToString(false), "0");
    // The last argument is placed between the first text and the number, not at the end.
    EXPECT_EQ(JoinWithZeroPaddedInt(L"a", -5, 4, L"b"), L"ab00-5");
    EXPECT_EQ(JoinWithZeroPaddedUInt(L"run", 7, 3, L"_"), L"run_007");
}

TEST(NumberText, ByteSizes)
{
    struct Case
    {
        uint64_t n;
        const char* narrow;
        const wchar_t* wide;
    };
    // Units change at powers of 1024, so 1023 is still in bytes. TB is the largest, so the
    // greatest 64-bit value, just under 2^64, is divided by 2^40 and comes out as 2^24 of them.
    const Case cases[] = {
        {0, "0 byte", L"0 byte"},
        {1, "1 byte", L"1 byte"},
        {2, "2 bytes", L"2 byte"},
        {1023, "1023 bytes", L"1023 byte"},
        {1024, "1.00 kB", L"1.00 kB"},
        {1536, "1.50 kB", L"1.50 kB"},
        {1048576, "1.00 MB", L"1.00 MB"},
        {(1ULL << 30) * 3, "3.00 GB", L"3.00 GB"},
        {(1ULL << 40) + (1ULL << 39), "1.50 TB", L"1.50 TB"},
        {std::numeric_limits<uint64_t>::max(), "16777216.00 TB", L"16777216.00 TB"},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(ByteSizeToString(c.n), c.narrow) << c.n;
        EXPECT_EQ(ByteSizeToWString(c.n), c.wide) << c.n;
    }
}

TEST(NumberText, Predicates)
{
    // Only the exact one-character text "0" is zero here. Nothing is parsed, so the empty text,
    // "00" and even "false" count as not zero.
    EXPECT_TRUE(IsNotZeroText(L""));
    EXPECT_FALSE(IsNotZeroText(L"0"));
    for (const wchar_t* t : {L"00", L"0.0", L" 0", L"false", L"1"})
        EXPECT_TRUE(IsNotZeroText(t));
    EXPECT_FALSE(IsNotZeroString("0"));
    EXPECT_TRUE(IsNotZeroString(""));

    // Accepted are an optional sign, digits, and a point that must be followed by at least one
    // digit. That is why ".5" passes and "1." does not, and blanks and exponents are refused.
    for (const char* t : {"12", "+12", "-0.5", ".5", "007", "0", "-.5", "+0.000"})
    {
        EXPECT_TRUE(IsNumberString(t)) << t;
        std::string s = t;
        EXPECT_TRUE(IsNumberWString(std::wstring(s.begin(), s.end()))) << t;
    }
    for (const char* t : {"", "1.", "1e5", " 1", "1 ", "1,5", "-", "+", ".", "1.2.3", "--1", "0x1"})
    {
        EXPECT_FALSE(IsNumberString(t)) << t;
        std::string s = t;
        EXPECT_FALSE(IsNumberWString(std::wstring(s.begin(), s.end()))) << t;
    }
    EXPECT_FALSE(IsNumberWString(L"\u0661")); // a non-ASCII digit is not a digit here
}

TEST(NumberText, HexStringToBytes)
{
    // The 99 already in the vector shows that the bytes are appended.
    std::vector<uint8_t> bytes = {99};
    EXPECT_TRUE(HexStringToBytes("0aFF10", bytes));
    EXPECT_EQ(bytes, (std::vector<uint8_t>{99, 10, 255, 16}));

    bytes.clear();
    // A pair is read up to its first character that is no hex digit: "zz" gives 0 and "4g" gives
    // 4. Such pairs do not make the call report failure; only an odd length does in these cases.
    EXPECT_TRUE(HexStringToBytes("zz4g", bytes));
    EXPECT_EQ(bytes, (std::vector<uint8_t>{0, 4}));

    // An odd length keeps the complete pairs and reports the lone digit; nothing is thrown.
    bytes.clear();
    EXPECT_FALSE(HexStringToBytes("abc", bytes));
    EXPECT_EQ(bytes, (std::vector<uint8_t>{0xAB}));
    bytes.clear();
    EXPECT_FALSE(HexStringToBytes("f", bytes));
    EXPECT_TRUE(bytes.empty());
    EXPECT_TRUE(HexStringToBytes("", bytes));
    EXPECT_TRUE(bytes.empty());
}
