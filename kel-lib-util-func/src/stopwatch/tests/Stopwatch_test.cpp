/*
 * These tests replace the platform counter with a hand-driven one, so every elapsed time is an
 * exact number. They cover the scaling arithmetic, one stopwatch through its start, stop and
 * reset, the log lines, and the shared table. A test moves g_now between calls, and the stopwatch
 * sees only that difference. The table outlives a single test, so the table test needs a process
 * in which nothing has started or stopped an entry before it.
 */
#include "kel-lib-util-func/src/stopwatch/Stopwatch.h"

#include "tests/support/log-capture.h"

#include <cmath>
#include <cstdint>
#include <gtest/gtest.h>

namespace
{
int64_t g_now = 0;
int64_t g_freq = 1000000000;
int64_t Now() { return g_now; }
int64_t Freq() { return g_freq; }

// Drives every stopwatch made while it lives from the test's own counter.
struct FakeCounter
{
    // At the default frequency one tick is one nanosecond, so tick counts in the tests can be read
    // as nanoseconds.
    explicit FakeCounter(int64_t frequency = 1000000000)
    {
        g_now = 1000;
        g_freq = frequency;
        SetStopwatchCounter(Now, Freq);
    }
    // Logging is switched back on here as well, so a test that turns it off cannot silence the
    // ones that run after it.
    ~FakeCounter()
    {
        SetStopwatchCounter(nullptr, nullptr);
        SetStopwatchLogging(true);
    }
};

size_t Count(const std::string& text, const std::string& what)
{
    size_t n = 0;
    // The search resumes one character after each hit, so overlapping occurrences count
    // separately.
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}
} // namespace

TEST(Stopwatch, ConversionsTruncateAndDoNotOverflow)
{
    const int64_t giga = 1000000000;
    struct Case
    {
        // Each row is worked by hand: 1999999 × 1000 / 10^9 is 1.999999 and must give 1, and 7 ×
        // 1000 / 3 is 2333.33 and must give 2333.
        int64_t ticks, factor, frequency, expected;
    } cases[] = {
        {999999, 1000, giga, 0},
        {1999999, 1000, giga, 1},
        {-1999999, 1000, giga, -1},         // toward zero
        {10 * giga, giga, giga, 10 * giga}, // the product alone would pass 2^63 - 1
        {INT64_MAX, giga, giga, INT64_MAX},
        {INT64_MAX, 1000, giga, INT64_MAX / 1000000},
        {INT64_MAX, 1000000, giga, INT64_MAX / 1000},
        {7, 1000, 3, 2333},
        {-7, 1000, 3, -2333},
        {3579545 * 3 + 1, 1000000, 3579545, 3000000}, // a 3.58 MHz counter
        {INT64_MAX, giga, 1, INT64_MAX},              // the result itself does not fit: saturated
        {INT64_MIN, giga, 1, INT64_MIN},
    };
    for (const Case& c : cases)
        EXPECT_EQ(StopwatchScale(c.ticks, c.factor, c.frequency), c.expected)
            << c.ticks << " x " << c.factor << " / " << c.frequency;
}

TEST(Stopwatch, RunsStopsAndMeasuresWithTheCounter)
{
    FakeCounter counter;
    // The constructor starts the measurement, so no Restart is needed before the first reading.
    Stopwatch s(L"parse");
    EXPECT_TRUE(s.IsRunning());
    g_now += 12345678901; // 12.3 s: past the point where ticks × 10^9 overflowed
    EXPECT_EQ(s.GetElapsedNsec(), 12345678901);
    EXPECT_FALSE(s.IsRunning());
    // Were the stopwatch still running, these 5000 ticks would raise the next reading from
    // 12345678 to 12345683 microseconds.
    g_now += 5000;
    EXPECT_EQ(s.GetElapsedUsec(), 12345678) << "a stopped stopwatch keeps its measurement";
    EXPECT_EQ(s.GetElapsedMsec(), 12345);
    EXPECT_EQ(s.StopAndGetTicks(), 12345678901);

    s.Restart();
    EXPECT_EQ(s.PeekElapsedMsec(), 0);
    g_now += 2500000;
    // Peek converts the stored elapsed ticks, which stay 0 from Restart until a stop fills them
    // in.
    EXPECT_EQ(s.PeekElapsedMsec(), 0) << "peek does not stop";
    EXPECT_TRUE(s.IsRunning());
    s.Stop();
    EXPECT_EQ(s.PeekElapsedUsec(), 2500);

    s.Reset();
    EXPECT_TRUE(s.IsRunning()) << "start = stop = 0 counts as running";
    EXPECT_EQ(s.GetElapsedTicks(), 0);
    EXPECT_DOUBLE_EQ(s.GetTickNsec(), 1.0);
    EXPECT_DOUBLE_EQ(s.GetTickUsec(), 0.001);
    EXPECT_DOUBLE_EQ(s.GetTickSec(), 1e-9);
}

