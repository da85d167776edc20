/*
 * Tests the conversions between std::tm records, 64-bit seconds, file times and fixed text
 * layouts. Most tests build a record with Tm, run one function and compare the outcome through
 * Fields, while AllZero recognises the cleared record that failed conversions leave. Two ways of
 * repairing a record are kept apart: normalising clamps each field, whereas the conversion to
 * seconds carries into the next field. Tests on the CalendarZone fixture choose a time zone with
 * Use before converting; the plain ones that compare seconds expect local time to equal UTC.
 */
#include "kel-lib-util-func/src/text/calendar-time.h"

#include "kel-lib-util-func/src/text/tests/tm-test-support.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <time.h>

namespace
{
using tmtest::Tm;

// A cleared record has day 0, which no normalised record has, so it cannot be mistaken for a real
// date.
bool AllZero(const std::tm& t)
{
    return t.tm_sec == 0 && t.tm_min == 0 && t.tm_hour == 0 && t.tm_mday == 0 && t.tm_mon == 0 && t.tm_year == 0 &&
           t.tm_wday == 0 && t.tm_yday == 0 && t.tm_isdst == 0;
}

// Shows the calendar year and a month from 1, without padding. Weekday and day of the year are
// left out, so tests that care about them compare them separately.
std::string Fields(const std::tm& t)
{
    return std::to_string(t.tm_year + 1900) + "-" + std::to_string(t.tm_mon + 1) + "-" + std::to_string(t.tm_mday) +
           " " + std::to_string(t.tm_hour) + ":" + std::to_string(t.tm_min) + ":" + std::to_string(t.tm_sec) + " dst" +
           std::to_string(t.tm_isdst);
}

using CalendarZone = tmtest::ZoneTest;
} // namespace

// Clamping does not carry: 30 February 2023 becomes the 28th, not 2 March. The length of February
// follows the full leap rule (2000 has 29 days, 2100 has 28), and years below 1990 are raised to
// 1990.
TEST(CalendarTime, NormalizeClampsAndReportsChanges)
{
    struct Case
    {
        std::tm in;
        bool ok;
        std::string out;
    } cases[] = {
        {Tm(2023, 2, 30), false, "2023-2-28 0:0:0 dst0"},
        {Tm(2024, 2, 29), true, "2024-2-29 0:0:0 dst0"},
        {Tm(2100, 2, 29), false, "2100-2-28 0:0:0 dst0"},
        {Tm(2000, 2, 29), true, "2000-2-29 0:0:0 dst0"},
        {Tm(1985, 6, 1), false, "1990-6-1 0:0:0 dst0"},
        {Tm(2024, 4, 31), false, "2024-4-30 0:0:0 dst0"},
        {Tm(2024, 0, 40), false, "2024-1-31 0:0:0 dst0"},   // month -1 -> 0, length 31
        {Tm(2024, 13, 40), false, "2024-12-31 0:0:0 dst0"}, // month 12 -> 11
        {Tm(2024, 5, 0, 24, 60, 60), false, "2024-5-1 23:59:59 dst0"},
        {Tm(2024, 5, 3, -1, -5, -9), false, "2024-5-3 0:0:0 dst0"},
    };
    for (auto& c : cases)
    {
        std::tm t = c.in;
        // The result is true only for the rows whose record needed no change.
        EXPECT_EQ(NormalizeTm(t), c.ok) << c.out;
        EXPECT_EQ(Fields(t), c.out);
    }
}

TEST(CalendarTime, NormalizeWithUnknownDaylightFillsWeekday)
{
    std::tm t = Tm(2024, 3, 5, 14, 7, 9, -1);
    // The date and time are in range; false comes from the record being changed, as the daylight
    // flag -1 is resolved to 0.
    EXPECT_FALSE(NormalizeTm(t));
    EXPECT_EQ(t.tm_wday, 2); // a Tuesday
    // Counted from 0: 31 days of January, 29 of February and 4 of March.
    EXPECT_EQ(t.tm_yday, 64);
    EXPECT_EQ(t.tm_isdst, 0);
}

