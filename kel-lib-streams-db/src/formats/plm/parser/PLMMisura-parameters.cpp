// What each of the five sensor parameters of a row means for its sensor, for an editor of sensor
// settings: the value to show, a label with its translation key, and three flags.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "kel-lib-streams-db/src/formats/plm/parser/PLMMisura.h"
#include "kel-lib-streams-db/src/formats/plm/parser/PlmFormat.h"
#include "kel-lib-streams-db/src/formats/plm/sensors/Sensori.h"
#include "kel-lib-util-func/src/text/format-string.h"
#include "kel-lib-utils/src/units/UserUnitsOfMeasureManager/user-units-and-ndec-per-fid.h"

namespace
{
// Describes one of a row's five sensor parameters by layering rules over a default.
// GetParameterInfo reads the record afresh, starts from the stored number under a "not used"
// label, and then lets the sensor id decide. Sensor 90 shows pairs of table points, the wheel,
// shaft and engine-speed sensors go through DescribeSwapped, and the table in PlainRows is applied
// last and wins where it has an entry. The result is collected in an SInfo and copied to the
// output arguments at the end.
struct SInfo
{
    float value = 0.0f;
    std::wstring label = L"Parameter not used.";
    std::wstring key = L"MSG_PARNOTUSED";
    uint8_t editable = 0;
    uint8_t engine = 0;

