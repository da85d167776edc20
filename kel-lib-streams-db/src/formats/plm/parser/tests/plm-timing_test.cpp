// Timing modes of drag runs (calibrated profile, ET prediction, readings, start detection) and
// the ET-prediction files.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "kel-lib-streams-db/src/formats/plm/parser/PLMRun.h"
#include "kel-lib-streams-db/src/formats/plm/parser/tests/plm-fixture.h"
#include "kel-lib-utils/src/units/UserUnitsOfMeasureManager/user-units-and-ndec-per-fid.h"
#include "tests/support/temp-dir.h"

namespace
{
using namespace plmtest;

// The run sheet's times, 4 bytes apart from the first.
constexpr size_t kT60 = 515, kEt = 1257, kEtFlag = 1253;

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    for (size_t at = 0, end; at < text.size(); at = end + 2)
        lines.push_back(text.substr(at, (end = text.find("\r\n", at)) - at));
    return lines;
}

// A session in an application folder of its own: a 100 Hz speed row at 60 mph (88 ft/s), a
// 10 Hz "RPM" row that starts at sample 5, one lap of 20 s.
struct TimingSession
{
    explicit TimingSession(IUserUnitOfMeasureManager* units = nullptr) : sensori(units, &database) {}
    testsupport::TempDir app;
    CDBSensori database;
    CSensori sensori;
    std::unique_ptr<CPLM> plm;
    std::wstring Folder() const { return app.wstr() + L"user/et_prediction/"; }

    bool Read(uint32_t model = 0)
    {
        PlmSessionSpec s;
        s.version = 600;
        PlmRowSpec speed;
        speed.name = "Speed";
        speed.sensorId = 1;
        speed.kind = 3;
        speed.rateCode = 5;
        speed.raw.assign(2000, 60);
        PlmRowSpec other = speed;
        other.name = "Other";
        other.kind = 0;
        other.rateCode = 2;
        other.raw.assign(200, 1);
        PlmRowSpec rpm = other;
        rpm.name = "RPM";
        rpm.raw.assign(200, 5000);
        std::fill_n(rpm.raw.begin(), 5, 0);
        rpm.raw[50] = 7000;
        s.rows = {speed, other, rpm};
        s.laps = {PlmLapSpec{20000, 20000, 1, 1}};
        s.runSheets = {1};
        s.referenceRow = 0;
        s.note = "Session";
        PlmImage image = LayoutPlm(s);
        testsupport::PlmPut32(image.session, plm::ses::kLoggerModel, model);
        const PlmBytes bytes = SerializePlm(image);
        plm = std::make_unique<CPLM>(app.wstr(), app.wstr(), nullptr, &sensori, nullptr, -1);
        plm->SetSpeedSmoothing(0);
        int code = 0;
        auto source = BorrowSessionBytes(bytes.data(), bytes.size());
        return plm->ReadPlmBytes(*source, L"/s/t.plm", 1, 0, 1, code) == 1;
    }
    void Times(const std::vector<uint32_t>& times)
    {
        size_t offset = kT60;
        for (uint32_t t : times)
            plm::Put<uint32_t>(plm->RunSheet(0), offset, t), offset += 4;
    }
    uint32_t Sheet(size_t offset) const { return plm::Get<uint32_t>(plm->RunSheet(0), offset); }
};
} // namespace

