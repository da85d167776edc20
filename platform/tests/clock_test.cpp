#include "platform/clock.h"

#include "tests/support/test-system.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <time.h>
#if defined(_WIN32)
#include <windows.h>
#endif

namespace
{
class ClockZone : public ::testing::Test
{
protected:
    void Use(const char* tz)
    {
        // The C library reads the zone again either way.
        if (tz != nullptr)
            testsupport::SetEnv("TZ", tz);
        else
            testsupport::UnsetEnv("TZ");
    }
    void TearDown() override { Use("UTC"); }
};
} // namespace

TEST_F(ClockZone, OffsetAndBias)
{
    struct Case
    {
        const char* tz;
        int32_t offset, bias;
    } cases[] = {
        {"UTC", 0, 0},
#if defined(_WIN32)
        // The C runtime's form: a three-letter name, the offset, and a daylight name (no rules).
        {"CET-1CEST", -3600, -3600},
        {"EST5EDT", 18000, -3600},
        {"JST-9", -32400, 0},
        {"IST-5:30", -19800, 0},
#else
        {"CET-1CEST,M3.5.0,M10.5.0/3", -3600, -3600},
        {"EST5EDT,M3.2.0,M11.1.0", 18000, -3600},
        {"JST-9", -32400, 0},
        {"<+0530>-5:30", -19800, 0},
#endif
    };
    for (auto& c : cases)
    {
        Use(c.tz);
        EXPECT_EQ(platform::ZoneOffsetSeconds(), c.offset) << c.tz;
        EXPECT_EQ(platform::DaylightBiasSeconds(), c.bias) << c.tz;
    }
}

TEST_F(ClockZone, LocalConversionRange)
{
    Use("JST-9");
    std::tm t{};
    t.tm_year = 70;
    t.tm_mday = 1;
    t.tm_hour = 8; // 1969-12-31 23:00 UTC
    EXPECT_EQ(platform::MakeLocalTime(t), -1);
    t.tm_hour = 9;
    EXPECT_EQ(platform::MakeLocalTime(t), 0);
    std::tm u{};
    u.tm_year = 1100;
    u.tm_mon = 11;
    u.tm_mday = 31;
    u.tm_hour = 23;
    u.tm_min = 59;
    u.tm_sec = 59;
    EXPECT_EQ(platform::MakeUtcTime(u), platform::kMaxTime64);
    u.tm_sec = 60;
    EXPECT_EQ(platform::MakeUtcTime(u), -1);
    EXPECT_EQ(u.tm_sec, 60) << "unchanged on failure";
}

TEST(Clock, BreakAndMonotonic)
{
    std::tm t;
    ASSERT_TRUE(platform::BreakUtcTime(1709647629, t));
    EXPECT_EQ(t.tm_year, 124);
    EXPECT_EQ(t.tm_hour, 14);
    EXPECT_GT(platform::CurrentTime(), 1700000000);
    uint64_t a = platform::MonotonicTicks(), b = platform::MonotonicTicks();
    EXPECT_LE(a, b);
#if defined(_WIN32)
    EXPECT_GE(platform::MonotonicFrequency(), 1000000u) << "a microsecond at least";
#else
    EXPECT_EQ(platform::MonotonicFrequency(), 1000000000u);
#endif
}

TEST(Clock, SleepWaitsAtLeastAboutTheTime)
{
    platform::SleepMilliseconds(0);
    const uint64_t before = platform::MonotonicTicks();
    platform::SleepMilliseconds(30);
    const double elapsed =
        static_cast<double>(platform::MonotonicTicks() - before) / static_cast<double>(platform::MonotonicFrequency());
    // Only a lower bound, a little below the asked time for coarse system timers.
    EXPECT_GE(elapsed, 0.020);
}

TEST(ProcessClock, RunsFromLoadAndTakesASetTime)
{
    const uint64_t first = platform::ProcessMilliseconds();
    const uint64_t second = platform::ProcessMilliseconds();
    EXPECT_LE(first, second);
    // Counted from the load, not from the system's start: far below a day in a test run.
    EXPECT_LT(second, uint64_t{24} * 3600 * 1000);

    platform::SetProcessMillisecondsForTest(123456);
    EXPECT_EQ(platform::ProcessMilliseconds(), 123456u);
    platform::SetProcessMillisecondsForTest(0);
    EXPECT_EQ(platform::ProcessMilliseconds(), 0u);
    platform::SetProcessMillisecondsForTest(-1);
    EXPECT_GE(platform::ProcessMilliseconds(), second);
}

#if defined(_WIN32)
// Without TZ the values are the system's zone; a zone set later is read again, its daylight bias
// too, though a conversion already read the system's zone (where the bias may be 0).
TEST_F(ClockZone, TheSystemZoneThenTz)
{
    Use(nullptr);
    TIME_ZONE_INFORMATION zone;
    const DWORD id = ::GetTimeZoneInformation(&zone);
    ASSERT_NE(id, TIME_ZONE_ID_INVALID);
    const bool daylight = zone.DaylightDate.wMonth != 0;
    EXPECT_EQ(platform::ZoneOffsetSeconds(), (zone.Bias + (daylight ? zone.StandardBias : 0)) * 60);
    EXPECT_EQ(platform::DaylightBiasSeconds(), daylight ? (zone.DaylightBias - zone.StandardBias) * 60 : 0);
    std::tm t;
    ASSERT_TRUE(platform::BreakLocalTime(1709647629, t));
    Use("EST5EDT");
    EXPECT_EQ(platform::ZoneOffsetSeconds(), 18000);
    EXPECT_EQ(platform::DaylightBiasSeconds(), -3600);
    if (_dstbias == 0)
        GTEST_SKIP() << "wine's C runtime keeps the system zone's daylight bias (0) when it reads TZ later, and "
                        "converts without daylight time";
    ASSERT_TRUE(platform::BreakLocalTime(1720000000, t)); // 2024-07-03 09:46:40 UTC
    EXPECT_EQ(t.tm_hour, 5) << "daylight time";
    EXPECT_EQ(t.tm_isdst, 1);
}
#endif
