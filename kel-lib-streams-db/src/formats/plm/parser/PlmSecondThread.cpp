#include "kel-lib-streams-db/src/formats/plm/parser/PlmSecondThread.h"

#include "platform/thread.h"

void CPlmSecondThread::Job::Run() noexcept
{
    Work();
    std::lock_guard<std::mutex> lock(mutex_);
    done_ = true;
    finished_.notify_one();
}

void CPlmSecondThread::Job::Await() noexcept
{
    std::unique_lock<std::mutex> lock(mutex_);
    finished_.wait(lock, [this] { return done_; });
}

bool CPlmSecondThread::Run(Job& job) noexcept
{
    job.done_ = false;
    if (!started_)
    {
        // Once: a thread that cannot start, or that no second processor would run beside this
        // one, leaves every job to run here.
        started_ = true;
        if (platform::SecondProcessorRunsWork())
            static_cast<void>(worker_.Start());
    }
    if (worker_.Submit(job, 1))
        return true;
    job.Run();
    return false;
}
