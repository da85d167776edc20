// Math-channel rows of the PLM file object: expressions computed on load, definitions written into
// rows, the derived channels of the device types, and the runs' speed and scaled RPM.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <limits>

#include "kel-lib-streams-db/src/formats/plm/parser/PLMRun.h"
#include "kel-lib-streams-db/src/formats/plm/parser/tests/plm-fixture.h"
#include "kel-lib-streams-db/src/formats/plm/sensors/PLMGestMathChan.h"

namespace
{
using namespace plmtest;
using testsupport::PlmPut32;

struct MathReader
{
    CDBSensori database;
    CSensori sensori{nullptr, &database};
    CPLMGestMathChan math{nullptr, L"/nowhere/app"};
    CPLM plm{L"/nowhere/app", L"/nowhere/work", nullptr, &sensori, &math, -1};
    int code = -1;
    // Raw samples are read as the values (load flag 1), so the rows hold what the fixture wrote.
    int Read(const PlmBytes& bytes)
    {
        auto source = BorrowSessionBytes(bytes.data(), bytes.size());
        return plm.ReadPlmBytes(*source, L"/s/t.plm", 1, 0, 1, code);
    }
    int Row(const std::string& name) const
    {
        for (int r = 0; r < plm.RowCount(); ++r)
            if (plm.RowName(r) == name)
                return r;
        return -1;
    }
    std::string Expression(int row) const
    {
        return plm::FieldText(plm.ChannelRecord(row), plm::chan::kExpression, plm::chan::kExpressionSize);
    }
    int16_t CalcKind(int row) const { return plm::Get<int16_t>(plm.ChannelRecord(row), plm::chan::kCalcKind); }
};

PlmRowSpec Calculated(const std::string& name, const std::string& expression, int16_t rateCode, int16_t kind = 0)
{
    PlmRowSpec r;
    r.name = name;
    r.sensorId = 71;
    r.rateCode = rateCode;
    r.calculated = true;
    r.expression = expression;
    r.calcKind = kind;
    return r;
}

PlmRowSpec Physical(const std::string& name, int16_t sensor, int16_t rateCode, std::vector<uint16_t> raw)
{
    PlmRowSpec r;
    r.name = name;
    r.sensorId = sensor;
    r.rateCode = rateCode;
    r.raw = std::move(raw);
    return r;
}

// A version-600 session with one lap of one run over the rows given.
PlmSessionSpec Session(std::vector<PlmRowSpec> rows, uint32_t lapMs = 1000)
{
    PlmSessionSpec s;
    s.version = 600;
    s.rows = std::move(rows);
    s.laps = {PlmLapSpec{lapMs, 0, 1, 1}};
    s.runSheets = {1};
    return s;
}

SPLMMathChannelDef Definition(const char* name, const char* expression, int16_t rateCode = 2)
{
    SPLMMathChannelDef d;
    std::memset(&d, 0, sizeof d);
    InitPLMMathChannelDef(d);
    SetMathDefText(d.name, sizeof d.name, name);
    SetMathDefText(d.expression, sizeof d.expression, expression);
    d.rateCode = rateCode;
    d.active = 1;
    return d;
}
} // namespace

TEST(PlmMathRows, ExpressionRowComputedOnLoad)
{
    // A 20 Hz row "Volt * 2" over a 10 Hz row: linear resampling, the last two outputs hold the
    // last input.
    MathReader r;
    ASSERT_TRUE(r.Read(WritePlm(Session({Physical("Volt", 111, 2, {10, 20, 40, 80}), Calculated("Twice", "Volt * 2", 3),
                                         Calculated("Bad", "Nope * 2", 3), Calculated("Ratio", "Volt / 5", 2, 2)},
                                        400))));
    const int twice = r.Row("Twice");
    ASSERT_GE(twice, 0);
    EXPECT_EQ(Floats(r.plm, twice), (std::vector<float>{20, 30, 40, 60, 80, 120, 160, 160}));
    // A name no row carries fails the compile: the row stays zero-filled.
    EXPECT_EQ(Floats(r.plm, r.Row("Bad")), std::vector<float>(8, 0.0f));
    // Calculation kind 2 is a math expression too.
    EXPECT_EQ(Floats(r.plm, r.Row("Ratio")), (std::vector<float>{2, 4, 8, 16}));

    std::vector<float> buffer(3, 9.0f);
    r.plm.ResampleChannelRow(r.Row("Volt"), 2, 100, buffer.data(), 3);
    EXPECT_EQ(buffer, (std::vector<float>{40, 80, 0}));
}

