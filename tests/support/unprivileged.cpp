#include "tests/support/unprivileged.h"

#if !defined(_WIN32)
#include <cerrno>
#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace testsupport
{
int AsUnprivileged(const std::function<int()>& body)
{
#if defined(_WIN32)
    return body();
#else
    if (::geteuid() != 0)
        return body();
    const pid_t child = ::fork();
    if (child < 0)
        return -1;
    if (child == 0)
    {
        // Groups first: once the user is dropped it may no longer change them.
        if (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)
            ::_exit(255);
        // _exit: the parent's atexit handlers and streams are not the child's to run.
        ::_exit(body() & 0xff);
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0)
        if (errno != EINTR)
            return -1;
    if (!WIFEXITED(status) || WEXITSTATUS(status) == 255)
        return -1;
    return WEXITSTATUS(status);
#endif
}
} // namespace testsupport
