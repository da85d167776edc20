// Drag runs: the distance profile over a run's window, acceleration from engine speed, and the
// readings of a row at the run's splits.
#include <gtest/gtest.h>

#include <bit>

#include "kel-lib-streams-db/src/formats/plm/parser/PLMRun.h"
#include "kel-lib-streams-db/src/formats/plm/parser/tests/plm-fixture.h"

namespace
{
using namespace plmtest;
using testsupport::PlmPut32;

PlmRowSpec Row(const std::string& name, int16_t sensor, std::vector<uint16_t> raw, int16_t kind = 0)
{
    PlmRowSpec r;
    r.name = name;
    r.sensorId = sensor;
    r.kind = kind;
    r.rateCode = 2; // 10 Hz
    r.raw = std::move(raw);
    return r;
}

PlmRowSpec AccelRow()
{
    PlmRowSpec r = Row("Accel", 71, {});
    r.calculated = true;
    r.calcKind = 4;
    return r;
}

// One run over laps of the given times; the raw samples are the loaded values (load flag 1).
struct RunReader
{
    Reader r;
    bool Read(PlmSessionSpec s, std::vector<uint32_t> laps, int32_t t1 = 20, int32_t t2 = 80, float wheel = 2000)
    {
        s.version = 600;
        s.runSheets = {1};
        s.laps.clear();
        for (uint32_t t : laps)
            s.laps.push_back(PlmLapSpec{t, t, 1, 1});
        PlmImage image = LayoutPlm(s);
        PlmPut32(image.runSheets[0], 2, static_cast<uint32_t>(t1));
        PlmPut32(image.runSheets[0], 6, static_cast<uint32_t>(t2));
        PlmPut32(image.runSheets[0], 10, std::bit_cast<uint32_t>(wheel));
        r.plm.SetSpeedSmoothing(0);
        if (r.Read(SerializePlm(image), 1) != 1 || !r.plm.RunSet() || r.plm.RunSet()->Count() != 1)
            return false;
        // A load of raw values leaves the table alone: build it (and the profiles) as a load would.
        r.plm.BuildDistanceTable();
        return true;
    }
    CPLMRun& Run() { return r.plm.RunSet()->Run(0); }
};
} // namespace

