// The distance table of the PLM file object, its lookups, the choice of the speed row, the lap
// summary and selection, and the shift of lap boundaries.
#include <gtest/gtest.h>

#include <cmath>

#include "kel-lib-streams-db/src/formats/plm/parser/PLMRun.h"
#include "kel-lib-streams-db/src/formats/plm/parser/tests/plm-fixture.h"
#include "kel-lib-utils/src/units/UserUnitsOfMeasureManager/user-units-and-ndec-per-fid.h"

namespace
{
using namespace plmtest;

struct DistanceReader
{
    explicit DistanceReader(IUserUnitOfMeasureManager* u = nullptr) : sensori(u, &database)
    {
        plm.SetSpeedSmoothing(0);
    }
    CDBSensori database;
    CSensori sensori;
    CPLM plm{L"/nowhere/app", L"/nowhere/work", nullptr, &sensori, nullptr, -1};
    int code = -1;
    // Raw samples are read as the values (load flag 1): a speed row holds km/h as written. Such
    // a load leaves the table alone, so it is built here as a converted row's load would.
    int Read(const PlmSessionSpec& shape)
    {
        const PlmBytes bytes = testsupport::WritePlm(shape);
        auto source = BorrowSessionBytes(bytes.data(), bytes.size());
        const int read = plm.ReadPlmBytes(*source, L"/s/t.plm", 1, 0, 1, code);
        plm.BuildDistanceTable();
        return read;
    }
};

PlmRowSpec SpeedRow(const std::string& name, int16_t rateCode, std::vector<uint16_t> kmh)
{
    PlmRowSpec r;
    r.name = name;
    r.sensorId = 1;
    r.kind = 3;
    r.rateCode = rateCode;
    r.raw = std::move(kmh);
    return r;
}

PlmSessionSpec SpeedSession(std::vector<PlmRowSpec> rows, std::vector<uint32_t> laps, int16_t reference = 0)
{
    PlmSessionSpec s;
    s.version = 600;
    s.rows = std::move(rows);
    for (uint32_t t : laps)
        s.laps.push_back(PlmLapSpec{t, t, 1, 1});
    s.runSheets = {1};
    s.referenceRow = reference;
    return s;
}
} // namespace