TEST(CalendarTime, LocalConversionHasTheSixtyFourBitRange)
{
    std::tm t = Tm(1970, 1, 1);
    EXPECT_EQ(MkTime64(t), 0);
    t = Tm(3000, 12, 31, 23, 59, 59);
    // The last second that converts; the first of January 3001 fails below.
    EXPECT_EQ(MkTime64(t), 32535215999);
    t = Tm(2024, 1, 31, 23, 59, 60); // fields are brought into range
    // Unlike NormalizeTm, second 60 carries through minute, hour and day into 1 February.
    EXPECT_EQ(MkTime64(t), 1706745600);
    EXPECT_EQ(Fields(t), "2024-2-1 0:0:0 dst0");
    // One second before 1970 would count as -1 anyway, so for the first row only the unchanged
    // record says more than the return value.
    for (std::tm bad : {Tm(1969, 12, 31, 23, 59, 59), Tm(3001, 1, 1), Tm(1900, 1, 1)})
    {
        std::tm copy = bad;
        EXPECT_EQ(MkTime64(bad), -1);
        EXPECT_EQ(Fields(bad), Fields(copy)) << "record unchanged on failure";
    }
}

TEST_F(CalendarZone, ZoneShiftsFollowStandardAndDaylightTime)
{
    // In POSIX zone texts the sign is reversed: CET-1 is one hour ahead of UTC. Daylight time runs
    // from the last Sunday of March to the last Sunday of October, so July is shifted by 2 hours
    // and January by 1.
    Use("CET-1CEST,M3.5.0,M10.5.0/3");
    struct Case
    {
        std::tm utc;
        std::string local;
    } cases[] = {
        {Tm(2024, 7, 1, 12, 0, 0), "2024-7-1 14:0:0 dst1"},
        {Tm(2024, 1, 15, 23, 30, 0), "2024-1-16 0:30:0 dst0"},
    };
    for (auto& c : cases)
    {
        std::tm local;
        int64_t v = UtcTmToLocalTm(c.utc, local);
        EXPECT_EQ(Fields(local), c.local);
        // Converted from a copy so that c.utc stays as given for the round trip below.
        std::tm utcCopy = c.utc;
        EXPECT_EQ(v, MkGmTime64(utcCopy)) << "the value is the UTC instant";
        std::tm back;
        LocalTmToUtcTm(local, back);
        std::tm expected = c.utc;
        // The way back has to give a UTC record with the daylight flag 0, even when the local one
        // had it set.
        expected.tm_isdst = 0;
        EXPECT_EQ(Fields(back), Fields(expected));
    }
}

TEST_F(CalendarZone, LocalTimeInAZoneWithoutDaylightSaving)
{
    Use("JST-9");
    std::tm local;
    UtcTmToLocalTm(Tm(2024, 7, 1, 20, 0, 0), local);
    // Nine hours ahead: 20:00 + 9 is 29:00, which is 5:00 on the next day.
    EXPECT_EQ(Fields(local), "2024-7-2 5:0:0 dst0");
}

TEST(CalendarTime, ShiftAndDifference)
{
    std::tm out;
    // The two shifts add up: 23:59:30 plus 40 seconds passes midnight into the leap day.
    EXPECT_EQ(ShiftTm(Tm(2024, 2, 28, 23, 59, 30), out, 20, 20), 1709164810);
    EXPECT_EQ(Fields(out), "2024-2-29 0:0:10 dst0");

    std::tm a = Tm(2024, 3, 1, 0, 0, 0), b = Tm(2024, 2, 28, 23, 0, 0);
    // 25 hours, because 29 February lies between the two.
    EXPECT_DOUBLE_EQ(DiffTmSeconds(a, b), 90000.0);
    std::tm early = Tm(1960, 1, 1);
    // A date before 1970 cannot be converted, and the difference is then 0 rather than a partial
    // result.
    EXPECT_DOUBLE_EQ(DiffTmSeconds(a, early), 0.0);
}

// True only when the first record is the very next day, across month, year and leap day ends.
// Records are not repaired first: 31 April does not count as the end of April, and month 14
// follows nothing.
TEST(CalendarTime, DayAfter)
{
    struct Case
    {
        std::tm a, b;
        bool after;
    } cases[] = {
        {Tm(2024, 3, 1), Tm(2024, 2, 29), true},    {Tm(2023, 3, 1), Tm(2023, 2, 28), true},
        {Tm(2024, 1, 1), Tm(2023, 12, 31), true},   {Tm(2024, 5, 1), Tm(2024, 1, 30), false},
        {Tm(2024, 5, 5), Tm(2024, 5, 4), true},     {Tm(2024, 5, 5), Tm(2024, 6, 4), false},
        {Tm(2024, 5, 1), Tm(2024, 4, 30), true},    {Tm(2024, 5, 1), Tm(2024, 4, 31), false},
        {Tm(2024, 14, 1), Tm(2024, 12, 31), false},
    };
    for (auto& c : cases)
        EXPECT_EQ(IsDayAfter(c.a, c.b), c.after) << Fields(c.a) << " after " << Fields(c.b);
}

