#include "platform/clock.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <time.h>

namespace
{
class ClockZone : public ::testing::Test
{
protected:
    void Use(const char* tz)
    {
        setenv("TZ", tz, 1);
        tzset();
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
        {"CET-1CEST,M3.5.0,M10.5.0/3", -3600, -3600},
        {"EST5EDT,M3.2.0,M11.1.0", 18000, -3600},
        {"JST-9", -32400, 0},
        {"<+0530>-5:30", -19800, 0},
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
    EXPECT_EQ(platform::MonotonicFrequency(), 1000000000u);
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
