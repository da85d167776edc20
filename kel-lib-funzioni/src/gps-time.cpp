/*
 * Converts between GPS weeks with time of week, millisecond counts, Unix seconds and calendar
 * fields. The Unix conversions carry whole seconds as an integer and the fraction apart, and take
 * the 1980 epoch from the calendar conversion. Local time enters only in the count from a calendar
 * date, where both dates pass through the same conversion.
 */
#include "kel-lib-funzioni/src/gps-time.h"

#include "kel-lib-streams-db/src/formats/DataStreamSample.h"
#include "platform/clock.h"

#include <cmath>
#include <cstring>
#include <initializer_list>
#include <limits>

namespace
{
using datastream_detail::kTwo63;
using datastream_detail::kTwo64;
using datastream_detail::TruncToInt64;

// Double to an unsigned 64-bit count: from 2^63 up through the top bit, below through int64 (so a
// small negative value wraps as two's complement, as the sums of the callers expect). Values out
// of range saturate and NaN gives 0 instead of undefined behaviour.
uint64_t DoubleToU64(double v)
{
    if (!(v == v))
        return 0;
    if (v >= kTwo64)
        return std::numeric_limits<uint64_t>::max();
    // An int64 cast cannot hold 2^63 and up, so 2^63 is taken off, the rest cast and the top bit
    // put back: 2^63 + 2048 gives 2048 with bit 63 set.
    if (v >= kTwo63)
        return static_cast<uint64_t>(static_cast<int64_t>(v - kTwo63)) | (uint64_t{1} << 63);
    if (v < -kTwo63)
        return uint64_t{1} << 63;
    return static_cast<uint64_t>(static_cast<int64_t>(v));
}

// NaN becomes 0 through the last test, because the two range comparisons let it pass.
double SecondsOfWeekInRange(double s) { return (s < -1e9 || s > 1e9 || !(s == s)) ? 0.0 : s; }

// Gives 315964800, which is 3657 days of 86400 s.
int64_t GpsEpochSeconds() { return CalendarToUnixTime(SCalendarTime{1980, 1, 6, 0, 0, 0}).seconds; }

bool LocalToTime(std::tm record, int64_t& out)
{
    out = platform::MakeLocalTime(record);
    return out != -1;
}
} // namespace

uint64_t GpsWeekTimeToMs(int week, double timeOfWeekMs)
{
    // For week 1 and -1 ms the second term is 2^64 - 1 and the sum wraps to 604799999, one ms
    // before the week.
    return static_cast<uint64_t>(static_cast<int64_t>(week)) * kGpsWeekMs + DoubleToU64(timeOfWeekMs);
}

uint64_t GpsWeekTimeToUs(int week, double timeOfWeekMs) { return GpsWeekTimeToMs(week, timeOfWeekMs) * 1000; }

void MsToGpsWeekAndTow(uint64_t ms, int& week, int& msOfWeek)
{
    const uint64_t w = ms / kGpsWeekMs;
    week = static_cast<int>(w);
    msOfWeek = static_cast<int>(ms - w * kGpsWeekMs);
}

SUnixTime GpsWeekSecondsToUnixTime(int week, double secondsOfWeek, double correction)
{
    const double s = SecondsOfWeekInRange(secondsOfWeek);
    const double whole = std::trunc(s);
    const double f = s - whole - correction;
    // With 10.25 s and a correction of 18, whole is 10, f is -17.75 and w is -18, so the result
    // lies 8 s before the week start with a fraction of 0.25.
    const double w = std::floor(f);
    SUnixTime out;
    out.seconds = TruncToInt64(whole) + TruncToInt64(w) + GpsEpochSeconds() + int64_t{week} * kGpsWeekSeconds;
    out.fraction = f - w;
    return out;
}

SUnixTime GpsWeekTowToUnixTime(int week, double secondsOfWeek)
{
    const double s = SecondsOfWeekInRange(secondsOfWeek);
    const double whole = std::trunc(s);
    SUnixTime out;
    out.seconds = TruncToInt64(whole) + GpsEpochSeconds() + int64_t{week} * kGpsWeekSeconds;
    out.fraction = s - whole;
    return out;
}