    // f1 and f3 end up as flag1 and flag3 of GetParameterInfo; leaving them out clears both,
    // whatever was set before.
    void Set(float v, const wchar_t* l, const wchar_t* k, uint8_t f1 = 0, uint8_t f3 = 0)
    {
        value = v;
        label = l;
        key = k;
        editable = f1;
        engine = f3;
    }
};

// A parameter that shows its own field under a fixed label.
struct SPlainRow
{
    // The parameter number, counted from 1 as in GetParameterInfo.
    int32_t number;
    std::vector<int16_t> sensors;
    const wchar_t* label;
    const wchar_t* key;
    uint8_t editable;
    uint8_t engine;
};

// Built once, on the first call. A number and sensor pair may stand in one row only: the search
// does not stop at a match, so a later duplicate would replace the earlier one.
const std::vector<SPlainRow>& PlainRows()
{
    static const std::vector<SPlainRow> rows = {
        {1, {7, 8, 10, 11, 30, 38, 42, 78, 79, 405, 413, 414}, L"ADC zero value", L"MSG_ADCZEROVALUE", 0, 0},
        {1, {17, 18, 46, 72, 73, 74}, L"X (0)", L"ID_MSGAPP_X0", 1, 0},
        {1, {19, 20, 70}, L"Multiply factor", L"ID_MSGAPP_MULTIPLYFACTOR", 1, 0},
        {1, {86, 98}, L"0th curve coefficient", L"MSG_CURVE0", 0, 0},
        {1, {999}, L"Minimum value", L"MSG_MINIMUM", 0, 0},
        {2, {0}, L"Max RPM value", L"MSG_MAXPRM", 0, 1},
        {2, {7}, L"Top value", L"ID_MSGAPP_TOPVALUE", 1, 0},
        {2, {8}, L"ADC bottom value", L"MSG_ADCBOTTOMVALUE", 0, 0},
        {2, {17, 18, 46, 72, 73, 74}, L"Y (0)", L"ID_MSGAPP_Y0", 1, 0},
        {2, {30}, L"Total potentiometer travel", L"ID_MSGAPP_TOTALPOTENTIOMETERTRAVEL", 1, 0},
        {2, {38}, L"Top value pressure sensor [bar]", L"ID_MSGAPP_TOPVALUEPRESSURESENSOR", 1, 0},
        {2, {86, 98}, L"1st curve coefficient", L"MSG_CURVE1", 0, 0},
        {2, {999}, L"Maximum value", L"MSG_MAXIMUM", 0, 0},
        {3, {8}, L"Bottom value", L"ID_MSGAPP_BOTTOMVALUE", 1, 0},
        {3, {17, 18, 46, 72, 73, 74}, L"X (1)", L"ID_MSGAPP_X1", 1, 0},
        {3, {30}, L"SENSOR total travel counts", L"MSG_SENSORTOTALTRAVEL", 0, 0},
        {3, {38}, L"SENSOR top value", L"MSG_SENSORTOPVALUE", 0, 0},
        {3, {86, 98}, L"2nd curve coefficient", L"MSG_CURVE2", 0, 0},
        {4, {7, 8}, L"ADC top value", L"MSG_ADCTOPVALUE", 0, 0},
        {4, {17, 18, 46, 72, 73, 74}, L"Y (1)", L"ID_MSGAPP_Y1", 1, 0},
        {4, {38}, L"Multiply factor", L"ID_MSGAPP_MULTIPLYFACTOR", 1, 0},
        {4, {86, 98}, L"3rd curve coefficient", L"MSG_CURVE3", 0, 0},
        {5, {8}, L"Top value", L"ID_MSGAPP_TOPVALUE", 1, 0},
        {5, {86, 98}, L"4th curve coefficient", L"MSG_CURVE4", 0, 0},
    };
    return rows;
}

// These ids share the circumference and magnet count parameters, and ApplyParameter in the
// settings code lists the same three; a new wheel sensor has to be added in both places.
bool IsWheelSensor(int16_t id) { return id == 1 || id == 93 || id == 111; }

// The parameters of the wheel, shaft and engine-speed sensors whose earlier values stay in the
// swapped slots while P3 holds the unset mark.
void DescribeSwapped(SInfo& info, int32_t n, int16_t sensor, const float p[5], float lengthFactor, bool inches)
{
    // With the mark in P3 the current values are in P4 and P5 and the earlier ones in P1 and P2;
    // otherwise P1 and P2 are current. With P1 = 1900, P4 = 2000 and a length factor of 1,
    // parameter 1 shows 2000 and parameter 4 shows 1900 as the old value.
    const bool unset = p[2] == kPlmParameterUnset;
    const bool wheel = IsWheelSensor(sensor);
    switch (n)
    {
    case 1:
        // The division turns the stored circumference into the user's unit and ApplyParameter
        // multiplies by the same factor, so an edited value comes back as it was typed.
        if (sensor == 0)
            info.Set(unset ? p[3] : p[0], L"Number of pulses per engine revolution", L"MSG_MULTFACT", 0, 1);
        else if (wheel && inches)
            info.Set((unset ? p[3] : p[0]) / lengthFactor, L"Wheel circumference (inches):", L"MSGAPP_WCIRC_IN", 1);
        else if (wheel)
            info.Set((unset ? p[3] : p[0]) / lengthFactor, L"Wheel circumference (mm):", L"MSGAPP_WCIRC_MM", 1);
        break;
    case 2:
        if (wheel)
            info.Set(unset ? p[4] : p[1], L"Number of magnets (or teeth) per revolution", L"MSG_NUMMAGNETS", 1);
        else if (sensor == 77)
            info.Set(unset ? p[4] : p[1], L"Number of pulses per shaft revolution:", L"MSG_PULSESHAFT", 1);
        break;
    case 3:
        // The mark itself is never shown: 1 stands for "modified".
        if (sensor == 0 || sensor == 77 || wheel)
            info.Set(unset ? 1.0f : p[2], L"Modified value", L"MSG_MODIFVAL", 0, sensor == 0 ? 1 : 0);
        break;
    case 4:
        if (sensor == 0 && unset)
            info.Set(p[0], L"Old value for RPM pulses", L"MSG_OLDRPM", 0, 1);
        else if (sensor == 0)
            info.engine = 1;
        else if (wheel && unset)
            info.Set(p[0] / lengthFactor, L"Old value for wheel circumference", L"MSG_OLDCIRC");
        break;
    case 5:
        if (sensor == 0)
            info.engine = 1;
        else if (wheel && unset)
            info.Set(p[1], L"Old value for magnets number", L"MSG_OLDWHEELPULSE");
        else if (sensor == 77 && unset)
            info.Set(p[1], L"Old value for shaft pulses", L"MSG_OLDSHAFT");
        break;
    default: break;
    }
}
} // namespace

