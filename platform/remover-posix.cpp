#include "platform/detail/remover-thread.h"

#include <new>
#include <pthread.h>
#include <thread>
#include <unistd.h>

namespace platform::detail
{
struct RemoverThread
{
    std::thread thread;
};

RemoverThread* StartRemoverThread(void (*loop)()) noexcept
{
    auto* t = new (std::nothrow) RemoverThread;
    if (t == nullptr)
        return nullptr;
    try
    {
        t->thread = std::thread(loop);
        return t;
    }
    catch (...)
    {
        delete t;
        return nullptr;
    }
}

void EndRemoverThread(RemoverThread* thread) noexcept
{
    // An unload waits here for the thread's last instructions: none runs once the code is gone.
    try
    {
        if (thread->thread.joinable())
            thread->thread.join();
    }
    catch (...)
    {
        thread->thread.detach();
    }
    delete thread;
}

// Other threads run on while a process exits here, until its very end.
bool RemoverThreadKilled(const RemoverThread*) noexcept { return false; }

uint64_t CurrentProcessNumber() noexcept { return static_cast<uint64_t>(::getpid()); }

void CallAroundForks(void (*prepare)(), void (*parent)(), void (*child)()) noexcept
{
    // The handlers go with the library when it unloads.
    ::pthread_atfork(prepare, parent, child);
}
} // namespace platform::detail
