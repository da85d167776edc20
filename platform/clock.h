#pragma once
// Time from the C library: the current time, breaking time values into calendar records, the
// 64-bit local-time conversion with its fixed range, the zone values, and a monotonic counter.
#include <cstdint>
#include <ctime>

namespace platform
{
// Seconds since 1970-01-01 00:00:00 UTC.
int64_t CurrentTime();
// Break a time value into a local or UTC record; false (record untouched) when that fails.
bool BreakLocalTime(int64_t t, std::tm& out);
bool BreakUtcTime(int64_t t, std::tm& out);

// Latest time value the 64-bit conversions accept: 3000-12-31 23:59:59 UTC.
constexpr int64_t kMaxTime64 = 32535215999;
// The local-time conversion: takes the record as local time, brings every field into range,
// fills weekday, day of the year and daylight flag, and returns the time value; -1 with the
// record unchanged when the result lies before 1970 or after the year 3000.
int64_t MakeLocalTime(std::tm& record);
// The same with the record taken as UTC (no zone, no daylight saving time).
int64_t MakeUtcTime(std::tm& record);

// Seconds to add to local standard time to obtain UTC (-3600 one hour east of Greenwich).
int32_t ZoneOffsetSeconds();
// Seconds to add to daylight time to obtain standard time (-3600 where clocks go forward one
// hour); 0 when the zone has no daylight saving time.
int32_t DaylightBiasSeconds();

// Monotonic counter and its frequency (ticks per second).
uint64_t MonotonicTicks();
uint64_t MonotonicFrequency();

// Suspends the calling thread for at least the given number of milliseconds.
void SleepMilliseconds(uint32_t milliseconds);
} // namespace platform

// ---- the process clock ----
namespace platform
{
// Milliseconds of the monotonic clock since the library was loaded: the same unit and meaning on
// every system, unlike the C library's clock.
uint64_t ProcessMilliseconds();
// The test seam: from now on ProcessMilliseconds answers `milliseconds`; a negative value gives
// it back to the monotonic clock.
void SetProcessMillisecondsForTest(int64_t milliseconds);
} // namespace platform
