/*
 * Reads one row at a time through the Measures fixture and checks how CPLMMisura describes its
 * five parameters: value, label, message key and three flags. The main test runs a table of sensor
 * codes and parameter sets, asking for one parameter per case through its numbered method. The
 * other tests cover sensor 90, whose parameters are shown as pairs of table points, and requests
 * that match no parameter, which give the unused text with zeros.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "kel-lib-streams-db/src/formats/plm/parser/tests/plm-measure-fixture.h"

using namespace plmtest;

namespace
{
struct Info
{
    float value;
    std::wstring label, key;
    uint8_t flag1, flag2, flag3;
};

// The description of parameter n of the first row through its own entry point.
Info Describe(Measures& f, int n)
{
    Info i{};
    // A non-zero start shows that the call writes flag 2 itself: left alone, it would still be
    // 0xEE when the test compares it with 0.
    i.flag2 = 0xEE;
    const CPLMMisura& m = f.M();
    switch (n)
    {
    case 1: i.value = m.GetParameterInfo_1(i.flag1, i.flag2, i.flag3, i.label, i.key); break;
    case 2: i.value = m.GetParameterInfo_2(i.flag1, i.flag2, i.flag3, i.label, i.key); break;
    case 3: i.value = m.GetParameterInfo_3(i.flag1, i.flag2, i.flag3, i.label, i.key); break;
    case 4: i.value = m.GetParameterInfo_4(i.flag1, i.flag2, i.flag3, i.label, i.key); break;
    // Takes 5 and whatever is outside 1 to 4, so callers keep n within 1 to 5.
    default: i.value = m.GetParameterInfo_5(i.flag1, i.flag2, i.flag3, i.label, i.key); break;
    }
    return i;
}

// Expected where a sensor has no use for a parameter. The stored number can still come back with
// it: sensor 1 with P3 set gives 1700 for parameter 4 under this text.
const wchar_t* const kUnused = L"Parameter not used.";
const wchar_t* const kUnusedKey = L"MSG_PARNOTUSED";

TEST(PlmParameterInfo, BySensorAndParameter)
{
    const Params set = {1800, 4, 2.5f, 1700, 6};
    // Differs from the other set in P3 alone, so a different answer can only come from P3 being
    // unset. An unset P3 itself is expected back as 1.0, not as the marker.
    const Params swapped = {1800, 4, U, 1700, 6};
    // Flag 2 has no column because it is expected to be 0 in each case.
    const struct
    {
        int16_t sensor;
        Params p;
        int n;
        bool inches;
        // In the inch cases a circumference is the stored millimetres over 25.4: 1700 becomes
        // about 66.93 and the old 1800 about 70.87.
        float value;
        const wchar_t *label, *key;
        uint8_t flag1, flag3;
    } cases[] = {
        // Wheel sensor with P3 unset: the new values in P4 and P5, the old ones in P1 and P2.
        {1, swapped, 1, false, 1700, L"Wheel circumference (mm):", L"MSGAPP_WCIRC_MM", 1, 0},
        {1, swapped, 2, false, 6, L"Number of magnets (or teeth) per revolution", L"MSG_NUMMAGNETS", 1, 0},
        {1, swapped, 3, false, 1.0f, L"Modified value", L"MSG_MODIFVAL", 0, 0},
        {1, swapped, 4, false, 1800, L"Old value for wheel circumference", L"MSG_OLDCIRC", 0, 0},
        {1, swapped, 5, false, 4, L"Old value for magnets number", L"MSG_OLDWHEELPULSE", 0, 0},
        {111, swapped, 1, true, 1700 / 25.4f, L"Wheel circumference (inches):", L"MSGAPP_WCIRC_IN", 1, 0},
        {93, swapped, 4, true, 1800 / 25.4f, L"Old value for wheel circumference", L"MSG_OLDCIRC", 0, 0},
        // P3 set: the own fields, no old values.
        {1, set, 1, false, 1800, L"Wheel circumference (mm):", L"MSGAPP_WCIRC_MM", 1, 0},
        {1, set, 2, false, 4, L"Number of magnets (or teeth) per revolution", L"MSG_NUMMAGNETS", 1, 0},
        {1, set, 3, false, 2.5f, L"Modified value", L"MSG_MODIFVAL", 0, 0},
        {1, set, 4, false, 1700, kUnused, kUnusedKey, 0, 0},
        {1, set, 5, false, 6, kUnused, kUnusedKey, 0, 0},
        // Engine speed: flag 3 throughout.
        {0, swapped, 1, false, 1700, L"Number of pulses per engine revolution", L"MSG_MULTFACT", 0, 1},
        {0, set, 1, false, 1800, L"Number of pulses per engine revolution", L"MSG_MULTFACT", 0, 1},
        {0, set, 2, false, 4, L"Max RPM value", L"MSG_MAXPRM", 0, 1},
        {0, swapped, 3, false, 1.0f, L"Modified value", L"MSG_MODIFVAL", 0, 1},
        {0, swapped, 4, false, 1800, L"Old value for RPM pulses", L"MSG_OLDRPM", 0, 1},
        {0, set, 4, false, 1700, kUnused, kUnusedKey, 0, 1},
        {0, swapped, 5, false, 6, kUnused, kUnusedKey, 0, 1},
        // Shaft sensor.
        {77, swapped, 2, false, 6, L"Number of pulses per shaft revolution:", L"MSG_PULSESHAFT", 1, 0},
        {77, set, 2, false, 4, L"Number of pulses per shaft revolution:", L"MSG_PULSESHAFT", 1, 0},
        {77, swapped, 5, false, 4, L"Old value for shaft pulses", L"MSG_OLDSHAFT", 0, 0},
        {77, set, 5, false, 6, kUnused, kUnusedKey, 0, 0},
        {77, set, 1, false, 1800, kUnused, kUnusedKey, 0, 0},
        // Plain rows.
        {8, set, 1, false, 1800, L"ADC zero value", L"MSG_ADCZEROVALUE", 0, 0},
        {8, set, 3, false, 2.5f, L"Bottom value", L"ID_MSGAPP_BOTTOMVALUE", 1, 0},
        {8, set, 4, false, 1700, L"ADC top value", L"MSG_ADCTOPVALUE", 0, 0},
        {8, set, 5, false, 6, L"Top value", L"ID_MSGAPP_TOPVALUE", 1, 0},
        {73, set, 4, false, 1700, L"Y (1)", L"ID_MSGAPP_Y1", 1, 0},
        {70, set, 1, false, 1800, L"Multiply factor", L"ID_MSGAPP_MULTIPLYFACTOR", 1, 0},
        {38, set, 2, false, 4, L"Top value pressure sensor [bar]", L"ID_MSGAPP_TOPVALUEPRESSURESENSOR", 1, 0},
        {30, set, 3, false, 2.5f, L"SENSOR total travel counts", L"MSG_SENSORTOTALTRAVEL", 0, 0},
        {98, set, 5, false, 6, L"4th curve coefficient", L"MSG_CURVE4", 0, 0},
        {999, set, 2, false, 4, L"Maximum value", L"MSG_MAXIMUM", 0, 0},
        {999, set, 3, false, 2.5f, kUnused, kUnusedKey, 0, 0},
        {112, set, 1, false, 1800, kUnused, kUnusedKey, 0, 0},
    };
    for (const auto& c : cases)
    {
        // A new fixture for each case keeps the inch setting of one from reaching the next.
        Measures f;
        if (c.inches)
            f.sensors.Systems(1, 0, 0, 0);
        // Stops the test on a failed read, since a description of an unread row would mean
        // nothing; the checks below go on after a mismatch.
        ASSERT_TRUE(f.Read(c.sensor, c.p));
        const Info i = Describe(f, c.n);
        const std::string what = "sensor " + std::to_string(c.sensor) + " parameter " + std::to_string(c.n);
        EXPECT_FLOAT_EQ(i.value, c.value) << what;
        EXPECT_EQ(i.label, c.label) << what;
        EXPECT_EQ(i.key, c.key) << what;
        EXPECT_EQ(i.flag1, c.flag1) << what;
        EXPECT_EQ(i.flag2, 0) << what;
        EXPECT_EQ(i.flag3, c.flag3) << what;
    }
}

TEST(PlmParameterInfo, TablePairTexts)
{
    // Ten 16-bit points, two per parameter in storage order.
    Params p;
    // Copied as bytes because the words are a bit pattern laid over the parameters, not numbers to
    // convert. 65535 shows that points are read unsigned; a signed read would print -1.
    const uint16_t words[10] = {0, 10, 2, 300, 4, 65535, 6, 70, 7, 9};
    std::memcpy(p.data(), words, sizeof words);
    Measures f;
    ASSERT_TRUE(f.Read(90, p));
    const wchar_t* const texts[] = {L"[0] 0 - [1] 10", L"[2] 2 - [3] 300", L"[4] 4 - [5] 65535", L"[6] 6 - [7] 70",
                                    L"[8] 7 - [9] 9"};
    for (int n = 1; n <= 5; ++n)
    {
        // Parameter n covers words 2n-2 and 2n-1: n = 3 gives words 4 and 5, hence "[4] 4 - [5]
        // 65535".
        const Info i = Describe(f, n);
        EXPECT_EQ(i.label, texts[n - 1]) << n;
        EXPECT_EQ(i.key, L"") << n;
        EXPECT_EQ(i.value, 0.0f) << n;
        EXPECT_EQ(i.flag1 | i.flag3, 0) << n;
    }
}

TEST(PlmParameterInfo, OutsideTheTables)
{
    Measures f;
    ASSERT_TRUE(f.Read(8, {1, 2, 3, 4, 5}));
    const CPLMMisura& m = f.M();
    // Start values other than 0 show that the first call clears the flags rather than leaving
    // them.
    uint8_t f1 = 9, f2 = 9, f3 = 9;
    std::wstring label, key;
    // The numbers just below and just above the range 1 to 5, and a negative one.
    for (int n : {0, 6, -1})
    {
        EXPECT_EQ(m.GetParameterInfo(n, f1, f2, f3, label, key), 0.0f) << n;
        EXPECT_EQ(label, kUnused) << n;
        EXPECT_EQ(f1 | f2 | f3, 0) << n;
    }
    // The row that was read holds 2 as its second parameter, so 0 with the unused key shows that
    // this object does not fall back to that row.
    CPLMMisura outside(&f.plm, 5, 0);
    EXPECT_EQ(outside.GetParameterInfo_2(f1, f2, f3, label, key), 0.0f);
    EXPECT_EQ(key, kUnusedKey);
}
} // namespace
