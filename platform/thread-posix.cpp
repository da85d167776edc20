#include "platform/thread.h"

#include <cerrno>
#include <sched.h>
#include <unistd.h>

namespace platform
{
unsigned UsableProcessors() noexcept
{
    // A machine of more processors than a set of the default size holds refuses that set (EINVAL):
    // a larger one is asked for then.
    for (int processors = CPU_SETSIZE; processors <= (1 << 20); processors *= 2)
    {
        cpu_set_t* set = CPU_ALLOC(processors);
        if (set == nullptr)
            break;
        const size_t size = CPU_ALLOC_SIZE(processors);
        CPU_ZERO_S(size, set);
        const bool read = ::sched_getaffinity(0, size, set) == 0;
        const int error = errno;
        const int count = read ? CPU_COUNT_S(size, set) : 0;
        CPU_FREE(set);
        if (read)
            return count > 0 ? static_cast<unsigned>(count) : 1u;
        if (error != EINVAL)
            break;
    }
    // No affinity to be had: the processors the system has on line.
    const long online = ::sysconf(_SC_NPROCESSORS_ONLN);
    return online > 0 ? static_cast<unsigned>(online) : 1u;
}
} // namespace platform
