/*
 * Tests the English date, time and duration texts built from records and from seconds. The
 * expected texts separate three kinds of function: those that format a record as it stands, those
 * that clamp a copy first, and those that take UTC and show local time. Zone tests must call Use
 * before formatting. The relative and week tests read the current date, because their wording
 * depends on it.
 */
#include "kel-lib-util-func/src/text/date-texts.h"

#include "kel-lib-util-func/src/text/calendar-time.h"
#include "kel-lib-util-func/src/text/tests/tm-test-support.h"

#include <cmath>
#include <cstdlib>
#include <gtest/gtest.h>
#include <limits>
#include <string>
#include <time.h>

namespace
{
using tmtest::Tm;

// A record with its weekday, for the long date.
std::tm Day(int year, int mon1, int day, int wday, int h = 0, int m = 0, int s = 0)
{
    std::tm t = Tm(year, mon1, day, h, m, s);
    t.tm_wday = wday;
    return t;
}

// Narrows character by character, which is right only for ASCII, as the expected texts are.
std::string N(const std::wstring& w) { return std::string(w.begin(), w.end()); }

using DateTextsZone = tmtest::ZoneTest;

constexpr double kMarch5 = 1709647629.0; // 2024-03-05 14:07:09 UTC, a Tuesday
} // namespace

TEST(DateTexts, CoreFormattersOfOneRecord)
{
    const std::tm r = Day(2024, 3, 5, 2, 14, 7, 9);
    // The long date writes the day without padding, whereas the short forms below pad it to two
    // digits.
    EXPECT_EQ(N(FormatLongDate(r)), "Tuesday, March 5, 2024");
    EXPECT_EQ(N(FormatMonthDay(r)), "Mar 05");
    EXPECT_EQ(N(FormatYearMonthDay(r)), "2024, Mar 05");
    EXPECT_EQ(N(FormatYear(r)), "2024");
    EXPECT_EQ(N(FormatTime(r)), "14:07:09");
    EXPECT_EQ(N(FormatShortTime(r)), "14:07");
    EXPECT_EQ(N(TmToDateTimeText(r)), "2024, Mar 05 14:07:09");
    EXPECT_EQ(N(TmToDateShortTime(r)), "2024, Mar 05 14:07");
    EXPECT_EQ(N(TmToShortTime(r)), "14:07");
    EXPECT_EQ(N(FormatLongDate(Day(2023, 12, 31, 0))), "Sunday, December 31, 2023");
}

TEST(DateTexts, NormalisedFamilyClampsACopy)
{
    std::tm r = Tm(2023, 2, 30, 25, 7, 9);
    const std::tm before = r;
    // Day 30 is clamped to 28 and hour 25 to 23; nothing carries into March or the next day.
    EXPECT_EQ(N(TmToDateTimeText(r)), "2023, Feb 28 23:07:09");
    EXPECT_EQ(N(TmToYearMonthDay(r)), "2023, Feb 28");
    EXPECT_EQ(N(TmToYear(r)), "2023");
    // The caller's record keeps its out-of-range values, since only the copy is clamped.
    EXPECT_EQ(r.tm_mday, before.tm_mday);
    EXPECT_EQ(r.tm_hour, before.tm_hour);
}

