#include "platform/lock.h"

#include <type_traits>
#include <windows.h>

namespace platform
{
static_assert(std::is_trivially_destructible_v<Lock>);
// SRWLOCK_INIT is all zeros, and the lock needs no destruction.
static_assert(sizeof(SRWLOCK) == sizeof(void*) && alignof(SRWLOCK) <= alignof(void*));

void Lock::lock() noexcept { ::AcquireSRWLockExclusive(reinterpret_cast<PSRWLOCK>(&state_)); }

void Lock::unlock() noexcept { ::ReleaseSRWLockExclusive(reinterpret_cast<PSRWLOCK>(&state_)); }
} // namespace platform