TEST(PlmEtFiles, DefaultProfileWrittenOnceAndKept)
{
    const std::vector<std::string> lines = DefaultEtpLines();
    ASSERT_EQ(lines.size(), 213u);
    EXPECT_EQ(lines[0], "0\t58.750\t23.604\t0.000");
    EXPECT_EQ(lines[1], "1\t60.536\t24.025\t0.017");
    EXPECT_EQ(lines[2], "2\t62.293\t24.272\t0.027");
    EXPECT_EQ(lines[110], "110\t329.472\t41.284\t0.703");
    EXPECT_EQ(lines[210], "210\t654.976\t48.575\t0.992");
    EXPECT_EQ(lines[211], "211\t658.475\t48.669\t0.996");
    EXPECT_EQ(lines[212], "212\t661.963\t48.768\t1.000");
    float last[3] = {0, 0, 0};
    for (const std::string& line : lines)
    {
        int index = 0;
        float d = 0, v = 0, f = 0;
        ASSERT_EQ(std::sscanf(line.c_str(), "%d\t%f\t%f\t%f", &index, &d, &v, &f), 4) << line;
        EXPECT_GE(d, last[0]) << line;
        EXPECT_GE(v, last[1]) << line;
        EXPECT_GE(f, last[2]) << line;
        EXPECT_NEAR(f, (v - 23.604f) / (48.768f - 23.604f), 0.0015f) << line;
        last[0] = d, last[1] = v, last[2] = f;
    }

    testsupport::TempDir dir;
    const std::wstring folder = dir.wstr() + L"user/et_prediction/";
    ASSERT_TRUE(EnsureEtpFolder(folder));
    EXPECT_EQ(Lines(dir.Read("user/et_prediction/Default.etp")), lines);
    dir.Write("user/et_prediction/Default.etp", "mine\r\n");
    EXPECT_TRUE(EnsureEtpFolder(folder));
    EXPECT_EQ(dir.Read("user/et_prediction/Default.etp"), "mine\r\n");
    // A folder that cannot be made: nothing written.
    dir.Write("file", "x");
    EXPECT_FALSE(EnsureEtpFolder(dir.wstr() + L"file/sub/"));
}

TEST(PlmEtFiles, RunProfileWriterMarksNamesAndFailures)
{
    testsupport::TempDir dir;
    const std::wstring folder = dir.wstr() + L"user/et_prediction/";
    CEtpTable table(folder);
    // 40 points 20 ft apart, the value rising by 1 per point.
    std::vector<float> d, v;
    for (int i = 0; i < 40; ++i)
        d.push_back(20.0f * i + 10.0f), v.push_back(static_cast<float>(i));
    EXPECT_EQ(EtpFileName("a/b", "..\\c\x01"), "ab_c");
    ASSERT_TRUE(BuildEtpProfile(table, d, v, 660, "a/b", "..\\c"));
    const std::vector<std::string> lines = Lines(dir.Read("user/et_prediction/ab_c.etp"));
    ASSERT_EQ(lines.size(), 40u);
    // Marks for 660 ft: start before the first point past 60 ft (point 2), finish past 660 (33).
    EXPECT_EQ(lines[0], "0\t10\t0\t0");
    EXPECT_EQ(lines[2], "2\t50\t2\t0");
    EXPECT_EQ(lines[33], "33\t670\t33\t1");
    EXPECT_EQ(lines[34], "34\t690\t34\t0");
    EXPECT_EQ(Lines(dir.Read("user/et_prediction/Default.etp")).size(), 213u);

    // A run that never moved has no marks: nothing written, no folder made.
    testsupport::TempDir empty;
    CEtpTable none(empty.wstr() + L"user/et_prediction/");
    EXPECT_FALSE(BuildEtpProfile(none, {0, 0, 0}, {1, 2, 3}, 1320, "s", "r"));
    EXPECT_FALSE(std::filesystem::exists(empty.path() / "user"));
    // A run file that cannot be created writes nothing, "Default.etp" included.
    dir.Write("user/et_prediction/Default.etp", "mine\r\n");
    std::filesystem::create_directory(dir.path() / "user/et_prediction/x_y.etp");
    EXPECT_FALSE(BuildEtpProfile(table, d, v, 660, "x", "y"));
    EXPECT_EQ(dir.Read("user/et_prediction/Default.etp"), "mine\r\n");
}

