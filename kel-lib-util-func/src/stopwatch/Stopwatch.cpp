/*
 * Measures elapsed time in counter ticks and converts it with integer arithmetic that saturates
 * instead of overflowing. A Stopwatch starts when constructed, and the getters and print methods
 * stop it before they report. CumulativeStopwatch keeps a process-wide table of stopwatches,
 * addressed by index, that add up ticks and runs over many Start and Stop pairs. The counter
 * functions, the log switch and the table are plain globals without a lock, so use from several
 * threads needs synchronization outside.
 */
#include "kel-lib-util-func/src/stopwatch/Stopwatch.h"

#include "logging/log.h"
#include "platform/clock.h"

#include <limits>

namespace
{
int64_t PlatformTicks() { return static_cast<int64_t>(platform::MonotonicTicks()); }
int64_t PlatformFrequency() { return static_cast<int64_t>(platform::MonotonicFrequency()); }

StopwatchTickFn g_ticks = PlatformTicks;
StopwatchTickFn g_frequency = PlatformFrequency;
bool g_logging = true;

std::vector<Stopwatch> g_table;
bool g_tableReady = false;

constexpr const char* kSourceFile = "kel-lib-util-func/src/Stopwatch";

int64_t Saturated(bool negative)
{
    // The caller passes the sign of the exact result, which picks the limit.
    return negative ? std::numeric_limits<int64_t>::min() : std::numeric_limits<int64_t>::max();
}

// a × b, saturated at the 64-bit limits.
int64_t MulSat(int64_t a, int64_t b)
{
    int64_t r;
    // A product with a zero factor cannot overflow, so comparing the two signs is enough to know
    // the direction.
    if (__builtin_mul_overflow(a, b, &r))
        return Saturated((a < 0) != (b < 0));
    return r;
}

int64_t AddSat(int64_t a, int64_t b)
{
    int64_t r;
    // A sum overflows only when both operands have the same sign, so the sign of a decides.
    if (__builtin_add_overflow(a, b, &r))
        return Saturated(a < 0);
    return r;
}
} // namespace

// Null restores the platform's counter. A stopwatch reads its frequency once, when constructed, so
// one that already exists would combine new ticks with its old frequency; set the counter before
// creating any.
void SetStopwatchCounter(StopwatchTickFn ticks, StopwatchTickFn frequency)
{
    g_ticks = ticks != nullptr ? ticks : PlatformTicks;
    g_frequency = frequency != nullptr ? frequency : PlatformFrequency;
}

void SetStopwatchLogging(bool on) { g_logging = on; }

// Splitting avoids forming ticks times factor in 64 bits. For 7 ticks at frequency 3 and factor
// 1000, the quotient 2 gives 2000, the remainder 1 gives 333, and the sum is 2333.
int64_t StopwatchScale(int64_t ticks, int64_t factor, int64_t frequency)
{
    if (frequency <= 0)
        return 0;
    // Quotient and remainder have the sign of ticks, so both parts truncate the same way and
    // their sum is the truncated exact quotient; the remainder's part is below factor.
    const int64_t q = ticks / frequency;
    const int64_t r = ticks % frequency;
    const auto part = static_cast<int64_t>(static_cast<__int128>(r) * factor / frequency);
    return AddSat(MulSat(q, factor), part);
}

Stopwatch::Stopwatch() : Stopwatch(std::wstring()) {}

// The start tick is taken last, so copying the name and reading the frequency are not part of the
// measured time.
Stopwatch::Stopwatch(const std::wstring& name) : name_(name), frequency_(g_frequency()) { start_ = g_ticks(); }

Stopwatch::Stopwatch(const std::wstring& name, const int64_t& thresholdNsec) : Stopwatch(name)
{
    threshold_ = thresholdNsec;
}

// The accumulated runs_ and total_ are left alone, which lets a table entry be started many times.
void Stopwatch::Restart()
{
    elapsed_ = 0;
    start_ = g_ticks();
}

// Stopping again keeps the first reading, so successive getters in different units describe the
// same interval.
void Stopwatch::StopIfRunning()
{
    if (IsRunning())
    {
        stop_ = g_ticks();
        elapsed_ = stop_ - start_;
    }
}

void Stopwatch::Stop() { StopIfRunning(); }

int64_t Stopwatch::StopAndGetTicks()
{
    StopIfRunning();
    return elapsed_;
}

void Stopwatch::Reset() { start_ = stop_ = elapsed_ = 0; }

int64_t Stopwatch::GetElapsedMsec()
{
    StopIfRunning();
    return PeekElapsedMsec();
}

int64_t Stopwatch::GetElapsedUsec()
{
    StopIfRunning();
    return PeekElapsedUsec();
}