TEST(PlmRunProfile, IntegratesTheSpeedRowOverTheWindow)
{
    struct Case
    {
        const char* what;
        uint8_t version; // header byte of the version text
        uint32_t calSensorCode;
        uint16_t kmh;
        std::vector<uint32_t> laps;
        size_t count;
        float perEntry;
    };
    const Case cases[] = {
        {"36 km/h", 0x12, 0, 36, {2000}, 20, 1.0f},
        {"stopped", 0x12, 0, 0, {2000}, 20, 0.0001f},
        {"version 41 stopped", 0x41, 0, 0, {2000}, 20, 1e-7f},
        {"version 41 code 95: raw samples", 0x41, 95, 36, {2000}, 20, 3.6f},
        // A window longer than the row stops where the row does.
        {"window past the row", 0x12, 0, 36, {60000}, 201, 1.0f},
        {"one-sample window", 0x12, 0, 36, {100}, 0, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        PlmSessionSpec s;
        s.rows = {Row("Speed", 1, std::vector<uint16_t>(200, c.kmh), 3)};
        s.rows[0].calSensorCode = c.calSensorCode;
        s.referenceRow = 0;
        s.loggerVersion = {c.version, 0, 0};
        RunReader rr;
        ASSERT_TRUE(rr.Read(s, c.laps));
        const std::vector<float>& profile = rr.Run().Profile();
        ASSERT_EQ(profile.size(), c.count);
        EXPECT_EQ(rr.Run().ProfileStep(), c.count ? 100.0f : 1000.0f);
        for (size_t i = 0; i < profile.size(); ++i)
            ASSERT_NEAR(profile[i], c.perEntry * i, c.perEntry * i * 1e-4f + 1e-9f) << i;
        if (c.count)
        {
            EXPECT_NEAR(rr.Run().ProfileValueAt(150), 1.5f * c.perEntry, 1e-4f * c.perEntry);
            // Held at the last entry past the profile's end.
            EXPECT_EQ(rr.Run().ProfileValueAt(1000000), profile.back());
        }
        else
            EXPECT_EQ(rr.Run().ProfileValueAt(150), 0.0f);
    }
}

TEST(PlmRunAccel, AccelerationFromEngineSpeed)
{
    const float a = 20 * 0.016666668f * 2000 * 0.10197162f / (80 * 100.0f) * 100;
    struct Case
    {
        const char* what;
        int32_t t1, t2;
        std::vector<uint32_t> laps;
        std::vector<float> out;
    };
    const Case cases[] = {
        // Smoothed by a centred 7-point mean of the unsmoothed values; three at each end kept.
        {"smoothed", 20, 80, {1000}, {0, a, a, a * 6 / 7, a, a, a, a, a, a}},
        {"teeth swapped", 80, 20, {1000}, {0, a, a, a * 6 / 7, a, a, a, a, a, a}},
        {"four samples: not smoothed", 20, 80, {400}, {0, a, a, a, 0, 0, 0, 0, 0, 0}},
        {"one count 0", 0, 80, {1000}, std::vector<float>(10, 0)},
        {"both counts 0", 0, 0, {1000}, std::vector<float>(10, 0)},
        // A window past the rows writes only what they hold.
        {"window past the rows", 20, 80, {5000}, {0, a, a, a * 6 / 7, a, a, a, a, a, a}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        PlmSessionSpec s;
        s.rows = {Row("RPM", 77, {0, 100, 200, 300, 400, 500, 600, 700, 800, 900}), AccelRow()};
        RunReader rr;
        ASSERT_TRUE(rr.Read(s, c.laps, c.t1, c.t2));
        const std::vector<float> out = Floats(rr.r.plm, 1);
        ASSERT_EQ(out.size(), c.out.size());
        for (size_t i = 0; i < out.size(); ++i)
            EXPECT_NEAR(out[i], c.out[i], 1e-5f) << i;
    }
    // No engine-speed row: the computation fails.
    PlmSessionSpec s;
    s.rows = {Row("Other", 111, std::vector<uint16_t>(10, 5)), AccelRow()};
    RunReader rr;
    ASSERT_TRUE(rr.Read(s, {1000}));
    EXPECT_FALSE(rr.r.plm.RunSet()->ComputeAccelFromRpm(1));
    EXPECT_FALSE(rr.Run().ComputeAccelFromRpm(5));
}

TEST(PlmRunSplits, RowValuesAtTheRunSplits)
{
    PlmSessionSpec s;
    s.rows = {Row("Speed", 1, {0, 10, 20, 30, 40, 50, 60, 70, 80, 90}, 3)};
    s.referenceRow = 0;
    RunReader rr;
    ASSERT_TRUE(rr.Read(s, {1000}));
    uint8_t* sheet = rr.r.plm.RunSheet(0);
    plm::Put<uint32_t>(sheet, CPLMRun::kTimeStartOffset, 100);
    plm::Put<uint32_t>(sheet, 515, 250);
    float lead = 7, start = 7, at60 = 7, at330 = 7;
    EXPECT_TRUE(rr.Run().ValueAtRunSplits(0, &lead, start, &at60));
    EXPECT_EQ(lead, 0.0f);
    EXPECT_FLOAT_EQ(start, 10.0f);
    EXPECT_FLOAT_EQ(at60, 35.0f);
    // A requested split whose time is 0: nothing but zeros.
    EXPECT_FALSE(rr.Run().ValueAtRunSplits(0, &lead, start, &at60, &at330));
    EXPECT_EQ(start, 0.0f);
    EXPECT_EQ(at60, 0.0f);
}