TEST(PlmMathRows, DefinitionsFindSetAndAdd)
{
    MathReader r;
    ASSERT_TRUE(
        r.Read(WritePlm(Session({Physical("Volt", 111, 2, {1, 2, 3, 4}), Calculated("Sum", "Volt + 1", 2)}, 400))));
    const int rows = r.plm.RowCount();
    int16_t row = 77;
    int written = 77;

    SPLMMathChannelDef inactive = Definition("New", "Volt");
    inactive.active = 0;
    EXPECT_EQ(r.plm.FindMathChannel(inactive, row, written), -1);
    EXPECT_EQ(row, 77);
    EXPECT_EQ(written, 77);

    // A name differing only in case, update 0: nothing changes.
    SPLMMathChannelDef same = Definition("SUM", "Volt * 10");
    EXPECT_EQ(r.plm.FindMathChannel(same, row, written), 0);
    EXPECT_EQ(row, -1);
    EXPECT_EQ(written, 0);
    EXPECT_EQ(r.Expression(r.Row("Sum")), "Volt + 1");

    // Update 1, twice: the row is rewritten, no second row.
    same.update = 1;
    for (int pass = 0; pass < 2; ++pass)
    {
        EXPECT_EQ(r.plm.FindMathChannel(same, row, written), 0);
        EXPECT_EQ(written, 1);
    }
    EXPECT_EQ(r.plm.RowCount(), rows);
    EXPECT_EQ(Floats(r.plm, row), (std::vector<float>{10, 20, 30, 40}));

    // A new name is added as the last row and computed.
    SPLMMathChannelDef added = Definition("Half", "Volt / 2");
    EXPECT_EQ(r.plm.FindMathChannel(added, row, written), 0);
    EXPECT_EQ(row, rows);
    EXPECT_EQ(written, 1);
    EXPECT_EQ(Floats(r.plm, row), (std::vector<float>{0.5f, 1, 1.5f, 2}));
    EXPECT_EQ(plm::Get<int32_t>(r.plm.ChannelRecord(row), plm::chan::kCalculatedMarker), 1);
    EXPECT_EQ(plm::Get<int16_t>(r.plm.ChannelRecord(row), plm::chan::kSensorId), 71);

    // A rate change grows the float area by 4 bytes per sample of difference.
    const uint32_t area = plm::Get<uint32_t>(r.plm.Header(), plm::hdr::kFloatAreaSize);
    const uint32_t before = r.plm.RowSampleCount(row);
    SPLMMathChannelDef faster = Definition("Half", "Volt / 2", 3);
    EXPECT_EQ(r.plm.SetMathChannel(faster, row), 1);
    EXPECT_EQ(r.plm.RowSampleCount(row), 2 * before);
    EXPECT_EQ(plm::Get<uint32_t>(r.plm.Header(), plm::hdr::kFloatAreaSize), area + 4 * before);
    EXPECT_EQ(Floats(r.plm, r.Row("Volt")), (std::vector<float>{1, 2, 3, 4}));
}

TEST(PlmMathRows, FailedAddReportsNothingWritten)
{
    // Without sample data no row can be added: written 0 and row -1, not the last row.
    MathReader r;
    PlmImage image = LayoutPlm(Session({Physical("Volt", 111, 2, {1, 2})}, 200));
    ASSERT_TRUE(r.Read(SerializePlm(image)));
    plm::Put<uint32_t>(r.plm.Header(), plm::hdr::kFloatAreaSize, 0);
    int16_t row = 5;
    int written = 5;
    EXPECT_EQ(r.plm.FindMathChannel(Definition("X", "Volt"), row, written), 0);
    EXPECT_EQ(row, -1);
    EXPECT_EQ(written, 0);
    EXPECT_EQ(r.plm.AddMathChannel(Definition("X", "Volt"), 0, 0), 0);
}

