/*
 * Checks how a sensor id, the raw sensor field and the user's unit systems combine into a unit
 * text, a number format and a quantity code. The tests are tables of cases run against a Sensors
 * object, which starts with its default systems and is switched to imperial halfway through, so
 * the same cases are checked twice. The classification by unit and name needs no such object; it
 * is checked for both its return value and the code it writes, and finally for what it logs.
 */
#include "kel-lib-streams-db/src/formats/plm/sensors/SensorUnits.h"
#include "kel-lib-streams-db/src/formats/plm/sensors/tests/sensors-test-support.h"
#include "kel-lib-util-func/src/text/text-conversion.h"
#include "logging/log-setup.h"
#include "logging/log.h"
#include "tests/support/temp-dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

using plmtest::BinaryField;
using plmtest::Field;
using plmtest::Sensors;
using plmtest::TextBytes;
using plmtest::TextField;

namespace
{
// The buffer starts as "old", so a call that leaves it untouched returns a text that matches no
// case. The result is returned by value and so outlives the local buffer.
std::wstring Unit(const Sensors& s, int32_t id, const Field& field)
{
    std::wstring out = L"old";
    return s.sensori.GetUnitText(out, L"name", field.data(), id);
}

std::wstring Format(const Sensors& s, int32_t id, const Field& field)
{
    std::wstring out = L"old";
    return s.sensori.FormatForSensor(out, L"name", field.data(), id);
}
} // namespace

// Each case names the text expected before and after the switch to imperial. Sensor 2 shows the
// fallback to raw bytes: its field holds the byte 9, then 0100 and 2, and since 9 is the tab
// character the text reads as a tab followed by 01002. The twelve letters given to sensor 5 come
// back cut to ten.
TEST(SensorUnits, UnitTexts)
{
    Sensors s;
    const Field none = TextBytes("");
    struct
    {
        int32_t id;
        Field field;
        const wchar_t* metric;
        const wchar_t* imperial;
    } cases[] = {
        {77, none, L"rpm", L"rpm"},
        {77, TextField("1104", "1"), L"rpm", L"rpm"},
        {77, BinaryField(1110, 1), L"krpm", L"krpm"},
        // Native units 20 and 30 follow the user's temperature and speed, whatever the field's choice.
        {5, BinaryField(300, 1), L"C", L"F"},
        {93, BinaryField(1104, 1), L"km/h", L"mph"},
        {17, BinaryField(40, 1), L"", L""},
        {17, BinaryField(60, 1), L"_", L"_"},
        {17, BinaryField(1710, 1), L"", L""},
        {17, BinaryField(34, 1), L"", L""},
        {0, none, L"rpm", L"rpm"},
        {198, none, L"g", L"g"},
        {42, none, L"\u00b0/sec", L"\u00b0/sec"},
        {52, none, L"bar", L"psi"},
        {97, none, L"bar", L"psi"},
        {104, none, L"#", L"#"},
        {76, none, L"V", L"V"},
        // Any other sensor shows its field's text, in the system code page as a rewritten "°C" is stored.
        {200, TextBytes(WStringToAnsi(L"\u00b0C")), L"\u00b0C", L"\u00b0C"},
        {5, TextBytes("abcdefghijkl"), L"abcdefghij", L"abcdefghij"},
        // A decodable field of a sensor without a row: the sensor id decides, here the field's bytes.
        {2, TextField("0100", "2"), L"\t01002", L"\t01002"},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(Unit(s, c.id, c.field), c.metric) << c.id;
    }
    // Switches the four systems on the same object, so the second pass also proves that the texts
    // follow a later change of the user's choice: sensor 52 goes from bar to psi, while sensor 77
    // stays at rpm.
    s.Systems(1, 1, 1, 1);
    for (const auto& c : cases)
    {
        EXPECT_EQ(Unit(s, c.id, c.field), c.imperial) << c.id;
    }
    // Looks a text up by choice code, without sensor or field. 207 gives min/km even though the
    // systems are imperial at this point, and 99 gives an empty text that replaces what the buffer
    // held before.
    std::wstring text = L"old";
    EXPECT_EQ(s.sensori.GetUnitTextForChoice(text, 207), L"min/km");
    EXPECT_EQ(s.sensori.GetUnitTextForChoice(text, 99), L"");
}

