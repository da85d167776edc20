/*
 * Implements the clock interface on POSIX systems. Conversions between time values and calendar
 * records go through the shared helpers in detail, which receive the system call to use as a
 * lambda. The zone offsets come from a cached probe of the current year, guarded by a mutex. The
 * monotonic counter ticks in nanoseconds and also feeds the process clock, which is measured from
 * a start value taken at load.
 */
#include "platform/clock.h"

#include "platform/detail/system.h"

#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <string>
#include <time.h>

namespace platform
{
namespace
{
// Standard and daylight offsets east of UTC in the current year, probed twice a month and kept
// until TZ or the year changes.
struct ZoneValues
{
    std::string tz;
    // Counted from 1900 like tm_year; -1 matches no current year, so the first call always probes.
    int year = -1;
    long standardOffset = 0;
    long daylightOffset = 0;
    bool hasDaylight = false;
};

// One cache for the process, under a lock: a thread_local with a destructor would keep the
// library loaded after the host unloads it.
ZoneValues Zone()
{
    static std::mutex mutex;
    static ZoneValues z;
    // Held until the return value has been copied, so callers get a consistent set of values.
    const std::lock_guard<std::mutex> lock(mutex);
    ::tzset();
    const char* env = std::getenv("TZ");
    // The leading "=" keeps a TZ that is set but empty apart from one that is not set.
    std::string tz = env ? std::string("=") + env : std::string();
    time_t now = ::time(nullptr);
    struct tm cur;
    if (::localtime_r(&now, &cur) == nullptr)
        cur.tm_year = 0;
    if (z.year == cur.tm_year && z.tz == tz)
        return z;
    z.tz = tz;
    z.year = cur.tm_year;
    // Used if no probe below finds standard time. The C library counts this value west of UTC,
    // hence the minus sign.
    z.standardOffset = -::timezone;
    z.hasDaylight = false;
    bool haveStandard = false;
    for (int m = 0; m < 12; ++m)
        for (int d : {1, 15})
        {
            struct tm probe
            {
            };
            probe.tm_year = cur.tm_year;
            probe.tm_mon = m;
            probe.tm_mday = d;
            probe.tm_hour = 12;
            probe.tm_isdst = -1;
            // The probe is noon UTC on that day. The first hit of each kind is kept; a probe that
            // cannot be converted is skipped.
            time_t t = ::timegm(&probe);
            struct tm local;
            if (::localtime_r(&t, &local) == nullptr)
                continue;
            if (local.tm_isdst > 0 && !z.hasDaylight)
            {
                z.hasDaylight = true;
                z.daylightOffset = local.tm_gmtoff;
            }
            else if (local.tm_isdst == 0 && !haveStandard)
            {
                haveStandard = true;
                z.standardOffset = local.tm_gmtoff;
            }
        }
    return z;
}
} // namespace

int64_t CurrentTime() { return static_cast<int64_t>(::time(nullptr)); }

// localtime_r is not required to read TZ again, so tzset comes first to pick up a change.
bool BreakLocalTime(int64_t t, std::tm& out)
{
    ::tzset();
    return detail::BreakTime(t, out, [](int64_t v, std::tm& r) {
        const time_t at = static_cast<time_t>(v);
        return ::localtime_r(&at, &r) != nullptr;
    });
}

bool BreakUtcTime(int64_t t, std::tm& out)
{
    return detail::BreakTime(t, out, [](int64_t v, std::tm& r) {
        const time_t at = static_cast<time_t>(v);
        return ::gmtime_r(&at, &r) != nullptr;
    });
}

int64_t MakeLocalTime(std::tm& record)
{
    // mktime reads TZ by itself, so no tzset is needed here.
    return detail::MakeTime(record, [](std::tm& r) { return static_cast<int64_t>(::mktime(&r)); });
}

int64_t MakeUtcTime(std::tm& record)
{
    return detail::MakeTime(record, [](std::tm& r) {
        r.tm_isdst = 0;
        return static_cast<int64_t>(::timegm(&r));
    });
}

// Turns the offset east of UTC into seconds to add to reach UTC: 3600 becomes -3600.
int32_t ZoneOffsetSeconds() { return static_cast<int32_t>(-Zone().standardOffset); }

int32_t DaylightBiasSeconds()
{
    const ZoneValues z = Zone();
    // With offsets 3600 and 7200 the bias is 3600 - 7200 = -3600.
    return z.hasDaylight ? static_cast<int32_t>(z.standardOffset - z.daylightOffset) : 0;
}

uint64_t MonotonicTicks()
{
    struct timespec ts;
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    // Whole nanoseconds, matching the fixed frequency of 1000000000 below.
    return static_cast<uint64_t>(ts.tv_sec) * 1000000000u + static_cast<uint64_t>(ts.tv_nsec);
}

uint64_t MonotonicFrequency() { return 1000000000u; }

void SleepMilliseconds(uint32_t milliseconds)
{
    struct timespec left;
    // nanosleep wants less than a full second in tv_nsec, hence the split: 2500 ms becomes 2 s and
    // 500000000 ns.
    left.tv_sec = static_cast<time_t>(milliseconds / 1000u);
    left.tv_nsec = static_cast<long>(milliseconds % 1000u) * 1000000L;
    // A signal cuts the sleep short; the rest is slept again.
    while (::nanosleep(&left, &left) != 0 && errno == EINTR)
    {
    }
}

// ---- the process clock ----
namespace
{
uint64_t MonotonicMilliseconds() { return MonotonicTicks() / 1000000u; }
// Taken while the library is loaded.
const uint64_t loadedAt = MonotonicMilliseconds();
} // namespace

uint64_t ProcessMilliseconds() { return detail::ProcessClock(MonotonicMilliseconds(), loadedAt); }

void SetProcessMillisecondsForTest(int64_t milliseconds)
{
    // Negative values are all stored as -1, the mark for the monotonic clock.
    detail::processClockForTest.store(milliseconds < 0 ? -1 : milliseconds, std::memory_order_relaxed);
}
} // namespace platform
