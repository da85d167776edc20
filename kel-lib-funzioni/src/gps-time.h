#pragma once
// GPS week and time-of-week arithmetic and its conversion to Unix and calendar time. GPS time is
// counted from 1980-01-06 00:00:00 without leap seconds; a GPS week is 604800000 ms.
#include <cstdint>
#include <ctime>

constexpr uint64_t kGpsWeekMs = 604800000;
constexpr int64_t kGpsWeekSeconds = 604800;

// Whole seconds since 1970-01-01 00:00:00 (no leap seconds) and a fraction of a second.
struct SUnixTime
{
    int64_t seconds = 0;
    double fraction = 0.0;

    // The normalised sum (fraction in [0, 1)); this record is left as it is.
    SUnixTime AddSeconds(double x) const;
};

struct SCalendarTime
{
    double year = 0;
    double month = 0; // 1-12
    double day = 0;
    double hour = 0;
    double minute = 0;
    double second = 0; // with fraction
};

// ms (or us) since the GPS epoch: week x 604800000 + the time of week.
uint64_t GpsWeekTimeToMs(int week, double timeOfWeekMs);
uint64_t GpsWeekTimeToUs(int week, double timeOfWeekMs);
void MsToGpsWeekAndTow(uint64_t ms, int& week, int& msOfWeek);

// Seconds of week outside +-1e9 count as 0. The correction is subtracted from the time.
SUnixTime GpsWeekSecondsToUnixTime(int week, double secondsOfWeek, double correction);
// The same without correction; the fraction is not normalised (negative for negative seconds).
SUnixTime GpsWeekTowToUnixTime(int week, double secondsOfWeek);
// {0, 0} outside the years 1970-2099 or the months 1-12.
SUnixTime CalendarToUnixTime(const SCalendarTime& calendar);

// The UTC breakdown of a GPS time in ms; the record is zeroed when it cannot be broken down.
void GpsMsToUtcCalendar(uint64_t ms, std::tm& out);
// The absolute difference between a local date and time and the GPS epoch (also taken as local
// time), in ms, plus extraMs. A date that the local-time conversion refuses counts as the epoch.
uint64_t CalendarToGpsMs(int year, int month, int day, int hour, int minute, int second, int extraMs);
