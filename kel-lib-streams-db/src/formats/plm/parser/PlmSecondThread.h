#pragma once
// The second thread of a PLM load: one job at a time, on a thread that the first job starts.
#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "platform/worker-thread.h"

// One job at a time on a thread that the first job starts; when the thread cannot start, or the
// process may run on one processor only, every job runs in place.
class CPlmSecondThread
{
public:
    class Job : public platform::WorkerJob
    {
    public:
        // Waits for the end of the job run last, if it has not ended.
        void Await() noexcept;

    protected:
        Job() = default;
        ~Job() = default;
        // What the job does; what it leaves in the job is seen after Await.
        virtual void Work() noexcept = 0;

    private:
        friend class CPlmSecondThread;
        void Run() noexcept final;
        std::mutex mutex_;
        std::condition_variable finished_;
        bool done_ = true;
    };

    // Runs `job`, which must have ended; false when it ran in place (it has ended then).
    bool Run(Job& job) noexcept;

private:
    platform::WorkerThread worker_{SIZE_MAX, 1};
    bool started_ = false;
};