TEST(PlmDistanceTable, IntegrationBranchesByRateAndVersion)
{
    struct Case
    {
        const char* what;
        int16_t rateCode;
        std::vector<uint16_t> kmh;
        uint8_t version41; // header byte that gives the version text
        uint32_t calSensorCode;
        uint32_t firstLapStart;
        size_t count;
        std::vector<std::pair<size_t, float>> entries;
    };
    // 10 m/s, a stop where the first steps read, and 20 m/s at the last sample.
    std::vector<uint16_t> late(100, 36), early = late;
    late.back() = early.back() = 72;
    late[10] = 0;
    early[0] = 0;
    const Case cases[] = {
        // 10 samples per entry from sample 1; the last two entries rise by 0.001.
        {"100 Hz",
         5,
         std::vector<uint16_t>(1000, 72),
         0x12,
         0,
         0,
         102,
         {{0, 0}, {1, 2}, {99, 198}, {100, 199.8f}, {101, 199.801f}}},
        // One entry per sample; the last two extrapolate the two before them.
        {"10 Hz", 2, std::vector<uint16_t>(200, 72), 0x12, 0, 0, 202, {{1, 2}, {199, 398}, {200, 400}, {201, 402}}},
        // 5 Hz anchored at a first lap 2 s late: steps past the last sample hold it.
        {"5 Hz late lap",
         9,
         late,
         0x12,
         0,
         2000,
         202,
         {{1, 1e-4f}, {2, 2e-4f}, {3, 1.0002f}, {178, 176.0002f}, {179, 178.0002f}, {200, 220.0002f}}},
        // Version 41 below 10 Hz: the speed factor, steps of 1e-6 for a stopped car.
        {"5 Hz version 41", 9, early, 0x41, 0, 0, 202, {{1, 1e-7f}, {2, 2e-7f}, {199, 198}, {200, 200}}},
        // Version 41, sensor code 95 at 1 Hz: raw samples, ten entries each, no factor.
        {"1 Hz code 95",
         0,
         std::vector<uint16_t>(150, 1),
         0x41,
         95,
         0,
         1502,
         {{1, 0.1f}, {10, 1}, {1500, 150}, {1501, 150.001f}}},
        // The same at 2 Hz: as many entries as fit, never past the table.
        {"2 Hz code 95", 1, std::vector<uint16_t>(300, 1), 0x41, 95, 0, 1502, {{10, 1}, {1500, 150}}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        PlmRowSpec row = SpeedRow("Speed", c.rateCode, c.kmh);
        row.calSensorCode = c.calSensorCode;
        PlmSessionSpec s = SpeedSession({row}, {60000});
        s.loggerVersion = {c.version41, 0, 0};
        DistanceReader r;
        ASSERT_EQ(r.Read(s), 1);
        if (c.firstLapStart)
        {
            plm::Put<uint32_t>(r.plm.LapRecord(0), plm::lap::kStart, c.firstLapStart);
            ASSERT_TRUE(r.plm.BuildDistanceTable());
        }
        const std::vector<float>& t = r.plm.DistanceTable();
        ASSERT_EQ(t.size(), c.count);
        for (auto [k, want] : c.entries)
            EXPECT_NEAR(t[k], want, std::max(2e-8f, want * 1e-4f)) << "entry " << k;
        const float tail = t.back() - t[t.size() - 2];
        EXPECT_NEAR(tail, c.rateCode == 2 ? 2.0f : 0.001f, 2e-4f);
        for (size_t k = 1; k < t.size(); ++k)
            ASSERT_GT(t[k], t[k - 1]) << "entry " << k;
    }
}

TEST(PlmDistanceTable, NoTableBelowHundredMetres)
{
    // 999 samples at 36 km/h cover 99.9 m: no table, and every lookup answers 0.
    DistanceReader r;
    ASSERT_EQ(r.Read(SpeedSession({SpeedRow("Speed", 5, std::vector<uint16_t>(1000, 36))}, {10000})), 1);
    EXPECT_TRUE(r.plm.DistanceTable().empty());
    EXPECT_EQ(r.plm.DistanceAtTime(5000), 0.0f);
    EXPECT_EQ(r.plm.TimeAtDistance(10.0f), 0u);
    EXPECT_EQ(r.plm.LapSummary(0)->lapDistance, 0.0f);
}

TEST(PlmDistanceTable, HundredMetresInMetresEntriesInFeet)
{
    // With feet as the distance unit the floor stays 100 m: 99.9 m (327.8 ft) give no table, and
    // the entries of 199.8 m are kept in feet.
    CUserUnitsOfMeasureMgr feet;
    feet.SetSpeedSystem(0);
    feet.SetDistanceSystem(1);
    DistanceReader shortRun(&feet);
    ASSERT_EQ(shortRun.Read(SpeedSession({SpeedRow("Speed", 5, std::vector<uint16_t>(1000, 36))}, {10000})), 1);
    EXPECT_TRUE(shortRun.plm.DistanceTable().empty());

    DistanceReader r(&feet);
    ASSERT_EQ(r.Read(SpeedSession({SpeedRow("Speed", 5, std::vector<uint16_t>(1000, 72))}, {10000})), 1);
    const std::vector<float>& t = r.plm.DistanceTable();
    ASSERT_EQ(t.size(), 102u);
    EXPECT_NEAR(t[1], 2.0f / 0.3048f, 1e-3f);
    EXPECT_NEAR(t[100], 199.8f / 0.3048f, 0.01f);
    EXPECT_NEAR(t[101] - t[100], 0.001f, 1e-4f);
    EXPECT_NEAR(r.plm.LapSummary(0)->lapDistance, 199.8f / 0.3048f, 0.01f);
}

TEST(PlmDistanceTable, SelectingTheSpeedRow)
{
    // Row 0 is not a speed row; rows 1 and 2 are, and both cover 100 m.
    PlmSessionSpec s = SpeedSession({SpeedRow("Other", 2, std::vector<uint16_t>(200, 72)),
                                     SpeedRow("Wheel", 2, std::vector<uint16_t>(200, 72)),
                                     SpeedRow("GPS_Speed", 2, std::vector<uint16_t>(200, 36))},
                                    {20000}, 1);
    auto notSpeed = [](CPLM& plm, int row) { plm::Put<int16_t>(plm.ChannelRecord(row), plm::chan::kKind, 0); };
    DistanceReader r;
    ASSERT_EQ(r.Read(s), 1);
    notSpeed(r.plm, 0);
    ASSERT_EQ(r.plm.ReferenceRow(), 1);
    ASSERT_EQ(r.plm.DistanceTable().size(), 202u);
    // The same row again: nothing rebuilt. A row that is not a speed row: refused, table kept.
    r.plm.DistanceTable()[5] = 7.5f;
    EXPECT_TRUE(r.plm.SetCurrentEntry(1));
    EXPECT_FALSE(r.plm.SetCurrentEntry(0));
    EXPECT_FALSE(r.plm.SetCurrentEntry(3));
    EXPECT_EQ(r.plm.DistanceTable()[5], 7.5f);
    EXPECT_EQ(r.plm.ReferenceRow(), 1);
    EXPECT_EQ(r.plm.ChooseDistanceSpeedChannel(true), 'Y');
    // A row that gives no table is not taken: the old selection is rebuilt.
    uint8_t* slow = r.plm.ChannelRecord(2);
    std::vector<float> kept(r.plm.RowFloats(2), r.plm.RowFloats(2) + 200);
    std::fill_n(r.plm.RowFloats(2), 200, 1.0f);
    EXPECT_TRUE(r.plm.SetCurrentEntry(2));
    EXPECT_EQ(r.plm.ReferenceRow(), 1);
    EXPECT_NEAR(r.plm.DistanceTable()[5], 10.0f, 1e-4f);
    std::copy(kept.begin(), kept.end(), r.plm.RowFloats(2));
    ASSERT_NE(slow, nullptr);

    // No selection: two candidates, the second "GPS_Speed".
    struct Case
    {
        bool select;
        bool onlyFirst;
        char answer;
        int selected;
    };
    for (const Case& c :
         {Case{true, false, 'G', 2}, Case{false, false, 'D', -1}, Case{true, true, 'd', 1}, Case{false, true, 'd', -1}})
    {
        SCOPED_TRACE(testing::Message() << c.select << c.onlyFirst);
        PlmSessionSpec two = s;
        two.referenceRow = -1;
        DistanceReader d;
        ASSERT_EQ(d.Read(two), 1);
        notSpeed(d.plm, 0);
        if (c.onlyFirst)
            notSpeed(d.plm, 2);
        plm::Put<int16_t>(d.plm.Header(), plm::hdr::kReferenceRow, -1);
        EXPECT_EQ(d.plm.ChooseDistanceSpeedChannel(c.select), c.answer);
        EXPECT_EQ(d.plm.ReferenceRow(), c.selected);
    }
}

TEST(PlmDistanceLookups, TimeAtDistanceSearchesAndRoundsHalfUp)
{
    DistanceReader r;
    r.plm.DistanceTable() = {0, 8, 16, 16, 24};
    struct Case
    {
        float d;
        uint32_t ms;
    };
    for (const Case& c : {Case{0, 0}, Case{4, 50}, Case{1, 13}, Case{8, 100}, Case{12, 150}, Case{16, 300},
                          Case{20, 350}, Case{28, 450}, Case{-4, 0}, Case{std::nanf(""), 0}, Case{1e30f, 4294967295u}})
        EXPECT_EQ(r.plm.TimeAtDistance(c.d), c.ms) << c.d;
    r.plm.DistanceTable() = {0, 0};
    EXPECT_EQ(r.plm.TimeAtDistance(0), 100u);
    r.plm.DistanceTable().clear();
    EXPECT_EQ(r.plm.TimeAtDistance(5), 0u);
}

TEST(PlmDistanceLookups, LapSummarySelectionAndLapLookups)
{
    // 10 Hz at 72 km/h: 2 m per 100 ms; laps of 4 s and 6 s.
    DistanceReader r;
    ASSERT_EQ(r.Read(SpeedSession({SpeedRow("Speed", 2, std::vector<uint16_t>(200, 72))}, {4000, 6000})), 1);
    const SPlmLapSummary* second = r.plm.LapSummary(1);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->startMs, 4000u);
    EXPECT_NEAR(second->distanceAtStart, 80.0f, 1e-3f);
    EXPECT_NEAR(second->lapDistance, 120.0f, 1e-3f);
    EXPECT_EQ(r.plm.SelectionEndTime(), 10000u);
    EXPECT_NEAR(r.plm.SelectionEndDistance(), 200.0f, 1e-3f);

    EXPECT_NEAR(r.plm.GetLapStartDistance(1), 80.0f, 1e-3f);
    EXPECT_NEAR(r.plm.GetLapLength(1), 120.0f, 1e-3f);
    EXPECT_NEAR(r.plm.GetLapDistanceAt(1, 1050), 21.0f, 1e-3f);
    EXPECT_EQ(r.plm.GetLapLength(2), 0.0f);
    EXPECT_EQ(r.plm.TimeInLapAtDistance(30.0f, 1), 1500u);
    EXPECT_EQ(r.plm.TimeInLapAtDistance(500.0f, 1), 5950u); // held one unit before the lap's end
    EXPECT_EQ(r.plm.TimeAtLapDistance(30.0f, 1), 1500u);
    EXPECT_EQ(r.plm.TimeAtLapDistance(31.0f, 1), 1550u);
    EXPECT_EQ(r.plm.TimeAtLapDistance(5.0f, 7), 0u);
    // Far past the lap or not a number: held at the end of the time range, or 0.
    EXPECT_EQ(r.plm.TimeAtLapDistance(1e30f, 1), 4294967295u);
    EXPECT_EQ(r.plm.TimeAtLapDistance(std::nanf(""), 1), 0u);
    // No reference lap length: the corrected distance is always 0.
    EXPECT_EQ(r.plm.CorrectedTimeAtLapDistance(30.0f, 1), 0.0f);
    r.plm.SetReferenceLapLength(120.0f);
    EXPECT_FLOAT_EQ(r.plm.CorrectedTimeAtLapDistance(30.0f, 1), 1500.0f);
    EXPECT_FLOAT_EQ(r.plm.CorrectedTimeBetween(30.0f, 60.0f, 1), 1500.0f);

    EXPECT_EQ(r.plm.SetSelectionEndDistance(500.0f), r.plm.TimeAtDistance(200.0f));
    EXPECT_NEAR(r.plm.SetSelectionEndTime(2050), 41.0f, 1e-3f);
    EXPECT_EQ(r.plm.SetSelectionStartDistance(10.0f), 500u);
    EXPECT_NEAR(r.plm.SetSelectionStartTime(250), 5.0f, 1e-3f);

    EXPECT_FLOAT_EQ(r.plm.ValueAtTime(0, 150), 72.0f);
    EXPECT_FLOAT_EQ(r.plm.ValueAtDistance(0, 10.0f), 72.0f);
    EXPECT_FLOAT_EQ(r.plm.ValueAtLapDistance(0, 1, 10.0f), 72.0f);
    EXPECT_EQ(r.plm.ValueAtLapDistance(0, 2, 10.0f), 0.0f);
    EXPECT_EQ(r.plm.ValueAtTime(4, 150), 0.0f);
}

