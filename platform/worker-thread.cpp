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
        if (Full(cost))
        {
            // Counted before the second look at the bound: a job that ends after that look finds
            // it counted. A caller that does not wait is not counted, so as not to draw the
            // thread's notifications.
            ++callersWaiting_;
            while (Full(cost))
            {
                // What is queued is all that will run until the caller goes on.
                if (idle_)
                    work_.notify_one();
                space_.wait(lock);
            }
            --callersWaiting_;
        }
        job.next_ = nullptr;
        job.cost_ = cost;
        (tail_ != nullptr ? tail_->next_ : head_) = &job;
        tail_ = &job;
        cost_ += cost;
        ++jobs_;
        const bool wake = idle_ && (wakeAsked_ || BatchReady());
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

void WorkerThread::Wake() noexcept
{
    try
    {
        std::unique_lock<std::mutex> lock(mutex_);
        // The job waited for may not be queued yet: it is run as soon as it is.
        if (head_ == nullptr)
            wakeAsked_ = true;
        const bool wake = idle_ && head_ != nullptr;
        lock.unlock();
        if (wake)
            work_.notify_one();
    }
    catch (const std::system_error&)
    {
        // The lock could not be taken: the thread is woken by the next job or the stop.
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
        // Everything queued is taken at once; the counts go down job by job, without the lock.
        WorkerJob* job = head_;
        head_ = nullptr;
        tail_ = nullptr;
        wakeAsked_ = false;
        lock.unlock();
        while (job != nullptr)
        {
            WorkerJob* const next = job->next_;
            const size_t cost = job->cost_;
            job->Run(); // may free the job
            const size_t costLeft = cost_.fetch_sub(cost) - cost;
            const size_t jobsLeft = jobs_.fetch_sub(1) - 1;
            // Callers are woken once a batch fits again, not at every job; the lock is taken so
            // that a caller between its look at the bound and its wait is not passed by.
            if (callersWaiting_.load() != 0 &&
                (jobsLeft == 0 || wakeJobs_ == 1 ||
                 (jobsLeft + wakeJobs_ <= jobBound_ && costLeft + wakeCost_ <= costBound_)))
            {
                lock.lock();
                lock.unlock();
                space_.notify_all();
            }
            job = next;
        }
        lock.lock();
    }
}
} // namespace platform
