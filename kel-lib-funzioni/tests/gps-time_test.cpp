/*
 * These tests check the conversions between GPS week and time of week, milliseconds since the GPS
 * epoch, Unix seconds with a fraction, and calendar dates. The week and calendar results are held
 * against fixed numbers and against UtcSeconds, which asks the test support code for the same
 * date. No leap seconds enter the expected values: week 2000 starts exactly at midnight on 6 May
 * 2018. The last test repeats one conversion under several TZ settings, because that function goes
 * through local time.
 */
#include "kel-lib-funzioni/src/gps-time.h"

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <gtest/gtest.h>
#include <string>

#include "tests/support/test-system.h"

namespace
{
// Takes the year and month as people write them; std::tm counts years from 1900 and months from 0.
int64_t UtcSeconds(int year, int month, int day, int hour, int minute, int second)
{
    std::tm t{};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    return static_cast<int64_t>(testsupport::UtcSeconds(t));
}
} // namespace

TEST(GpsTime, WeekArithmetic)
{
    // 2000 weeks of 604800 s are 1209600000 s, here in milliseconds and below in microseconds.
    EXPECT_EQ(GpsWeekTimeToMs(2000, 0), 1209600000000u);
    EXPECT_EQ(GpsWeekTimeToUs(2000, 0), 1209600000000000u);
    // The time of week is in milliseconds and its fraction is cut, not rounded: 1234.9 adds 1234.
    EXPECT_EQ(GpsWeekTimeToMs(2000, 1234.9), 1209600001234u);
    // A negative time of week counts back from the start of the week.
    EXPECT_EQ(GpsWeekTimeToMs(1, -5.0), 604799995u);
    // 1e19 is above the int64_t maximum of about 9.22e18 but fits uint64_t, so the value must not
    // pass through a signed integer on its way.
    EXPECT_EQ(GpsWeekTimeToMs(0, 1e19), 10000000000000000000u);

    int week = -1, ms = -1;
    MsToGpsWeekAndTow(1209600123456u, week, ms);
    EXPECT_EQ(week, 2000);
    EXPECT_EQ(ms, 123456);
    // The last millisecond of week 0 must stay in week 0; one more would start week 1 at time 0.
    MsToGpsWeekAndTow(604799999u, week, ms);
    EXPECT_EQ(week, 0);
    EXPECT_EQ(ms, 604799999);
}

TEST(GpsTime, WeekSecondsToUnixTime)
{
    // The GPS epoch is 315964800 in Unix time, and adding the 1209600000 s of 2000 weeks gives
    // 1525564800.
    SUnixTime t = GpsWeekSecondsToUnixTime(2000, 0, 0);
    EXPECT_EQ(t.seconds, 1525564800);
    EXPECT_EQ(t.fraction, 0);
    EXPECT_EQ(t.seconds, UtcSeconds(2018, 5, 6, 0, 0, 0));

    // A time of week of 2e9 s is refused, and so is NaN below. The result is then the start of the
    // week, as if the time of week were 0.
    const SUnixTime out = GpsWeekSecondsToUnixTime(2000, 2e9, 0);
    EXPECT_EQ(out.seconds, t.seconds);
    EXPECT_EQ(out.fraction, t.fraction);
    const SUnixTime nan = GpsWeekSecondsToUnixTime(2000, std::nan(""), 0);
    EXPECT_EQ(nan.seconds, t.seconds);

    // The third argument is subtracted: 10.25 - 0.5 is 9.75 s, split into 9 whole seconds and
    // 0.75.
    t = GpsWeekSecondsToUnixTime(2000, 10.25, 0.5);
    EXPECT_EQ(t.seconds, 1525564809);
    EXPECT_DOUBLE_EQ(t.fraction, 0.75);

    t = GpsWeekTowToUnixTime(2000, 10.25);
    EXPECT_EQ(t.seconds, 1525564810);
    EXPECT_DOUBLE_EQ(t.fraction, 0.25);
    // The split goes toward zero, so -1.25 becomes -1 and -0.25. The fraction may be negative
    // here, whereas AddSeconds brings it back to a positive one.
    t = GpsWeekTowToUnixTime(2000, -1.25);
    EXPECT_EQ(t.seconds, 1525564799);
    EXPECT_DOUBLE_EQ(t.fraction, -0.25);
}

