#include "platform/system-error.h"

#include <cerrno>
#include <cstring>
#include <gtest/gtest.h>
#include <set>
#include <string>
#if defined(_WIN32)
#include <windows.h>
#endif

namespace
{
// The system's codes for the causes the tests name, and a way to make one the thread's last.
#if defined(_WIN32)
constexpr int kNotFound = ERROR_FILE_NOT_FOUND, kNotFolder = ERROR_PATH_NOT_FOUND, kReadOnly = ERROR_WRITE_PROTECT,
              kQuota = 1295 /* ERROR_DISK_QUOTA_EXCEEDED */, kStale = ERROR_FILE_INVALID,
              kTooLarge = ERROR_FILE_TOO_LARGE, kSystemFiles = ERROR_TOO_MANY_OPEN_FILES,
              kNoMemory = ERROR_NOT_ENOUGH_MEMORY;
// Codes that are no system error: negative, and numbers no message is kept for.
constexpr int kNoMessage[] = {-1, 123456, 0x7FFF0000};
void SetLast(int code) { ::SetLastError(static_cast<DWORD>(code)); }
#else
constexpr int kNotFound = ENOENT, kNotFolder = ENOTDIR, kReadOnly = EROFS, kQuota = EDQUOT, kStale = ESTALE,
              kTooLarge = EFBIG, kSystemFiles = ENFILE, kNoMemory = ENOMEM;
constexpr int kNoMessage[] = {-1, 4000, 123456};
void SetLast(int code) { errno = code; }
#endif
} // namespace

TEST(SystemError, KnownCodeHasTextWithLineEnd)
{
    std::wstring t = platform::ErrorText(kNotFound);
    ASSERT_FALSE(t.empty());
    EXPECT_EQ(t.back(), L'\n');
}

TEST(SystemError, CodeWithoutMessageGivesEmptyText)
{
    for (int code : kNoMessage)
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
    EXPECT_EQ(platform::ToSysError(kNotFolder), SysError::NotFound);
    EXPECT_EQ(platform::ToSysError(kReadOnly), SysError::AccessDenied);
    EXPECT_EQ(platform::ToSysError(kQuota), SysError::NoSpace);
    EXPECT_EQ(platform::ToSysError(kStale), SysError::Stale);
    // A file size limit is not a full disk, and the system's table of open files is full as the
    // process's own is.
    EXPECT_EQ(platform::ToSysError(kTooLarge), SysError::FileTooLarge);
    EXPECT_EQ(platform::ToSysError(kSystemFiles), SysError::TooManyFiles);
    EXPECT_STREQ(platform::SysErrorText(SysError::TooManyFiles), "too many open files");
    EXPECT_EQ(platform::ToSysError(123456), SysError::Other);
    SetLast(kNoMemory);
    EXPECT_EQ(platform::LastSysError(), SysError::OutOfMemory);
    // A failure keeps the system's own code beside its cause.
    SetLast(kQuota);
    const platform::SysFailure last = platform::LastSysFailure();
    EXPECT_EQ(last.cause, SysError::NoSpace);
    EXPECT_EQ(last.code, kQuota);
    EXPECT_EQ(platform::FailureOf(SysError::Busy).code, platform::ToErrorCode(SysError::Busy));
}
