// Small helpers of the PLM file object: vector searches, interpolation, paths and conversions.
#include <gtest/gtest.h>

#include "kel-lib-streams-db/src/formats/plm/parser/PlmHelpers.h"
#include "kel-lib-streams-db/tests/plm/plm-fixture.h"

TEST(PlmVectorLookups, ValueAtTimeRoundedInterpolatesAndRoundsHalfUp)
{
    const STimeValuePair pairs[] = {{1000, 10}, {2000, 20}};
    struct Case
    {
        uint64_t t;
        uint32_t value;
    };
    // At 1250 the value is 10 + 10 * 0.25 = 12.5, which rounds up to 13. Times before the first
    // pair or after the last take that pair's value, without extrapolation.
    for (const Case& c : {Case{1500, 15}, Case{1250, 13}, Case{500, 10}, Case{5000, 20}, Case{2000, 20}})
    {
        uint32_t v = 99;
        ValueAtTimeRounded(pairs, 2, c.t, v);
        EXPECT_EQ(v, c.value) << c.t;
    }
    // Falling values are subtracted as doubles, not as unsigned numbers.
    const STimeValuePair falling[] = {{0, 30}, {1000, 10}};
    uint32_t v = 0;
    ValueAtTimeRounded(falling, 2, 500, v);
    EXPECT_EQ(v, 20u);
    // An empty list must still write its output: the 99 set here has to become 0.
    v = 99;
    ValueAtTimeRounded(pairs, 0, 1500, v);
    EXPECT_EQ(v, 0u);
}

TEST(PlmVectorLookups, TimeAtValueAndGpsTimeSearchTheirRange)
{
    const STimeValuePair pairs[] = {{1000, 10}, {2000, 20}, {3000, 30}};
    struct Case
    {
        uint32_t value, first, last;
        uint64_t time;
    };
    // The search returns the time of the first record that reaches the value, without
    // interpolating: 15 gives 2000, not 1500. If no record reaches it, the last one searched
    // answers. A last index of 0 means the whole list, otherwise it is inclusive. A range that is
    // reversed or runs past the three records gives 0.
    for (const Case& c : {Case{20, 0, 0, 2000}, Case{15, 0, 0, 2000}, Case{5, 0, 0, 1000}, Case{35, 0, 0, 3000},
                          Case{20, 2, 1, 0}, Case{20, 0, 3, 0}, Case{35, 1, 1, 2000}, Case{25, 0, 1, 2000}})
    {
        uint64_t t = 7;
        TimeAtValue(pairs, 3, c.value, t, c.first, c.last);
        EXPECT_EQ(t, c.time) << c.value << " " << c.first << " " << c.last;
    }

    const STimeGpsTime gps[] = {{5000000, 1000}, {5100000, 1100}};
    const STimeGpsTime same[] = {{5000000, 1000}, {5100000, 1000}};
    const STimeGpsTime early[] = {{50000, 1000}, {150000, 1100}};
    struct GpsCase
    {
        const STimeGpsTime* records;
        uint64_t g;
        uint64_t time; // truncated; an extrapolation before the start is 0
    };
    // Between the records one GPS unit is worth 1000 of time, so 1050 gives 5000000 + 50 * 1000.
    // Past the end the line is extended, and truncation turns a result just under 5200000 into
    // 5199999. Equal GPS times leave no slope, so the first record's time is returned. For the
    // early pair, 0 would land at 50000 - 1000000, which is negative and becomes 0.
    for (const GpsCase& c : {GpsCase{gps, 1050, 5050000}, GpsCase{gps, 1100, 5100000}, GpsCase{gps, 1200, 5199999},
                             GpsCase{same, 1050, 5000000}, GpsCase{early, 0, 0}})
    {
        uint64_t t = 7;
        TimeAtGpsTime(c.records, 2, c.g, t, 0, 0);
        EXPECT_EQ(t, c.time) << c.g;
    }
}

