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
