#pragma once
// Calendar records (the C library's tm) and the fixed-layout date texts the library stores.
// Years in records count from 1900, months from 0. Times are 64-bit seconds since 1970 UTC.
#include <cstdint>
#include <ctime>
#include <string>

// The local-time conversion: the record taken as local time, every field brought into range,
// weekday, day of year and daylight flag filled. -1 (record unchanged) before 1970 or after 3000.
int64_t MkTime64(std::tm& record);
// The UTC counterpart (no zone offset, no daylight bias).
int64_t MkGmTime64(std::tm& record);

// Clamps the fields into range; true when the record was valid and complete and is unchanged.
bool NormalizeTm(std::tm& record);
void GetLocalTimeTm(std::tm& out);
void GetUtcTimeTm(std::tm& out);
// fileTime: 100-ns units since 1601-01-01 UTC.
void FileTimeToTmUtc(uint64_t fileTime, std::tm& out);
int64_t UtcTmToLocalTm(const std::tm& utc, std::tm& out);
int64_t LocalTmToUtcTm(const std::tm& local, std::tm& out);
int64_t ShiftTm(const std::tm& record, std::tm& out, int32_t seconds1, int32_t seconds2);
// Seconds from b to a; both are normalised in place; 0 when either cannot be converted.
double DiffTmSeconds(std::tm& a, std::tm& b);
bool IsDayAfter(const std::tm& a, const std::tm& b);
int32_t GetWeekOfYear(const std::tm& record);

void TmToTimeStamp(const std::tm& record, std::wstring& out); // YYYYMMDD_hhmmss
std::wstring GetLocalTimeStamp();
std::wstring GetUtcTimeStamp();
std::wstring GetLocalTimeStampWithCounter(uint32_t counter);
std::wstring GetUtcTimeStampWithCounter(uint32_t counter);
void TmToDateDigits(const std::tm& record, std::wstring& out);    // YYYYMMDD
void TmToDashDate(const std::tm& record, std::wstring& out);      // YYYY-MM-DD
void TmToSlashDateTime(const std::tm& record, std::wstring& out); // Y/MM/DD hh:mm:ss
std::wstring GetUtcSlashDateTime();
void TmToSlashDateTimeNoSeconds(const std::tm& record, std::wstring& out); // Y/MM/DD hh:mm
std::string TmToIsoDateTime(const std::tm& record);                        // Y-MM-DD hh:mm:ss
void TmToDashDateTime(const std::tm& record, std::string& out);            // DD-MM-YY hh:mm:ss
void TmToDashDateTimeW(const std::tm& record, std::wstring& out);          // DD-MM-YY hh:mm:ss
std::string TmToIsoText(const std::tm& record);                            // YYYY-MM-DDThh:mm:ssZ
std::string GetUtcIsoText();
std::wstring GetLocalAscTime(); // Www Mmm dd hh:mm:ss yyyy

void ParseTimeStamp(const std::wstring& text, std::tm& out);
bool ParseYmdDateTime(const std::wstring& text, std::tm& out);
bool ParseDmyDateTime(const std::wstring& text, std::tm& out);
bool ParseMdyDateTime(const std::wstring& text, std::tm& out);
std::tm ParseDayMonthYearTime(const std::wstring& text);
std::tm ParseIsoTime(const std::string& text);
int64_t ParseIsoTimeToSeconds(const std::string& text);
