/*
 * Checks conversions between narrow code pages and wide text, strict and lenient: the system's own
 * page, code page 932 and UTF-8.
 */
#include "platform/codepage.h"

#include <gtest/gtest.h>
#if defined(_WIN32)
#include <windows.h>
#endif

using namespace std::string_literals;

TEST(CodePage, TheSystemsNarrowEncoding)
{
#if defined(_WIN32)
    EXPECT_EQ(platform::SystemCodePage(), ::GetACP()) << "the ANSI code page";
#else
    EXPECT_EQ(platform::SystemCodePage(), platform::kCodePageUtf8);
#endif
    std::wstring wide;
    std::string narrow;
    ASSERT_TRUE(platform::CodePageToWide(platform::SystemCodePage(), "Path 1", true, wide));
    EXPECT_EQ(wide, L"Path 1");
    ASSERT_TRUE(platform::WideToCodePage(platform::SystemCodePage(), wide, true, narrow));
    EXPECT_EQ(narrow, "Path 1");
}

// Whatever the system's own replacement, a sequence a page cannot read becomes U+FFFD when not
// strict, and fails the whole text when strict.
TEST(CodePage, UnreadableSequences)
{
    // In 932 the byte 0x82 begins a two-byte character: alone at the end it is unreadable,
    // followed by 0xA0 it is U+3042.
    struct Case
    {
        unsigned page;
        std::string text;
        std::wstring lenient;
    } cases[] = {
        {932, "a\x82"s, L"a\uFFFD"},
        {932, "\x82\xA0z"s, L"\u3042z"},
        {platform::kCodePageUtf8, "a\xFF"s, L"a\uFFFD"},
        {platform::kCodePageUtf8, "\xC3\xA9"s, L"\u00E9"},
    };
    for (const Case& c : cases)
    {
        // Old content, which the conversion must replace and not append to.
        std::wstring wide = L"x";
        EXPECT_TRUE(platform::CodePageToWide(c.page, c.text, false, wide)) << c.page;
        EXPECT_EQ(wide, c.lenient) << c.page;
        // A replacement character in the expected text marks the input as unreadable, so strict
        // mode must refuse it and leave the output empty.
        const bool valid = c.lenient.find(L'\uFFFD') == std::wstring::npos;
        EXPECT_EQ(platform::CodePageToWide(c.page, c.text, true, wide), valid) << c.page;
        EXPECT_TRUE(valid || wide.empty()) << c.page;
    }
    std::string narrow;
    EXPECT_FALSE(platform::WideToCodePage(932, L"\u00E9", true, narrow)) << "932 has no e acute";
    // A best-fit conversion could turn U+0101 into a plain a; a question mark is wanted.
    EXPECT_TRUE(platform::WideToCodePage(932, L"a\u0101", false, narrow));
    EXPECT_EQ(narrow, "a?") << "no look-alike";
}
