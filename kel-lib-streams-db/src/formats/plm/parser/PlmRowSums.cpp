#include "kel-lib-streams-db/src/formats/plm/parser/PlmRowSums.h"

#include "kel-lib-streams-db/src/formats/plm/parser/PlmRowSink.h"

#include <utility>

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
        // Once: a thread that cannot start leaves every job to run here.
        started_ = true;
        static_cast<void>(worker_.Start());
    }
    if (worker_.Submit(job, 1))
        return true;
    job.Run();
    return false;
}

float CPlmRowSums::OrderedSum(const float* v, uint32_t n)
{
    float sum = 0.0f;
    for (uint32_t i = 0; i < n; ++i)
        sum += v[i];
    return sum;
}

void CPlmRowSums::Queue(float& mean, float& meanNonZero, const float* v, uint32_t n, uint32_t nonZero)
{
    Settle();
    mean_ = &mean;
    meanNonZero_ = &meanNonZero;
    count_ = n;
    nonZero_ = nonZero;
    job_.v = v;
    job_.n = n;
    static_cast<void>(thread_.Run(job_));
}

void CPlmRowSums::Settle() noexcept
{
    if (mean_ == nullptr)
        return;
    job_.Await();
    const float sum = job_.sum;
    *mean_ = count_ ? sum / static_cast<float>(count_) : 0.0f;
    *meanNonZero_ = nonZero_ ? sum / static_cast<float>(nonZero_) : 0.0f;
    mean_ = meanNonZero_ = nullptr;
}

void CPlmRowHandOver::Job::Work() noexcept
{
    try
    {
        sink->TakeRow(row, v, n);
    }
    catch (...)
    {
        error = std::current_exception();
    }
}

void CPlmRowHandOver::Wait()
{
    job_.Await();
    if (std::exception_ptr error = std::exchange(job_.error, nullptr))
        std::rethrow_exception(error);
}

void CPlmRowHandOver::Hand(IPlmRowSink& sink, int row, const float* v, uint32_t n)
{
    Wait();
    // A short row costs less in place than the crossing to the thread.
    if (n < CPlmRowSums::kLeastSamples)
    {
        sink.TakeRow(row, v, n);
        return;
    }
    job_.sink = &sink;
    job_.row = row;
    job_.v = v;
    job_.n = n;
    // In place, what the row threw is thrown at once.
    if (!thread_.Run(job_))
        Wait();
}
