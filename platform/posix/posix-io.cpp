/*
 * Wraps open, read and write so that a call interrupted by a signal is simply made again; other
 * failures reach the caller through errno. OpenNoWait builds on OpenRetry. WriteFd carries on
 * until all bytes are out, while ReadFd returns what a single read gave, which may be less than
 * asked.
 */
#include "platform/posix/posix-io.h"

#include "platform/detail/system.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace platform::posix
{
int OpenRetry(const char* path, int flags, mode_t mode)
{
    for (;;)
    {
        const int fd = ::open(path, flags | O_CLOEXEC, mode);
        if (fd >= 0)
            return fd;
        const int error = errno;
        if (error == EINTR)
            continue;
        // Closing an idle file may change errno, hence the copy taken above. Each file given up
        // buys one more attempt.
        if ((error != EMFILE && error != ENFILE) || !detail::CloseIdleFile())
        {
            errno = error;
            return fd;
        }
    }
}

int OpenNoWait(const char* path, int flags, mode_t mode)
{
    int fd = OpenRetry(path, flags | O_NONBLOCK, mode);
    if (fd >= 0)
    {
        int fl = ::fcntl(fd, F_GETFL);
        if (fl < 0 || ::fcntl(fd, F_SETFL, fl & ~O_NONBLOCK) != 0)
        {
            ::close(fd);
            return -1;
        }
    }
    return fd;
}

ssize_t ReadFd(int fd, void* data, size_t size)
{
    for (;;)
    {
        const ssize_t n = ::read(fd, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        return n;
    }
}

bool WriteFd(int fd, const void* data, size_t size)
{
    // The position is asked only while a test has made the disk full: no call more per write.
    if (detail::diskFullPastForTest.load(std::memory_order_relaxed) >= 0 &&
        detail::MeetsDiskFullForTest(::lseek(fd, 0, SEEK_CUR), size))
    {
        errno = ENOSPC;
        return false;
    }
    const char* p = static_cast<const char*>(data);
    while (size > 0)
    {
        ssize_t n = ::write(fd, p, size);
        if (n < 0)
        {
            if (errno == EINTR)
                continue;
            return false;
        }
        // A short write is no failure: after 3 of 10 bytes the loop goes on with the remaining 7.
        p += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}
} // namespace platform::posix
