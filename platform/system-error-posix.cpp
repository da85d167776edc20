#include "platform/system-error.h"

#include <cerrno>
#include <cstring>

namespace platform
{
int LastErrorCode() { return errno; }

std::wstring ErrorText(int code)
{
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
