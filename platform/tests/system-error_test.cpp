#include "platform/system-error.h"

#include <cerrno>
#include <gtest/gtest.h>

TEST(SystemError, KnownCodeHasTextWithLineEnd)
{
    std::wstring t = platform::ErrorText(ENOENT);
    ASSERT_FALSE(t.empty());
    EXPECT_EQ(t.back(), L'\n');
}

TEST(SystemError, CodeWithoutMessageGivesEmptyText)
{
    for (int code : {-1, 4000, 123456})
        EXPECT_TRUE(platform::ErrorText(code).empty()) << code;
}