TEST(CalendarTime, WeekOfYearStartsOnMonday)
{
    EXPECT_EQ(GetWeekOfYear(Tm(2024, 1, 1)), 1);
    // A Sunday, so it lies before the year's first Monday and counts as week 0.
    EXPECT_EQ(GetWeekOfYear(Tm(2023, 1, 1)), 0);
    EXPECT_EQ(GetWeekOfYear(Tm(2023, 1, 2)), 1);
    EXPECT_EQ(GetWeekOfYear(Tm(2024, 12, 31)), 53);
}

TEST(CalendarTime, FileTimeTruncatesTowardZero)
{
    constexpr uint64_t kEpoch = 116444736000000000ull;
    std::tm t;
    FileTimeToTmUtc(kEpoch, t);
    EXPECT_EQ(Fields(t), "1970-1-1 0:0:0 dst0");
    // File times count 100 ns units, so this is 0.9999999 s before 1970 and truncates to 0. One
    // unit more makes a full second, which is before the range and clears the record.
    FileTimeToTmUtc(kEpoch - 9999999, t);
    EXPECT_EQ(Fields(t), "1970-1-1 0:0:0 dst0");
    FileTimeToTmUtc(kEpoch - 10000000, t);
    EXPECT_TRUE(AllZero(t));
    FileTimeToTmUtc(kEpoch + 17096476290000000ull, t);
    EXPECT_EQ(Fields(t), "2024-3-5 14:7:9 dst0");
    EXPECT_EQ(t.tm_wday, 2);
    FileTimeToTmUtc(UINT64_MAX, t);
    EXPECT_TRUE(AllZero(t));
}

TEST(CalendarTime, FixedLayouts)
{
    const std::tm t = Tm(2024, 3, 5, 14, 7, 9);
    std::wstring w;
    std::string n;
    TmToTimeStamp(t, w);
    EXPECT_EQ(w, L"20240305_140709");
    TmToDateDigits(t, w);
    EXPECT_EQ(w, L"20240305");
    TmToDashDate(t, w);
    EXPECT_EQ(w, L"2024-03-05");
    TmToSlashDateTime(t, w);
    EXPECT_EQ(w, L"2024/03/05 14:07:09");
    TmToSlashDateTimeNoSeconds(t, w);
    EXPECT_EQ(w, L"2024/03/05 14:07");
    EXPECT_EQ(TmToIsoDateTime(t), "2024-03-05 14:07:09");
    TmToDashDateTime(t, n);
    // Day first, then month and a two-digit year, unlike the layouts above.
    EXPECT_EQ(n, "05-03-24 14:07:09");
    TmToDashDateTimeW(t, w);
    EXPECT_EQ(w, L"05-03-24 14:07:09");
    EXPECT_EQ(TmToIsoText(t), "2024-03-05T14:07:09Z");

    // A year below 1000 shows the difference in padding: the slash layout writes 999, the time
    // stamp 0999. Neither raises it to 1990.
    const std::tm old = Tm(999, 1, 2, 3, 4, 5);
    TmToSlashDateTime(old, w);
    EXPECT_EQ(w, L"999/01/02 03:04:05");
    TmToTimeStamp(old, w);
    EXPECT_EQ(w, L"09990102_030405");
    // The ISO text is written from a normalised copy: month 12 is clamped to December.
    EXPECT_EQ(TmToIsoText(Tm(2024, 13, 5)), "2024-12-05T00:00:00Z");
}

