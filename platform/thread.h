#pragma once
// One thread that runs a function until it returns, started and joined by its owner. Waits
// inside the function use std::condition_variable with a time-out, which needs no clock here.
// And whether a second thread of work pays: the processors this thread may run on.
#include <functional>
#include <thread>

namespace platform
{
class Thread
{
public:
    Thread() = default;
    // Joins a thread still running: its owner has let it finish.
    ~Thread() { Join(); }
    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;

    // False when the system cannot make the thread (or one is running already).
    bool Start(std::function<void()> body) noexcept;
    // Waits until the function has returned; nothing when no thread runs.
    void Join() noexcept;
    bool IsRunning() const noexcept { return thread_.joinable(); }

private:
    std::thread thread_;
};

// The processors the calling thread may run on (its affinity; on Windows its process's), at
// least 1.
unsigned UsableProcessors() noexcept;
// A second thread of work pays only where a second processor can run it beside the first: on one,
// the hand-overs and copies it needs only add to the same work, which then runs in place.
inline bool SecondProcessorRunsWork() noexcept { return UsableProcessors() > 1; }
} // namespace platform
