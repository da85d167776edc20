/*
 * Checks the statistics collected during conversion: recorded error values, sampling-interval
 * reports, the time span of a channel, the lap event log and the GPS event lists. Collection is
 * switched by flags in the global converter options, so the tests turn on what they need and the
 * fixture resets the flags around each test. Reports are compared as whole texts, which makes
 * spacing and line ends part of the expectation.
 */
#include "kel-lib-streams-db/src/formats/ChannelStats.h"

#include <gtest/gtest.h>

#include <sstream>

#include "kel-lib-streams-db/src/formats/ConverterOptions.h"
#include "kel-lib-streams-db/src/formats/ParsedChannel.h"
#include "tests/support/temp-dir.h"

namespace
{
// The options object is shared by the whole process. Resetting both before and after keeps a flag
// from leaking into these tests or out of them.
class StatsTest : public ::testing::Test
{
protected:
    void SetUp() override { Reset(); }
    void TearDown() override { Reset(); }
    static void Reset()
    {
        GetConverterOptions()->statMisure = false;
        GetConverterOptions()->statsWhenSamples = false;
    }
};

// Fixes name, type and index, so the cases vary just the period and the histogram. Both are in
// microseconds: 20000 is reported as 20 ms.
std::string Statistics(uint64_t period, const std::map<uint64_t, uint64_t>& intervals)
{
    std::ostringstream out;
    WriteChannelStatistics(out, "Rpm", 1, 4, period, intervals);
    return out.str();
}
} // namespace

TEST_F(StatsTest, RecordValueKeepsAHundredValuesAndThenATotal)
{
    // With the option off, recording does nothing.
    SStatMisura off;
    off.RecordValue(1);
    EXPECT_TRUE(off.errorValues.empty());

    GetConverterOptions()->statMisure = true;
    SStatMisura s;
    for (uint64_t v = 1; v <= 250; ++v)
        s.RecordValue(v * 3);
    // The values 3, 6, ... 300 fill slots 0 to 99. From then on slot 100 holds the number of
    // values seen, 250, and not a value. GetErrorTotal returns that count, or the number of stored
    // values when there are fewer.
    ASSERT_EQ(s.errorValues.size(), 101u);
    EXPECT_EQ(s.errorValues[0], 3u);
    EXPECT_EQ(s.errorValues[99], 300u);
    EXPECT_EQ(s.errorValues[100], 250u);
    EXPECT_EQ(s.GetErrorTotal(), 250u);

    SStatMisura few;
    few.RecordValue(7);
    few.IncrementCount3();
    EXPECT_EQ(few.GetErrorTotal(), 1u);
    EXPECT_EQ(few.count3, 1u);
}

// The correct samples are those whose interval equals the period exactly; without such an entry
// the report gives the total instead. Percentages are cut, not rounded: 980 of 1001 is 97.9 and
// prints as 97. Without a histogram the period is in whole milliseconds, so 500 us prints as 0.
TEST_F(StatsTest, ChannelQualityReport)
{
    struct Case
    {
        const char* what;
        uint64_t period;
        std::map<uint64_t, uint64_t> intervals;
        const char* text;
    };
    const Case cases[] = {
        {"empty histogram", 20500, {}, "Rpm - Type: 1 - Index: 4 - Period (ms): 20\n"},
        {"empty histogram, short period", 500, {}, "Rpm - Type: 1 - Index: 4 - Period (ms): 0\n"},
        {"milliseconds",
         20000,
         {{20000, 9}, {40000, 1}},
         "\nRpm - Type: 1 - Index: 4 - Period (ms): 20 - Correct Sampling Period: 90 % [ 9 out of 10 ] \n"
         "Sampling Interval:       20       40\n"
         "Number of Samples:        9        1\n"},
        {"microseconds, no exact interval",
         500,
         {{600, 4}},
         "\nRpm - Type: 1 - Index: 4 - Period (us): 500 - Correct Sampling Period:  0 % - total samples: 4\n"
         "Sampling Interval:      600\n"
         "Number of Samples:        4\n"},
        {"percentage truncates",
         10000,
         {{9000, 12}, {10000, 980}, {11000, 9}},
         "\nRpm - Type: 1 - Index: 4 - Period (ms): 10 - Correct Sampling Period: 97 % [ 980 out of 1001 ] \n"
         "Sampling Interval:        9       10       11\n"
         "Number of Samples:       12      980        9\n"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Statistics(c.period, c.intervals), c.text) << c.what;
}

TEST_F(StatsTest, ChannelReportsFromItsOwnSamples)
{
    testsupport::TempDir dir;
    GetConverterOptions()->statMisure = true;
    CParsedChannel<float> ch("Gear", 3, dir.path().wstring());
    ch.SetType(7);
    ch.SetIndex(2);
    ch.SetPeriod(10000);

    std::ostringstream empty;
    EXPECT_EQ(&ch.DumpMinMaxTimes(empty), &empty);
    // Before the first sample the minimum is still the largest 64-bit value, which divided by 1000
    // gives this number, and the maximum is 0.
    EXPECT_EQ(empty.str(), "\n  18446744073709551        0 - Gear - Type: 7 - Index: 2 - Period (ms): 10");

    // The gaps are 10, 10, 10 and 15 ms, but the report counts three intervals, two of 10 and one
    // of 15, hence 2 out of 3 and 66 %. The offset of 1000000 us puts the span at 1000 to 1045 ms.
    for (uint64_t t : {0, 10000, 20000, 30000, 45000})
        ch.AddValore(t + 1000000, static_cast<float>(t));
    std::ostringstream stats;
    ch.DumpStatistics(stats);
    EXPECT_EQ(stats.str(),
              "\nGear - Type: 7 - Index: 2 - Period (ms): 10 - Correct Sampling Period: 66 % [ 2 out of 3 ] \n"
              "Sampling Interval:       10       15\n"
              "Number of Samples:        2        1\n");
    std::ostringstream span;
    ch.DumpMinMaxTimes(span);
    EXPECT_EQ(span.str(), "\n               1000     1045 - Gear - Type: 7 - Index: 2 - Period (ms): 10");
}

TEST_F(StatsTest, WhenHappenedLog)
{
    SStatQuando off;
    off.AddLapEvent(5, 1, 1, 0);
    EXPECT_TRUE(off.log.str().empty());

    GetConverterOptions()->statsWhenSamples = true;
    SStatQuando q;
    // The first event is measured from clock 0, so its differences equal its clock; the second
    // gives 1500 - 1000 = 500.
    q.AddLapEvent(1000, 1, 2, 0);
    q.AddLapEvent(1500, 1, 2, 1);
    EXPECT_EQ(q.log.str(), "1000, 1000, 1000 Sess 1 Lap 2 Split 0\n1500, 500, 500 Sess 1 Lap 2 Split 1\n");
    EXPECT_EQ(q.lastEventClock, 1500u);
}

TEST_F(StatsTest, GpsStatisticsOwnTheirEvents)
{
    // The events are released with the record (checked by the sanitizer build).
    SStatGPS s;
    // The record deletes these pointers, so each event must come from new and belong to one list
    // alone.
    s.clockDefinitelyWrong.push_back(new SGpsClockEvent{1, 2, 3, 4});
    s.clockFixed.push_back(new SGpsClockEvent{});
    s.duplicateClocks.push_back(new SGpsClockEvent{});
    s.errorsByFix[0] += 1;
    EXPECT_EQ(s.clockDefinitelyWrong.front()->value, 4u);
}