TEST_F(DateTextsZone, UtcFamilyShowsLocalTime)
{
    struct Case
    {
        const char* tz;
        std::tm utc;
        const char* dateTime;
        const char* longDate;
    } cases[] = {
        {"CET-1", Tm(2023, 12, 31, 23, 30), "2024, Jan 01 00:30:00", "Monday, January 1, 2024"},
        {"CET-1CEST,M3.5.0,M10.5.0/3", Tm(2024, 7, 1, 12, 0), "2024, Jul 01 14:00:00", "Monday, July 1, 2024"},
        {"CET-1CEST,M3.5.0,M10.5.0/3", Tm(2024, 1, 15, 12, 0), "2024, Jan 15 13:00:00", "Monday, January 15, 2024"},
        {"EST5", Tm(2024, 3, 1, 2, 0), "2024, Feb 29 21:00:00", "Thursday, February 29, 2024"},
    };
    for (const auto& c : cases)
    {
        // The conversion depends on the zone in force, so it is set before either text is made.
        // EST5 is five hours behind UTC: 02:00 on 1 March becomes 21:00 on 29 February.
        Use(c.tz);
        EXPECT_EQ(N(UtcTmToDateTime(c.utc)), c.dateTime) << c.tz;
        EXPECT_EQ(N(TmToLongDateText(c.utc)), c.longDate) << c.tz;
    }
    Use("CET-1");
    // Half an hour before midnight in UTC is already the next year one hour to the east, so year,
    // month and day must all come from the converted record.
    const std::tm utc = Tm(2023, 12, 31, 23, 30);
    EXPECT_EQ(N(TmToTimeText(utc)), "00:30");
    EXPECT_EQ(N(UtcTmToYear(utc)), "2024");
    EXPECT_EQ(N(UtcTmToMonthDay(utc)), "Jan 01");
    EXPECT_EQ(N(UtcTmToDateShortTime(utc)), "2024, Jan 01 00:30");
}

TEST(DateTexts, RelativeDatesAgainstToday)
{
    std::tm now;
    // Read once, and the other records derive from it, so that they agree on the date.
    GetLocalTimeTm(now);
    std::tm today = now;
    today.tm_hour = 0;
    today.tm_min = 5;
    std::tm yesterday = now;
    // Gives day 0 on the first of a month; MkTime64 below carries that into the last day of the
    // month before.
    yesterday.tm_mday -= 1;
    yesterday.tm_hour = 23;
    yesterday.tm_min = 50;
    // Lets the conversion work out whether daylight time applied yesterday, instead of taking over
    // today's flag.
    yesterday.tm_isdst = -1;
    MkTime64(yesterday);
    std::tm otherYear = Day(2023, 3, 5, 0, 14, 7, 9);

    EXPECT_EQ(N(FormatRelativeDate(today)), "00:05");
    EXPECT_EQ(N(FormatRelativeDate(yesterday)), "yesterday 23:50");
    EXPECT_EQ(N(FormatRelativeDateTime(yesterday)), "yesterday 23:50");
    // For another year the two functions differ: the date alone uses the long form, the date with
    // time the short form with the year.
    EXPECT_EQ(N(FormatRelativeDate(otherYear)), "Sunday, March 5, 2023");
    EXPECT_EQ(N(FormatRelativeDateTime(otherYear)), "2023, Mar 05 14:07");

    // Another day of this year: month and day. Pick one far from today.
    std::tm thisYear = Tm(now.tm_year + 1900, now.tm_mon < 6 ? 11 : 2, 5, 14, 7);
    // From January to June the date is 5 November, otherwise 5 February, so it can be neither
    // today nor yesterday.
    const std::wstring monthDay = FormatMonthDay(thisYear);
    EXPECT_EQ(FormatRelativeDate(thisYear), monthDay);
    EXPECT_EQ(FormatRelativeDateTime(thisYear), monthDay + L" 14:07");
    EXPECT_EQ(TmToRelativeDate(thisYear), monthDay);
    EXPECT_EQ(UtcTmToRelativeDateTime(otherYear), L"2023, Mar 05 14:07"); // TZ is UTC
}

// The number counts weeks from Monday but the range runs from Sunday to Saturday. So 1 and 7
// January 2024 share week 1 and still get different ranges, the first of them starting in 2023.
TEST(DateTexts, WeekRanges)
{
    struct Case
    {
        std::tm date;
        int32_t week;
        const char* label;
        const char* first;
        const char* last;
    } cases[] = {
        {Tm(2024, 1, 7), 1, "Week 01", "2024 Jan 07", "2024 Jan 13"},
        {Tm(2024, 1, 1), 1, "Week 01", "2023 Dec 31", "2024 Jan 06"},
        {Tm(2024, 3, 5), 10, "Week 10", "2024 Mar 03", "2024 Mar 09"},
        {Tm(2023, 1, 1), 0, "Week 00", "2023 Jan 01", "2023 Jan 07"},
    };
    for (const auto& c : cases)
    {
        std::wstring label, first, last;
        EXPECT_EQ(GetWeekRangeTexts(c.date, label, first, last), c.week) << c.label;
        EXPECT_EQ(N(label), c.label);
        EXPECT_EQ(N(first), c.first);
        EXPECT_EQ(N(last), c.last);
    }
    // A week of the current year drops the year.
    std::tm now;
    GetLocalTimeTm(now);
    std::wstring label, first, last;
    GetWeekRangeTexts(Tm(now.tm_year + 1900, 6, 15), label, first, last);
    // Six characters fit a month and a day such as "Jun 09"; the year and its blank would make
    // eleven.
    EXPECT_EQ(first.size(), 6u) << N(first);
    EXPECT_EQ(last.size(), 6u) << N(last);
}

