#include "kel-lib-streams-db/src/formats/plm/parser/PlmRowSums.h"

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
