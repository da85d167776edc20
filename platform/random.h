#pragma once
// Pseudo-random values for the whole process, and the system's entropy they are seeded from.
#include <cstddef>
#include <cstdint>

namespace platform
{
// A value from 0 to 32767 of one generator shared by the whole process, seeded once from the
// system's entropy on first use; safe from any thread. Not for secrets.
int32_t RandomValue15();

// Fills the buffer with bytes from the system's entropy source; false when it gives too few.
bool ReadSystemEntropy(void* data, size_t size);
} // namespace platform