// All outputs are written on every path. Without a record, or with a number outside 1 to 5, they
// describe an unused parameter and the result is 0.
float CPLMMisura::GetParameterInfo(int32_t number, uint8_t& flag1, uint8_t& flag2, uint8_t& flag3, std::wstring& label,
                                   std::wstring& key) const
{
    SInfo info;
    const uint8_t* rec = LiveChannelRecord();
    if (rec && number >= 1 && number <= 5)
    {
        float p[5];
        for (int i = 0; i < 5; ++i)
            p[i] = plm::Get<float>(rec, plm::chan::kSensorParams + 4 * i);
        const int16_t sensor = plm::Get<int16_t>(rec, plm::chan::kSensorId);
        // Set before the sensor is looked at, so a sensor without any rule still returns its
        // stored number.
        info.value = p[number - 1];
        if (sensor == 90)
        {
            // A table of points: each parameter holds two 16-bit values, in storage order.
            const uint8_t* words = rec + plm::chan::kSensorParams + 4 * (number - 1);
            // Parameter 3 starts 8 bytes into the block and holds points 4 and 5, shown as "[4] a
            // - [5] b".
            const int32_t first = 2 * number - 2;
            // Clears the default label and key, as well as the raw float, which has no meaning
            // when the four bytes are two integers.
            info.Set(0.0f, L"", L"");
            FormatWString(info.label, L"[%d] %d - [%d] %d", first, static_cast<int32_t>(plm::Get<uint16_t>(words, 0)),
                          first + 1, static_cast<int32_t>(plm::Get<uint16_t>(words, 2)));
        }
        else if (sensor == 0 || sensor == 77 || IsWheelSensor(sensor))
        {
            const IUserUnitOfMeasureManager* units = Units();
            // Without a units profile the wheel circumference is labelled in millimetres.
            // UserLengthFactor is never 0, so DescribeSwapped can divide by it.
            const bool inches = units && *units->GetDistanceImperialPtr() == 1;
            DescribeSwapped(info, number, sensor, p, UserLengthFactor(), inches);
        }
        // Runs for every sensor, including those handled above: parameter 2 of sensor 0, for one,
        // gets its label only here.
        for (const SPlainRow& row : PlainRows())
            if (row.number == number && std::find(row.sensors.begin(), row.sensors.end(), sensor) != row.sensors.end())
                info.Set(p[number - 1], row.label, row.key, row.editable, row.engine);
    }
    flag1 = info.editable;
    // No sensor sets the second flag.
    flag2 = 0;
    flag3 = info.engine;
    label = info.label;
    key = info.key;
    return info.value;
}

// The five numbered forms differ only in the number they pass on, so any change of behaviour
// belongs in GetParameterInfo.
float CPLMMisura::GetParameterInfo_1(uint8_t& flag1, uint8_t& flag2, uint8_t& flag3, std::wstring& label,
                                     std::wstring& key) const
{
    return GetParameterInfo(1, flag1, flag2, flag3, label, key);
}
float CPLMMisura::GetParameterInfo_2(uint8_t& flag1, uint8_t& flag2, uint8_t& flag3, std::wstring& label,
                                     std::wstring& key) const
{
    return GetParameterInfo(2, flag1, flag2, flag3, label, key);
}
float CPLMMisura::GetParameterInfo_3(uint8_t& flag1, uint8_t& flag2, uint8_t& flag3, std::wstring& label,
                                     std::wstring& key) const
{
    return GetParameterInfo(3, flag1, flag2, flag3, label, key);
}
float CPLMMisura::GetParameterInfo_4(uint8_t& flag1, uint8_t& flag2, uint8_t& flag3, std::wstring& label,
                                     std::wstring& key) const
{
    return GetParameterInfo(4, flag1, flag2, flag3, label, key);
}
float CPLMMisura::GetParameterInfo_5(uint8_t& flag1, uint8_t& flag2, uint8_t& flag3, std::wstring& label,
                                     std::wstring& key) const
{
    return GetParameterInfo(5, flag1, flag2, flag3, label, key);
}
