#include "platform/thread.h"

#include <windows.h>

namespace platform
{
unsigned UsableProcessors() noexcept
{
    // The process's mask within its processor group: a thread starts on the processors of that
    // mask unless it narrows its own.
    DWORD_PTR process = 0, system = 0;
    if (!::GetProcessAffinityMask(::GetCurrentProcess(), &process, &system) || process == 0)
        return 1;
    unsigned count = 0;
    for (; process != 0; process &= process - 1)
        ++count;
    return count;
}
} // namespace platform
