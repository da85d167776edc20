/*
 * Builds display texts in layers. The core formatters turn one calendar record into text, mostly
 * through wcsftime, and take its fields as they are. The one-line converters prepare that record
 * first, by normalising a copy or by moving a UTC record to local time, and hand it on. The
 * functions taking a double get their UTC record from UtcRecordOf, while the duration functions
 * split a count of seconds by integer arithmetic and need no calendar.
 */
#include "kel-lib-util-func/src/text/date-texts.h"

#include "kel-lib-util-func/src/text/calendar-time.h"
#include "kel-lib-util-func/src/text/format-string.h"
#include "platform/clock.h"

#include <climits>
#include <cmath>
#include <cwchar>

const std::wstring kWeekText = L"Week";
const std::wstring kYesterdayText = L"yesterday";

namespace
{
constexpr size_t kTextCapacity = 80;

// wcsftime into a buffer of `capacity` units; a text that does not fit gives the empty text.
std::wstring Strf(const std::tm& record, const wchar_t* format, size_t capacity = kTextCapacity)
{
    wchar_t buffer[kTextCapacity];
    if (capacity > kTextCapacity)
        capacity = kTextCapacity;
    // wcsftime returns the length without the terminator, or 0 when the text does not fit. The
    // buffer's contents are then unspecified, so the result is built from n and not from a
    // terminator.
    size_t n = std::wcsftime(buffer, capacity, format, &record);
    return std::wstring(buffer, n);
}

std::tm Normalised(const std::tm& record)
{
    std::tm copy = record;
    NormalizeTm(copy);
    return copy;
}

std::tm LocalOf(const std::tm& utc)
{
    std::tm local;
    UtcTmToLocalTm(utc, local);
    return local;
}

std::wstring DateAndTime(const std::tm& record, std::wstring (*time)(const std::tm&))
{
    return FormatYearMonthDay(record) + L" " + time(record);
}

// Compares raw fields, so both records have to be normalised: 32 March and 1 April would count as
// different days.
bool SameDay(const std::tm& a, const std::tm& b)
{
    return a.tm_year == b.tm_year && a.tm_mon == b.tm_mon && a.tm_mday == b.tm_mday;
}

// The short time of today or yesterday; false for any other day.
bool TodayOrYesterday(const std::tm& record, const std::tm& now, std::wstring& out)
{
    if (SameDay(record, now))
        out = FormatShortTime(record);
    else if (IsDayAfter(now, record))
        out = kYesterdayText + L" " + FormatShortTime(record);
    else
        return false;
    return true;
}

int ClampedDay(int mday, int64_t delta)
{
    int64_t d = static_cast<int64_t>(mday) + delta;
    return d > INT_MAX ? INT_MAX : d < INT_MIN ? INT_MIN : static_cast<int>(d);
}

// The UTC record of the whole seconds of x (toward zero) plus `extra`; all zero when x is not
// finite or lies outside the calendar's range.
std::tm UtcRecordOf(double x, int64_t extra)
{
    std::tm record{};
    // The test comes before the cast, because converting a double outside the int64_t range is
    // undefined, and it is negated so that NaN fails it too. Values above -1 pass since truncation
    // takes them to second 0.
    if (!(x > -1.0 && x < static_cast<double>(platform::kMaxTime64) + 1.0))
        return record;
    int64_t t = static_cast<int64_t>(x) + extra;
    // `extra` can carry the last second past the maximum, so the range is checked again. The reset
    // drops whatever a failed BreakUtcTime may have written.
    if (t < 0 || t > platform::kMaxTime64 || !platform::BreakUtcTime(t, record))
        record = std::tm{};
    return record;
}

// The time of day with milliseconds, and the record it was taken from. The milliseconds are
// rounded first, so that 0.9995 s and more carry into the seconds instead of showing "1000".
std::wstring TimeMs(double x, std::tm& record)
{
    std::wstring ms = L"000";
    int64_t extra = 0;
    if (x > -1.0 && x < static_cast<double>(platform::kMaxTime64) + 1.0)
    {
        const double whole = std::floor(x);
        // The width 3 is a minimum, so 999.6 ms comes out as the four characters "1000". Testing
        // the finished text makes the carry follow exactly the rounding that is shown.
        FormatWString(ms, L"%03.0lf", (x - whole) * 1000.0);
        if (ms == L"1000")
        {
            ms = L"000";
            // floor and the cast differ below zero, and `extra` evens that out: 5.9996 gives 5 + 1
            // - 5 = 1, while -0.0002 gives -1 + 1 - 0 = 0, because truncation has already reached
            // second 0.
            extra = static_cast<int64_t>(whole) + 1 - static_cast<int64_t>(x);
        }
    }
    record = UtcRecordOf(x, extra);
    std::wstring time = FormatTime(record);
    // Some locales put a marker such as PM after a blank. It moves behind the milliseconds, so
    // "02:07:09 PM" becomes "02:07:09.250 PM".
    const size_t blank = time.find(L' ');
    if (blank != std::wstring::npos)
    {
        ms += time.substr(blank);
        time.erase(blank);
    }
    return time + L"." + ms;
}

// A duration text of its parts, or "---" for no time.
template <class... Parts>
void Duration(std::wstring& out, uint32_t seconds, const wchar_t* format, Parts... parts)
{
    out.clear();
    if (seconds == 0)
        out = L"---";
    else
        FormatWString(out, format, static_cast<int>(parts)...);
}
} // namespace

