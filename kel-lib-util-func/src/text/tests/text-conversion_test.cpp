#include "kel-lib-util-func/src/text/text-conversion.h"

#include "platform/codepage.h"

#include <gtest/gtest.h>

using namespace std::string_literals;

TEST(TextConversion, EmptyInputGivesEmptyOutput)
{
    EXPECT_EQ(AnsiToWString(""), L"");
    EXPECT_EQ(AnsiToUtf8(""), "");
    EXPECT_EQ(WStringToAnsi(L""), "");
    EXPECT_EQ(WStringToUtf8(L""), "");
    EXPECT_EQ(Utf8ToAnsi(""), "");
    EXPECT_EQ(Utf8ToWString(""), L"");
    EXPECT_EQ(CopyWString(L""), L"");
}

TEST(TextConversion, Utf8RoundTrips)
{
    struct Case
    {
        std::string utf8;
        std::wstring wide;
    };
    const Case cases[] = {
        {"abc", L"abc"},
        {"a\0b"s, L"a\0b"s}, // an inner NUL is a character like any other
        {"\xC3\xA9", L"\u00E9"},
        {"\xE2\x82\xAC", L"\u20AC"},
        {"\xF0\x9F\x98\x80", L"\U0001F600"},
        {"\xEF\xBF\xBF", L"\uFFFF"},
        {"\xF4\x8F\xBF\xBF", L"\U0010FFFF"},
        {"\xC2\x80", L"\u0080"},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(Utf8ToWString(c.utf8), c.wide) << c.utf8;
        EXPECT_EQ(WStringToUtf8(c.wide), c.utf8) << c.utf8;
    }
}

TEST(TextConversion, MalformedInputBecomesReplacementCharacters)
{
    struct Case
    {
        std::string utf8;
        std::wstring wide;
    };
    const Case cases[] = {
        {"a\xFF"
         "b",
         L"a\uFFFDb"},
        {"\xC3", L"\uFFFD"}, // cut short at the end
        {"\xC3"
         "A",
         L"\uFFFDA"},                  // the byte that breaks a sequence is kept
        {"\xC0\xAF", L"\uFFFD\uFFFD"}, // overlong
        {"\xE0\x80\xAF", L"\uFFFD\uFFFD\uFFFD"},
        {"\xED\xA0\x80", L"\uFFFD\uFFFD\uFFFD"},           // an encoded surrogate
        {"\xF4\x90\x80\x80", L"\uFFFD\uFFFD\uFFFD\uFFFD"}, // beyond U+10FFFF
        {"\xE2\x82", L"\uFFFD"},                           // one maximal part, one replacement
        {"\x80\x80", L"\uFFFD\uFFFD"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Utf8ToWString(c.utf8), c.wide) << "case of " << c.utf8.size() << " bytes";

    EXPECT_EQ(WStringToUtf8(L"x\xD800y"), "x\xEF\xBF\xBDy");
    EXPECT_EQ(WStringToUtf8(std::wstring(1, static_cast<wchar_t>(0x110000))), "\xEF\xBF\xBD");
    // A UTF-16 pair that reached wide text as two units is one character.
    EXPECT_EQ(WStringToUtf8(L"\xD83D\xDE00"), "\xF0\x9F\x98\x80");
}

TEST(TextConversion, SystemCodePageIsUtf8)
{
    ASSERT_EQ(platform::SystemCodePage(), platform::kCodePageUtf8);
    const std::string text = "caf\xC3\xA9 \xE2\x82\xAC";
    EXPECT_EQ(AnsiToWString(text), L"caf\u00E9 \u20AC");
    EXPECT_EQ(WStringToAnsi(L"caf\u00E9 \u20AC"), text);
    EXPECT_EQ(AnsiToUtf8(text), text);
    EXPECT_EQ(AnsiToUtf8(text), WStringToUtf8(AnsiToWString(text)));
    EXPECT_EQ(Utf8ToAnsi(text), text);
    // The two-step conversions pass through wide text, so a stray byte comes out replaced.
    EXPECT_EQ(AnsiToUtf8("a\xFF"), "a\xEF\xBF\xBD");
}

TEST(TextConversion, ShiftJis)
{
    EXPECT_EQ(ShiftJisToWString("\x82\xA0"), L"\u3042\0"s);
    EXPECT_EQ(ShiftJisToWString("abc\x83\x41"), L"abc\u30A2\0"s);
    // Code page 932 maps 0x5C to the backslash, as the Windows table does.
    EXPECT_EQ(ShiftJisToWString("\\"), L"\\\0"s);
    // Read up to the first NUL only.
    EXPECT_EQ(ShiftJisToWString("ab\0\x82\xA0"s), L"ab\0"s);
    // Strict: an invalid or incomplete sequence fails the whole conversion.
    EXPECT_EQ(ShiftJisToWString("a\x82"), L"\0"s);
    EXPECT_EQ(ShiftJisToWString("\x82\x20"), L"\0"s);
    EXPECT_EQ(ShiftJisToWString("\xFF"), L"\0"s);
    EXPECT_EQ(ShiftJisToWString(""), L"\0"s);
}

TEST(TextConversion, NamedCodePages)
{
    std::wstring wide;
    EXPECT_TRUE(platform::CodePageToWide(1252, "\x80\xE9", true, wide));
    EXPECT_EQ(wide, L"\u20AC\u00E9");
    std::string narrow;
    EXPECT_TRUE(platform::WideToCodePage(1252, L"\u00E9", true, narrow));
    EXPECT_EQ(narrow, "\xE9");
    EXPECT_FALSE(platform::WideToCodePage(1252, L"\u3042", true, narrow));
    EXPECT_EQ(narrow, "");
    EXPECT_TRUE(platform::WideToCodePage(1252, L"a\u3042b", false, narrow));
    EXPECT_EQ(narrow, "a?b");
    EXPECT_TRUE(platform::CodePageToWide(932, "a\x82", false, wide));
    EXPECT_EQ(wide, L"a\uFFFD");
    EXPECT_FALSE(platform::CodePageToWide(4242424, "a", false, wide));
}

TEST(TextConversion, CopyIsIndependent)
{
    std::wstring a = L"text";
    std::wstring b = CopyWString(a);
    a[0] = L'n';
    EXPECT_EQ(b, L"text");
}
