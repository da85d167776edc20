#include "platform/random.h"

#include "platform/clock.h"
#include "platform/lock.h"

#include <mutex>

namespace platform
{
namespace
{
// Constant-initialised, never destroyed: usable from any static constructor or destructor.
Lock gRandomLock;
uint64_t gRandomState = 0;
bool gRandomSeeded = false;

// A process without entropy (an old kernel, a sandbox) still gets a seed of its own.
uint64_t FallbackSeed()
{
    return MonotonicTicks() ^ (static_cast<uint64_t>(CurrentTime()) << 32) ^
           static_cast<uint64_t>(reinterpret_cast<uintptr_t>(&gRandomState));
}

// SplitMix64: every seed gives a full-period sequence, with well-mixed upper bits.
uint64_t NextState()
{
    uint64_t z = (gRandomState += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}
} // namespace

int32_t RandomValue15()
{
    const std::lock_guard<Lock> guard(gRandomLock);
    if (!gRandomSeeded)
    {
        if (!ReadSystemEntropy(&gRandomState, sizeof gRandomState))
            gRandomState = FallbackSeed();
        gRandomSeeded = true;
    }
    return static_cast<int32_t>(NextState() >> 49);
}
} // namespace platform
