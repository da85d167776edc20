#pragma once
// A lock that a global can hold constant-initialised and never destroyed, so that it works from
// the first static constructor to the last static destructor of the library, whatever their
// order: std::mutex is not constant-initialised everywhere (MinGW's POSIX-thread runtime).
#if !defined(_WIN32)
#include <mutex>
#endif

namespace platform
{
class Lock
{
public:
    constexpr Lock() noexcept = default;
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;

    // Not recursive: a thread that holds the lock does not take it again.
    void lock() noexcept;
    void unlock() noexcept;

private:
#if defined(_WIN32)
    void* state_ = nullptr; // a slim reader/writer lock, taken exclusively: free while null
#else
    std::mutex mutex_;
#endif
};
} // namespace platform
