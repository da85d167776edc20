/*
 * Checks what the measure setters write into the channel and calibration records, when they reload
 * the samples, and how values become text. Tests read a session through the fixture, change it
 * through M() or through a view constructed on the same file object, then compare record bytes,
 * samples or text. Views of the same row share format and unit, so some tests write through one
 * view and read through another. Record bytes that a test writes directly take effect once an
 * update call or a successful setter follows.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <thread>
#include <vector>

#include "kel-lib-streams-db/src/formats/plm/parser/tests/plm-measure-fixture.h"
#include "tests/support/log-capture.h"

using namespace plmtest;

namespace
{
// The steps build on one another: the offset of 10 is still in force when the inversion is tested,
// so their order matters.
TEST(PlmMeasureSettings, RecordSettersStoreMarkAndReload)
{
    Measures f;
    ASSERT_TRUE(f.Read(999));
    CPLMMisura& m = f.M();
    const std::vector<float> loaded = Floats(f.plm, 0);

    EXPECT_EQ(m.SetOffset(10.0f), 10.0f);
    std::vector<float> shifted = loaded;
    for (float& v : shifted)
        v += 10.0f;
    EXPECT_EQ(Floats(f.plm, 0), shifted); // reloaded at once

    EXPECT_EQ(m.SetInvert(0x100), false); // only the low byte is kept
    // The return value is a plain yes or no, while the record keeps the byte as given, 3 and not
    // 1.
    EXPECT_EQ(m.SetInvert(3), true);
    EXPECT_EQ(f.Cal()[plm::cal::kInvert], 3);
    // The sign is turned after the offset is added: a loaded value v now reads -(v + 10), not -v +
    // 10.
    EXPECT_EQ(Floats(f.plm, 0)[1], -shifted[1]);

    EXPECT_EQ(m.SetScale(0.5f), 0.5f);
    EXPECT_EQ(m.GetScale(), 0.5f);

    // The count lives in the low five bits of the word and is read back as signed: 21 is binary
    // 10101, which gives 21 - 32 = -11. The upper eleven bits stay, so 0xABC0 becomes 0xABD5.
    // Next, -1 sets all five bits and gives 0xABDF.
    EXPECT_EQ(m.SetFilterPasses(21), -11);
    EXPECT_EQ(plm::Get<uint16_t>(f.plm.ChannelRecord(0), plm::chan::kFilterWord), 0xABD5);
    EXPECT_EQ(m.SetFilterPasses(-1), -1);
    EXPECT_EQ(plm::Get<uint16_t>(f.plm.ChannelRecord(0), plm::chan::kFilterWord), 0xABDF);

    // The sub-code is a byte; the file's calibration-changed flag goes to 1 only from 0.
    uint8_t* session = f.plm.SessionBlock();
    EXPECT_EQ(plm::Get<uint16_t>(session, plm::ses::kCalibrationFlag), 0);
    EXPECT_EQ(m.SetSensorSubCode(0x1234), 0x34u);
    EXPECT_EQ(plm::Get<uint32_t>(f.Cal(), plm::cal::kSubCode), 0x34u);
    EXPECT_EQ(plm::Get<uint16_t>(session, plm::ses::kCalibrationFlag), 1);
    plm::Put<uint16_t>(session, plm::ses::kCalibrationFlag, 7);
    m.SetSensorSubCode(1);
    EXPECT_EQ(plm::Get<uint16_t>(session, plm::ses::kCalibrationFlag), 7);
}

// Compares all five stored parameters after one setter call, so a change to a neighbour shows as
// well. A true result means that the parameter applies to the sensor, not that the value was
// taken: an engine speed sensor answers true to 7 pulses and stores nothing.
TEST(PlmMeasureSettings, ParameterSettersBySensor)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // For sensor 1 with {1500, 4, 2, 0, 0} and a circumference of 1800, P3 is still set, so the 4
    // magnets move from P2 to P5, 1800 goes to P4 and P3 becomes unset. For sensor 93 P3 is
    // already unset, so P5 keeps its 9, and the 3 given is raised to 10.
    const struct
    {
        int16_t sensor;
        // Counted from 1, like the parameters.
        int setter;
        Params before;
        // NaN ends at the minimum, 10 for a circumference and 1 for magnets. The magnet count 3e9
        // does not fit a 32-bit int and still has to come through unchanged, while 6.9 is cut to
        // 6.
        float v;
        bool ok;
        Params after;
    } cases[] = {
        // Engine speed: 0..6 pulses; the pulse count itself clears the modified value.
        {0, 1, {2, 0, 5, 0, 0}, 7, true, {2, 0, 5, 0, 0}},
        {0, 1, {2, 0, 5, 0, 0}, -1, true, {2, 0, 5, 0, 0}},
        {0, 1, {2, 0, 5, 0, 0}, 2, true, {2, 0, 0, 0, 0}},
        {0, 1, {2, 0, 5, 0, 0}, 6, true, {2, 0, U, 6, 0}},
        // Wheel: the circumference at least 10; the old magnets kept while P3 was set.
        {1, 1, {1500, 4, 2, 0, 0}, 1800, true, {1500, 4, U, 1800, 4}},
        {93, 1, {1500, 4, U, 0, 9}, 3, true, {1500, 4, U, 10, 9}},
        {111, 1, {0, 0, 0, 0, 0}, nan, true, {0, 0, U, 10, 0}},
        {17, 1, {}, -3, true, {-3, 0, 0, 0, 0}},
        // Magnets: whole, at least 1; the old circumference only while P3 was set.
        {77, 2, {1500, 4, 2, 0, 0}, 0.4f, true, {1500, 4, U, 1500, 1}},
        {77, 2, {1500, 4, U, 8, 0}, 0.4f, true, {1500, 4, U, 8, 1}},
        {1, 2, {0, 0, U, 0, 0}, 6.9f, true, {0, 0, U, 0, 6}},
        {1, 2, {0, 0, U, 0, 0}, nan, true, {0, 0, U, 0, 1}},
        {1, 2, {0, 0, U, 0, 0}, 3e9f, true, {0, 0, U, 0, 3e9f}},
        {7, 2, {}, -2, true, {0, 0, 0, 0, 0}},
        {38, 2, {}, 2.5f, true, {0, 2.5f, 0, 0, 0}},
        {8, 3, {}, 5, true, {0, 0, 0, 0, 0}},
        {8, 3, {}, -5, true, {0, 0, -5, 0, 0}},
        {74, 3, {}, 5, true, {0, 0, 5, 0, 0}},
        {38, 4, {}, 1.5f, true, {0, 0, 0, 1.5f, 0}},
        {8, 5, {}, -4, true, {0, 0, 0, 0, 0}},
        {8, 5, {}, 4, true, {0, 0, 0, 0, 4}},
        // Sensors a parameter does not apply to.
        {112, 4, {1, 2, 3, 4, 5}, 9, false, {1, 2, 3, 4, 5}},
        {8, 1, {1, 2, 3, 4, 5}, 9, false, {1, 2, 3, 4, 5}},
        {1, 3, {1, 2, 3, 4, 5}, 9, false, {1, 2, 3, 4, 5}},
        {0, 5, {1, 2, 3, 4, 5}, 9, false, {1, 2, 3, 4, 5}},
    };
    for (const auto& c : cases)
    {
        // A new file object for each case keeps the parameters and P3 state of one case out of the
        // next.
        Measures f;
        ASSERT_TRUE(f.Read(c.sensor, c.before));
        CPLMMisura& m = f.M();
        // The order follows the parameter numbers, so `setter - 1` picks the matching method.
        bool (CPLMMisura::*const setters[])(float) = {&CPLMMisura::SetParametro_1, &CPLMMisura::SetParametro_2,
                                                      &CPLMMisura::SetParametro_3, &CPLMMisura::SetParametro_4,
                                                      &CPLMMisura::SetParametro_5};
        EXPECT_EQ((m.*setters[c.setter - 1])(c.v), c.ok) << "sensor " << c.sensor << " setter " << c.setter;
        EXPECT_EQ(f.Stored(), c.after) << "sensor " << c.sensor << " setter " << c.setter << " v " << c.v;
    }
}

TEST(PlmMeasureSettings, ParameterSetterReloadsOnSuccessOnly)
{
    // The offset is written behind the measure object's back, so only a reload shows it.
    Measures f;
    ASSERT_TRUE(f.Read(0, {2, 0, 5, 0, 0}));
    const std::vector<float> loaded = Floats(f.plm, 0);
    plm::Put<float>(f.plm.ChannelRecord(0), plm::chan::kOffset, 1000.0f);
    // Sensor 0 has no fifth parameter, so the call is refused and the samples stay as loaded,
    // although the record already holds an offset of 1000.
    EXPECT_FALSE(f.M().SetParametro_5(1.0f));
    EXPECT_EQ(Floats(f.plm, 0), loaded);
    EXPECT_TRUE(f.M().SetParametro_1(7.0f)); // no change to the parameters, still a reload
    EXPECT_NE(Floats(f.plm, 0), loaded);
}

// Both messages name the sensor id, but the one from the first setter has no digit after
// SetParametro. The colon in the searched text therefore keeps the two apart.
TEST(PlmMeasureSettings, RefusedParameterIsLogged)
{
    Measures f;
    ASSERT_TRUE(f.Read(112));
    testsupport::LogCapture capture;
    EXPECT_FALSE(f.M().SetParametro_4(1.0f));
    EXPECT_FALSE(f.M().SetParametro_1(1.0f));
    const std::string log = capture.Finish();
    EXPECT_NE(log.find("SENSORE ERRATO PER SetParametro4: 112"), std::string::npos) << log;
    EXPECT_NE(log.find("CPLMMisura::SetParametro_4"), std::string::npos) << log;
    EXPECT_NE(log.find("SENSORE ERRATO PER SetParametro: 112"), std::string::npos) << log;
}

TEST(PlmMeasureSettings, WheelCircumferenceInTheUsersLengthUnit)
{
    Measures f;
    f.sensors.Systems(1, 0, 0, 0); // inches
    ASSERT_TRUE(f.Read(1, {0, 4, U, 0, 0}));
    // 70 inches are 1778 mm, well above the minimum of 10, so the stored value shows the
    // conversion alone.
    EXPECT_TRUE(f.M().SetParametro_1(70.0f));
    EXPECT_FLOAT_EQ(f.Stored()[3], 70.0f * 25.4f);
}

// The cases follow the order of precedence: the raw or no-decimals mark gives none, then a math
// mark takes the stored count, then the sub-code in the sensor field decides, and last the sensor
// id. Without a math mark the stored count is ignored, as in the case of sensor 77 with a count of
// 4.
TEST(PlmMeasureSettings, DisplayFormatAndDecimals)
{
    const struct
    {
        int16_t sensor;
        // Put into the row before the read. In the last case the literal is split after \x09,
        // because the hex escape would otherwise take in the digits behind it.
        std::string field;
        // The decimals byte is read as signed, so 0xFF is -1.
        uint8_t raw, noDecimals, math, decimals;
        const wchar_t* format;
        int32_t decimalsOut;
        const wchar_t* text; // of 1.23456
    } cases[] = {
        {999, "", 1, 0, 2, 4, L"%.0f", 0, L"1"},
        {999, "", 0, 1, 0, 0, L"%.0f", 0, L"1"},
        {77, "", 0, 0, 2, 4, L"%.4f", 4, L"1.2346"}, // the math mark wins over the sensor
        {77, "", 0, 0, 1, 0xFF, L"%.0f", 0, L"1"},   // a negative count shows no decimals
        {77, "", 0, 0, 0, 4, L"%.0f", 0, L"1"},
        {93, "", 0, 0, 0, 0, L"%.1f", 1, L"1.2"},
        {97, "", 0, 0, 0, 0, L"%.3f", 3, L"1.235"},
        {112, "", 0, 0, 0, 0, L"%.2f", 2, L"1.23"},
        {77,
         std::string("\x09"
                     "02013",
                     6),
         0, 0, 0, 0, L"%.3f", 3, L"1.235"}, // the field's sub-code
    };
    for (const auto& c : cases)
    {
        PlmSessionSpec shape = Measures::Session(c.sensor, {});
        shape.rows[0].sensorField = c.field;
        Measures f;
        ASSERT_TRUE(f.Read(shape));
        uint8_t* cal = f.Cal();
        // These bytes are written after the read, so the format reflects them once
        // UpdateDisplayFormat has run.
        cal[plm::cal::kRaw] = c.raw;
        cal[plm::cal::kNoDecimals] = c.noDecimals;
        cal[plm::cal::kMath] = c.math;
        cal[plm::cal::kDecimals] = c.decimals;
        CPLMMisura& m = f.M();
        m.SetCurrentValue(1.23456f);
        m.UpdateDisplayFormat();
        EXPECT_EQ(m.DisplayFormat(), c.format) << "sensor " << c.sensor;
        EXPECT_EQ(m.Decimals(), c.decimalsOut) << "sensor " << c.sensor;
        EXPECT_EQ(m.ValueText(), c.text) << "sensor " << c.sensor;
    }
}

TEST(PlmMeasureSettings, ViewsOfOneChannelShareFormatAndUnit)
{
    Measures f;
    ASSERT_TRUE(f.Read(999));
    // Row 0, the same row as M(); the next view is on row 1 and must not pick up the changes.
    CPLMMisura second(&f.plm, 0, 0);
    CPLMMisura otherRow(&f.plm, 1, 0);
    second.SetCurrentValue(2.5f);
    f.M().SetCurrentValue(std::numeric_limits<float>::infinity());
    // With the math mark set, the count stored below decides the format, here three decimals.
    f.Cal()[plm::cal::kMath] = 1;
    f.Cal()[plm::cal::kDecimals] = 3;
    f.M().UpdateDisplayFormat();
    EXPECT_EQ(second.DisplayFormat(), L"%.3f");
    EXPECT_EQ(second.Decimals(), 3);
    EXPECT_EQ(second.ValueText(), L"2.500"); // its own value in the shared format
    EXPECT_EQ(f.M().ValueText(), L"inf");
    EXPECT_NE(otherRow.DisplayFormat(), L"%.3f");
    f.M().SetCurrentValue(std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(f.M().ValueText(), L"nan");
    // A format that does not take one number is not handed the value: the decimals are used.
    for (const wchar_t* format : {L"%s", L"%f %f", L"%d", L"text"})
    {
        f.M().SetDisplayFormat(format);
        f.M().SetCurrentValue(1.25f);
        // The count of 3 from the earlier update is still in force, so 1.25 is shown as 1.250
        // whatever the refused format was.
        EXPECT_EQ(f.M().ValueText(), L"1.250") << format;
    }

    // A unit text set through one view reaches the others; UpdateUnitText brings back the sensor's.
    const std::wstring sensorUnit = f.M().UnitText();
    second.SetUnitText(L"xyz");
    EXPECT_EQ(f.M().UnitText(), L"xyz");
    f.M().UpdateUnitText();
    EXPECT_EQ(second.UnitText(), sensorUnit);
}

// Covers three ways for a view to have no record behind it: a row out of range, a failed re-read
// and a header-only read. In each of them the setters answer zero or false and write nothing.
TEST(PlmMeasureSettings, NoRecordOrNoSamples)
{
    Measures f;
    ASSERT_TRUE(f.Read(8));
    CPLMMisura outside(&f.plm, 99, 0);
    EXPECT_EQ(outside.SetScale(2.0f), 0.0f);
    EXPECT_EQ(outside.SetFilterPasses(3), 0);
    EXPECT_EQ(outside.SetSensorSubCode(3), 0u);
    EXPECT_FALSE(outside.SetInvert(1));
    EXPECT_FALSE(outside.SetParametro_5(1.0f));
    outside.UpdateDisplayFormat();
    outside.UpdateUnitText();
    EXPECT_TRUE(outside.DisplayFormat().empty());

    // A view that outlives a failed re-read of its file object finds no records to write to.
    CPLMMisura stale(&f.plm, 0, 0);
    PlmBytes broken = testsupport::WritePlm(Measures::Session(8, {}));
    // One byte short is enough to make the read fail.
    broken.resize(broken.size() - 1);
    EXPECT_FALSE(f.Read(broken));
    EXPECT_EQ(stale.SetOffset(1.0f), 0.0f);
    EXPECT_FALSE(stale.SetInvert(1));

    // A header-only read holds no records: a view changes nothing and reloads nothing.
    Measures header;
    ASSERT_TRUE(header.Read(8, {}, 0));
    ASSERT_FALSE(header.plm.DataLoaded());
    CPLMMisura view(&header.plm, 0, 0);
    EXPECT_EQ(view.SetOffset(3.0f), 0.0f);
    EXPECT_FALSE(view.SetParametro_5(2.0f));
    EXPECT_FALSE(header.plm.Modified());
}

// Each thread works on a file object of its own, so the registry of live views is what the two
// share.
TEST(PlmMeasureSettings, RegistryWithASecondThread)
{
    // Taken before the two fixtures exist, so that their measure objects are part of the expected
    // growth.
    const size_t before = CPLMMisura::Registry().size();
    Measures a, b;
    ASSERT_TRUE(a.Read(999));
    ASSERT_TRUE(b.Read(999));
    auto churn = [](Measures& f) {
        for (int i = 0; i < 200; ++i)
        {
            CPLMMisura view(&f.plm, i % 2, 0);
            view.UpdateDisplayFormat();
            view.SetUnitText(L"u");
        }
    };
    std::thread other(churn, std::ref(b));
    churn(a);
    // The count is stable once the other thread has ended and its last view is gone.
    other.join();
    // Two sessions of two rows give 4; the 400 short-lived views must all have left the registry.
    EXPECT_EQ(CPLMMisura::Registry().size(), before + 4); // the two measure sets
}

TEST(PlmMeasureSettings, RunSheetTimes)
{
    Measures f;
    ASSERT_TRUE(f.Read(999));
    const struct
    {
        EPlmRunTime time;
        // Byte offsets in the run sheet record, one for each of the two values that a single call
        // stores.
        size_t ms, tenths;
    } cases[] = {
        {EPlmRunTime::DialIn, 507, 1293}, {EPlmRunTime::EighthMileEt, 523, 1309}, {EPlmRunTime::TimeC, 547, 1321},
        {EPlmRunTime::TimeD, 553, 1329},  {EPlmRunTime::CarReaction, 1281, 1325}, {EPlmRunTime::Shaft1to1, 1289, 1337},
    };
    // Counts up so that each field gets its own value, 1000 and 10003 for the first case, and a
    // write to the wrong offset is noticed.
    uint32_t n = 1000;
    for (const auto& c : cases)
    {
        ASSERT_TRUE(f.plm.SetRunSheetTime(0, c.time, n, n * 10 + 3));
        EXPECT_EQ(plm::Get<uint32_t>(f.plm.RunSheet(0), c.ms), n) << c.ms;
        EXPECT_EQ(plm::Get<uint32_t>(f.plm.RunSheet(0), c.tenths), n * 10 + 3) << c.tenths;
        ++n;
    }
    // Offset 511 comes directly after the four bytes of the first time at 507.
    EXPECT_EQ(plm::Get<uint32_t>(f.plm.RunSheet(0), 511), 0u); // neighbours untouched
    // Run 0 is the one accepted above; runs 1 and -1 are refused, and so is a time value of 12.
    EXPECT_FALSE(f.plm.SetRunSheetTime(1, EPlmRunTime::DialIn, 1, 1));
    EXPECT_FALSE(f.plm.SetRunSheetTime(-1, EPlmRunTime::DialIn, 1, 1));
    EXPECT_FALSE(f.plm.SetRunSheetTime(0, static_cast<EPlmRunTime>(12), 1, 1));
}
} // namespace