TEST(PlmMathRows, ManagerDefinitionsBroughtInAfterLoading)
{
    MathReader r;
    SPLMMathChannelDef d = Definition("Triple", "Volt * 3");
    AddMathChannelDefCopy(r.math.Definitions(), d);
    d = Definition("Off", "Volt");
    d.active = 0;
    AddMathChannelDefCopy(r.math.Definitions(), d);
    ASSERT_TRUE(r.Read(WritePlm(Session({Physical("Volt", 111, 2, {1, 2, 3})}, 300))));
    EXPECT_EQ(Floats(r.plm, r.Row("Triple")), (std::vector<float>{3, 6, 9}));
    EXPECT_EQ(r.Row("Off"), -1);
}

namespace
{
PlmBytes DeviceSession(uint32_t device, bool zeroRow, const std::string& speedName = "Wheel",
                       std::array<int32_t, 2> teeth = {0, 0}, float wheel = 0.0f, float firstParam = 0.0f)
{
    PlmRowSpec rpm = Physical("RPM", 77, 2, {6000, 12000, 6000, 0});
    rpm.params[0] = firstParam;
    std::vector<PlmRowSpec> rows = {rpm, Physical(speedName, 111, 2, {1, 2, 3, 4})};
    if (zeroRow)
        rows.push_back(Physical("Clutch", 0, 2, {3000, 3000, 3000, 3000}));
    PlmSessionSpec s = Session(rows, 400);
    s.deviceType = device;
    PlmImage image = LayoutPlm(s);
    PlmPut32(image.runSheets[0], plm::run::kTeeth, static_cast<uint32_t>(teeth[0]));
    PlmPut32(image.runSheets[0], plm::run::kTeeth2, static_cast<uint32_t>(teeth[1]));
    uint32_t bits;
    std::memcpy(&bits, &wheel, 4);
    PlmPut32(image.runSheets[0], plm::run::kWheel, bits);
    return SerializePlm(image);
}
} // namespace

