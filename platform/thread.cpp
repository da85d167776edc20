/*
 * Starts and joins one std::thread, reporting a failed start as false.
 */
#include "platform/thread.h"

#include <system_error>

namespace platform
{
bool Thread::Start(std::function<void()> body) noexcept
{
    // A body that has returned still counts as running until Join, so a second Start needs a Join
    // first.
    if (thread_.joinable())
        return false;
    try
    {
        thread_ = std::thread(std::move(body));
        return true;
    }
    catch (...) // std::system_error, or no memory for the body
    {
        return false;
    }
}

void Thread::Join() noexcept
{
    if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id())
    {
        try
        {
            thread_.join();
        }
        catch (const std::system_error&)
        {
        }
    }
}
} // namespace platform
