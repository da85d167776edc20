/*
 * Turns microsecond and millisecond times into clock-like texts. The microsecond path splits off
 * hours, minutes and seconds and rounds the rest; the signed form passes it the magnitude and then
 * puts the sign in front. The millisecond path does its own split and needs no rounding, and the
 * named form builds on it. Both share the hour form.
 */
#include "kel-lib-funzioni/src/lap-time-texts.h"

#include "kel-lib-util-func/src/text/format-string.h"

namespace
{
constexpr uint64_t kHourUs = 3600000000ULL;
constexpr uint64_t kMinuteUs = 60000000ULL;
constexpr uint64_t kSecondUs = 1000000ULL;

// The magnitude of a signed value, in unsigned arithmetic so that the smallest value has one.
uint64_t Magnitude(int64_t v) { return v < 0 ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v); }

// The hour form, without a fraction.
void HourText(std::wstring& out, uint64_t hours, uint64_t minutes, uint64_t seconds)
{
    FormatWString(out, L"%llu:%02llu:%02llu", static_cast<unsigned long long>(hours),
                  static_cast<unsigned long long>(minutes), static_cast<unsigned long long>(seconds));
}
} // namespace

std::wstring& FormatLapTime(std::wstring& out, uint64_t us, uint64_t decimals)
{
    const int digits = decimals == 4 ? 4 : decimals == 5 ? 5 : 3;
    if (us == 0)
    {
        out = L"-:--." + std::wstring(static_cast<size_t>(digits), L'-');
        return out;
    }
    uint64_t hours = us / kHourUs;
    const uint64_t r = us - hours * kHourUs;
    uint64_t minutes = r / kMinuteUs;
    const uint64_t r2 = r - minutes * kMinuteUs;
    uint64_t seconds = r2 / kSecondUs;
    const uint64_t micro = r2 - seconds * kSecondUs;
    if (hours >= 1)
    {
        // From one hour on the rest below a second is cut off, not rounded.
        HourText(out, hours, minutes, seconds);
        return out;
    }
    // unit is the microseconds in one step of the last digit, whole the steps in a second. For
    // 59999600 us and three digits, (999600 + 500) / 1000 gives 1000, which equals whole, so the
    // carry below yields 1:00.000.
    const uint64_t unit = digits == 3 ? 1000 : digits == 4 ? 100 : 10;
    const uint64_t whole = kSecondUs / unit;
    uint64_t fraction = (micro + unit / 2) / unit;
    if (fraction == whole)
    {
        fraction = 0;
        if (++seconds == 60)
        {
            seconds = 0;
            if (++minutes == 60)
            {
                // Only times below one hour get here, so a carry out of minute 59 makes exactly
                // 1:00:00.
                HourText(out, 1, 0, 0);
                return out;
            }
        }
    }
    FormatWString(out, L"%llu:%02llu.%0*llu", static_cast<unsigned long long>(minutes),
                  static_cast<unsigned long long>(seconds), digits, static_cast<unsigned long long>(fraction));
    return out;
}

std::wstring& FormatSignedLapTime(std::wstring& out, int64_t us, uint64_t decimals)
{
    FormatLapTime(out, Magnitude(us), decimals);
    if (us < 0)
        out.insert(0, 1, L'-');
    return out;
}

std::wstring& FormatLapTimeMs(std::wstring& out, int32_t ms)
{
    if (ms == 0)
    {
        out = L"-:--.---";
        return out;
    }
    const uint64_t m = Magnitude(ms);
    const uint64_t hours = m / 3600000;
    const uint64_t minutes = (m - hours * 3600000) / 60000;
    // 3600000 is a multiple of 60000, so the hours need not be taken off first: 3725000 leaves
    // 5000, which gives 1:02:05.
    const uint64_t rest = m % 60000;
    if (hours >= 1)
        HourText(out, hours, minutes, rest / 1000);
    else
        FormatWString(out, L"%llu:%02llu.%03llu", static_cast<unsigned long long>(minutes),
                      static_cast<unsigned long long>(rest / 1000), static_cast<unsigned long long>(rest % 1000));
    if (ms < 0)
        out.insert(0, 1, L'-');
    return out;
}

std::wstring& FormatNamedLapTime(std::wstring& out, const std::wstring& name, int32_t ms)
{
    // The separate string keeps name intact when it is the same object as out.
    std::wstring time;
    FormatLapTimeMs(time, ms);
    out = name + L" - " + time;
    return out;
}