TEST(PlmMathRows, DerivedChannelsByDeviceType)
{
    MathReader r;
    ASSERT_TRUE(r.Read(DeviceSession(48, true)));
    struct Want
    {
        const char* name;
        int16_t kind;
        const char* expression;
    } wants[] = {
        {"Speed", 1, "(RPM / 60000) * 18 * 1524 * 1.0000 / 80"},
        {"CVT", 2, "Clutch / RPM"},
        {"Drive", 3, "(1 - ((Clutch - RPM) / Clutch)) * 100"},
        {"Linear", 4, "(deriv((((RPM / 60000) * 18) * 1524) / 80) * 0.1020)"},
    };
    for (const Want& w : wants)
    {
        const int row = r.Row(w.name);
        ASSERT_GE(row, 0) << w.name;
        EXPECT_EQ(r.CalcKind(row), w.kind) << w.name;
        EXPECT_EQ(r.Expression(row), w.expression) << w.name;
        EXPECT_EQ(plm::Get<int32_t>(r.plm.ChannelRecord(row), plm::chan::kWord38), 2) << w.name;
    }
    // Speed from RPM over the run window at the RPM row's indices; kind 4 fails until the drag
    // runs are built and stays zero-filled.
    const float k = 18.0f * 1524.0f / 80.0f / 60000.0f;
    EXPECT_EQ(Floats(r.plm, r.Row("Speed")), (std::vector<float>{6000 * k, 12000 * k, 6000 * k, 0}));
    EXPECT_EQ(Floats(r.plm, r.Row("Linear")), std::vector<float>(4, 0.0f));
    EXPECT_FLOAT_EQ(Floats(r.plm, r.Row("CVT"))[1], 0.25f);
    // The RPM row's second sensor parameter was 0: it became 4 before kind 1 was built.
    EXPECT_EQ(plm::Get<float>(r.plm.ChannelRecord(0), plm::chan::kSensorParams + 4), 4.0f);

    // No row of sensor id 0: CVT and Drive are not added. Reversed teeth give the same speed.
    MathReader noZero;
    ASSERT_TRUE(noZero.Read(DeviceSession(56, false, "Wheel", {80, 18}, 1524.0f)));
    EXPECT_EQ(noZero.Row("CVT"), -1);
    EXPECT_EQ(noZero.Row("Drive"), -1);
    EXPECT_EQ(noZero.Expression(noZero.Row("Speed")), "(RPM / 60000) * 18 * 1524 * 1.0000 / 80");

    // A circumference is printed truncated; one that is not finite or does not fit prints as 0.
    for (auto [wheel, text] : {std::pair{2000.7f, "2000"},
                               {std::numeric_limits<float>::quiet_NaN(), "0"},
                               {std::numeric_limits<float>::infinity(), "0"},
                               {-1e20f, "0"}})
    {
        MathReader odd;
        ASSERT_TRUE(odd.Read(DeviceSession(48, true, "Wheel", {0, 0}, wheel)));
        EXPECT_EQ(odd.Expression(odd.Row("Speed")), std::string("(RPM / 60000) * 18 * ") + text + " * 1.0000 / 80")
            << wheel;
    }

    // A physical row named "Speed" already there: kind 1 adds nothing.
    MathReader hasSpeed;
    ASSERT_TRUE(hasSpeed.Read(DeviceSession(59, true, "Speed")));
    EXPECT_EQ(hasSpeed.CalcKind(hasSpeed.Row("Speed")), 0);
    EXPECT_EQ(hasSpeed.plm.RowCount(), 3 + 3);

    // Scaled RPM: a first parameter above 1000 becomes 40 first.
    MathReader scaled;
    ASSERT_TRUE(scaled.Read(DeviceSession(70, false, "Wheel", {0, 0}, 0.0f, 2000.0f)));
    const int calc = scaled.Row("SpeedCalc");
    ASSERT_GE(calc, 0);
    EXPECT_EQ(scaled.Expression(calc), "RPM / 40.0000");
    EXPECT_EQ(Floats(scaled.plm, calc), (std::vector<float>{150, 300, 150, 0}));

    // Other device types add none.
    MathReader plain;
    ASSERT_TRUE(plain.Read(DeviceSession(1, true)));
    EXPECT_EQ(plain.plm.RowCount(), 3);
}

TEST(PlmMathRows, DerivedComplianceRowsAndMissingRows)
{
    MathReader r;
    ASSERT_TRUE(r.Read(WritePlm(Session(
        {Physical("Volt", 111, 2, {1, 2, 3, 4}), Calculated("IntegFIA", "x", 2, 9), Calculated("Other", "Volt", 2)},
        400))));
    r.plm.AssicuraPresenzaCanaleMatematico(9, 1);
    const int row = r.Row("IntegFIA");
    EXPECT_EQ(row, r.plm.RowCount() - 1);
    EXPECT_EQ(plm::Get<int16_t>(r.plm.ChannelRecord(row), plm::chan::kRateCode), 5);
    EXPECT_EQ(r.Expression(row), "IntegFIA");
    EXPECT_EQ(r.CalcKind(row), 9);
    // No row named "Engine" for kind 12, no RPM row for kind 5, a kind out of range: nothing.
    const int rows = r.plm.RowCount();
    for (int kind : {12, 5, 0, 13})
        r.plm.AssicuraPresenzaCanaleMatematico(kind, 1);
    EXPECT_EQ(r.plm.RowCount(), rows);
}

