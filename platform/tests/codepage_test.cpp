// The system's narrow text as wide text.
#include "platform/codepage.h"

#include "platform/fs.h"

#include <gtest/gtest.h>

TEST(CodePage, SystemTextToWide)
{
    std::wstring wide = L"left over";
    EXPECT_TRUE(platform::SystemTextToWide("", wide));
    EXPECT_EQ(wide, L"");
    EXPECT_TRUE(platform::SystemTextToWide("C:\\a b/run.tlm", wide));
    EXPECT_EQ(wide, L"C:\\a b/run.tlm");
    // What the system's code page holds comes back from it as it went there.
    size_t held = 0;
    for (const wchar_t* text : {L"caf\u00E9", L"\u20AC 5", L"\u3042\u30A2", L"\U0001F600"})
    {
        std::string narrow;
        if (!platform::WideToCodePage(platform::SystemCodePage(), text, true, narrow))
            continue;
        ++held;
        EXPECT_TRUE(platform::SystemTextToWide(narrow, wide));
        EXPECT_EQ(wide, text);
    }
    EXPECT_GT(held, 0u);
}

#ifndef _WIN32
// Narrow text here is UTF-8 read as paths are: a byte that is not UTF-8 keeps its identity, so the
// text names the same file.
TEST(CodePage, SystemTextKeepsBytesThatAreNotUtf8)
{
    std::wstring wide;
    EXPECT_TRUE(platform::SystemTextToWide("a\xFF\xC3/\xC3\xA9", wide));
    EXPECT_EQ(platform::fs::ToSystemPath(wide), "a\xFF\xC3/\xC3\xA9");
    EXPECT_EQ(wide.substr(wide.size() - 2), L"/\u00E9");
}
#endif
