/*
 * Fills a buffer from getrandom, moving past each partial result until nothing is left.
 */
#include "platform/random.h"

#include <cerrno>
#include <sys/random.h>

namespace platform
{
bool ReadSystemEntropy(void* data, size_t size)
{
    auto* at = static_cast<unsigned char*>(data);
    while (size > 0)
    {
        const ssize_t got = ::getrandom(at, size, 0);
        if (got < 0)
        {
            // A signal interrupted the call before any byte came, so it is repeated.
            if (errno == EINTR)
                continue;
            return false;
        }
        at += got;
        size -= static_cast<size_t>(got);
    }
    return true;
}
} // namespace platform
