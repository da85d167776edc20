#pragma once
// The ordered float sum of a row's statistics on a second thread. The sum must run in sample
// order (its roundings fix the means), so it is one chain of dependent additions, the slowest
// part of loading a long row; here it overlaps the load of the next row.
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <mutex>

#include "platform/worker-thread.h"

class IPlmRowSink;

// One job at a time on a thread that the first job starts; when the thread cannot start, every
// job runs in place.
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

    // The sum in sample order from +0, as the statistics take it.
    static float OrderedSum(const float* v, uint32_t n);

private:
    struct Job final : CPlmSecondThread::Job
    {
        const float* v = nullptr;
        uint32_t n = 0;
        float sum = 0.0f;
        void Work() noexcept override { sum = OrderedSum(v, n); }
    };

    // Declared before the thread, which ends first and may still run the job.
    Job job_;
    float* mean_ = nullptr;
    float* meanNonZero_ = nullptr;
    uint32_t count_ = 0, nonZero_ = 0;
    CPlmSecondThread thread_;
};

// A loaded row handed to the sink on a second thread while the next row loads into another room.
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
    void Hand(IPlmRowSink& sink, int row, const float* v, uint32_t n);
    // Waits for the row handed last; throws what its hand-over threw.
    void Wait();

private:
    struct Job final : CPlmSecondThread::Job
    {
        IPlmRowSink* sink = nullptr;
        int row = 0;
        const float* v = nullptr;
        uint32_t n = 0;
        std::exception_ptr error;
        void Work() noexcept override;
    };

    // Declared before the thread, which ends first and may still run the job.
    Job job_;
    CPlmSecondThread thread_;
};
