/*
 * Turns Windows error codes into the library's causes and back, and fetches the system's text for
 * a code. Many codes share a cause, and ToErrorCode answers with one of them, so a cause survives
 * the round trip while the exact code may not: ERROR_PATH_NOT_FOUND becomes NotFound and returns
 * as ERROR_FILE_NOT_FOUND.
 */
#include "platform/system-error.h"

#include <windows.h>

namespace platform
{
namespace
{
// A code this SDK's headers lack.
constexpr int kDiskQuotaExceeded = 1295;
} // namespace

SysError ToSysError(int code)
{
    switch (code)
    {
    case ERROR_SUCCESS: return SysError::None;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
    case ERROR_DIRECTORY:
    case ERROR_NOT_READY:
    case ERROR_DEV_NOT_EXIST: return SysError::NotFound;
    case ERROR_ACCESS_DENIED:
    case ERROR_WRITE_PROTECT:
    case ERROR_NETWORK_ACCESS_DENIED:
    case ERROR_PRIVILEGE_NOT_HELD:
    case ERROR_DELETE_PENDING: return SysError::AccessDenied;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
    case ERROR_DIR_NOT_EMPTY: return SysError::Exists;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
    case kDiskQuotaExceeded: return SysError::NoSpace;
    case ERROR_FILE_TOO_LARGE: return SysError::FileTooLarge;
    case ERROR_TOO_MANY_OPEN_FILES: return SysError::TooManyFiles;
    case ERROR_BAD_FILE_TYPE:
    case ERROR_CANT_ACCESS_FILE: return SysError::NotRegular;
    case ERROR_FILENAME_EXCED_RANGE:
    case ERROR_BUFFER_OVERFLOW: return SysError::NameTooLong;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_BUSY:
    case ERROR_PATH_BUSY:
    case ERROR_PIPE_BUSY:
    case ERROR_USER_MAPPED_FILE:
    case ERROR_DRIVE_LOCKED: return SysError::Busy;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
    case ERROR_COMMITMENT_LIMIT:
    case ERROR_NO_SYSTEM_RESOURCES: return SysError::OutOfMemory;
    case ERROR_INVALID_PARAMETER:
    case ERROR_INVALID_HANDLE:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_NEGATIVE_SEEK: return SysError::Invalid;
    case ERROR_FILE_INVALID: return SysError::Stale;
    default: return SysError::Other;
    }
}

int ToErrorCode(SysError error)
{
    switch (error)
    {
    case SysError::None: return ERROR_SUCCESS;
    case SysError::NotFound: return ERROR_FILE_NOT_FOUND;
    case SysError::AccessDenied: return ERROR_ACCESS_DENIED;
    case SysError::Exists: return ERROR_FILE_EXISTS;
    case SysError::NoSpace: return ERROR_DISK_FULL;
    case SysError::FileTooLarge: return ERROR_FILE_TOO_LARGE;
    case SysError::TooManyFiles: return ERROR_TOO_MANY_OPEN_FILES;
    case SysError::NotRegular: return ERROR_BAD_FILE_TYPE;
    case SysError::NameTooLong: return ERROR_FILENAME_EXCED_RANGE;
    case SysError::Busy: return ERROR_SHARING_VIOLATION;
    case SysError::OutOfMemory: return ERROR_NOT_ENOUGH_MEMORY;
    case SysError::Invalid: return ERROR_INVALID_PARAMETER;
    case SysError::Stale: return ERROR_FILE_INVALID;
    case SysError::Other: break;
    }
    // No case of ToSysError names this code, so it leads back to Other.
    return ERROR_GEN_FAILURE;
}

// A later system call may replace the value, so it is read right after the failure. ErrorText
// casts the int back to DWORD, which restores a code above the int range.
int LastErrorCode() { return static_cast<int>(::GetLastError()); }

std::wstring ErrorText(int code)
{
    // Stays null when no message is found, which the checks below rely on. With ALLOCATE_BUFFER
    // the function stores a pointer to its own buffer here, hence the cast of the address;
    // IGNORE_INSERTS leaves marks such as %1 as they are, since no arguments are passed.
    wchar_t* text = nullptr;
    // The system's own text in the user's language, as Windows ends it (CR LF).
    const DWORD n =
        ::FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                         nullptr, static_cast<DWORD>(code), 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::wstring out;
    // n leaves out the terminating null; zero means failure and gives an empty text.
    if (n != 0 && text != nullptr)
        out.assign(text, n);
    // The buffer comes from the system's local heap and is ours to free.
    if (text != nullptr)
        ::LocalFree(text);
    return out;
}
} // namespace platform
