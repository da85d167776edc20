/*
 * Fills a buffer from the system's preferred BCrypt generator, failing at the first refused piece.
 */
#include "platform/random.h"

#include <climits>
#include <windows.h>
// After windows.h, whose types it uses.
#include <bcrypt.h>

namespace platform
{
bool ReadSystemEntropy(void* data, size_t size)
{
    auto* at = static_cast<unsigned char*>(data);
    while (size > 0)
    {
        // The length parameter is a ULONG, narrower than size_t on 64-bit Windows.
        const ULONG piece = size > ULONG_MAX ? ULONG_MAX : static_cast<ULONG>(size);
        if (!BCRYPT_SUCCESS(::BCryptGenRandom(nullptr, at, piece, BCRYPT_USE_SYSTEM_PREFERRED_RNG)))
            return false;
        at += piece;
        size -= piece;
    }
    return true;
}
} // namespace platform
