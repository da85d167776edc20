#pragma once
#include <cstdint>
#include <exception>

#include "kel-lib-streams-db/src/formats/plm/parser/PlmSecondThread.h"

class IPlmRowSink;

// A loaded row handed to the sink on a second thread (in place on one processor) while the next
// row loads into another room.
// The sink only reads the row's samples and the tables the load has finished with.
class CPlmRowHandOver
{
public:
    CPlmRowHandOver() = default;
    ~CPlmRowHandOver() { job_.Await(); }
    CPlmRowHandOver(const CPlmRowHandOver&) = delete;
    CPlmRowHandOver& operator=(const CPlmRowHandOver&) = delete;

    // Hands v[0, n) of `row` to `sink` once the row handed before has gone (what its hand-over
    // threw is thrown here); v stays as it is until the next Hand or Wait.
    void Hand(IPlmRowSink& sink, int row, const float* v, uint32_t n) { HandPiece(sink, row, 0, n, v, n); }
    // The same for the piece v[0, n) of a row of `total` samples that starts at sample `first`;
    // a row handed whole is its one piece.
    void HandPiece(IPlmRowSink& sink, int row, uint32_t first, uint32_t total, const float* v, uint32_t n);
    // Waits for the row handed last; throws what its hand-over threw.
    void Wait();

private:
    struct Job final : CPlmSecondThread::Job
    {
        IPlmRowSink* sink = nullptr;
        int row = 0;
        uint32_t first = 0, total = 0;
        const float* v = nullptr;
        uint32_t n = 0;
        std::exception_ptr error;
        void Work() noexcept override;
        void Take() const;
    };

    // Declared before the thread, which ends first and may still run the job.
    Job job_;
    CPlmSecondThread thread_;
};