TEST(GpsTime, CalendarToUnixTimeAgreesWithTheCLibrary)
{
    struct Date
    {
        int y, mo, d, h, mi, s;
    };
    // The dates cover both sides of leap days, the year 2000, which is a leap year by the 400-year
    // rule, and the last accepted year, 2099.
    const Date dates[] = {{1970, 1, 1, 0, 0, 0},     {1980, 1, 6, 0, 0, 0},     {2000, 1, 1, 0, 0, 0},
                          {2000, 2, 29, 23, 59, 59}, {2000, 3, 1, 0, 0, 0},     {1975, 2, 28, 0, 0, 0},
                          {1972, 3, 1, 6, 7, 8},     {2023, 12, 31, 12, 0, 1},  {2024, 2, 29, 1, 2, 3},
                          {2024, 3, 1, 12, 30, 15},  {2099, 12, 31, 23, 59, 59}};
    for (const Date& d : dates)
    {
        const SUnixTime t = CalendarToUnixTime(
            SCalendarTime{double(d.y), double(d.mo), double(d.d), double(d.h), double(d.mi), double(d.s)});
        EXPECT_EQ(t.seconds, UtcSeconds(d.y, d.mo, d.d, d.h, d.mi, d.s)) << d.y << "-" << d.mo << "-" << d.d;
        EXPECT_EQ(t.fraction, 0);
    }
    const SUnixTime t = CalendarToUnixTime(SCalendarTime{2024, 3, 1, 12, 30, 15.25});
    EXPECT_EQ(t.seconds, 1709296215);
    EXPECT_DOUBLE_EQ(t.fraction, 0.25);
    EXPECT_EQ(CalendarToUnixTime(SCalendarTime{1980, 1, 6, 0, 0, 0}).seconds, 315964800);
    EXPECT_EQ(CalendarToUnixTime(SCalendarTime{2000, 1, 1, 0, 0, 0}).seconds, 946684800);

    // A year outside 1970 to 2099, a month outside 1 to 12, a huge day or a NaN must each give
    // zero seconds and zero fraction.
    const SCalendarTime refused[] = {{2100, 1, 1, 0, 0, 0},     {1969, 12, 31, 0, 0, 0},
                                     {2024, 13, 1, 0, 0, 0},    {2024, 0, 1, 0, 0, 0},
                                     {2024, 1, 1e300, 0, 0, 0}, {2024, 1, 1, 0, 0, std::nan("")}};
    for (const SCalendarTime& c : refused)
    {
        const SUnixTime r = CalendarToUnixTime(c);
        EXPECT_EQ(r.seconds, 0) << c.year << " " << c.month;
        EXPECT_EQ(r.fraction, 0);
    }
}

TEST(GpsTime, AddSecondsNormalisesAndLeavesTheOperand)
{
    // The sums start from 10.75: adding 0.5 carries into the seconds (11.25), and taking 2.5 away
    // borrows from them (8.25).
    const SUnixTime t{10, 0.75};
    SUnixTime r = t.AddSeconds(0.5);
    EXPECT_EQ(r.seconds, 11);
    EXPECT_DOUBLE_EQ(r.fraction, 0.25);
    r = t.AddSeconds(-1.0);
    EXPECT_EQ(r.seconds, 9);
    EXPECT_DOUBLE_EQ(r.fraction, 0.75);
    r = t.AddSeconds(-2.5);
    EXPECT_EQ(r.seconds, 8);
    EXPECT_DOUBLE_EQ(r.fraction, 0.25);
    EXPECT_EQ(t.seconds, 10);
    EXPECT_EQ(t.fraction, 0.75);
}