TEST(Stopwatch, LogLinesFollowTheThreshold)
{
    FakeCounter counter;
    struct Case
    {
        // The threshold is in nanoseconds and is compared with the whole printed units, not the
        // raw ticks. 1999999 ticks print as 1 ms, which is 1000000 and not above 1500000, while
        // 2000000 ticks give 2 ms and are logged.
        int64_t ticks, threshold;
        bool usec; // PrintElapsedTime_usec, else _msec
        bool logged;
        const char* text;
    } cases[] = {
        {999999, 0, false, false, ""}, // 0 ms is not above 0
        {999999, 0, true, true, "\n ====================     w %lld usec tail     ====================\n"},
        {1999999, 1500000, false, false, ""}, // 1 ms × 10^6 below the threshold
        {2000000, 1500000, false, true, "\n ====================     w 2 msec tail     ====================\n"},
        {2000000, 2000000, false, false, ""}, // equal is not above
        {1500, 999, true, true, "\n ====================     w 1 usec tail     ====================\n"},
        {1500, 1000, true, false, ""},
        {20000000000000, 0, false, true, "     w 20000000 msec tail     "}, // 64-bit value whole
        {3000000000000, 0, true, true, "     w 3000000000 usec tail     "},
    };
    for (const Case& c : cases)
    {
        testsupport::LogCapture log;
        // A new stopwatch for each row starts at the current g_now, so ticks left by earlier rows
        // do not count.
        Stopwatch s(L"w");
        s.SetThreshold(c.threshold);
        g_now += c.ticks;
        if (c.usec)
            s.PrintElapsedTime_usec(L"tail");
        else
            s.PrintElapsedTime_msec(L"tail");
        // Printing stops the stopwatch even when the threshold keeps the line out of the log.
        EXPECT_FALSE(s.IsRunning());
        const std::string text = log.Finish();
        const char* fn =
            c.usec ? "Stopwatch@Stopwatch::PrintElapsedTime_usec" : "Stopwatch@Stopwatch::PrintElapsedTime_msec";
        EXPECT_EQ(Count(text, fn), c.logged ? 1u : 0u) << c.ticks << "\n" << text;
        if (c.logged)
        {
            EXPECT_NE(text.find("[11:debug]"), std::string::npos) << text;
            std::string expected = c.text;
            // Only the row with the %lld placeholder is filled in here: 999999 ticks become 999
            // microseconds. The other rows spell out their number.
            if (expected.find("%lld") != std::string::npos)
                expected.replace(expected.find("%lld"), 4, std::to_string(c.ticks / 1000));
            EXPECT_NE(text.find(expected), std::string::npos) << c.ticks << "\n" << text;
        }
    }
}

TEST(Stopwatch, LoggingSwitchOffStillStops)
{
    FakeCounter counter;
    testsupport::LogCapture log;
    SetStopwatchLogging(false);
    Stopwatch s(L"quiet");
    g_now += 5000000000;
    // The first print stops the stopwatch at 5000 ms, and the second finds it stopped and leaves
    // that measurement alone.
    s.PrintElapsedTime_msec(L"");
    s.PrintElapsedTime_usec(L"");
    EXPECT_FALSE(s.IsRunning());
    EXPECT_EQ(s.PeekElapsedMsec(), 5000);
    EXPECT_EQ(Count(log.Finish(), "quiet"), 0u);
}

