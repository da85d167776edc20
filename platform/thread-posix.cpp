#include "platform/thread.h"

#include <sched.h>

namespace platform
{
unsigned UsableProcessors() noexcept
{
    cpu_set_t set;
    CPU_ZERO(&set);
    // A machine beyond the set's 1024 processors refuses it: more than enough are usable then.
    if (::sched_getaffinity(0, sizeof set, &set) != 0)
        return CPU_SETSIZE;
    const int count = CPU_COUNT(&set);
    return count > 0 ? static_cast<unsigned>(count) : 1u;
}
} // namespace platform
