#include "platform/win/win-io.h"

#include "platform/detail/system.h"

#include <algorithm>

namespace platform::win
{
namespace
{
// Longer paths need the \\?\ form: MAX_PATH less the 8.3 name a new folder must leave room for.
constexpr size_t kLongPathFrom = MAX_PATH - 12;
// The longest name of one folder or file, and the longest path in the long form, in UTF-16 units.
constexpr size_t kLongestName = 255;
constexpr size_t kLongestPath = 32767;

bool StartsWith(std::wstring_view text, std::wstring_view prefix)
{
    return text.size() >= prefix.size() && text.substr(0, prefix.size()) == prefix;
}

// The length of the root a final separator belongs to ("C:\", "\\?\C:\"), 0 when there is none.
size_t RootLength(std::wstring_view path)
{
    const size_t at = StartsWith(path, L"\\\\?\\") ? 4 : 0;
    if (path.size() >= at + 3 && path[at + 1] == L':' && path[at + 2] == L'\\')
        return at + 3;
    return path.size() == 1 && path[0] == L'\\' ? 1 : 0;
}

// Where a read or write at an offset goes.
OVERLAPPED At(uint64_t offset)
{
    OVERLAPPED where{};
    where.Offset = static_cast<DWORD>(offset);
    where.OffsetHigh = static_cast<DWORD>(offset >> 32);
    return where;
}

// The bytes of one read or write: Windows counts them in a DWORD.
DWORD Piece(size_t rest) { return static_cast<DWORD>(std::min<size_t>(rest, 1u << 30)); }

// A drive that is not ready (an empty card reader) would otherwise show a box the host waits on.
class NoErrorBox
{
public:
    NoErrorBox() { ::SetThreadErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX, &old_); }
    ~NoErrorBox() { ::SetThreadErrorMode(old_, nullptr); }
    NoErrorBox(const NoErrorBox&) = delete;
    NoErrorBox& operator=(const NoErrorBox&) = delete;

private:
    DWORD old_ = 0;
};
} // namespace

SysError NativePath(std::wstring_view path, std::wstring& out, bool noTrail)
{
    if (path.empty())
    {
        ::SetLastError(ERROR_FILE_NOT_FOUND);
        return SysError::NotFound;
    }
    if (path.find(L'\0') != std::wstring_view::npos)
    {
        ::SetLastError(ERROR_INVALID_NAME);
        return SysError::Invalid;
    }
    std::wstring p(path);
    std::replace(p.begin(), p.end(), L'/', L'\\');
    if (StartsWith(p, L"\\\\?\\") || StartsWith(p, L"\\\\.\\"))
        out = std::move(p); // already the system's own form: nothing is resolved in it
    else
    {
        std::wstring full(std::max<size_t>(p.size() + 1, MAX_PATH), L'\0');
        for (;;)
        {
            const DWORD n = ::GetFullPathNameW(p.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
            if (n == 0)
                return LastSysError();
            if (n < full.size())
            {
                full.resize(n);
                break;
            }
            full.resize(n); // n counts the terminating NUL when the buffer was too small
        }
        if (full.size() >= kLongPathFrom && StartsWith(full, L"\\\\") && !StartsWith(full, L"\\\\.\\"))
            full.replace(0, 2, L"\\\\?\\UNC\\"); // \\server\share
        else if (full.size() >= kLongPathFrom && !StartsWith(full, L"\\\\"))
            full.insert(0, L"\\\\?\\");
        out = std::move(full);
    }
    if (noTrail)
        while (out.size() > std::max<size_t>(RootLength(out), 1) && out.back() == L'\\')
            out.pop_back();
    // A name longer than the file systems take would otherwise come back as an invalid name.
    for (size_t from = 0; from < out.size();)
    {
        const size_t end = std::min(out.find(L'\\', from), out.size());
        if (end - from > kLongestName || out.size() >= kLongestPath)
        {
            ::SetLastError(ERROR_FILENAME_EXCED_RANGE);
            return SysError::NameTooLong;
        }
        from = end + 1;
    }
    return SysError::None;
}

HANDLE Open(const std::wstring& native, DWORD access, DWORD share, DWORD disposition, DWORD flags)
{
    const NoErrorBox quiet;
    for (;;)
    {
        const HANDLE handle = ::CreateFileW(native.c_str(), access, share, nullptr, disposition, flags, nullptr);
        if (handle != INVALID_HANDLE_VALUE)
            return handle;
        const DWORD error = ::GetLastError();
        if (error != ERROR_TOO_MANY_OPEN_FILES || !detail::CloseIdleFile())
        {
            ::SetLastError(error);
            return handle;
        }
    }
}

SysFailure OpenFailure(const std::wstring& native)
{
    SysFailure failure = LastSysFailure();
    if (failure.code == ERROR_ACCESS_DENIED)
    {
        const DWORD attributes = ::GetFileAttributesW(native.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
            failure = FailureOf(SysError::NotRegular);
    }
    ::SetLastError(static_cast<DWORD>(failure.code));
    return failure;
}

bool IsDiskFile(HANDLE handle)
{
    if (::GetFileType(handle) != FILE_TYPE_DISK)
        return false;
    BY_HANDLE_FILE_INFORMATION info;
    return ::GetFileInformationByHandle(handle, &info) && (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

bool IsDeviceName(std::wstring_view native)
{
    return StartsWith(native, L"\\\\.\\") && native.find(L'\\', 4) == std::wstring_view::npos;
}

bool ReadAt(HANDLE handle, uint64_t offset, void* data, size_t length, size_t& got)
{
    auto* const at = static_cast<uint8_t*>(data);
    for (got = 0; got < length;)
    {
        OVERLAPPED where = At(offset + got);
        DWORD n = 0;
        if (!::ReadFile(handle, at + got, Piece(length - got), &n, &where))
        {
            const DWORD code = ::GetLastError();
            return code == ERROR_HANDLE_EOF || code == ERROR_BROKEN_PIPE;
        }
        if (n == 0)
            break; // the end of the file
        got += n;
    }
    return true;
}

bool WriteAt(HANDLE handle, uint64_t offset, const void* data, size_t length)
{
    LARGE_INTEGER zero{}, position{};
    position.QuadPart = -1;
    if (offset != kAtPosition)
        position.QuadPart = static_cast<LONGLONG>(offset);
    else if (detail::diskFullPastForTest.load(std::memory_order_relaxed) >= 0)
        ::SetFilePointerEx(handle, zero, &position, FILE_CURRENT);
    if (detail::MeetsDiskFullForTest(position.QuadPart, length))
    {
        ::SetLastError(ERROR_DISK_FULL);
        return false;
    }
    const auto* const at = static_cast<const uint8_t*>(data);
    for (size_t done = 0; done < length;)
    {
        OVERLAPPED where = At(offset + done);
        DWORD n = 0;
        if (!::WriteFile(handle, at + done, Piece(length - done), &n, offset == kAtPosition ? nullptr : &where))
            return false;
        if (n == 0)
        {
            ::SetLastError(ERROR_DISK_FULL);
            return false;
        }
        done += n;
    }
    return true;
}

uint64_t FileTimeValue(const FILETIME& time)
{
    return (static_cast<uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

int64_t UnixSeconds(const FILETIME& time)
{
    constexpr int64_t kEpochDiff = 116444736000000000LL; // 1601 to 1970 in 100-ns units
    const int64_t t = static_cast<int64_t>(FileTimeValue(time)) - kEpochDiff;
    return t >= 0 ? t / 10000000 : -((-t + 9999999) / 10000000);
}
} // namespace platform::win
