#pragma once
// The few system calls the platform tests make that POSIX and Windows spell differently.
#include <cstdlib>
#include <ctime>

namespace platformtest
{
// Sets an environment variable, or removes it when `value` is null.
inline void SetEnvironment(const char* name, const char* value)
{
#if defined(_WIN32)
    ::_putenv_s(name, value != nullptr ? value : "");
#else
    if (value != nullptr)
        ::setenv(name, value, 1);
    else
        ::unsetenv(name);
#endif
}

// The C library reads TZ again.
inline void ReadZone()
{
#if defined(_WIN32)
    ::_tzset();
#else
    ::tzset();
#endif
}
} // namespace platformtest
