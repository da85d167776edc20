#pragma once
// Stopwatches on the platform's monotonic counter: one interval in milliseconds, microseconds or
// nanoseconds, optionally logged when it lasted longer than a threshold, and a process-wide table
// of twelve stopwatches that adds up repeated runs of code sections. Nothing here locks: the
// table and the log switch are used from one thread at a time.
#include <cstdint>
#include <string>
#include <vector>

// Where stopwatches read their ticks and frequency; both null restores the platform counter.
// Tests install a counter of their own to drive the ticks.
using StopwatchTickFn = int64_t (*)();
void SetStopwatchCounter(StopwatchTickFn ticks, StopwatchTickFn frequency);

// Turns the elapsed-time log lines on (the default) or off.
void SetStopwatchLogging(bool on);

// ticks × factor / frequency, exact and truncated toward zero, without an intermediate product
// that could overflow; saturates at the 64-bit limits when the result itself does not fit.
int64_t StopwatchScale(int64_t ticks, int64_t factor, int64_t frequency);

class Stopwatch
{
public:
    Stopwatch();
    explicit Stopwatch(const std::wstring& name);
    Stopwatch(const std::wstring& name, const int64_t& thresholdNsec);
    virtual ~Stopwatch() = default;

    void Restart();
    void Stop();
    int64_t StopAndGetTicks();
    void Reset();
    void SetThreshold(const int64_t& thresholdNsec) { threshold_ = thresholdNsec; }

    int64_t GetElapsedMsec();
    int64_t GetElapsedUsec();
    int64_t GetElapsedNsec();
    int64_t PeekElapsedMsec() const { return StopwatchScale(elapsed_, 1000, frequency_); }
    int64_t PeekElapsedUsec() const { return StopwatchScale(elapsed_, 1000000, frequency_); }
    int64_t PeekElapsedNsec() const { return StopwatchScale(elapsed_, 1000000000, frequency_); }

    double GetTickMsec() const { return 1.0 / static_cast<double>(frequency_) * 1000.0; }
    double GetTickUsec() const { return 1.0 / static_cast<double>(frequency_) * 1000000.0; }
    double GetTickNsec() const { return 1.0 / static_cast<double>(frequency_) * 1000000000.0; }
    double GetTickSec() const { return 1.0 / static_cast<double>(frequency_); }

    void PrintElapsedTime_msec(const std::wstring& suffix);
    void PrintElapsedTime_usec(const std::wstring& suffix);

    bool IsRunning() const { return start_ >= stop_; }
    int64_t GetElapsedTicks() const { return elapsed_; }
    int64_t GetFrequency() const { return frequency_; }
    uint64_t GetRuns() const { return runs_; }
    uint64_t GetTotal() const { return total_; }

private:
    friend class CumulativeStopwatch;
    void StopIfRunning();
    void Print(int64_t factor, const char* function, const wchar_t* format, const std::wstring& suffix);

    std::wstring name_;
    int64_t threshold_ = 0;
    int64_t start_ = 0;
    int64_t stop_ = 0;
    int64_t elapsed_ = 0;
    int64_t frequency_ = 1;
    uint64_t runs_ = 0;
    uint64_t total_ = 0;
};

// The process-wide table of twelve stopwatches, made on its first start or stop.
class CumulativeStopwatch
{
public:
    static constexpr uint32_t kEntries = 12;
    virtual ~CumulativeStopwatch() = default;

    static void InitTable();
    static void Start(uint32_t index);
    static void Stop(uint32_t index);
    static void Reset(uint32_t index);
    static void ResetAll();
    static std::vector<uint64_t> GetTotalTicks();
    static std::vector<double> GetTotalMsec();
    static std::vector<double> GetTotalPercent();
    // The entry itself (null outside the table), for inspection.
    static const Stopwatch* Entry(uint32_t index);

private:
    static void EnsureTable();
};