TEST(CalendarTime, CurrentTimeTexts)
{
    // The text depends on the clock, so only lengths and fixed positions can be compared.
    EXPECT_EQ(GetUtcTimeStamp().size(), 15u);
    // Counter 0 adds no suffix to the local stamp, while the UTC one below gets _000000.
    EXPECT_EQ(GetLocalTimeStampWithCounter(0).size(), 15u);
    std::wstring u = GetUtcTimeStampWithCounter(0);
    ASSERT_EQ(u.size(), 22u);
    EXPECT_EQ(u.substr(15), L"_000000");
    EXPECT_EQ(GetLocalTimeStampWithCounter(42).substr(15), L"_000042");
    // Six digits are a minimum; a longer counter is written in full.
    EXPECT_EQ(GetUtcTimeStampWithCounter(1234567).substr(15), L"_1234567");
    EXPECT_EQ(GetUtcSlashDateTime().size(), 19u);
    std::string iso = GetUtcIsoText();
    ASSERT_EQ(iso.size(), 20u);
    EXPECT_EQ(iso[10], 'T');
    EXPECT_EQ(iso.back(), 'Z');
    std::wstring asc = GetLocalAscTime();
    ASSERT_EQ(asc.size(), 24u); // 'Tue Mar  5 14:07:09 2024', no line feed
    EXPECT_EQ(asc[3], L' ');
    EXPECT_EQ(asc[13], L':');
}

TEST(CalendarTime, ParseTimeStamp)
{
    std::tm t;
    ParseTimeStamp(L"20240305_140709", t);
    EXPECT_EQ(Fields(t), "2024-3-5 14:7:9 dst0");
    for (const wchar_t* bad : {L"20240305_14070", L"20240305_1407090", L""})
    {
        // Filled first so that clearing shows. A normalised empty record would read 1990-1-1
        // instead.
        t = Tm(2020, 1, 1);
        ParseTimeStamp(bad, t);
        EXPECT_TRUE(AllZero(t)) << "cleared, not normalised";
    }
    // Characters are not checked; whatever they stand for is clamped, never overflows.
    std::wstring odd = L"20240305_140709";
    odd[0] = static_cast<wchar_t>(0x7FFFFFFF);
    ParseTimeStamp(odd, t);
    EXPECT_EQ(t.tm_mon, 2);
}

TEST(CalendarTime, ParseNineteenCharacterLayouts)
{
    std::tm t;
    EXPECT_TRUE(ParseYmdDateTime(L"2024-03-05 14:07:09", t));
    EXPECT_EQ(Fields(t), "2024-3-5 14:7:9 dst0");
    // False here means clamped, and the record is still usable; for the text of the wrong length
    // below, false comes with a cleared record.
    EXPECT_FALSE(ParseYmdDateTime(L"2024-13-40 25:61:61", t));
    EXPECT_EQ(Fields(t), "2024-12-31 23:59:59 dst0");
    EXPECT_TRUE(ParseDmyDateTime(L"05/03/2024 14:07:09", t));
    EXPECT_EQ(Fields(t), "2024-3-5 14:7:9 dst0");
    EXPECT_TRUE(ParseMdyDateTime(L"03/05/2024 14:07:09", t));
    EXPECT_EQ(Fields(t), "2024-3-5 14:7:9 dst0");
    EXPECT_FALSE(ParseYmdDateTime(L"2024-03-05 14:07", t));
    EXPECT_TRUE(AllZero(t));
}

TEST(CalendarTime, ParseDayMonthYearTime)
{
    EXPECT_EQ(Fields(ParseDayMonthYearTime(L"5/3/2024 14:07:09")), "2024-3-5 14:7:9 dst0");
    // Separators and digit counts are free: dots, two blanks and one-digit numbers are read as
    // well.
    EXPECT_EQ(Fields(ParseDayMonthYearTime(L"05.03.2024  9:7:1")), "2024-3-5 9:7:1 dst0");
    // An unreadable number and every one after it count as 0, then the record is clamped.
    EXPECT_EQ(Fields(ParseDayMonthYearTime(L"5/x/2024 14:07:09")), "1990-1-5 0:0:0 dst0");
}

TEST(CalendarTime, ParseIso)
{
    // The fraction of a second is dropped, not rounded.
    EXPECT_EQ(Fields(ParseIsoTime("2024-03-05T14:07:09.75Z")), "2024-3-5 14:7:9 dst0");
    EXPECT_TRUE(AllZero(ParseIsoTime("2024-03-05 14:07:09")));
    std::tm unnormalised = ParseIsoTime("2024-14-05T14:07:09Z");
    // ParseIsoTime does not clamp, so month 14 stays as 13 counted from 0.
    EXPECT_EQ(unnormalised.tm_mon, 13);
    EXPECT_EQ(ParseIsoTimeToSeconds("2024-03-05T14:07:09Z"), 1709647629);
    EXPECT_EQ(ParseIsoTimeToSeconds("1970-01-01T00:00:10Z"), 10);
    EXPECT_EQ(ParseIsoTimeToSeconds("garbage"), -1);
}