TEST(PlmLapShift, TimeFromLapEndOverASampleThatIsNotANumber)
{
    // 10 Hz at 36 km/h, 1 m per sample; lap 0 ends at sample 50.
    struct Case
    {
        float distance;
        int nanAt; // -1: none
        int32_t ms;
    };
    for (const Case& c : {Case{10.0f, -1, 1000}, Case{-7.0f, -1, -700}, Case{10.0f, 50, 0}, Case{-7.0f, 49, 0}})
    {
        DistanceReader r;
        ASSERT_EQ(r.Read(SpeedSession({SpeedRow("Speed", 2, std::vector<uint16_t>(200, 36))}, {5000, 5000})), 1);
        r.plm.SetSpeedFactor(1.0f / 3.6f);
        if (c.nanAt >= 0)
            r.plm.GetChannelSamples(0)[c.nanAt] = std::nanf("");
        EXPECT_EQ(r.plm.TimeToDistanceFromLapEnd(0, c.distance), c.ms) << c.distance << " " << c.nanAt;
    }
}

TEST(PlmLapShift, MovesBoundariesByTheMeanTime)
{
    // 10 Hz at 36 km/h (10 m/s, 1 m per sample); four laps of 5 s over 20 s.
    struct Case
    {
        const char* what;
        float distance;
        std::vector<uint32_t> laps;
        bool ok;
        int32_t code;
        std::vector<uint32_t> starts;
    };
    const Case cases[] = {
        {"forward 10 m", 10.0f, {5000, 5000, 5000, 5000}, true, 0, {0, 6000, 11000, 16000}},
        {"back 7 m", -7.0f, {5000, 5000, 5000, 5000}, true, 0, {0, 4300, 9300, 14300}},
        // Lap 0 has only 5 m behind its end: it gives -500 ms, the mean is -650.
        {"back beyond a start", -7.0f, {500, 4500, 5000, 10000}, true, 0, {0, 0, 4350, 9350}},
        {"equal starts kept", 10.0f, {5000, 0, 5000, 10000}, true, 0, {0, 5000, 6000, 11000}},
        {"zero", 0.0f, {5000, 5000}, false, 14, {0, 5000}},
        {"one lap", 10.0f, {5000}, false, 15, {0}},
        {"longer than the session", 1e6f, {5000, 5000, 5000, 5000}, false, 13, {0, 5000, 10000, 15000}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        DistanceReader r;
        ASSERT_EQ(r.Read(SpeedSession({SpeedRow("Speed", 2, std::vector<uint16_t>(200, 36))}, c.laps)), 1);
        r.plm.SetSpeedFactor(1.0f / 3.6f);
        int32_t code = -1;
        EXPECT_EQ(r.plm.ShiftLapBoundaries(c.distance, code), c.ok);
        EXPECT_EQ(code, c.code);
        std::vector<uint32_t> starts;
        for (int i = 0; i < r.plm.LapCount(); ++i)
            starts.push_back(plm::Get<uint32_t>(r.plm.LapRecord(i), plm::lap::kStart));
        EXPECT_EQ(starts, c.starts);
        if (c.ok)
        {
            const uint8_t* last = r.plm.LapRecord(r.plm.LapCount() - 1);
            EXPECT_EQ(plm::Get<uint32_t>(last, plm::lap::kStart) + plm::Get<uint32_t>(last, plm::lap::kTime), 20000u);
            EXPECT_TRUE(r.plm.Modified());
        }
    }
    // No speed row.
    DistanceReader r;
    ASSERT_EQ(r.Read(SpeedSession({SpeedRow("Speed", 2, std::vector<uint16_t>(200, 36))}, {5000, 5000}, -1)), 1);
    plm::Put<int16_t>(r.plm.Header(), plm::hdr::kReferenceRow, -1);
    int32_t code = 0;
    EXPECT_FALSE(r.plm.ShiftLapBoundaries(5.0f, code));
    EXPECT_EQ(code, 16);
}

TEST(PlmDistanceTable, BuiltWhenTheReaderConvertsTheSpeedRow)
{
    // A converted load (load flag 0) of a drag session: the reader builds the table from the
    // reference row, the lap summary over it and the run's profile.
    PlmSessionSpec s = SpeedSession({SpeedRow("Speed", 2, std::vector<uint16_t>(300, 2000))}, {10000, 20000});
    Reader r;
    ASSERT_EQ(r.Read(testsupport::WritePlm(s), 0), 1);
    const std::vector<float> v = Floats(r.plm, 0);
    ASSERT_EQ(v.size(), 300u);
    const float perStep = v[10] / 3.6f / 10; // metres per 100 ms
    const std::vector<float>& t = r.plm.DistanceTable();
    ASSERT_EQ(t.size(), 302u);
    EXPECT_NEAR(t[100], 100 * perStep, 1e-2f);
    EXPECT_NEAR(r.plm.LapSummary(1)->distanceAtStart, 100 * perStep, 1e-2f);
    EXPECT_NEAR(r.plm.GetTotalDistance(), t[300], 1e-2f);
    ASSERT_EQ(r.plm.RunSet()->Count(), 1u);
    EXPECT_NEAR(r.plm.RunSet()->Run(0).ProfileValueAt(1000), 10 * perStep, 1e-3f);
}
