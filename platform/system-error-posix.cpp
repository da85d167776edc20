/*
 * Turns errno values into the library's causes and back, and fetches the system's text for a code.
 * ToSysError folds several codes into one cause, while ToErrorCode picks a single code for each
 * cause, so a code may change on a round trip but a cause comes back the same. ErrorText does not
 * use the causes: it asks the table of known codes first and the C library only after that.
 */
#include "platform/system-error.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iterator>

namespace platform
{
namespace
{
// The codes the system has a message for; glibc invents "Unknown error N" for the others. A table
// of our own: the C library's own list of names is newer than the oldest library we load beside.
constexpr int kKnownCodes[] = {
    EPERM,
    ENOENT,
    ESRCH,
    EINTR,
    EIO,
    ENXIO,
    E2BIG,
    ENOEXEC,
    EBADF,
    ECHILD,
    EAGAIN,
    ENOMEM,
    EACCES,
    EFAULT,
    ENOTBLK,
    EBUSY,
    EEXIST,
    EXDEV,
    ENODEV,
    ENOTDIR,
    EISDIR,
    EINVAL,
    ENFILE,
    EMFILE,
    ENOTTY,
    ETXTBSY,
    EFBIG,
    ENOSPC,
    ESPIPE,
    EROFS,
    EMLINK,
    EPIPE,
    EDOM,
    ERANGE,
    EDEADLK,
    ENAMETOOLONG,
    ENOLCK,
    ENOSYS,
    ENOTEMPTY,
    ELOOP,
    ENOMSG,
    EIDRM,
    ECHRNG,
    EL2NSYNC,
    EL3HLT,
    EL3RST,
    ELNRNG,
    EUNATCH,
    ENOCSI,
    EL2HLT,
    EBADE,
    EBADR,
    EXFULL,
    ENOANO,
    EBADRQC,
    EBADSLT,
    EBFONT,
    ENOSTR,
    ENODATA,
    ETIME,
    ENOSR,
    ENONET,
    ENOPKG,
    EREMOTE,
    ENOLINK,
    EADV,
    ESRMNT,
    ECOMM,
    EPROTO,
    EMULTIHOP,
    EDOTDOT,
    EBADMSG,
    EOVERFLOW,
    ENOTUNIQ,
    EBADFD,
    EREMCHG,
    ELIBACC,
    ELIBBAD,
    ELIBSCN,
    ELIBMAX,
    ELIBEXEC,
    EILSEQ,
    ERESTART,
    ESTRPIPE,
    EUSERS,
    ENOTSOCK,
    EDESTADDRREQ,
    EMSGSIZE,
    EPROTOTYPE,
    ENOPROTOOPT,
    EPROTONOSUPPORT,
    ESOCKTNOSUPPORT,
    EOPNOTSUPP,
    EPFNOSUPPORT,
    EAFNOSUPPORT,
    EADDRINUSE,
    EADDRNOTAVAIL,
    ENETDOWN,
    ENETUNREACH,
    ENETRESET,
    ECONNABORTED,
    ECONNRESET,
    ENOBUFS,
    EISCONN,
    ENOTCONN,
    ESHUTDOWN,
    ETOOMANYREFS,
    ETIMEDOUT,
    ECONNREFUSED,
    EHOSTDOWN,
    EHOSTUNREACH,
    EALREADY,
    EINPROGRESS,
    ESTALE,
    EUCLEAN,
    ENOTNAM,
    ENAVAIL,
    EISNAM,
    EREMOTEIO,
    EDQUOT,
    ENOMEDIUM,
    EMEDIUMTYPE,
    ECANCELED,
    ENOKEY,
    EKEYEXPIRED,
    EKEYREVOKED,
    EKEYREJECTED,
    EOWNERDEAD,
    ENOTRECOVERABLE,
    ERFKILL,
    EHWPOISON,
};

// Zero is accepted though the table lacks it, so ErrorText(0) gives the system's success text. A
// code absent from the table counts as having no message, whatever the system would say.
bool HasMessage(int code)
{
    return code == 0 || std::find(std::begin(kKnownCodes), std::end(kKnownCodes), code) != std::end(kKnownCodes);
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
    case EDQUOT: return SysError::NoSpace;
    case EFBIG: return SysError::FileTooLarge;
    case EMFILE:
    case ENFILE: return SysError::TooManyFiles;
    case EISDIR:
    case ENXIO:
    case ENODEV: return SysError::NotRegular;
    case ENAMETOOLONG: return SysError::NameTooLong;
    case EBUSY:
    case ETXTBSY:
    // On Linux EWOULDBLOCK has this same value; a second label for it would not compile.
    case EAGAIN: return SysError::Busy;
    case ENOMEM: return SysError::OutOfMemory;
    case EINVAL:
    case EBADF: return SysError::Invalid;
    case ESTALE: return SysError::Stale;
    default: return SysError::Other;
    }
}

// ENOTDIR, for instance, becomes NotFound in ToSysError and returns from here as ENOENT.
int ToErrorCode(SysError error)
{
    switch (error)
    {
    case SysError::None: return 0;
    case SysError::NotFound: return ENOENT;
    case SysError::AccessDenied: return EACCES;
    case SysError::Exists: return EEXIST;
    case SysError::NoSpace: return ENOSPC;
    case SysError::FileTooLarge: return EFBIG;
    case SysError::TooManyFiles: return EMFILE;
    case SysError::NotRegular: return EISDIR;
    case SysError::NameTooLong: return ENAMETOOLONG;
    case SysError::Busy: return EBUSY;
    case SysError::OutOfMemory: return ENOMEM;
    case SysError::Invalid: return EINVAL;
    case SysError::Stale: return ESTALE;
    case SysError::Other: break;
    }
    // ToSysError has no case for EIO, so this code leads back to Other.
    return EIO;
}

// errno belongs to the thread, and a later library call may overwrite it: read it right after the
// failure.
int LastErrorCode() { return errno; }

std::wstring ErrorText(int code)
{
    if (!HasMessage(code))
        return {};
    char buf[256];
    // Should the call leave buf untouched and return it, the text reads as empty instead of as
    // stray bytes.
    buf[0] = '\0';
    // GNU strerror_r may return a static text instead of filling buf.
    const char* msg = strerror_r(code, buf, sizeof buf);
    if (msg == nullptr || *msg == '\0')
        return {};
    std::wstring out;
    // One wide character per byte. The cast keeps a byte above 0x7F positive where char is signed:
    // 0xE9 stays 0xE9 and does not turn negative.
    for (const char* p = msg; *p; ++p)
        out.push_back(static_cast<unsigned char>(*p));
    out += L"\n";
    return out;
}
} // namespace platform