TEST(PlmHelpers, PathsLinesRatesAndConversions)
{
    // Folder and name are joined as they are, so the caller supplies the trailing slash; the
    // second case shows the result without it.
    EXPECT_EQ(MakeEtpFilePath(L"/a/user/et_prediction/", L"Default"), L"/a/user/et_prediction/Default.etp");
    EXPECT_EQ(MakeEtpFilePath(L"/a/b", L"Default"), L"/a/bDefault.etp");

    std::vector<std::string> out = {"kept"};
    // The prefix counts in either case but only at the very start of a line and with its equals
    // sign. Matches are appended, so earlier content of the list stays.
    CollectChLines({"CH=RPM", "ch=Speed x", " ch=no", "xch=no", "ch"}, out);
    EXPECT_EQ(out, (std::vector<std::string>{"kept", "RPM", "Speed x"}));

    struct RateCase
    {
        int16_t code, period;
        bool ok;
    };
    // A refused code still writes 32000, the same period as valid code 14, so only the return
    // value tells them apart.
    for (const RateCase& c : {RateCase{0, 1000, true}, RateCase{13, 100, true}, RateCase{14, 32000, true},
                              RateCase{15, 32000, false}, RateCase{-1, 32000, false}})
    {
        int16_t p = 0;
        EXPECT_EQ(PeriodOfRateCode(c.code, p), c.ok) << c.code;
        EXPECT_EQ(p, c.period) << c.code;
    }

    // The fraction is multiplied by 60 and written as two digits: 0.5 becomes 30. It is cut, not
    // rounded: 0.9999 * 60 = 59.994 gives 59, so the result never shows 60.
    EXPECT_NEAR(DecimalToSexagesimal(1.5f, 2), 1.30f, 1e-5f);
    EXPECT_NEAR(DecimalToSexagesimal(1.9999f, 2), 1.59f, 1e-5f);
    EXPECT_NEAR(DecimalToSexagesimal(2.25f, 1.0f, 3), 2.25f, 1e-5f);
    EXPECT_EQ(MicrosecondsToMilliseconds(1499), 1u);
    EXPECT_EQ(MicrosecondsToMilliseconds(1500), 2u);
    EXPECT_DOUBLE_EQ(MicrosecondsToSeconds(2500000), 2.5);
}

TEST(PlmHelpers, InterpolatesRowsInsideLapsAndVectors)
{
    using namespace plmtest;
    PlmSessionSpec s;
    s.version = 600;
    PlmRowSpec row;
    row.name = "Row";
    row.rateCode = 2; // 100 ms
    row.raw = {10, 20, 40};
    PlmRowSpec one = row;
    one.raw = {5};
    s.rows = {row, one};
    s.laps = {PlmLapSpec{150, 0, 1, 1}, PlmLapSpec{150, 0, 2, 1}};
    s.runSheets = {1};
    Reader r;
    ASSERT_EQ(r.Read(testsupport::WritePlm(s), 1), 1);
    struct Case
    {
        int row, lap;
        uint32_t t;
        float value;
    };
    // Times count from the start of the lap: 50 in the second lap is 150 + 50 = 200 ms, the third
    // sample, 40. Time 25 in the first lap gives 10 + 10 * 0.25 = 12.5. Times past the data hold
    // the last sample. A row with a single sample, a missing lap and a missing row give 0.
    for (const Case& c : {Case{0, 0, 100, 20}, Case{0, 0, 150, 30}, Case{0, 1, 50, 40}, Case{0, 1, 5000, 40},
                          Case{0, 0, 25, 12.5f}, Case{1, 0, 0, 0}, Case{0, 2, 0, 0}, Case{5, 0, 0, 0}})
        EXPECT_FLOAT_EQ(InterpolatePlmChannelAt(r.plm, c.row, c.lap, c.t), c.value)
            << c.row << " " << c.lap << " " << c.t;

    const float v[] = {0, 10, 30};
    // Position 150 / 100 = 1.5 lies halfway between 10 and 30. Past the end the last value holds,
    // while a single value or a zero step gives 0.
    EXPECT_FLOAT_EQ(InterpolateFloatVector(v, 3, 100, 150), 20.0f);
    EXPECT_FLOAT_EQ(InterpolateFloatVector(v, 3, 100, 900), 30.0f);
    EXPECT_EQ(InterpolateFloatVector(v, 1, 100, 50), 0.0f);
    EXPECT_EQ(InterpolateFloatVector(v, 3, 0, 50), 0.0f);
}