// A field that decodes brings its own number of decimals, which wins over the sensor's: sensor 77
// has 0 without one and 1 with the field 1104/1. The binary form holds the decimals in 4 bits, so
// 15 is the largest value it can carry.
TEST(SensorUnits, FormatsAndDecimals)
{
    Sensors s;
    const Field none = TextBytes("x");
    struct
    {
        int32_t id;
        Field field;
        const wchar_t* format;
        const wchar_t* imperialFormat;
        int32_t decimals;
    } cases[] = {
        {77, none, L"%.0f", L"%.0f", 0},
        {77, TextField("1104", "1"), L"%.1f", L"%.1f", 1},
        {200, BinaryField(1, 15), L"%.15f", L"%.15f", 15},
        {-1, none, L"%.1f", L"%.1f", 1},
        {93, none, L"%.1f", L"%.1f", 1},
        {500, none, L"%.3f", L"%.3f", 3},
        {52, none, L"%.1f", L"%.0f", 1},
        {89, none, L"%.1f", L"%.0f", 1},
        {87, none, L"%.3f", L"%.2f", 3},
        {200, none, L"%.2f", L"%.2f", 2},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(Format(s, c.id, c.field), c.format) << c.id;
        EXPECT_EQ(s.sensori.GetDecimalsForSensor(c.field.data(), c.id), c.decimals) << c.id;
    }
    // Only the pressure system changes, so just the rows for sensors 52, 89 and 87 get a different
    // format. GetDecimalsForSensor does not follow the switch: sensor 52 is then formatted with
    // %.0f but still reports 1 decimal.
    s.Systems(0, 0, 0, 1);
    for (const auto& c : cases)
    {
        EXPECT_EQ(Format(s, c.id, c.field), c.imperialFormat) << c.id;
        EXPECT_EQ(s.sensori.GetDecimalsForSensor(c.field.data(), c.id), c.decimals) << c.id;
    }
}

// Channel 1 of 2 and channel 0 of 2 are inside the range and take unit and decimals from the
// field: 1110 gives krpm and 2 decimals give %.2f.
TEST(SensorUnits, ChannelRowTexts)
{
    Sensors s;
    const Field field = BinaryField(1110, 2);
    std::wstring out = L"old";
    EXPECT_EQ(GetPlmChannelUnit(s.sensori, out, 1, 2, "RPM", field.data(), 77), L"krpm");
    EXPECT_EQ(GetPlmChannelFormat(s.sensori, out, 0, 2, "RPM", field.data(), 77), L"%.2f");
    // The indexes just outside both ends, -1 and 2, must give an empty text. The buffer is
    // refilled before each call so that neither result can come from the call before.
    for (int32_t index : {-1, 2})
    {
        out = L"old";
        EXPECT_EQ(GetPlmChannelUnit(s.sensori, out, index, 2, "RPM", field.data(), 77), L"");
        out = L"old";
        EXPECT_EQ(GetPlmChannelFormat(s.sensori, out, index, 2, "RPM", field.data(), 77), L"");
    }
    // The expected values match the low five bits read as a signed number: 0x0F is 15, 0x10 has
    // just the sign bit set and is -16, and 0xFFFF has all five bits set and is -1. The bits above
    // them have no effect.
    EXPECT_EQ(GetPlmSmoothingPasses(0x0F), 15);
    EXPECT_EQ(GetPlmSmoothingPasses(0x10), -16);
    EXPECT_EQ(GetPlmSmoothingPasses(0xFFFF), -1);
    // The expression is read as UTF-8, so the two bytes C2 B0 become the single degree sign. A
    // first argument of 1 gives an empty text, whatever the expression.
    EXPECT_EQ(GetPlmExpressionText(0, "RPM*2 \xc2\xb0"), L"RPM*2 \u00b0");
    EXPECT_EQ(GetPlmExpressionText(1, "RPM*2"), L"");
}

