#pragma once
// The ordered float sum of a row's statistics on a second thread (in place on one processor). The
// sum must run in sample order (its roundings fix the means), so it is one chain of dependent
// additions, the slowest part of loading a long row; here it overlaps the load of the next row.
#include <cstdint>

#include "kel-lib-streams-db/src/formats/plm/parser/PlmSecondThread.h"

class CPlmRowSums
{
public:
    // Rows shorter than this are summed in place: handing them over would cost more.
    static constexpr uint32_t kLeastSamples = 1u << 16;

    CPlmRowSums() = default;
    ~CPlmRowSums() { Settle(); }
    CPlmRowSums(const CPlmRowSums&) = delete;
    CPlmRowSums& operator=(const CPlmRowSums&) = delete;

    // Whether a row of `n` samples goes to the thread (started by the first such row; without it
    // Queue sums in place).
    bool Takes(uint32_t n) const { return n >= kLeastSamples; }
    // Sums v[0, n) and stores the mean and the mean of the `nonZero` samples that are not zero
    // from it by the next Settle; v and both means stay where they are until then. One row at a
    // time: a row queued before is settled first.
    void Queue(float& mean, float& meanNonZero, const float* v, uint32_t n, uint32_t nonZero);
    // Waits for the queued row, if any, and stores its means.
    void Settle() noexcept;
    // Settle when the queued row's samples start at `v` (their room is about to be written).
    void SettleReading(const float* v) noexcept
    {
        if (mean_ != nullptr && job_.v == v)
            Settle();
    }

    // A row that comes in pieces: each piece's sum goes on from the one before, in sample order,
    // while the next piece is made; v stays as it is until the next AddPiece or SumOfPieces.
    void StartPieces() noexcept;
    void AddPiece(const float* v, uint32_t n) noexcept;
    // The sum of the pieces added since StartPieces.
    float SumOfPieces() noexcept;

    // The sum in sample order from `start` (+0 for a whole row), as the statistics take it.
    static float OrderedSum(const float* v, uint32_t n, float start = 0.0f);

private:
    struct Job final : CPlmSecondThread::Job
    {
        const float* v = nullptr;
        uint32_t n = 0;
        float start = 0.0f;
        float sum = 0.0f;
        void Work() noexcept override { sum = OrderedSum(v, n, start); }
    };

    // Declared before the thread, which ends first and may still run the job.
    Job job_;
    float* mean_ = nullptr;
    float* meanNonZero_ = nullptr;
    uint32_t count_ = 0, nonZero_ = 0;
    CPlmSecondThread thread_;
};
