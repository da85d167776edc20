#pragma once
// Display texts of dates, times and durations, for people. Dates and times come from the C
// library's wide time formatting under the process's current locale; the long date is one fixed
// English form ("Tuesday, March 5, 2024") whatever the locale.
//
// Each record function exists twice: the Tm... form shows a normalised copy of the record as it
// is, the Utc... form (and TmToLongDateText, TmToTimeText) takes a UTC record and shows it in
// local time. The caller's record is never changed.
#include <cstdint>
#include <ctime>
#include <string>

extern const std::wstring kWeekText;      // "Week"
extern const std::wstring kYesterdayText; // "yesterday"

// Core formatters. A text that does not fit 79 characters gives the empty text.
std::wstring FormatLongDate(const std::tm& record);
std::wstring FormatMonthDay(const std::tm& record);     // "%b %d"
std::wstring FormatYearMonthDay(const std::tm& record); // "%Y, %b %d"
std::wstring FormatYear(const std::tm& record);         // "%Y"
std::wstring FormatTime(const std::tm& record);         // "%X"
std::wstring FormatShortTime(const std::tm& record);    // "%X" without its seconds
// Today: the short time; the day before: "yesterday" and the short time; else this year's month
// and day, or the long date of another year.
std::wstring FormatRelativeDate(const std::tm& record);
// As FormatRelativeDate, with the short time after every date.
std::wstring FormatRelativeDateTime(const std::tm& record);

std::wstring TmToLongDate(const std::tm& record);
std::wstring TmToLongDateText(const std::tm& utc);
std::wstring TmToMonthDay(const std::tm& record);
std::wstring UtcTmToMonthDay(const std::tm& utc);
std::wstring TmToYearMonthDay(const std::tm& record);
std::wstring UtcTmToYearMonthDay(const std::tm& utc);
std::wstring TmToDateShortTime(const std::tm& record);
std::wstring UtcTmToDateShortTime(const std::tm& utc);
std::wstring TmToDateTimeText(const std::tm& record);
std::wstring UtcTmToDateTime(const std::tm& utc);
std::wstring TmToRelativeDate(const std::tm& record);
std::wstring UtcTmToRelativeDate(const std::tm& utc);
std::wstring TmToRelativeDateTime(const std::tm& record);
std::wstring UtcTmToRelativeDateTime(const std::tm& utc);
std::wstring TmToYear(const std::tm& record);
std::wstring UtcTmToYear(const std::tm& utc);
std::wstring TmToShortTime(const std::tm& record);
std::wstring TmToTimeText(const std::tm& utc);

// The week of the year (weeks from Monday) with its range from the Sunday on or before the date
// to the Saturday after it: label "Week 09", the two days as "%b %d" (or "%Y %b %d" when the
// years differ from the current one). Returns the week number; 0 with label "Week --" and empty
// days when the week text cannot be formed.
int32_t GetWeekRangeTexts(const std::tm& record, std::wstring& label, std::wstring& first, std::wstring& last);

// Time values in seconds since 1970 UTC. A value that is not finite or lies outside the
// calendar's range (1970 to the year 3000) is shown as the all-zero record.
std::wstring SecondsToTimeText(double seconds);
// With milliseconds rounded to whole ones; a fraction that rounds to a full second carries into
// the time ("2024, Mar 05 14:07:09.250", "14:07:09.250").
std::wstring SecondsToDateTimeMsText(double seconds);
std::wstring SecondsToTimeMsText(double seconds);

// Durations; 0 seconds gives "---".
void SecondsToDayHourMinText(uint32_t seconds, std::wstring& out); // "        1d 02h 03m"
void SecondsToDurationText(uint32_t seconds, std::wstring& out);   // "1d 02h 03m 04s"
void SecondsToHourMinText(uint32_t seconds, std::wstring& out);    // "26h 03m"