TEST(DateTexts, SecondsWithMillisecondsCarryAFullSecond)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case
    {
        double x;
        const char* dateTimeMs;
    } cases[] = {
        {kMarch5 + 0.25, "2024, Mar 05 14:07:09.250"},
        {kMarch5, "2024, Mar 05 14:07:09.000"},
        {kMarch5 + 0.9994, "2024, Mar 05 14:07:09.999"},
        {kMarch5 + 0.9996, "2024, Mar 05 14:07:10.000"},
        {1704067199.9999, "2024, Jan 01 00:00:00.000"}, // 2023-12-31 23:59:59.9999
        {0.0, "1970, Jan 01 00:00:00.000"},
        {-0.0001, "1970, Jan 01 00:00:00.000"},
        {32535215999.5, "3000, Dec 31 23:59:59.500"},
        // Not finite or outside the calendar: the all-zero record.
        {nan, "1900, Jan 00 00:00:00.000"},
        {inf, "1900, Jan 00 00:00:00.000"},
        {-inf, "1900, Jan 00 00:00:00.000"},
        {-5.0, "1900, Jan 00 00:00:00.000"},
        {1e20, "1900, Jan 00 00:00:00.000"},
        {32535215999.9999, "1900, Jan 00 00:00:00.000"},
    };
    for (const auto& c : cases)
    {
        const std::string full = c.dateTimeMs;
        EXPECT_EQ(N(SecondsToDateTimeMsText(c.x)), full) << c.x;
        // The time text must equal the part after the last blank of the full text.
        EXPECT_EQ(N(SecondsToTimeMsText(c.x)), full.substr(full.rfind(' ') + 1)) << c.x;
    }
    // Without milliseconds the fraction is cut off, so the second stays 09 where the text above
    // moves on to 10.
    EXPECT_EQ(N(SecondsToTimeText(kMarch5 + 0.9996)), "14:07:09");
    EXPECT_EQ(N(SecondsToTimeText(nan)), "00:00:00");
}

// 93784 s is 86400 + 2 * 3600 + 3 * 60 + 4, thus 1d 02h 03m 04s, or 26h 03m when days are folded
// into hours. Forms without seconds drop them rather than round. Zero gives dashes, and the last
// row is the largest 32-bit value.
TEST(DateTexts, Durations)
{
    struct Case
    {
        uint32_t s;
        // The day count is right-aligned in nine characters, so that texts line up in a column.
        const char* dayHourMin;
        const char* duration;
        const char* hourMin;
    } cases[] = {
        {0, "---", "---", "---"},
        {93784, "        1d 02h 03m", "1d 02h 03m 04s", "26h 03m"},
        {7384, "        0d 02h 03m", "0d 02h 03m 04s", "02h 03m"},
        {360000, "        4d 04h 00m", "4d 04h 00m 00s", "100h 00m"},
        {4294967295u, "    49710d 06h 28m", "49710d 06h 28m 15s", "1193046h 28m"},
    };
    for (const auto& c : cases)
    {
        // Old content shows that the functions replace the text instead of appending to it.
        std::wstring out = L"old";
        SecondsToDayHourMinText(c.s, out);
        EXPECT_EQ(N(out), c.dayHourMin) << c.s;
        SecondsToDurationText(c.s, out);
        EXPECT_EQ(N(out), c.duration) << c.s;
        SecondsToHourMinText(c.s, out);
        EXPECT_EQ(N(out), c.hourMin) << c.s;
    }
}
