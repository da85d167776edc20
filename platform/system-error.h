#pragma once
// Operating-system errors: the system's own codes and texts, and the few causes the library tells
// apart, so that no caller above this layer names a system's error number.
#include <string>

namespace platform
{
// Why a platform call failed.
enum class SysError
{
    None,
    NotFound,     // nothing at the path, or a component that is not a folder
    AccessDenied, // no permission, or a read-only file system
    Exists,       // something is already at the path
    NoSpace,      // the disk or the quota is full
    FileTooLarge, // past the largest file the process or the file system allows
    TooManyFiles, // the process or the system holds as many open files as it may
    NotRegular,   // a folder, a FIFO or a device where a regular file is needed
    NameTooLong,
    Busy, // in use, or would wait
    OutOfMemory,
    Invalid, // an argument that cannot be right (a path with a NUL, for instance)
    Stale,   // the file open is no longer the one at its path, or its handle no longer valid
    Other,
};

// A failed call: why, and the system's own code for it, which reports show. A failure the layer
// finds itself carries the code ToErrorCode gives its cause.
struct SysFailure
{
    SysError cause = SysError::None;
    int code = 0;
};

// A short English text for the cause ("not found"); never null.
const char* SysErrorText(SysError error);
// The cause of a system error code (errno on POSIX, GetLastError's on Windows); None for 0.
SysError ToSysError(int code);
// A system error code for the cause, for callers that report codes; 0 for None.
int ToErrorCode(SysError error);
// The cause of the calling thread's last error.
SysError LastSysError();
// The calling thread's last error, with its code.
SysFailure LastSysFailure();
// A failure of this cause that no system call reported.
SysFailure FailureOf(SysError cause);

// The calling thread's last error code (errno on POSIX, GetLastError on Windows).
int LastErrorCode();
// The system's message for an error code, or an empty text when it has none.
std::wstring ErrorText(int code);
} // namespace platform
