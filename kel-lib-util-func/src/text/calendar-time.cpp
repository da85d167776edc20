/*
 * Converts calendar records to and from fixed-layout texts, and between local time, UTC and
 * seconds. Writers format a record as it stands into narrow text and widen it where needed; only
 * the ISO text with T and Z is clamped first. Most parsers pick digits by position or in sequence,
 * then let NormalizeTm pull the fields into range, while the ISO parsers keep the fields as read.
 * Zone and calendar arithmetic is left to the platform clock, which carries overflowing seconds
 * into the larger fields. Sums and differences saturate at the int limits, and an all-zero record
 * commonly stands for failure.
 */
#include "kel-lib-util-func/src/text/calendar-time.h"

#include "platform/clock.h"

#include <climits>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <locale>
#include <sstream>

namespace
{
// By this rule 2024 and 2000 are leap years, while 1900 is not.
bool IsLeapYear(int64_t year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// Days of month `mon` (0-11) of the full year.
int MonthLength(int mon, int64_t year)
{
    // The default also catches a month outside 0-11, so callers check the range before relying on
    // the result.
    switch (mon)
    {
    case 3:
    case 5:
    case 8:
    case 10: return 30;
    case 1: return IsLeapYear(year) ? 29 : 28;
    default: return 31;
    }
}

std::tm Cleared()
{
    std::tm r{};
    return r;
}

// Returns false when the value had to be changed, which is how NormalizeTm learns that a record
// was not valid.
bool Clamp(int& v, int lo, int hi)
{
    if (v < lo)
    {
        v = lo;
        return false;
    }
    if (v > hi)
    {
        v = hi;
        return false;
    }
    return true;
}

std::wstring Widen(const char* s)
{
    std::wstring w;
    // The cast keeps bytes above 127 positive; a signed char would otherwise widen to a negative
    // or huge code.
    for (; *s; ++s)
        w.push_back(static_cast<unsigned char>(*s));
    return w;
}

// The fixed layouts are plain ASCII, so they are built narrow and widened.
template <class... A>
std::string Fmt(const char* format, A... args)
{
    char buf[128];
    int n = std::snprintf(buf, sizeof buf, format, args...);
    // snprintf returns the length the full text would have had, so a longer text is cut to the 127
    // characters that are really in the buffer.
    return n < 0 ? std::string() : std::string(buf, static_cast<size_t>(n) < sizeof buf ? n : sizeof buf - 1);
}

// Year and month as written: years since 1900 plus 1900, month plus 1, without overflow.
long long Year(const std::tm& r) { return static_cast<long long>(r.tm_year) + 1900; }
long long Month(const std::tm& r) { return static_cast<long long>(r.tm_mon) + 1; }

// 5 March 2024, 09:07:03 gives 20240305_090703, the 15 characters ParseTimeStamp expects.
std::string Stamp(const std::tm& r)
{
    return Fmt("%04lld%02lld%02d_%02d%02d%02d", Year(r), Month(r), r.tm_mday, r.tm_hour, r.tm_min, r.tm_sec);
}

std::string SlashDateTime(const std::tm& r, char sep, bool seconds)
{
    if (seconds)
        return Fmt("%lld%c%02lld%c%02d %02d:%02d:%02d", Year(r), sep, Month(r), sep, r.tm_mday, r.tm_hour, r.tm_min,
                   r.tm_sec);
    return Fmt("%lld%c%02lld%c%02d %02d:%02d", Year(r), sep, Month(r), sep, r.tm_mday, r.tm_hour, r.tm_min);
}

// The century is dropped, so 2024 is written as 24 and the text has 17 characters, too short for
// the parsers that want 19.
std::string DashDateTime(const std::tm& r)
{
    return Fmt("%02d-%02lld-%02lld %02d:%02d:%02d", r.tm_mday, Month(r), Year(r) % 100, r.tm_hour, r.tm_min, r.tm_sec);
}

// The number in text[from, from + count), each character counting as its code minus '0'.
// Kept inside the signed 32-bit range whatever the characters are.
int Digits(const std::wstring& text, size_t from, size_t count)
{
    // The caller must have checked the length, as the text is indexed directly. A non-digit is not
    // rejected: a space counts as -16, so " 5" gives -155, which NormalizeTm later clamps.
    // Limiting v after each step keeps the next multiplication by ten well inside 64 bits.
    int64_t v = 0;
    for (size_t i = 0; i < count; ++i)
    {
        v = v * 10 + (static_cast<int64_t>(text[from + i]) - L'0');
        if (v > INT_MAX)
            v = INT_MAX;
        else if (v < INT_MIN)
            v = INT_MIN;
    }
    return static_cast<int>(v);
}

// Subtracts a non-negative d, stopping at INT_MIN; the test is done before the subtraction so that
// it cannot overflow.
int Minus(int v, int d) { return v < INT_MIN + d ? INT_MIN : v - d; }

// y, m and d are the offsets of year, month and day; the time is at 11, 14 and 17 in every layout.
// Separators are not checked. A wrong length leaves a cleared record, while a field out of range
// also returns false but leaves the clamped record: 30 February 2024 becomes the 29th.
bool Parse19(const std::wstring& text, std::tm& out, size_t y, size_t m, size_t d)
{
    out = Cleared();
    if (text.size() != 19)
        return false;
    out.tm_year = Minus(Digits(text, y, 4), 1900);
    out.tm_mon = Minus(Digits(text, m, 2), 1);
    out.tm_mday = Digits(text, d, 2);
    out.tm_hour = Digits(text, 11, 2);
    out.tm_min = Digits(text, 14, 2);
    out.tm_sec = Digits(text, 17, 2);
    return NormalizeTm(out);
}

bool ScanIso(const std::string& text, std::tm& out)
{
    out = Cleared();
    int y, mo, d, h, mi;
    float s;
    // Success means six converted numbers. The closing Z converts nothing, so a text without it is
    // accepted too.
    if (std::sscanf(text.c_str(), "%d-%d-%dT%d:%d:%fZ", &y, &mo, &d, &h, &mi, &s) != 6)
        return false;
    out.tm_year = Minus(y, 1900);
    out.tm_mon = Minus(mo, 1);
    out.tm_mday = d;
    out.tm_hour = h;
    out.tm_min = mi;
    // Casting a float outside the int range is undefined, so such values and NaN are replaced
    // first. Fractions are dropped: 7.9 seconds become 7.
    out.tm_sec = (s >= static_cast<float>(INT_MAX) || s != s) ? INT_MAX
                 : s <= static_cast<float>(INT_MIN)           ? INT_MIN
                                                              : static_cast<int>(s);
    return true;
}

int32_t ClampSeconds(int64_t v) { return v > INT_MAX ? INT_MAX : v < INT_MIN ? INT_MIN : static_cast<int32_t>(v); }
} // namespace

int64_t MkTime64(std::tm& record) { return platform::MakeLocalTime(record); }

int64_t MkGmTime64(std::tm& record) { return platform::MakeUtcTime(record); }

bool NormalizeTm(std::tm& r)
{
    bool ok = true;
    // 90 stands for 1990, the earliest year a normalised record can hold. It is settled before the
    // day, because the length of February depends on the year.
    if (r.tm_year < 90)
    {
        r.tm_year = 90;
        ok = false;
    }
    // An out-of-range month is clamped to January or December, and both have 31 days, so this
    // starting value stays right.
    int length = 31;
    if (r.tm_mon < 0 || r.tm_mon > 11)
        ok = Clamp(r.tm_mon, 0, 11) && ok;
    else
        length = MonthLength(r.tm_mon, static_cast<int64_t>(r.tm_year) + 1900);
    // Clamp stands to the left of && so that it runs even when an earlier field has already made
    // ok false.
    ok = Clamp(r.tm_mday, 1, length) && ok;
    ok = Clamp(r.tm_hour, 0, 23) && ok;
    ok = Clamp(r.tm_min, 0, 59) && ok;
    ok = Clamp(r.tm_sec, 0, 59) && ok;
    // An unknown daylight flag makes the record incomplete: the conversion fills it in, but the
    // result is false even if every field was in range.
    if (r.tm_isdst == -1)
    {
        MkTime64(r);
        ok = false;
    }
    return ok;
}

void GetLocalTimeTm(std::tm& out)
{
    if (!platform::BreakLocalTime(platform::CurrentTime(), out))
        out = Cleared();
}

void GetUtcTimeTm(std::tm& out)
{
    if (!platform::BreakUtcTime(platform::CurrentTime(), out))
        out = Cleared();
}

void FileTimeToTmUtc(uint64_t fileTime, std::tm& out)
{
    // Signed division truncates toward zero: up to one second before 1970 still gives 1970.
    int64_t t = (static_cast<int64_t>(fileTime) - 116444736000000000LL) / 10000000;
    // Anything before 1970, past the platform's limit or refused by the conversion yields the
    // cleared record.
    if (t < 0 || t > platform::kMaxTime64 || !platform::BreakUtcTime(t, out))
        out = Cleared();
}

int64_t UtcTmToLocalTm(const std::tm& utc, std::tm& out)
{
    out = utc;
    // The offset is what has to be added to local time to get UTC, so it is subtracted here. With
    // an offset of -3600 a seconds field of 7 becomes 3607, and MkTime64 carries the hour.
    out.tm_sec = ClampSeconds(static_cast<int64_t>(out.tm_sec) - platform::ZoneOffsetSeconds());
    out.tm_isdst = -1;
    int64_t v = MkTime64(out);
    // Whether daylight time applies is known only after the first conversion, so its bias needs a
    // second one.
    if (out.tm_isdst == 1)
    {
        out.tm_sec = ClampSeconds(static_cast<int64_t>(out.tm_sec) - platform::DaylightBiasSeconds());
        v = MkTime64(out);
    }
    return v;
}

int64_t LocalTmToUtcTm(const std::tm& local, std::tm& out)
{
    out = local;
    // The flag must be settled before the bias is considered; a caller's 0 or 1 is taken as given.
    if (out.tm_isdst == -1)
        MkTime64(out);
    if (out.tm_isdst == 1)
        out.tm_sec = ClampSeconds(static_cast<int64_t>(out.tm_sec) + platform::DaylightBiasSeconds());
    out.tm_sec = ClampSeconds(static_cast<int64_t>(out.tm_sec) + platform::ZoneOffsetSeconds());
    int64_t v = MkTime64(out);
    // UTC has no daylight time, so the flag is cleared whatever the conversion set.
    out.tm_isdst = 0;
    return v;
}

int64_t ShiftTm(const std::tm& record, std::tm& out, int32_t seconds1, int32_t seconds2)
{
    // record and out must be different objects, since out is cleared before record is read.
    out = Cleared();
    out.tm_sec = record.tm_sec;
    out.tm_min = record.tm_min;
    out.tm_hour = record.tm_hour;
    out.tm_mday = record.tm_mday;
    out.tm_mon = record.tm_mon;
    out.tm_year = record.tm_year;
    out.tm_wday = record.tm_wday;
    out.tm_yday = record.tm_yday;
    // Both shifts go into the seconds field: 23:59:50 shifted by 15 and 5 has 70 seconds, which
    // MkTime64 turns into 00:00:10 of the next day. The daylight flag is then left open, as the
    // shift may cross a changeover.
    out.tm_sec = ClampSeconds(static_cast<int64_t>(out.tm_sec) + seconds1 + seconds2);
    out.tm_isdst = -1;
    return MkTime64(out);
}

double DiffTmSeconds(std::tm& a, std::tm& b)
{
    int64_t va = MkTime64(a);
    int64_t vb = MkTime64(b);
    // A result of 0 can therefore mean equal times or a failed conversion.
    if (va < 0 || vb < 0)
        return 0.0;
    return static_cast<double>(va - vb);
}

// True when a is the calendar day right after b. The time of day is ignored and neither record is
// normalised.
bool IsDayAfter(const std::tm& a, const std::tm& b)
{
    if (a.tm_mday != 1)
        return b.tm_year == a.tm_year && b.tm_mon == a.tm_mon &&
               static_cast<int64_t>(b.tm_mday) == int64_t(a.tm_mday) - 1;
    if (a.tm_mon < 0 || a.tm_mon > 11)
        return false;
    if (a.tm_mon == 0)
        return static_cast<int64_t>(b.tm_year) == int64_t(a.tm_year) - 1 && b.tm_mon == 11 && b.tm_mday == 31;
    // For 1 March 2024 the day before must be 29 February, the last day of the preceding month in
    // that year.
    return b.tm_year == a.tm_year && b.tm_mon == a.tm_mon - 1 &&
           b.tm_mday == MonthLength(a.tm_mon - 1, static_cast<int64_t>(a.tm_year) + 1900);
}

int32_t GetWeekOfYear(const std::tm& record)
{
    std::tm copy = record;
    MkTime64(copy);
    // Weeks start on Monday, and days before the year's first Monday are week 0. 1 January 2024, a
    // Monday, gives (0 + 7 - 0) / 7 = 1; 1 January 2023, a Sunday, gives (0 + 7 - 6) / 7 = 0.
    int64_t w = (static_cast<int64_t>(copy.tm_yday) + 7 - ((static_cast<int64_t>(copy.tm_wday) + 6) % 7)) / 7;
    return w < 0 ? 0 : static_cast<int32_t>(w);
}

void TmToTimeStamp(const std::tm& record, std::wstring& out) { out = Widen(Stamp(record).c_str()); }

std::wstring GetLocalTimeStamp()
{
    std::tm r;
    GetLocalTimeTm(r);
    return Widen(Stamp(r).c_str());
}

std::wstring GetUtcTimeStamp()
{
    std::tm r;
    GetUtcTimeTm(r);
    return Widen(Stamp(r).c_str());
}

std::wstring GetLocalTimeStampWithCounter(uint32_t counter)
{
    std::wstring s = GetLocalTimeStamp();
    // A zero counter adds no suffix here, while the UTC variant appends _000000.
    if (counter != 0)
        s += Widen(Fmt("_%06u", counter).c_str());
    return s;
}

std::wstring GetUtcTimeStampWithCounter(uint32_t counter)
{
    return GetUtcTimeStamp() + Widen(Fmt("_%06u", counter).c_str());
}

void TmToDateDigits(const std::tm& r, std::wstring& out)
{
    out = Widen(Fmt("%04lld%02lld%02d", Year(r), Month(r), r.tm_mday).c_str());
}

void TmToDashDate(const std::tm& r, std::wstring& out)
{
    out = Widen(Fmt("%04lld-%02lld-%02d", Year(r), Month(r), r.tm_mday).c_str());
}

void TmToSlashDateTime(const std::tm& r, std::wstring& out) { out = Widen(SlashDateTime(r, '/', true).c_str()); }

std::wstring GetUtcSlashDateTime()
{
    std::tm r;
    GetUtcTimeTm(r);
    return Widen(SlashDateTime(r, '/', true).c_str());
}

void TmToSlashDateTimeNoSeconds(const std::tm& r, std::wstring& out)
{
    out = Widen(SlashDateTime(r, '/', false).c_str());
}

std::string TmToIsoDateTime(const std::tm& r) { return SlashDateTime(r, '-', true); }

void TmToDashDateTime(const std::tm& r, std::string& out) { out = DashDateTime(r); }

void TmToDashDateTimeW(const std::tm& r, std::wstring& out) { out = Widen(DashDateTime(r).c_str()); }

std::string TmToIsoText(const std::tm& record)
{
    std::tm copy = record;
    // strftime needs fields in range, so a copy is clamped first; a year before 1990 is therefore
    // written as 1990. The Z is literal text and nothing is shifted, so the record must already
    // hold UTC.
    NormalizeTm(copy);
    char buf[32];
    // Spelled out: the Windows C runtime knows neither %F nor %T.
    size_t n = std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", &copy);
    return std::string(buf, n);
}

std::string GetUtcIsoText()
{
    std::tm r;
    GetUtcTimeTm(r);
    return TmToIsoText(r);
}

std::wstring GetLocalAscTime()
{
    std::tm r;
    if (!platform::BreakLocalTime(platform::CurrentTime(), r))
        return {};
    static const char* const kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    // The names are looked up by index, so both fields are checked before the tables are read.
    if (r.tm_wday < 0 || r.tm_wday > 6 || r.tm_mon < 0 || r.tm_mon > 11)
        return {};
    return Widen(Fmt("%s %s %2d %02d:%02d:%02d %lld", kDays[r.tm_wday], kMonths[r.tm_mon], r.tm_mday, r.tm_hour,
                     r.tm_min, r.tm_sec, Year(r))
                     .c_str());
}

void ParseTimeStamp(const std::wstring& text, std::tm& out)
{
    out = Cleared();
    // Nothing is returned, but a rejected text can be told by tm_mday being 0, as a normalised
    // record has at least 1.
    if (text.size() != 15)
        return;
    out.tm_year = Minus(Digits(text, 0, 4), 1900);
    out.tm_mon = Minus(Digits(text, 4, 2), 1);
    out.tm_mday = Digits(text, 6, 2);
    out.tm_hour = Digits(text, 9, 2);
    out.tm_min = Digits(text, 11, 2);
    out.tm_sec = Digits(text, 13, 2);
    NormalizeTm(out);
}

bool ParseYmdDateTime(const std::wstring& text, std::tm& out) { return Parse19(text, out, 0, 5, 8); }

// "05/03/2024 09:07:03" is 5 March here and 3 May in ParseMdyDateTime.
bool ParseDmyDateTime(const std::wstring& text, std::tm& out) { return Parse19(text, out, 6, 3, 0); }

bool ParseMdyDateTime(const std::wstring& text, std::tm& out) { return Parse19(text, out, 6, 0, 3); }

std::tm ParseDayMonthYearTime(const std::wstring& text)
{
    std::wistringstream in(text);
    // The classic locale keeps digit grouping of the global locale from affecting how the numbers
    // are read.
    in.imbue(std::locale::classic());
    int v[6] = {0, 0, 0, 0, 0, 0};
    for (int i = 0; i < 6; ++i)
    {
        int x = 0;
        if (!(in >> x))
            x = 0; // an unread number counts as 0, and so does every one after it
        v[i] = x;
        // One character of any kind is skipped as the separator, so a dash is not taken for the
        // sign of the next number. "5.3.2024" leaves the time at 00:00:00.
        if (i < 5)
            in.ignore(1);
    }
    std::tm r = Cleared();
    r.tm_mday = v[0];
    r.tm_mon = Minus(v[1], 1);
    r.tm_year = Minus(v[2], 1900);
    r.tm_hour = v[3];
    r.tm_min = v[4];
    r.tm_sec = v[5];
    // An empty text has all six numbers 0 and comes out as 1 January 1990, 00:00:00.
    NormalizeTm(r);
    return r;
}

std::tm ParseIsoTime(const std::string& text)
{
    std::tm r;
    if (!ScanIso(text, r))
        r = Cleared();
    return r;
}

int64_t ParseIsoTimeToSeconds(const std::string& text)
{
    std::tm r;
    if (!ScanIso(text, r))
        r = Cleared();
    // The fields are taken as UTC, so 2024-01-01T00:00:00Z gives 1704067200. An unreadable text
    // leaves a record before 1970, for which the conversion gives -1.
    return MkGmTime64(r);
}