std::wstring FormatLongDate(const std::tm& record)
{
    static const wchar_t* const kDays[] = {L"Sunday",   L"Monday", L"Tuesday", L"Wednesday",
                                           L"Thursday", L"Friday", L"Saturday"};
    static const wchar_t* const kMonths[] = {L"January",   L"February", L"March",    L"April",
                                             L"May",       L"June",     L"July",     L"August",
                                             L"September", L"October",  L"November", L"December"};
    // Both fields index the tables above, so values outside them give the empty text. tm_wday must
    // already fit the date, as it is not derived here.
    if (record.tm_wday < 0 || record.tm_wday > 6 || record.tm_mon < 0 || record.tm_mon > 11)
        return {};
    std::wstring text;
    FormatWString(text, L"%s, %s %d, %lld", kDays[record.tm_wday], kMonths[record.tm_mon], record.tm_mday,
                  static_cast<long long>(record.tm_year) + 1900);
    return text.size() < kTextCapacity ? text : std::wstring();
}

// The day is formatted here, not by wcsftime: the all-zero record has day 0, which the Microsoft
// C runtime refuses as an invalid parameter.
std::wstring FormatMonthDay(const std::tm& record)
{
    std::wstring day;
    FormatWString(day, L"%02d", record.tm_mday);
    return Strf(record, L"%b ") + day;
}

std::wstring FormatYearMonthDay(const std::tm& record) { return Strf(record, L"%Y, ") + FormatMonthDay(record); }

std::wstring FormatYear(const std::tm& record) { return Strf(record, L"%Y"); }

std::wstring FormatTime(const std::tm& record) { return Strf(record, L"%X"); }

std::wstring FormatShortTime(const std::tm& record)
{
    const std::wstring t = FormatTime(record);
    // The last separator starts the seconds: "02:07:09 PM" is cut to "02:07", and the part from
    // the last blank is then put back, giving "02:07 PM".
    size_t cut = t.rfind(L':');
    if (cut == std::wstring::npos)
        cut = t.rfind(L'.');
    std::wstring text = t.substr(0, cut);
    const size_t blank = t.rfind(L' ');
    if (blank != std::wstring::npos)
        text += t.substr(blank);
    return text;
}

std::wstring FormatRelativeDate(const std::tm& record)
{
    std::tm now;
    GetLocalTimeTm(now);
    std::wstring text;
    // Decided before the year is compared, so on 1 January the day before reads as yesterday and
    // not as a date of last year.
    if (TodayOrYesterday(record, now, text))
        return text;
    if (record.tm_year == now.tm_year)
        return FormatMonthDay(record);
    return FormatLongDate(record);
}

std::wstring FormatRelativeDateTime(const std::tm& record)
{
    std::tm now;
    GetLocalTimeTm(now);
    std::wstring text;
    if (TodayOrYesterday(record, now, text))
        return text;
    const std::wstring date = record.tm_year == now.tm_year ? FormatMonthDay(record) : FormatYearMonthDay(record);
    return date + L" " + FormatShortTime(record);
}

std::wstring TmToLongDate(const std::tm& record) { return FormatLongDate(Normalised(record)); }
std::wstring TmToLongDateText(const std::tm& utc) { return FormatLongDate(LocalOf(utc)); }
std::wstring TmToMonthDay(const std::tm& record) { return FormatMonthDay(Normalised(record)); }
std::wstring UtcTmToMonthDay(const std::tm& utc) { return FormatMonthDay(LocalOf(utc)); }
std::wstring TmToYearMonthDay(const std::tm& record) { return FormatYearMonthDay(Normalised(record)); }
std::wstring UtcTmToYearMonthDay(const std::tm& utc) { return FormatYearMonthDay(LocalOf(utc)); }

