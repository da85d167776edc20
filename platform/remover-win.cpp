#include "platform/detail/remover-thread.h"

#include <new>

#include "platform/win/win-io.h"

namespace platform::detail
{
struct RemoverThread
{
    HANDLE handle = nullptr;
    HMODULE module = nullptr; // the library, kept loaded by the thread until it ends
    void (*loop)() = nullptr;
};

namespace
{
DWORD WINAPI RemoverMain(void* parameter)
{
    auto* t = static_cast<RemoverThread*>(parameter);
    const HMODULE module = t->module;
    t->loop();
    // Joining a thread is not possible while the library unloads (the system holds its loader
    // lock then, which an ending thread needs): the thread keeps the library loaded instead and
    // lets it go with its end, so an unload happens only once the removals are done.
    ::FreeLibraryAndExitThread(module, 0);
    return 0;
}
} // namespace

RemoverThread* StartRemoverThread(void (*loop)()) noexcept
{
    auto* t = new (std::nothrow) RemoverThread;
    if (t == nullptr)
        return nullptr;
    t->loop = loop;
    if (!::GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS, reinterpret_cast<LPCWSTR>(&RemoverMain),
                              &t->module))
    {
        delete t;
        return nullptr;
    }
    t->handle = ::CreateThread(nullptr, 0, RemoverMain, t, 0, nullptr);
    if (t->handle == nullptr)
    {
        ::FreeLibrary(t->module);
        delete t;
        return nullptr;
    }
    return t;
}

void EndRemoverThread(RemoverThread* thread) noexcept
{
    // The thread has left its loop and holds the library until its end: nothing to wait for.
    ::CloseHandle(thread->handle);
    delete thread;
}

bool RemoverThreadKilled(const RemoverThread* thread) noexcept
{
    return thread != nullptr && ::WaitForSingleObject(thread->handle, 0) == WAIT_OBJECT_0;
}

uint64_t CurrentProcessNumber() noexcept { return ::GetCurrentProcessId(); }

void CallAroundForks(void (*)(), void (*)(), void (*)()) noexcept {} // no forks here
} // namespace platform::detail
