#include "platform/system-error.h"

#include <cerrno>
#include <cstring>
#include <gtest/gtest.h>
#include <set>
#include <string>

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

#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 32))
// The library's own table of codes with a message agrees with the C library where it has one.
TEST(SystemError, CodesWithTextAreTheSystemsNamedCodes)
{
    for (int code = -2; code < 300; ++code)
        EXPECT_EQ(platform::ErrorText(code).empty(), code != 0 && strerrorname_np(code) == nullptr) << code;
}
#endif

TEST(SystemError, CausesAndTexts)
{
    using platform::SysError;
    const SysError all[] = {SysError::None,        SysError::NotFound,     SysError::AccessDenied, SysError::Exists,
                            SysError::NoSpace,     SysError::FileTooLarge, SysError::TooManyFiles, SysError::NotRegular,
                            SysError::NameTooLong, SysError::Busy,         SysError::OutOfMemory,  SysError::Invalid,
                            SysError::Stale,       SysError::Other};
    std::set<std::string> texts;
    for (SysError e : all)
    {
        const std::string text = platform::SysErrorText(e);
        EXPECT_FALSE(text.empty());
        EXPECT_TRUE(texts.insert(text).second) << text << " names two causes";
        // A cause turned into a system code comes back as itself.
        EXPECT_EQ(platform::ToSysError(platform::ToErrorCode(e)), e) << text;
    }
    EXPECT_STREQ(platform::SysErrorText(SysError::NotFound), "not found");
    EXPECT_EQ(platform::ToSysError(ENOTDIR), SysError::NotFound);
    EXPECT_EQ(platform::ToSysError(EROFS), SysError::AccessDenied);
    EXPECT_EQ(platform::ToSysError(EDQUOT), SysError::NoSpace);
    EXPECT_EQ(platform::ToSysError(ESTALE), SysError::Stale);
    // A file size limit is not a full disk, and the system's table of open files is full as the
    // process's own is.
    EXPECT_EQ(platform::ToSysError(EFBIG), SysError::FileTooLarge);
    EXPECT_EQ(platform::ToSysError(ENFILE), SysError::TooManyFiles);
    EXPECT_STREQ(platform::SysErrorText(SysError::TooManyFiles), "too many open files");
    EXPECT_EQ(platform::ToSysError(123456), SysError::Other);
    errno = ENOMEM;
    EXPECT_EQ(platform::LastSysError(), SysError::OutOfMemory);
    // A failure keeps the system's own code beside its cause.
    errno = EDQUOT;
    const platform::SysFailure last = platform::LastSysFailure();
    EXPECT_EQ(last.cause, SysError::NoSpace);
    EXPECT_EQ(last.code, EDQUOT);
    EXPECT_EQ(platform::FailureOf(SysError::Busy).code, platform::ToErrorCode(SysError::Busy));
}
