#include "kel-lib-streams-db/src/formats/plm/parser/PlmRowHandOver.h"

#include <utility>

#include "kel-lib-streams-db/src/formats/plm/parser/PlmRowSink.h"
#include "kel-lib-streams-db/src/formats/plm/parser/PlmRowSums.h"

void CPlmRowHandOver::Job::Take() const
{
    if (first == 0 && n == total)
        sink->TakeRow(row, v, n);
    else
        sink->TakePiece(row, first, total, v, n);
}

void CPlmRowHandOver::Job::Work() noexcept
{
    try
    {
        Take();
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

void CPlmRowHandOver::HandPiece(IPlmRowSink& sink, int row, uint32_t first, uint32_t total, const float* v, uint32_t n)
{
    Wait();
    job_.sink = &sink;
    job_.row = row;
    job_.first = first;
    job_.total = total;
    job_.v = v;
    job_.n = n;
    // A short row costs less in place than the crossing to the thread.
    if (n < CPlmRowSums::kLeastSamples)
    {
        job_.Take();
        return;
    }
    // In place, what the row threw is thrown at once.
    if (!thread_.Run(job_))
        Wait();
}
