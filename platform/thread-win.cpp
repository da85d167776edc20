#include "platform/thread.h"

#include <windows.h>

namespace platform
{
unsigned UsableProcessors() noexcept
{
    // The process's mask within its processor group: a thread starts on the processors of that
    // mask unless it narrows its own. A process whose threads span several groups has no such
    // mask (both come back zero): it may use every processor.
    DWORD_PTR process = 0, system = 0;
    if (!::GetProcessAffinityMask(::GetCurrentProcess(), &process, &system) || process == 0)
    {
        const DWORD all = ::GetActiveProcessorCount(ALL_PROCESSOR_GROUPS);
        return all > 0 ? static_cast<unsigned>(all) : 1u;
    }
    unsigned count = 0;
    for (; process != 0; process &= process - 1)
        ++count;
    return count;
}
} // namespace platform