TEST(GpsTime, GpsMsToUtcCalendar)
{
    std::tm tm{};
    // Week 2000 plus 1 h 2 min 3.999 s.
    GpsMsToUtcCalendar(1209600000000u + 3723999u, tm);
    // Years count from 1900 and months from 0, so 118 and 4 stand for May 2018. The day of the
    // year is 31 + 28 + 31 + 30 + 5 = 125, and the remaining 3999 ms are cut to 3 s.
    EXPECT_EQ(tm.tm_year, 118);
    EXPECT_EQ(tm.tm_mon, 4);
    EXPECT_EQ(tm.tm_mday, 6);
    EXPECT_EQ(tm.tm_hour, 1);
    EXPECT_EQ(tm.tm_min, 2);
    EXPECT_EQ(tm.tm_sec, 3);
    EXPECT_EQ(tm.tm_wday, 0);
    EXPECT_EQ(tm.tm_yday, 125);
    EXPECT_EQ(tm.tm_isdst, 0);

    // Zero milliseconds is the GPS epoch, 6 January 1980.
    GpsMsToUtcCalendar(0, tm);
    EXPECT_EQ(tm.tm_year, 80);
    EXPECT_EQ(tm.tm_mday, 6);

    // Beyond the year 3000 the breakdown fails and the record is zeroed.
    tm.tm_year = 5;
    GpsMsToUtcCalendar(~uint64_t{0}, tm);
    EXPECT_EQ(tm.tm_year, 0);
    // A day of the month of 0 does not occur in a real date, so it marks the failed conversion.
    EXPECT_EQ(tm.tm_mday, 0);
}

TEST(GpsTime, CalendarToGpsMsInEveryZone)
{
    // The expected value is worked out in UTC: Unix seconds less those of the GPS epoch, in
    // milliseconds, plus the extra 250.
    const uint64_t expected = uint64_t(UtcSeconds(2024, 7, 15, 10, 20, 30) - 315964800) * 1000 + 250;
    {
        // Each zone has its own block, so that one ScopedEnv object is gone before the next is
        // created.
        testsupport::ScopedEnv zone("TZ", "UTC");
        EXPECT_EQ(CalendarToGpsMs(2024, 7, 15, 10, 20, 30, 250), expected);
        EXPECT_EQ(CalendarToGpsMs(1980, 1, 6, 0, 0, 0, 0), 0u);
        // Before the epoch the difference is taken the other way round.
        EXPECT_EQ(CalendarToGpsMs(1975, 2, 28, 0, 0, 0, 0), uint64_t(315964800 - 162777600) * 1000);
        // Before 1970 the local-time conversion refuses the date: only the extra ms remain.
        EXPECT_EQ(CalendarToGpsMs(1965, 1, 1, 0, 0, 0, 7), 7u);
        // The year 3001 is refused in the same way, so just the 7 extra ms remain.
        EXPECT_EQ(CalendarToGpsMs(3001, 1, 1, 0, 0, 0, 7), 7u);
    }
    {
        // Both dates are converted as standard local time, so the zone and its summer time cancel.
        testsupport::ScopedEnv zone("TZ", "CET-1CEST,M3.5.0,M10.5.0/3");
        // The date lies in summer time and the epoch in January does not. Applying summer time to
        // one of them would shift the result by 3600000 ms.
        EXPECT_EQ(CalendarToGpsMs(2024, 7, 15, 10, 20, 30, 250), expected);
    }
    {
        testsupport::ScopedEnv zone("TZ", "EST5EDT,M3.2.0,M11.1.0");
        // A zone west of Greenwich, where the offset has the other sign.
        EXPECT_EQ(CalendarToGpsMs(2024, 7, 15, 10, 20, 30, 250), expected);
    }
}
