#include "platform/clock.h"

#include "platform/detail/system.h"

#include <time.h>
#include <windows.h>

namespace platform
{
namespace
{
// The zone's biases in minutes (UTC = local time + bias); false when the system gives none.
bool ZoneBiases(long& standard, long& daylight, bool& hasDaylight)
{
    TIME_ZONE_INFORMATION zone;
    const DWORD id = ::GetTimeZoneInformation(&zone);
    if (id == TIME_ZONE_ID_INVALID)
        return false;
    standard = zone.Bias + zone.StandardBias;
    daylight = zone.Bias + zone.DaylightBias;
    // A zone without daylight saving time has no date to change on.
    hasDaylight = id != TIME_ZONE_ID_UNKNOWN && zone.DaylightDate.wMonth != 0;
    return true;
}
} // namespace

int64_t CurrentTime() { return static_cast<int64_t>(::_time64(nullptr)); }

bool BreakLocalTime(int64_t t, std::tm& out)
{
    ::_tzset();
    return detail::BreakTime(t, out, [](int64_t v, std::tm& r) {
        const __time64_t at = v;
        return ::_localtime64_s(&r, &at) == 0;
    });
}

bool BreakUtcTime(int64_t t, std::tm& out)
{
    return detail::BreakTime(t, out, [](int64_t v, std::tm& r) {
        const __time64_t at = v;
        return ::_gmtime64_s(&r, &at) == 0;
    });
}

int64_t MakeLocalTime(std::tm& record)
{
    return detail::MakeTime(record, [](std::tm& r) { return static_cast<int64_t>(::_mktime64(&r)); });
}

int64_t MakeUtcTime(std::tm& record)
{
    return detail::MakeTime(record, [](std::tm& r) {
        r.tm_isdst = 0;
        return static_cast<int64_t>(::_mkgmtime64(&r));
    });
}

int32_t ZoneOffsetSeconds()
{
    long standard = 0, daylight = 0;
    bool hasDaylight = false;
    return ZoneBiases(standard, daylight, hasDaylight) ? static_cast<int32_t>(standard * 60) : 0;
}

int32_t DaylightBiasSeconds()
{
    long standard = 0, daylight = 0;
    bool hasDaylight = false;
    if (!ZoneBiases(standard, daylight, hasDaylight) || !hasDaylight)
        return 0;
    // Daylight time + (daylight - standard bias) = standard time.
    return static_cast<int32_t>((daylight - standard) * 60);
}

uint64_t MonotonicTicks()
{
    LARGE_INTEGER now;
    ::QueryPerformanceCounter(&now);
    return static_cast<uint64_t>(now.QuadPart);
}

uint64_t MonotonicFrequency()
{
    LARGE_INTEGER frequency;
    ::QueryPerformanceFrequency(&frequency);
    return static_cast<uint64_t>(frequency.QuadPart);
}

void SleepMilliseconds(uint32_t milliseconds) { ::Sleep(static_cast<DWORD>(milliseconds)); }

// ---- the process clock ----
namespace
{
uint64_t MonotonicMilliseconds() { return static_cast<uint64_t>(::GetTickCount64()); }
// Taken while the library is loaded.
const uint64_t loadedAt = MonotonicMilliseconds();
} // namespace

uint64_t ProcessMilliseconds() { return detail::ProcessClock(MonotonicMilliseconds(), loadedAt); }

void SetProcessMillisecondsForTest(int64_t milliseconds)
{
    detail::processClockForTest.store(milliseconds < 0 ? -1 : milliseconds, std::memory_order_relaxed);
}
} // namespace platform