std::wstring TmToDateShortTime(const std::tm& record) { return DateAndTime(Normalised(record), FormatShortTime); }
std::wstring UtcTmToDateShortTime(const std::tm& utc) { return DateAndTime(LocalOf(utc), FormatShortTime); }
std::wstring TmToDateTimeText(const std::tm& record) { return DateAndTime(Normalised(record), FormatTime); }
std::wstring UtcTmToDateTime(const std::tm& utc) { return DateAndTime(LocalOf(utc), FormatTime); }
std::wstring TmToRelativeDate(const std::tm& record) { return FormatRelativeDate(Normalised(record)); }
std::wstring UtcTmToRelativeDate(const std::tm& utc) { return FormatRelativeDate(LocalOf(utc)); }
std::wstring TmToRelativeDateTime(const std::tm& record) { return FormatRelativeDateTime(Normalised(record)); }
std::wstring UtcTmToRelativeDateTime(const std::tm& utc) { return FormatRelativeDateTime(LocalOf(utc)); }
std::wstring TmToYear(const std::tm& record) { return FormatYear(Normalised(record)); }
std::wstring UtcTmToYear(const std::tm& utc) { return FormatYear(LocalOf(utc)); }
std::wstring TmToShortTime(const std::tm& record) { return FormatShortTime(Normalised(record)); }
std::wstring TmToTimeText(const std::tm& utc) { return FormatShortTime(LocalOf(utc)); }

int32_t GetWeekRangeTexts(const std::tm& record, std::wstring& label, std::wstring& first, std::wstring& last)
{
    std::tm copy = record;
    MkTime64(copy);
    const std::wstring week = Strf(copy, L"%W", 8);
    std::tm firstDay = copy;
    // For Wednesday 6 March 2024, tm_wday is 3, so the range runs from day 6 - 3 = 3 to day 6 + 3
    // = 9. Near the start of a month the day can drop below 1, as on Friday 1 March with 1 - 5 =
    // -4; MkTime64 turns that into 25 February.
    firstDay.tm_mday = ClampedDay(copy.tm_mday, -static_cast<int64_t>(copy.tm_wday));
    MkTime64(firstDay);
    std::tm lastDay = copy;
    lastDay.tm_mday = ClampedDay(copy.tm_mday, 6 - static_cast<int64_t>(copy.tm_wday));
    MkTime64(lastDay);

    // %W gives 00 for the days before the year's first Monday, so a returned 0 is not by itself a
    // failure; the label tells the two apart.
    int32_t number = 0;
    if (week.size() == 1)
        number = week[0] - L'0';
    else if (week.size() == 2)
        number = (week[0] - L'0') * 10 + (week[1] - L'0');
    else
    {
        first.clear();
        last.clear();
        label = kWeekText + L" --";
        return 0;
    }
    std::tm now;
    GetLocalTimeTm(now);
    const bool sameYear = now.tm_year == firstDay.tm_year && now.tm_year == lastDay.tm_year;
    const wchar_t* form = sameYear ? L"%b %d" : L"%Y %b %d";
    first = Strf(firstDay, form, 24);
    last = Strf(lastDay, form, 24);
    label = kWeekText + L" " + week;
    return number;
}

std::wstring SecondsToTimeText(double seconds) { return FormatTime(UtcRecordOf(seconds, 0)); }

std::wstring SecondsToDateTimeMsText(double seconds)
{
    std::tm record;
    // TimeMs comes first because it fills the record the date is taken from, and its carry can
    // change the day: 23:59:59.9996 becomes 00:00:00.000 of the next day.
    const std::wstring time = TimeMs(seconds, record);
    return FormatYearMonthDay(record) + L" " + time;
}

std::wstring SecondsToTimeMsText(double seconds)
{
    std::tm record;
    return TimeMs(seconds, record);
}

void SecondsToDayHourMinText(uint32_t s, std::wstring& out)
{
    // 93784 s is 1 day, 2 hours and 3 minutes, with the last 4 seconds dropped. 30 s shows every
    // part as zero and not "---".
    Duration(out, s, L"% 9dd %02dh %02dm", s / 86400, s % 86400 / 3600, s % 3600 / 60);
}

void SecondsToDurationText(uint32_t s, std::wstring& out)
{
    Duration(out, s, L"%dd %02dh %02dm %02ds", s / 86400, s % 86400 / 3600, s % 3600 / 60, s % 60);
}

void SecondsToHourMinText(uint32_t s, std::wstring& out) { Duration(out, s, L"%02dh %02dm", s / 3600, s % 3600 / 60); }
