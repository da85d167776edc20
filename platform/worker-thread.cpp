#include "platform/worker-thread.h"

#include <exception>
#include <system_error>

namespace platform
{
bool WorkerThread::Start() noexcept
{
    if (running_)
        return true;
    try
    {
        stopping_ = false;
        thread_ = std::thread([this] { Loop(); });
        running_ = true;
    }
    catch (const std::exception&)
    {
        // No thread (system_error: resources; bad_alloc): the callers write themselves.
        running_ = false;
    }
    return running_;
}

bool WorkerThread::Submit(WorkerJob& job, size_t cost) noexcept
{
    try
    {
        std::unique_lock<std::mutex> lock(mutex_);
        if (!running_ || stopping_)
            return false;
        while (jobs_ != 0 && (cost_ + cost > costBound_ || jobs_ >= jobBound_))
        {
            ++callersWaiting_;
            space_.wait(lock);
            --callersWaiting_;
        }
        job.next_ = nullptr;
        job.cost_ = cost;
        (tail_ != nullptr ? tail_->next_ : head_) = &job;
        tail_ = &job;
        cost_ += cost;
        ++jobs_;
        const bool wake = idle_;
        lock.unlock();
        if (wake)
            work_.notify_one();
        return true;
    }
    catch (const std::system_error&)
    {
        return false; // the lock could not be taken: nothing was queued
    }
}

void WorkerThread::Stop() noexcept
{
    if (!running_)
        return;
    try
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stopping_ = true;
        }
        work_.notify_one();
        thread_.join();
    }
    catch (const std::system_error&)
    {
        // Locking a valid mutex and joining a joinable thread do not fail; should they, the
        // thread is left to end on its own rather than the caller ending the process.
        if (thread_.joinable())
            thread_.detach();
    }
    running_ = false;
}

void WorkerThread::Loop() noexcept
{
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;)
    {
        while (head_ == nullptr && !stopping_)
        {
            idle_ = true;
            work_.wait(lock);
            idle_ = false;
        }
        if (head_ == nullptr)
            return; // stopped, and everything queued has run
        WorkerJob* job = head_;
        head_ = job->next_;
        if (head_ == nullptr)
            tail_ = nullptr;
        const size_t cost = job->cost_;
        lock.unlock();
        job->Run(); // may free the job
        lock.lock();
        cost_ -= cost;
        --jobs_;
        if (callersWaiting_ != 0)
            space_.notify_all();
    }
}
} // namespace platform
