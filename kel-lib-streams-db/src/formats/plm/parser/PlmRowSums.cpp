#include "kel-lib-streams-db/src/formats/plm/parser/PlmRowSums.h"

#include "kel-lib-streams-db/src/formats/plm/parser/PLM.h"

#include <utility>

float CPlmRowSums::OrderedSum(const float* v, uint32_t n)
{
    float sum = 0.0f;
    for (uint32_t i = 0; i < n; ++i)
        sum += v[i];
    return sum;
}

void CPlmRowSums::Job::Run() noexcept
{
    const float s = OrderedSum(v, n);
    std::lock_guard<std::mutex> lock(mutex);
    sum = s;
    done = true;
    finished.notify_one();
}

void CPlmRowSums::Queue(SPlmChannelHeader& h, const float* v, uint32_t n, uint32_t nonZero)
{
    Settle();
    header_ = &h;
    count_ = n;
    nonZero_ = nonZero;
    job_.v = v;
    job_.n = n;
    job_.done = false;
    if (!started_)
    {
        // Once: a thread that cannot start leaves every row to be summed here.
        started_ = true;
        static_cast<void>(worker_.Start());
    }
    // Without the thread the row is summed here.
    if (!worker_.Submit(job_, 1))
        job_.Run();
}

void CPlmRowSums::Settle() noexcept
{
    if (header_ == nullptr)
        return;
    float sum;
    {
        std::unique_lock<std::mutex> lock(job_.mutex);
        job_.finished.wait(lock, [this] { return job_.done; });
        sum = job_.sum;
    }
    header_->mean = count_ ? sum / static_cast<float>(count_) : 0.0f;
    header_->meanNonZero = nonZero_ ? sum / static_cast<float>(nonZero_) : 0.0f;
    header_ = nullptr;
}

void CPlmRowHandOver::Job::Run() noexcept
{
    std::exception_ptr thrown;
    try
    {
        sink->TakeRow(row, v, n);
    }
    catch (...)
    {
        thrown = std::current_exception();
    }
    std::lock_guard<std::mutex> lock(mutex);
    error = thrown;
    done = true;
    finished.notify_one();
}

CPlmRowHandOver::~CPlmRowHandOver()
{
    std::unique_lock<std::mutex> lock(job_.mutex);
    job_.finished.wait(lock, [this] { return job_.done; });
}

void CPlmRowHandOver::Wait()
{
    std::exception_ptr error;
    {
        std::unique_lock<std::mutex> lock(job_.mutex);
        job_.finished.wait(lock, [this] { return job_.done; });
        error = std::exchange(job_.error, nullptr);
    }
    if (error)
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
    if (!started_)
    {
        // Once: a thread that cannot start leaves every row to be handed over here.
        started_ = true;
        static_cast<void>(worker_.Start());
    }
    job_.sink = &sink;
    job_.row = row;
    job_.v = v;
    job_.n = n;
    job_.done = false;
    if (!worker_.Submit(job_, 1))
    {
        job_.Run();
        Wait();
    }
}
