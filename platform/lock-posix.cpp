#include "platform/lock.h"

#include <type_traits>

namespace platform
{
static_assert(std::is_trivially_destructible_v<Lock>);

// std::mutex fails only on misuse (a second lock by its holder), which aborts here.
void Lock::lock() noexcept { mutex_.lock(); }

void Lock::unlock() noexcept { mutex_.unlock(); }
} // namespace platform
