#include "kel-lib-util-func/src/text/text-conversion.h"

#include "kel-lib-util-func/src/text/text-conversion-utf8.h"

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
    if constexpr (sizeof(wchar_t) == 4)
    {
        EXPECT_EQ(WStringToUtf8(std::wstring(1, static_cast<wchar_t>(0x110000))), "\xEF\xBF\xBD");
    }
    // A UTF-16 pair is one character, also where it reached 32-bit wide text as two units.
    EXPECT_EQ(WStringToUtf8(L"\xD83D\xDE00"), "\xF0\x9F\x98\x80");
}

// Both widths of wide text, whatever wchar_t is here: UTF-16 (as on Windows) and UTF-32.
TEST(TextConversion, CharactersAboveTheBasicPlaneInBothWidths)
{
    struct Case
    {
        std::string utf8;
        std::u16string utf16;
        std::u32string utf32;
    };
    const Case cases[] = {
        {"\xF0\x9F\x98\x80", u"\U0001F600", U"\U0001F600"},
        {"\xF0\x90\x80\x80", u"\U00010000", U"\U00010000"},
        {"\xF4\x8F\xBF\xBF", u"\U0010FFFF", U"\U0010FFFF"},
        {"\xEF\xBF\xBF", u"\uFFFF", U"\uFFFF"},
        {"a\xF0\x9F\x98\x80\xE2\x82\xAC\xF0\x9F\x98\x81z", u"a\U0001F600\u20AC\U0001F601z",
         U"a\U0001F600\u20AC\U0001F601z"},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(textcodec::FromUtf8<char16_t>(c.utf8), c.utf16) << c.utf8;
        EXPECT_EQ(textcodec::FromUtf8<char32_t>(c.utf8), c.utf32) << c.utf8;
        EXPECT_EQ(textcodec::ToUtf8<char16_t>(c.utf16), c.utf8) << c.utf8;
        EXPECT_EQ(textcodec::ToUtf8<char32_t>(c.utf32), c.utf8) << c.utf8;
        EXPECT_EQ(textcodec::ConvertWide<char16_t>(std::u32string_view(c.utf32)), c.utf16) << c.utf8;
        EXPECT_EQ(textcodec::ConvertWide<char32_t>(std::u16string_view(c.utf16)), c.utf32) << c.utf8;
        // The library's own wide text, in whichever width it has.
        const std::wstring wide = Utf8ToWString(c.utf8);
        EXPECT_EQ(wide.size(), sizeof(wchar_t) == 2 ? c.utf16.size() : c.utf32.size());
        EXPECT_EQ(WStringToUtf8(wide), c.utf8);
    }
    EXPECT_EQ(Utf8ToWString("\xF0\x9F\x98\x80"), L"\U0001F600");
    EXPECT_EQ(WStringToUtf8(L"\U0010FFFF"), "\xF4\x8F\xBF\xBF");
}

// A surrogate on its own, or a pair in the wrong order, is no character: U+FFFD, one per unit.
TEST(TextConversion, LoneAndReversedSurrogatesAreReplaced)
{
    const std::string r = "\xEF\xBF\xBD";
    struct Case
    {
        std::u16string units;
        std::string utf8;
    };
    const Case cases[] = {
        {{0xD83D}, r},
        {{0xDE00}, r},
        {{u'a', 0xD83D, u'b'}, "a" + r + "b"},
        {{0xDE00, 0xD83D}, r + r},                                 // reversed
        {{0xD83D, 0xD83D, 0xDE00}, r + "\xF0\x9F\x98\x80"},        // a second high one starts the pair
        {{0xD83D, 0xDE00, 0xDE00}, "\xF0\x9F\x98\x80" + r},        // a low one left over
        {{u'x', 0xDBFF, 0xDFFF, 0xDC00}, "x\xF4\x8F\xBF\xBF" + r}, // the last pair, then a stray half
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(textcodec::ToUtf8<char16_t>(c.units), c.utf8) << c.units.size() << " units";
        std::u32string utf32(c.units.begin(), c.units.end());
        EXPECT_EQ(textcodec::ToUtf8<char32_t>(utf32), c.utf8) << c.units.size() << " units";
        EXPECT_EQ(WStringToUtf8(std::wstring(c.units.begin(), c.units.end())), c.utf8) << c.units.size() << " units";
        // Between the widths the same rule holds.
        EXPECT_EQ(textcodec::ToUtf8<char32_t>(textcodec::ConvertWide<char32_t>(std::u16string_view(c.units))), c.utf8);
    }
    // Going to UTF-8 and back leaves only characters: no half of a pair survives.
    EXPECT_EQ(textcodec::FromUtf8<char16_t>(textcodec::ToUtf8<char16_t>(u"a\xDE00\xD83D")), u"a\uFFFD\uFFFD");
}

TEST(TextConversion, SystemCodePageIsUtf8)
{
    if (platform::SystemCodePage() != platform::kCodePageUtf8)
        GTEST_SKIP() << "the system's narrow text is not UTF-8 here";
    const std::string text = "caf\xC3\xA9 \xE2\x82\xAC";
    EXPECT_EQ(AnsiToWString(text), L"caf\u00E9 \u20AC");
    EXPECT_EQ(WStringToAnsi(L"caf\u00E9 \u20AC"), text);
    EXPECT_EQ(AnsiToUtf8(text), text);
    EXPECT_EQ(AnsiToUtf8(text), WStringToUtf8(AnsiToWString(text)));
    EXPECT_EQ(Utf8ToAnsi(text), text);
    // The two-step conversions pass through wide text, so a stray byte comes out replaced.
    EXPECT_EQ(AnsiToUtf8("a\xFF"), "a\xEF\xBF\xBD");
}

// Whatever the system's code page is: a text it holds goes there and back unchanged.
TEST(TextConversion, SystemCodePageRoundTrips)
{
    const std::wstring text = L"caf\u00E9";
    std::string narrow;
    if (!platform::WideToCodePage(platform::SystemCodePage(), text, true, narrow))
        GTEST_SKIP() << "the system's code page has no e acute";
    EXPECT_EQ(WStringToAnsi(text), narrow);
    EXPECT_EQ(AnsiToWString(narrow), text);
    EXPECT_EQ(AnsiToUtf8(narrow), "caf\xC3\xA9");
    EXPECT_EQ(Utf8ToAnsi("caf\xC3\xA9"), narrow);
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