SUnixTime CalendarToUnixTime(const SCalendarTime& c)
{
    static constexpr int64_t kMonthStart[12] = {1, 32, 60, 91, 121, 152, 182, 213, 244, 274, 305, 335};
    SUnixTime out;
    const double year = std::trunc(c.year);
    const double month = std::trunc(c.month);
    if (!(year >= 1970 && year <= 2099) || !(month >= 1 && month <= 12))
        return out;
    // Day, time and second fields far outside any calendar would overflow the sums below.
    for (double v : {c.day, c.hour, c.minute, c.second})
        if (!(std::fabs(v) <= 1e9))
            return out;
    const int64_t y = static_cast<int64_t>(year);
    const int64_t m = static_cast<int64_t>(month);
    // One day more counts from March of a leap year, while (y - 1969) / 4 covers the leap days of
    // earlier years. Taking every fourth year is right up to 2099, as 2000 was a leap year.
    // 1980-01-06 gives 2 + 1 + 6 + 722700 - 719052 = 3657.
    const int64_t k = (y % 4 == 0 && m >= 3) ? -719051 : -719052;
    const int64_t dayNumber =
        (y - 1969) / 4 + kMonthStart[m - 1] + static_cast<int64_t>(std::trunc(c.day)) + y * 365 + k;
    const double secondFloor = std::trunc(std::floor(c.second));
    out.seconds = static_cast<int64_t>(std::trunc(c.minute)) * 60 + static_cast<int64_t>(std::trunc(c.hour)) * 3600 +
                  dayNumber * 86400 + static_cast<int64_t>(secondFloor);
    out.fraction = c.second - secondFloor;
    return out;
}

SUnixTime SUnixTime::AddSeconds(double x) const
{
    const double s = fraction + x;
    // Floor, not truncation, keeps the fraction from going negative: 0.25 - 0.5 is -0.25, so w is
    // -1 and the fraction 0.75.
    const double w = std::floor(s);
    SUnixTime out;
    out.seconds = seconds + TruncToInt64(w);
    out.fraction = s - w;
    return out;
}

void GpsMsToUtcCalendar(uint64_t ms, std::tm& out)
{
    const double secondsOfWeek = SecondsOfWeekInRange(static_cast<double>(ms % kGpsWeekMs) * 0.001);
    const double whole = std::trunc(secondsOfWeek);
    const double fraction = secondsOfWeek - whole;
    const int64_t unixSeconds = static_cast<int64_t>(whole) + static_cast<int64_t>(std::floor(fraction)) +
                                GpsEpochSeconds() + static_cast<int64_t>(ms / kGpsWeekMs) * kGpsWeekSeconds;
    std::tm broken{};
    // The 64-bit breakdown covers 1970 to the end of the year 3000 only.
    if (unixSeconds < 0 || unixSeconds > platform::kMaxTime64 || !platform::BreakUtcTime(unixSeconds, broken))
    {
        std::memset(&out, 0, sizeof out);
        return;
    }
    out = broken;
}

uint64_t CalendarToGpsMs(int year, int month, int day, int hour, int minute, int second, int extraMs)
{
    std::tm given{};
    given.tm_year = year - 1900;
    given.tm_mon = month - 1;
    given.tm_mday = day;
    given.tm_hour = hour;
    given.tm_min = minute;
    given.tm_sec = second;
    given.tm_isdst = 0;
    std::tm epoch{};
    epoch.tm_year = 80;
    epoch.tm_mon = 0;
    epoch.tm_mday = 6;
    epoch.tm_isdst = 0;

    double difference = 0.0;
    int64_t g = 0;
    int64_t e = 0;
    // A zone offset common to both dates cancels in the difference. When either conversion fails,
    // the difference stays 0 and only extraMs is left.
    if (LocalToTime(given, g) && LocalToTime(epoch, e))
        difference = std::fabs(static_cast<double>(g - e));
    return DoubleToU64(difference * 1000.0) + static_cast<uint64_t>(static_cast<int64_t>(extraMs));
}
