/*
 * Computes a row's mean and non-zero mean from one ordered sum, for a row queued whole or added in
 * pieces. Both ways share one job, so each step waits for the job before touching its fields.
 */
#include "kel-lib-streams-db/src/formats/plm/parser/PlmRowSums.h"

float CPlmRowSums::OrderedSum(const float* v, uint32_t n, float start)
{
    float sum = start;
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
    job_.start = 0.0f;
    // The result can be ignored, since Settle's wait also covers a job that ran in place.
    static_cast<void>(thread_.Run(job_));
}

void CPlmRowSums::StartPieces() noexcept
{
    Settle();
    job_.v = nullptr;
    job_.n = 0;
    job_.sum = 0.0f;
}

void CPlmRowSums::AddPiece(const float* v, uint32_t n) noexcept
{
    job_.Await();
    // Read only after the wait, when the previous piece's sum is final.
    job_.start = job_.sum;
    job_.v = v;
    job_.n = n;
    static_cast<void>(thread_.Run(job_));
}

float CPlmRowSums::SumOfPieces() noexcept
{
    job_.Await();
    job_.v = nullptr;
    return job_.sum;
}

void CPlmRowSums::Settle() noexcept
{
    job_.Await();
    if (mean_ == nullptr)
        return;
    const float sum = job_.sum;
    *mean_ = count_ ? sum / static_cast<float>(count_) : 0.0f;
    *meanNonZero_ = nonZero_ ? sum / static_cast<float>(nonZero_) : 0.0f;
    // Cleared so that a repeated Settle stores nothing.
    mean_ = meanNonZero_ = nullptr;
}
