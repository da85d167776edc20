#pragma once
// One thread that runs a function until it returns, started and joined by its owner. Waits
// inside the function use std::condition_variable with a time-out, which needs no clock here.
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
} // namespace platform
