#include "platform/clock.h"

#include "platform/detail/system.h"

#include <cstdlib>
#include <time.h>
#include <windows.h>

namespace platform
{
namespace
{
// Whether TZ gives the zone: then the C runtime reads it in place of the system's.
bool ZoneFromEnvironment()
{
    const char* const tz = std::getenv("TZ");
    return tz != nullptr && *tz != '\0';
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
    ::_tzset();
    return detail::MakeTime(record, [](std::tm& r) { return static_cast<int64_t>(::_mktime64(&r)); });
}

int64_t MakeUtcTime(std::tm& record)
{
    return detail::MakeTime(record, [](std::tm& r) {
        r.tm_isdst = 0;
        return static_cast<int64_t>(::_mkgmtime64(&r));
    });
}

// The C runtime's values, which its local-time conversions use: from TZ when it is set, else from
// the system's zone.
int32_t ZoneOffsetSeconds()
{
    ::_tzset();
    return static_cast<int32_t>(_timezone);
}

int32_t DaylightBiasSeconds()
{
    ::_tzset();
    if (_daylight == 0)
        return 0;
    // TZ has no field for the bias: its daylight time is always an hour ahead. The runtime's own
    // value is not used there, as some runtimes keep the system zone's bias from an earlier read.
    return ZoneFromEnvironment() ? -3600 : static_cast<int32_t>(_dstbias);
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