int64_t Stopwatch::GetElapsedNsec()
{
    StopIfRunning();
    return PeekElapsedNsec();
}

// v in the unit of `factor`; a line only when v, in nanoseconds, is above the threshold. The
// line's "%ld" stands for the 64-bit value, which the project's engine reads with "%lld".
void Stopwatch::Print(int64_t factor, const char* function, const wchar_t* format, const std::wstring& suffix)
{
    // Stops before the log switch is tested, so the stopwatch's state does not depend on whether
    // logging is on.
    StopIfRunning();
    if (!g_logging)
        return;
    const int64_t v = StopwatchScale(elapsed_, factor, frequency_);
    // The value is already truncated to its unit: 2.9 msec counts as 2000000 nsec and is not
    // printed with a threshold of 2000000.
    if (threshold_ >= MulSat(v, 1000000000 / factor))
        return;
    LogMessage(klog::kUtilFunc, klog::kDebug, klog::Site(kSourceFile, function), format, name_.c_str(),
               static_cast<long long>(v), suffix.c_str());
}

void Stopwatch::PrintElapsedTime_msec(const std::wstring& suffix)
{
    Print(1000, "Stopwatch::PrintElapsedTime_msec",
          L"\n ====================     %s %lld msec %s     ====================\n", suffix);
}

void Stopwatch::PrintElapsedTime_usec(const std::wstring& suffix)
{
    Print(1000000, "Stopwatch::PrintElapsedTime_usec",
          L"\n ====================     %s %lld usec %s     ====================\n", suffix);
}

void CumulativeStopwatch::InitTable()
{
    g_table.clear();
    g_table.resize(kEntries);
    for (Stopwatch& s : g_table)
    {
        // Constructing the entries started them, so they are stopped here to wait for Start.
        s.StopIfRunning();
        s.runs_ = 0;
        s.total_ = 0;
    }
    g_tableReady = true;
}

void CumulativeStopwatch::EnsureTable()
{
    if (!g_tableReady || g_table.empty())
        InitTable();
}

void CumulativeStopwatch::Start(uint32_t index)
{
    EnsureTable();
    if (index < g_table.size())
        g_table[index].Restart();
}

// Each Stop needs its own Start, because it adds the entry's elapsed ticks and counts a run each
// time. An index outside the table is ignored.
void CumulativeStopwatch::Stop(uint32_t index)
{
    EnsureTable();
    if (index < g_table.size())
    {
        Stopwatch& s = g_table[index];
        s.StopIfRunning();
        s.total_ += static_cast<uint64_t>(s.elapsed_);
        ++s.runs_;
    }
}

// Unlike Start and Stop, this does not create the table; without one there is nothing to clear.
void CumulativeStopwatch::Reset(uint32_t index)
{
    if (index < g_table.size())
    {
        Stopwatch& s = g_table[index];
        s.start_ = s.stop_ = s.elapsed_ = 0;
        s.runs_ = s.total_ = 0;
    }
}

void CumulativeStopwatch::ResetAll()
{
    if (g_tableReady && !g_table.empty())
        for (uint32_t i = 0; i < kEntries; ++i)
            Reset(i);
}

std::vector<uint64_t> CumulativeStopwatch::GetTotalTicks()
{
    std::vector<uint64_t> out;
    out.reserve(g_table.size());
    for (const Stopwatch& s : g_table)
        out.push_back(s.total_);
    return out;
}

std::vector<double> CumulativeStopwatch::GetTotalMsec()
{
    std::vector<double> out;
    if (g_table.empty())
        return out;
    // One frequency serves all entries because InitTable builds them together. At 10000000 ticks
    // per second a tick is 0.0001 msec.
    const double f = 1.0 / static_cast<double>(g_table[0].frequency_) * 1000.0;
    out.reserve(g_table.size());
    for (const Stopwatch& s : g_table)
        out.push_back(static_cast<double>(s.total_) * f);
    return out;
}

// Shares are relative to the sum over the table: totals of 300 and 100 ticks give 75 and 25.
std::vector<double> CumulativeStopwatch::GetTotalPercent()
{
    std::vector<double> out;
    double sum = 0;
    for (const Stopwatch& s : g_table)
        sum += static_cast<double>(s.total_);
    out.reserve(g_table.size());
    for (const Stopwatch& s : g_table)
        out.push_back(static_cast<double>(s.total_) / sum * 100.0);
    return out;
}

// The pointer refers into the table and becomes invalid when InitTable rebuilds it. Before the
// table exists, the result is null for every index.
const Stopwatch* CumulativeStopwatch::Entry(uint32_t index)
{
    return index < g_table.size() ? &g_table[index] : nullptr;
}
