#include "kel-lib-streams-db/src/formats/plm/parser/PlmRowHandOver.h"

#include <utility>

#include "kel-lib-streams-db/src/formats/plm/parser/PlmRowSink.h"
#include "kel-lib-streams-db/src/formats/plm/parser/PlmRowSums.h"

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
