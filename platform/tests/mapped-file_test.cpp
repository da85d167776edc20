#include "platform/mapped-file.h"

#include "tests/support/temp-dir.h"

#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>
#include <vector>
#if defined(_WIN32)
#include <windows.h>
#endif

namespace
{
using platform::FileAccess;
using platform::FileCreation;
using platform::kMapGranularity;
using platform::kNoFile;
using platform::SysError;
using platform::SysFailure;

// A file of `length` bytes, byte i = i * 7 + i / 4096.
std::vector<uint8_t> Pattern(size_t length)
{
    std::vector<uint8_t> bytes(length);
    for (size_t i = 0; i < length; ++i)
        bytes[i] = static_cast<uint8_t>(i * 7 + i / 4096);
    return bytes;
}
} // namespace

// One writer and no one else, or readers only: this process's second open is refused as busy too.
TEST(MappedFile, OneWriterOrReaders)
{
    testsupport::TempDir d;
    const std::wstring path = d.wstr() + L"shared.bin";
    SysFailure e;
    const platform::FileHandle writer =
        platform::OpenMappedFile(path, FileAccess::ReadWrite, FileCreation::OpenAlways, &e);
    ASSERT_NE(writer, kNoFile);
    for (const FileAccess access : {FileAccess::Read, FileAccess::ReadWrite})
    {
        e = {};
        EXPECT_EQ(platform::OpenMappedFile(path, access, FileCreation::OpenExisting, &e), kNoFile);
        EXPECT_EQ(e.cause, SysError::Busy);
    }
#if defined(_WIN32)
    // Another program may read the file meanwhile when it lets others write, as streams do.
    const HANDLE stream = ::CreateFileW((d.path() / "shared.bin").c_str(), GENERIC_READ,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    EXPECT_NE(stream, INVALID_HANDLE_VALUE);
    ::CloseHandle(stream);
#endif
    ASSERT_TRUE(platform::CloseMappedFile(writer, &e));
    const platform::FileHandle a = platform::OpenMappedFile(path, FileAccess::Read, FileCreation::OpenExisting, &e);
    const platform::FileHandle b = platform::OpenMappedFile(path, FileAccess::Read, FileCreation::OpenExisting, &e);
    EXPECT_NE(a, kNoFile);
    EXPECT_NE(b, kNoFile);
    e = {};
    EXPECT_EQ(platform::OpenMappedFile(path, FileAccess::ReadWrite, FileCreation::OpenExisting, &e), kNoFile);
    EXPECT_EQ(e.cause, SysError::Busy);
    platform::MappedFileId ida, idb;
    ASSERT_TRUE(platform::GetMappedFileId(a, &ida, &e));
    ASSERT_TRUE(platform::GetMappedFileId(b, &idb, &e));
    EXPECT_EQ(ida, idb);
    EXPECT_TRUE(platform::CloseMappedFile(a, &e));
    EXPECT_TRUE(platform::CloseMappedFile(b, &e));

    e = {};
    EXPECT_EQ(platform::OpenMappedFile(d.wstr() + L"missing", FileAccess::Read, FileCreation::OpenExisting, &e),
              kNoFile);
    EXPECT_EQ(e.cause, SysError::NotFound);
    e = {};
    EXPECT_EQ(platform::OpenMappedFile(d.wstr(), FileAccess::Read, FileCreation::OpenExisting, &e), kNoFile);
    EXPECT_EQ(e.cause, SysError::NotRegular);
#if defined(_WIN32)
    e = {};
    EXPECT_EQ(platform::OpenMappedFile(L"NUL", FileAccess::Read, FileCreation::OpenExisting, &e), kNoFile);
    EXPECT_EQ(e.cause, SysError::NotRegular) << "a device is no file to map";
    // Another program's handle that shares nothing.
    const HANDLE other =
        ::CreateFileW((d.path() / "shared.bin").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(other, INVALID_HANDLE_VALUE);
    e = {};
    EXPECT_EQ(platform::OpenMappedFile(path, FileAccess::Read, FileCreation::OpenExisting, &e), kNoFile);
    EXPECT_EQ(e.cause, SysError::Busy);
    ::CloseHandle(other);
#endif
}

// A file cut or removed under a view never takes the bytes the view shows before it is unmapped:
// POSIX cuts the file (the view's pages past the end are then gone) and removes the name at once;
// Windows refuses the cut and removes the file at its last close.
TEST(MappedFile, CutOrRemovedWhileMapped)
{
    testsupport::TempDir d;
    const std::wstring path = d.wstr() + L"view.bin";
    const size_t length = 2 * kMapGranularity;
    const std::vector<uint8_t> bytes = Pattern(length);
    SysFailure e;
    const platform::FileHandle file =
        platform::OpenMappedFile(path, FileAccess::ReadWrite, FileCreation::OpenAlways, &e);
    ASSERT_NE(file, kNoFile);
    ASSERT_TRUE(platform::SetMappedFileSize(file, static_cast<int64_t>(length), &e));
    ASSERT_TRUE(platform::WriteMappedFile(file, 0, bytes.data(), length, &e));
    e = {};
    EXPECT_EQ(platform::MapFileView(file, FileAccess::Read, 1, 4096, &e), nullptr) << "not on the granularity";
    EXPECT_EQ(e.cause, SysError::Invalid);
    auto* const view = static_cast<const uint8_t*>(platform::MapFileView(file, FileAccess::Read, 0, length, &e));
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(std::memcmp(view, bytes.data(), length), 0);

#if defined(_WIN32)
    e = {};
    EXPECT_FALSE(platform::SetMappedFileSize(file, kMapGranularity, &e)) << "a mapped file is not cut";
    EXPECT_EQ(e.cause, SysError::Busy);
#else
    ASSERT_TRUE(platform::SetMappedFileSize(file, kMapGranularity, &e));
#endif
    int64_t size = 0;
    ASSERT_TRUE(platform::GetMappedFileSize(file, &size, &e));
    EXPECT_EQ(std::memcmp(view, bytes.data(), static_cast<size_t>(size)), 0) << "the view holds what the file holds";

    EXPECT_TRUE(platform::RemoveMappedFile(path));
    EXPECT_EQ(view[100], bytes[100]) << "a removed file's view still reads";
    EXPECT_TRUE(platform::UnmapFileView(const_cast<uint8_t*>(view), length, &e));
    EXPECT_TRUE(platform::CloseMappedFile(file, &e));
    EXPECT_FALSE(std::filesystem::exists(d.path() / "view.bin")) << "gone at the last close at the latest";
    EXPECT_FALSE(platform::RemoveMappedFile(path));
}
