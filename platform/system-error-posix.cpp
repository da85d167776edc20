#include "platform/system-error.h"

#include <cerrno>
#include <cstring>

namespace platform
{
namespace
{
// glibc invents "Unknown error N" for codes it has no message for; those have no name either.
bool HasMessage(int code)
{
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 32))
    return code == 0 || strerrorname_np(code) != nullptr;
#else
    (void)code;
    return true;
#endif
}
} // namespace

SysError ToSysError(int code)
{
    switch (code)
    {
    case 0: return SysError::None;
    case ENOENT:
    case ENOTDIR: return SysError::NotFound;
    case EACCES:
    case EPERM:
    case EROFS: return SysError::AccessDenied;
    case EEXIST:
    case ENOTEMPTY: return SysError::Exists;
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return SysError::NoSpace;
    case EISDIR:
    case ENXIO:
    case ENODEV: return SysError::NotRegular;
    case ENAMETOOLONG: return SysError::NameTooLong;
    case EBUSY:
    case ETXTBSY:
    case EAGAIN: return SysError::Busy;
    case ENOMEM: return SysError::OutOfMemory;
    case EINVAL:
    case EBADF: return SysError::Invalid;
    case ESTALE: return SysError::Stale;
    default: return SysError::Other;
    }
}

int ToErrorCode(SysError error)
{
    switch (error)
    {
    case SysError::None: return 0;
    case SysError::NotFound: return ENOENT;
    case SysError::AccessDenied: return EACCES;
    case SysError::Exists: return EEXIST;
    case SysError::NoSpace: return ENOSPC;
    case SysError::NotRegular: return EISDIR;
    case SysError::NameTooLong: return ENAMETOOLONG;
    case SysError::Busy: return EBUSY;
    case SysError::OutOfMemory: return ENOMEM;
    case SysError::Invalid: return EINVAL;
    case SysError::Stale: return ESTALE;
    case SysError::Other: break;
    }
    return EIO;
}

int LastErrorCode() { return errno; }

std::wstring ErrorText(int code)
{
    if (!HasMessage(code))
        return {};
    char buf[256];
    buf[0] = '\0';
    // GNU strerror_r may return a static text instead of filling buf.
    const char* msg = strerror_r(code, buf, sizeof buf);
    if (msg == nullptr || *msg == '\0')
        return {};
    std::wstring out;
    for (const char* p = msg; *p; ++p)
        out.push_back(static_cast<unsigned char>(*p));
    out += L"\n";
    return out;
}
} // namespace platform