TEST(CumulativeStopwatch, TableRules)
{
    FakeCounter counter(1000000); // 1 MHz, so the millisecond totals differ from the ticks
    // The table as loaded: every list empty, and a reset does not make the table.
    CumulativeStopwatch::Reset(0);
    // These checks must come before any Start or Stop, because either would make the table and the
    // lists would no longer be empty.
    EXPECT_TRUE(CumulativeStopwatch::GetTotalTicks().empty());
    EXPECT_TRUE(CumulativeStopwatch::GetTotalMsec().empty());
    EXPECT_TRUE(CumulativeStopwatch::GetTotalPercent().empty());
    EXPECT_EQ(CumulativeStopwatch::Entry(0), nullptr);

    // A stop without a start makes the table and adds the ticks since the table was made.
    CumulativeStopwatch::Stop(3);
    ASSERT_EQ(CumulativeStopwatch::GetTotalTicks().size(), 12u);
    EXPECT_EQ(CumulativeStopwatch::Entry(3)->GetRuns(), 1u);
    // The counter has not moved since the table was made, so the run is counted but adds no ticks.
    EXPECT_EQ(CumulativeStopwatch::Entry(3)->GetTotal(), 0u);
    g_now += 700;
    CumulativeStopwatch::Stop(3); // stopped already: the same 0 ticks again
    EXPECT_EQ(CumulativeStopwatch::Entry(3)->GetRuns(), 2u);

    CumulativeStopwatch::InitTable();
    // Three runs of 1000 ticks must add up to 3000 in entry 1, which equals the single run of
    // entry 4 and makes the shares even.
    for (int run = 0; run < 3; ++run)
    {
        CumulativeStopwatch::Start(1);
        g_now += 1000;
        CumulativeStopwatch::Stop(1);
    }
    CumulativeStopwatch::Start(4);
    g_now += 3000;
    CumulativeStopwatch::Stop(4);
    // Index 12 is one past the last entry, so the 99 ticks that follow must appear in no total.
    CumulativeStopwatch::Start(12); // outside: nothing
    g_now += 99;
    CumulativeStopwatch::Stop(12);

    std::vector<uint64_t> ticks = CumulativeStopwatch::GetTotalTicks();
    std::vector<uint64_t> expected(12, 0);
    expected[1] = 3000;
    expected[4] = 3000;
    EXPECT_EQ(ticks, expected);
    EXPECT_EQ(CumulativeStopwatch::Entry(1)->GetRuns(), 3u);
    std::vector<double> ms = CumulativeStopwatch::GetTotalMsec();
    EXPECT_DOUBLE_EQ(ms[1], 3.0);
    EXPECT_DOUBLE_EQ(ms[0], 0.0);
    // Each share is taken of the sum over all entries: 3000 of 6000 ticks is 50 percent.
    std::vector<double> pct = CumulativeStopwatch::GetTotalPercent();
    EXPECT_DOUBLE_EQ(pct[1], 50.0);
    EXPECT_DOUBLE_EQ(pct[4], 50.0);
    EXPECT_DOUBLE_EQ(pct[7], 0.0);

    CumulativeStopwatch::Reset(4);
    EXPECT_EQ(CumulativeStopwatch::GetTotalTicks()[4], 0u);
    EXPECT_EQ(CumulativeStopwatch::Entry(4)->GetRuns(), 0u);
    CumulativeStopwatch::ResetAll();
    EXPECT_EQ(CumulativeStopwatch::GetTotalTicks(), std::vector<uint64_t>(12, 0));
    // With every total at zero the shares are not numbers rather than zeros, so a caller that
    // displays them has to expect NaN.
    pct = CumulativeStopwatch::GetTotalPercent();
    ASSERT_EQ(pct.size(), 12u);
    for (double p : pct)
        EXPECT_TRUE(std::isnan(p)) << "0 / 0";
}