TEST(PlmTiming, StretchesCalibrateTheProfile)
{
    struct Case
    {
        const char* what;
        int mode;
        std::vector<uint32_t> times; // T60, T330, T660, T1000, T1320
        uint32_t at;
        float feet;
        uint32_t et;
    };
    const Case cases[] = {
        // Only T60: one stretch, the rest integrated with its factor (60 ft per second).
        {"only T60", 0, {1000}, 2000, 120, 0},
        // T1320 = 0: no 1320 ft stretch and no prediction in mode 1.
        {"no T1320", 1, {682, 3750, 7500, 11364, 0}, 11364, 1000, 0},
        // T330 = T60: that stretch and its prediction (mode 2) are skipped.
        {"T330 = T60", 2, {682, 682, 7500}, 7500, 660, 0},
        {"mode 4: 150 ft", 4, {0, 0, 3000}, 3000, 150, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        TimingSession s;
        ASSERT_TRUE(s.Read());
        s.Times(c.times);
        CPLMRun run(s.plm.get(), nullptr, c.mode, 0);
        run.Recompute();
        ASSERT_EQ(run.Profile().size(), 2000u);
        EXPECT_NEAR(run.ProfileValueAt(c.at), c.feet, 0.05f);
        EXPECT_EQ(s.Sheet(kEt), c.et);
    }
}

TEST(PlmTiming, EtPredictionFromTheTable)
{
    // 1320 ft: measured from 600 ft, added to T660. At a steady 88 ft/s, 720 ft take 8182 ms.
    TimingSession s;
    ASSERT_TRUE(s.Read());
    s.Times({682, 3750, 7500, 11364, 15000});
    CPLMRun run(s.plm.get(), nullptr, 1, 0);
    run.Recompute();
    EXPECT_NEAR(static_cast<double>(s.Sheet(kEt)), 7500.0 + 8182.0, 30.0);
    EXPECT_EQ(s.Sheet(kEtFlag), 0u);
    // The predictor found no table: it wrote the default.
    EXPECT_TRUE(std::filesystem::exists(s.app.path() / "user/et_prediction/Default.etp"));

    // An unnamed table of 19 lines is not used (nor is "Default" then): the ET is the base time.
    std::string short19;
    for (int i = 0; i < 19; ++i)
        short19 += DefaultEtpLines()[i] + "\r\n";
    s.app.Write("user/et_prediction/.etp", short19);
    s.Times({682, 3750, 7500});
    plm::Put<uint32_t>(s.plm->RunSheet(0), kEt, 0);
    CPLMRun mode0(s.plm.get(), nullptr, 0, 0);
    mode0.Recompute();
    EXPECT_EQ(s.Sheet(kEt), 682u);
    EXPECT_EQ(s.Sheet(kEtFlag), 1u);
}

TEST(PlmTiming, ReadingsAndStartDetection)
{
    struct Case
    {
        uint32_t model;
        uint32_t startOffset;
    };
    // Codes 48 and 56 look on row 2 for a sample above 4000 (the RPM row: 5000 from sample 5).
    for (const Case& c : {Case{48, 400}, Case{56, 400}, Case{0, 0}})
    {
        SCOPED_TRACE(c.model);
        TimingSession s;
        ASSERT_TRUE(s.Read(c.model));
        s.Times({682, 3750, 7500});
        plm::Put<float>(s.plm->RunSheet(0), 581, 123.0f); // launch RPM: kept
        plm::Put<float>(s.plm->RunSheet(0), 1265, 1.0f);  // shift RPM: recomputed
        CPLMRun run(s.plm.get(), nullptr, 0, 0);
        run.Recompute();
        EXPECT_EQ(plm::Get<float>(s.plm->RunSheet(0), 581), 123.0f);
        EXPECT_EQ(plm::Get<float>(s.plm->RunSheet(0), 565), 7000.0f); // maximum over [0, T660)
        // The highest engine speed before the profile passes 100 ft (about 1.1 s): 5000 at 500 ms.
        EXPECT_EQ(plm::Get<float>(s.plm->RunSheet(0), 1265), 5000.0f);
        EXPECT_EQ(s.Sheet(1285), 500u);
        EXPECT_EQ(s.Sheet(1333), 5000u);
        EXPECT_EQ(s.Sheet(CPLMRun::kTimeStartOffset), c.startOffset);
    }
}

TEST(PlmTiming, StretchInTheUserUnits)
{
    // 60 per sample every 10 ms: km/h (1/6 m a step) without a units manager, mph (0.88 ft) with
    // one in imperial speed. The uncalibrated stretch to sample e reaches e steps.
    CUserUnitsOfMeasureMgr imperial;
    imperial.SetSpeedSystem(1);
    const float kmh = 60.0f / 360.0f;
    struct Case
    {
        const char* what;
        IUserUnitOfMeasureManager* units;
        float step, distance, startDistance;
        uint32_t tEnd, end;
        float kLow, kHigh; // the factor found
    };
    const Case cases[] = {
        {"km/h, reached at once", nullptr, kmh, 16.6617f, 0, 1000, 100, 1, 1},
        {"mph, reached at once", &imperial, 0.88f, 87.995f, 0, 1000, 100, 1, 1},
        // Out of reach in 202 passes: the factor keeps its last correction.
        {"km/h, far", nullptr, kmh, 100.0f, 0, 5000, 500, 4, 5},
        // The end time past the profile: the stretch stops at its last entry.
        {"end past the profile", nullptr, kmh, 100.0f, 0, 50000, 2000, -200, 0},
        // A stretch of no length keeps the factor of its first pass.
        {"no length", nullptr, kmh, 100.0f, 100.0f, 5000, 500, 1, 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        TimingSession s(c.units);
        ASSERT_TRUE(s.Read());
        CPLMRun run(s.plm.get(), nullptr, -1, 0);
        run.Recompute();
        ASSERT_EQ(run.Profile().size(), 2000u);
        const std::vector<float> v(2000, 60.0f);
        uint32_t end = 0;
        const float k = run.CalibrateStretchUserUnits(10, v.data(), c.distance, c.startDistance, c.tEnd, 0, end);
        EXPECT_EQ(end, c.end);
        EXPECT_GE(k, c.kLow);
        EXPECT_LE(k, c.kHigh);
        // The work profile integrates the samples; the profile adds the factor's share of one step
        // (the factor of the last pass: one that misses is corrected once more after it).
        EXPECT_NEAR(run.WorkProfile()[50], 50 * c.step, 1e-3f);
        if (c.kLow == c.kHigh)
        {
            EXPECT_NEAR(run.Profile()[50], (49 + k) * c.step, 1e-3f);
        }
    }
}

TEST(PlmEtTable, StretchEndsTheTableJustPastTheDistance)
{
    struct Case
    {
        float x;
        std::vector<float> distances;
    };
    // Not below the last distance: every distance scaled so that the table ends at 1.01 x.
    for (const Case& c : {Case{40, {10.1f, 20.2f, 40.4f}}, Case{80, {20.2f, 40.4f, 80.8f}}, Case{39.9f, {10, 20, 40}}})
    {
        CEtpTable table(L"/nowhere/");
        table.Table() = {{10, 1, 0}, {20, 2, 0.5f}, {40, 3, 1}};
        table.StretchTable(c.x);
        ASSERT_EQ(table.Table().size(), 3u);
        for (size_t i = 0; i < 3; ++i)
        {
            EXPECT_NEAR(table.Table()[i].distance, c.distances[i], 1e-4f) << c.x << " row " << i;
            EXPECT_EQ(table.Table()[i].speed, static_cast<float>(i + 1));
        }
    }
    CEtpTable empty(L"/nowhere/");
    empty.StretchTable(100);
    EXPECT_TRUE(empty.Table().empty());
}
