#pragma once
// One thread that runs queued jobs in the order they came, for work that can overlap the caller's
// (writes of files the caller fills). The queue is bounded by the jobs' costs (bytes, say): a
// caller that would pass the bound waits until the thread has finished enough of them. The thread
// lives from Start to Stop; a caller that cannot start it does the work itself.
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <thread>

namespace platform
{
// A job, owned by whoever queued it. Run must not throw; the job may be freed by Run's end (the
// queue does not touch it after).
class WorkerJob
{
public:
    virtual void Run() noexcept = 0;

protected:
    WorkerJob() = default;
    ~WorkerJob() = default;
    WorkerJob(const WorkerJob&) = delete;
    WorkerJob& operator=(const WorkerJob&) = delete;

private:
    friend class WorkerThread;
    WorkerJob* next_ = nullptr;
    size_t cost_ = 0;
};

class WorkerThread
{
public:
    // At most `costBound` of cost and `jobBound` jobs queued or running at a time (a job alone
    // is always taken, whatever its cost). An idle thread is woken once `wakeJobs` jobs or
    // `wakeCost` of cost are queued, or by Wake: each wake-up then runs a batch, and callers
    // waiting for the bound are woken once as much room is free again.
    WorkerThread(size_t costBound, size_t jobBound, size_t wakeJobs = 1, size_t wakeCost = 0) noexcept
        : costBound_(costBound), jobBound_(jobBound), wakeJobs_(wakeJobs != 0 ? wakeJobs : 1), wakeCost_(wakeCost)
    {
    }
    ~WorkerThread() { Stop(); }
    WorkerThread(const WorkerThread&) = delete;
    WorkerThread& operator=(const WorkerThread&) = delete;

    // False when no thread could be started (then Submit refuses every job).
    bool Start() noexcept;
    // Queues `job`, waiting first while the bound would be passed. False when the thread is not
    // running: the caller runs the job itself.
    bool Submit(WorkerJob& job, size_t cost) noexcept;
    // Wakes an idle thread on whatever is queued: for a caller about to wait for a job's end. On
    // an empty queue, the next job queued wakes the thread alone.
    void Wake() noexcept;
    // Runs what is queued, then ends the thread. Nothing may be submitted while it runs.
    void Stop() noexcept;

private:
    void Loop() noexcept;
    // Under the lock: enough is queued for an idle thread to be woken.
    bool BatchReady() const noexcept
    {
        return jobs_.load() >= wakeJobs_ || (wakeCost_ != 0 && cost_.load() >= wakeCost_);
    }
    // Under the lock: a job of `cost` would pass the bound.
    bool Full(size_t cost) const noexcept
    {
        return jobs_.load() != 0 && (cost_.load() + cost > costBound_ || jobs_.load() >= jobBound_);
    }

    const size_t costBound_;
    const size_t jobBound_;
    const size_t wakeJobs_;
    const size_t wakeCost_;
    std::mutex mutex_;
    std::condition_variable work_;  // the thread waits for jobs or the stop
    std::condition_variable space_; // callers wait for the bound
    WorkerJob* head_ = nullptr;
    WorkerJob* tail_ = nullptr;
    // Of the jobs queued or running: raised under the lock, lowered by the thread without it.
    std::atomic<size_t> cost_{0};
    std::atomic<size_t> jobs_{0};
    std::atomic<size_t> callersWaiting_{0}; // in Submit, counted before their last look at the bound
    bool idle_ = false;                     // the thread waits on work_
    bool wakeAsked_ = false;                // Wake found the queue empty; cleared as the thread takes it
    bool running_ = false;
    bool stopping_ = false;
    std::thread thread_;
};
} // namespace platform