namespace
{
// One classification case: the sensor id, unit and name go in, the code and the return value are
// expected back.
struct SFidCase
{
    int32_t id;
    const wchar_t* unit;
    const wchar_t* name;
    FID fid;
    // 1 when the classification is settled, 0 when it is not. With 0 a code is still written:
    // "bar" with "Boost" gives the bare MakeFid(14), because the name adds nothing to the unit's
    // quantity.
    int result;
};

// Rows with id 200 leave the decision to the unit and the name. The two work together: "bar" sets
// the quantity 14, and "Front brake" refines it to MakeFid(14, 4). The unit can also end the
// matter early: "A" with the name "Gear" gives MakeFid(27), while an empty unit with the same name
// gives MakeFid(31). A new rule needs rows here for its neighbours too, since the order of the
// rules decides such cases.
const SFidCase kFidCases[] = {
    // Fixed by sensor id, whatever the texts.
    {0, L"bar", L"Boost", MakeFid(15), 1},
    {19, L"", L"", MakeFid(17, 0, 6), 1},
    {20, L"", L"", MakeFid(17, 1, 8), 1},
    {3006, L"", L"", MakeFid(4, 13), 1},
    {245, L"V", L"", MakeFid(27), 1},
    // Temperature sensors: the name refines, water by default.
    {5, L"C", L"TOIL", MakeFid(17, 23), 1},
    {5, L"C", L"Intake air", MakeFid(17, 1), 1},
    {5, L"C", L"Gearbox", MakeFid(17, 33), 1},
    {3, L"", L"x", MakeFid(17, 33), 1},
    {200, L"C", L"EGT 1", MakeFid(17, 1, 8), 1},
    {200, L"F", L"Logger temp", MakeFid(17, 0, 2), 1},
    {200, L"deg\u00b0F", L"oil temp", MakeFid(17, 23), 1},
    {200, L"\u00b0C", L"CHT", MakeFid(17, 0, 6), 1},
    // "rpm": engine speed only by name.
    {200, L"rpm", L"Wheel rpm", MakeFid(5), 1},
    {200, L"rpm", L"Engine speed", MakeFid(15), 1},
    {200, L"rpm", L"Rpm", MakeFid(15), 1},
    // A unit rule that ends the classification comes before the name.
    {200, L"A", L"Gear", MakeFid(27), 1},
    {200, L"", L"Gear", MakeFid(31), 1},
    {200, L"bar", L"Front brake", MakeFid(14, 4), 1},
    {200, L"bar", L"POil", MakeFid(14, 23), 1},
    {200, L"mmHG", L"Baro", MakeFid(14, 1), 1},
    {200, L"bar", L"Boost", MakeFid(14), 0},
    {9, L"", L"Boost", MakeFid(14), 0},
    {200, L"g", L"AccX", MakeFid(3, 34), 1},
    {200, L"g", L"AccY", MakeFid(3, 35), 1},
    {200, L"g", L"Lateral acc", MakeFid(3, 35), 1},
    {200, L"g", L"Something", MakeFid(3), 0},
    {200, L"deg/s", L"Yaw", MakeFid(5), 1},
    {200, L"\u03bb", L"", MakeFid(30, 18), 1},
    {200, L"\u03bb\u00b0C", L"Oil", MakeFid(30, 18), 1},
    {200, L"lambda", L"", MakeFid(30, 18), 1},
    {200, L"A/F", L"", MakeFid(30, 25), 1},
    {200, L"mG", L"Magnet x", MakeFid(37, 34), 1},
    {200, L"mG", L"Field x", MakeFid(0), 0},
    {200, L"mm", L"Susp FL", MakeFid(12, 0, 11), 1},
    {200, L"m/s", L"Sosp RR", MakeFid(20, 0, 11), 1},
    {200, L"%", L"Throttle", MakeFid(1, 29), 1},
    {200, L"#", L"Lap", MakeFid(11), 1},
    {200, L"deg", L"Steering", MakeFid(4, 27), 1},
    {200, L"V", L"Battery", MakeFid(21, 3), 1},
    {200, L"Volts", L"Sensor", MakeFid(21), 1},
    {200, L"km/h", L"Wheel", MakeFid(16), 0},
    {200, L"ms", L"Lap time", MakeFid(18), 1},
    {200, L"Unit", L"Gear", MakeFid(0), 1},
    {200, L"On/Off", L"", MakeFid(11), 1},
    {200, L"Hz", L"", MakeFid(9), 1},
    // A channel without a quantity: the names of its own.
    {200, L"", L"SteeringAngle", MakeFid(4, 27), 1},
    {200, L"%", L"TPS", MakeFid(1, 29), 1},
    {200, L"xyz", L"tps", MakeFid(0, 29), 1},
    {200, L"", L"BrakePressRr", MakeFid(14, 4), 1},
    {200, L"", L"GPS_Altitude", MakeFid(7, 2), 1},
    {200, L"", L"Something", MakeFid(0), 0},
};
} // namespace

TEST(SensorUnits, QuantityCodes)
{
    for (const SFidCase& c : kFidCases)
    {
        // Set anew for each row to a non-zero value, so the rows that expect MakeFid(0) prove that
        // the function wrote the code and did not just leave it alone.
        FID fid = 12345;
        EXPECT_EQ(GetPlmChannelFid(fid, c.id, c.unit, c.name), c.result) << c.id << " " << c.name;
        EXPECT_EQ(fid, c.fid) << c.id << " " << c.name;
    }
}

// Sends the log to a temporary folder, makes one settled and one unsettled call, and reads the
// file back.
TEST(SensorUnits, AnUnsettledCodeIsLogged)
{
    testsupport::TempDir dir;
    dir.Write("log-options.txt", "[GLOBAL]\r\nnotice 1\r\n");
    const std::filesystem::path log = dir.path() / "plm.log";
    SetLogFilePath(log.string().c_str());
    FID fid = 0;
    // Settled, with result 1 in the table above, so it must leave no line. The next call has
    // result 0 and must leave exactly one.
    GetPlmChannelFid(fid, 200, L"", L"Gear");
    GetPlmChannelFid(fid, 200, L"bar", L"Boost");
    // The logger is shut down before the file is read, so that the text compared is complete. The
    // path is then replaced, because the folder belongs to this test and later tests must not log
    // into it.
    ShutdownLogger();
    SetLogFilePath("");
    std::ifstream in(log, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    const std::string all = text.str();
    // Counting line ends proves that the settled call stayed silent. The line found must carry the
    // provisional quantity, 14, together with the unit and the name that did not settle it.
    EXPECT_EQ(std::count(all.begin(), all.end(), '\n'), 1) << all;
    EXPECT_NE(all.find("CPLMMisura::GetFID"), std::string::npos) << all;
    EXPECT_NE(all.find("GF 14 OM 0 PO 0 - bar Boost"), std::string::npos) << all;
}