TEST(PlmRuns, WindowsTwinsStartOffsetAndNoFolders)
{
    PlmSessionSpec s =
        Session({Physical("RPM", 77, 2, {1, 2, 3, 4, 5, 6}), Physical("Wheel", 111, 2, {0, 0, 0, 5, 6, 7})});
    s.laps = {PlmLapSpec{200, 0, 1, 1}, PlmLapSpec{300, 0, 2, 1}};
    PlmImage image = LayoutPlm(s);
    PlmPut32(image.runSheets[0], 507, 12);
    PlmPut32(image.runSheets[0], 1297, 7);
    MathReader r;
    ASSERT_TRUE(r.Read(SerializePlm(image)));
    ASSERT_NE(r.plm.RunSet(), nullptr);
    ASSERT_EQ(r.plm.RunSet()->Count(), 1u);
    CPLMRun& run = r.plm.RunSet()->Run(0);
    EXPECT_EQ(run.FirstLap(), 0);
    EXPECT_EQ(run.LastLap(), 1);
    EXPECT_EQ(run.LapCount(), 2);
    EXPECT_EQ(run.WindowStart(), plm::Get<uint32_t>(r.plm.LapRecord(0), plm::lap::kStart));
    EXPECT_EQ(run.WindowLength(), 500u);
    EXPECT_EQ(run.Mode(), -1);
    EXPECT_EQ(run.EtpTable().Folder(), L"/nowhere/app/user/et_prediction/");
    EXPECT_FALSE(std::filesystem::exists("/nowhere"));
    // A damaged lap table whose last lap ends before the first starts gives no window.
    const uint32_t start = plm::Get<uint32_t>(r.plm.LapRecord(0), plm::lap::kStart);
    plm::Put<uint32_t>(r.plm.LapRecord(0), plm::lap::kStart, 4000000000u);
    EXPECT_EQ(CPLMRun(&r.plm, nullptr, -1, 0).WindowLength(), 0u);
    plm::Put<uint32_t>(r.plm.LapRecord(0), plm::lap::kStart, start);

    // Kind 4 descriptors fill precise times that are 0 from their millisecond twins.
    SPlmValueDescriptor kind4{4};
    CPLMRun twins(&r.plm, &kind4, -1, 0);
    EXPECT_EQ(plm::Get<uint32_t>(r.plm.RunSheet(0), 1293), 120u);
    EXPECT_EQ(plm::Get<uint32_t>(r.plm.RunSheet(0), 1297), 7u);

    // The start offset: the first sample of the reference speed row above 0, less one period.
    plm::Put<int16_t>(r.plm.Header(), plm::hdr::kReferenceRow, 1);
    twins.DetectStartOffset();
    EXPECT_EQ(plm::Get<uint32_t>(r.plm.RunSheet(0), CPLMRun::kTimeStartOffset), 200u);

    // A window longer than the speed row: the search stops at the row's end, not in the next row.
    MathReader still;
    ASSERT_TRUE(
        still.Read(WritePlm(Session({Physical("Still", 111, 2, {0, 0}), Physical("Next", 111, 2, {5, 5})}, 2000))));
    plm::Put<int16_t>(still.plm.Header(), plm::hdr::kReferenceRow, 0);
    CPLMRun idle(&still.plm, nullptr, -1, 0);
    idle.DetectStartOffset();
    EXPECT_EQ(plm::Get<uint32_t>(still.plm.RunSheet(0), CPLMRun::kTimeStartOffset), 0u);
}

TEST(PlmRuns, SpeedAndScaledRpmStayInsideTheRows)
{
    // The window (laps of 2,000 ms) is longer than the rows: only their samples are written.
    MathReader r;
    PlmRowSpec rpm = Physical("RPM", 77, 2, {100, 200});
    PlmSessionSpec s = Session({rpm, Calculated("Speed", "", 2, 1), Calculated("Scaled", "", 2, 5)}, 2000);
    ASSERT_TRUE(r.Read(WritePlm(s)));
    EXPECT_EQ(r.plm.RowSampleCount(r.Row("Speed")), 2u);
    EXPECT_FLOAT_EQ(Floats(r.plm, r.Row("Speed"))[1], 200.0f / 60000 * 18 * 1524 / 80);
    // Divisor 0: the scaled row is left as it is.
    EXPECT_EQ(Floats(r.plm, r.Row("Scaled")), (std::vector<float>{0, 0}));
    uint8_t* rec = r.plm.ChannelRecord(0);
    plm::Put<float>(rec, plm::chan::kSensorParams, 4.0f);
    ASSERT_TRUE(r.plm.LoadChannel(r.Row("Scaled"), 0));
    EXPECT_EQ(Floats(r.plm, r.Row("Scaled")), (std::vector<float>{25, 50}));
}
