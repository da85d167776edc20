#pragma once
// What the remover (remover.cpp) asks of the system's files: its thread, and the process's
// number for the names it moves things aside to. Nothing outside the platform layer includes it.
#include <cstdint>

namespace platform::detail
{
struct RemoverThread;

// Starts a thread that runs `loop` once and ends; null when none could be started. While it
// runs, the library stays loaded.
RemoverThread* StartRemoverThread(void (*loop)()) noexcept;
// Once `loop` has returned (or the system ended the thread): waits, where that is safe, for the
// thread's end, and frees what StartRemoverThread made.
void EndRemoverThread(RemoverThread* thread) noexcept;
// True when the thread is gone without `loop` having returned: the system ends every other thread
// of a process that exits before the library's last code runs there.
bool RemoverThreadKilled(const RemoverThread* thread) noexcept;

uint64_t CurrentProcessNumber() noexcept;

// Has the three functions called around every fork of the process, where there are forks: before
// it in the forking thread, after it in the parent, after it in the child. Once per process.
void CallAroundForks(void (*prepare)(), void (*parent)(), void (*child)()) noexcept;
} // namespace platform::detail
