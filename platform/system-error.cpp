/*
 * Holds the part that needs no system header: the English text of a cause and the helpers that
 * pair causes with codes. Reading a code and mapping it either way is left to LastErrorCode,
 * ToSysError and ToErrorCode.
 */
#include "platform/system-error.h"

namespace platform
{
const char* SysErrorText(SysError error)
{
    switch (error)
    {
    case SysError::None: return "no error";
    case SysError::NotFound: return "not found";
    case SysError::AccessDenied: return "permission denied";
    case SysError::Exists: return "already exists";
    case SysError::NoSpace: return "no space left on device";
    case SysError::FileTooLarge: return "file size limit reached";
    case SysError::TooManyFiles: return "too many open files";
    case SysError::NotRegular: return "not a regular file";
    case SysError::NameTooLong: return "name too long";
    case SysError::Busy: return "busy";
    case SysError::OutOfMemory: return "out of memory";
    case SysError::Invalid: return "invalid argument";
    case SysError::Stale: return "stale file handle";
    case SysError::Other: break;
    }
    return "system error";
}

SysError LastSysError() { return ToSysError(LastErrorCode()); }

SysFailure LastSysFailure()
{
    // Read once, so that cause and code describe the same error.
    const int code = LastErrorCode();
    return {ToSysError(code), code};
}

// NotFound, for instance, gets ENOENT on POSIX.
SysFailure FailureOf(SysError cause) { return {cause, ToErrorCode(cause)}; }
} // namespace platform
