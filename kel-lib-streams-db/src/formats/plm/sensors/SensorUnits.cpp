/*
 * Turns a PLM channel's sensor id, unit text and name into a measure code, and picks the unit text
 * and number format the channel is shown with. The code is built in three steps that fill one
 * SFidFields: the id may settle it outright, the unit text then names the quantity, and the name
 * adds object and position. A later step runs only while the code is not settled. Unit text and
 * format come from the sensor field where it decodes, and otherwise mostly from lists of ids. For
 * some sensors they follow the user's units when a units object is present.
 */
#include "kel-lib-streams-db/src/formats/plm/sensors/SensorUnits.h"

#include "kel-lib-streams-db/src/formats/plm/sensors/Sensori.h"
#include "kel-lib-util-func/src/text/format-string.h"
#include "kel-lib-util-func/src/text/string-utils.h"
#include "kel-lib-util-func/src/text/text-conversion.h"
#include "kel-lib-utils/src/units/UserUnitsOfMeasureManager/user-units-and-ndec-per-fid.h"
#include "logging/log.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>

namespace
{
bool IsOneOf(int32_t id, std::initializer_list<int32_t> ids)
{
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

bool IsOneOf(const std::wstring& text, std::initializer_list<const wchar_t*> texts)
{
    return std::any_of(texts.begin(), texts.end(), [&](const wchar_t* t) { return text == t; });
}

bool Contains(const std::wstring& text, const wchar_t* part) { return text.find(part) != std::wstring::npos; }

bool ContainsAny(const std::wstring& text, std::initializer_list<const wchar_t*> parts)
{
    return std::any_of(parts.begin(), parts.end(), [&](const wchar_t* p) { return Contains(text, p); });
}

// The sensor field's bytes up to the first NUL, never past its 10 bytes.
std::string FieldText(const uint8_t* field)
{
    if (!field)
    {
        return std::string();
    }
    const auto* end = std::find(field, field + kSensorFieldSize, uint8_t{0});
    return std::string(reinterpret_cast<const char*>(field), static_cast<size_t>(end - field));
}

// The degree sign followed by 'C' or 'F' somewhere in the text.
bool ContainsDegreeUnit(const std::wstring& text) { return Contains(text, L"\u00b0C") || Contains(text, L"\u00b0F"); }

// The code under construction, shared by the three steps. Zero means that a part has not been
// found, and a step may overwrite what an earlier one set. Only the three numbers go into the
// code; success is a side flag for GetPlmChannelFid.
struct SFidFields
{
    uint32_t phi = 0;
    uint32_t obj = 0;
    uint32_t pos = 0;
    bool success = false;
    FID Code() const { return MakeFid(phi, obj, pos); }
};

// A contains rule of step C: the first part found in the lowercased name sets OBJ and POS.
struct SNameRule
{
    std::initializer_list<const wchar_t*> parts;
    uint32_t obj;
    uint32_t pos;
};

// Takes the first rule that matches and ignores the rest, so the order of the rules decides
// between names that fit several. The return value tells that a rule matched, not that both parts
// were set.
bool ApplyNameRules(SFidFields& f, const std::wstring& lower, std::initializer_list<SNameRule> rules)
{
    for (const SNameRule& rule : rules)
    {
        if (ContainsAny(lower, rule.parts))
        {
            // A zero in the rule means no change: the suspension rules give only a position and
            // leave the object as it was.
            if (rule.obj)
            {
                f.obj = rule.obj;
            }
            if (rule.pos)
            {
                f.pos = rule.pos;
            }
            return true;
        }
    }
    return false;
}

// Tells GetPlmChannelFid whether the unit text was enough. Done skips the name rules altogether;
// Refine hands the quantity found so far to RefineByName.
enum class EStep
{
    Done,
    Refine,
};

// Step A: the codes fixed by sensor id. True when the id settles the code.
bool FixedFid(int32_t id, SFidFields& f)
{
    struct SFixed
    {
        std::initializer_list<int32_t> ids;
        FID fid;
    };
    static const SFixed kFixed[] = {
        {{0, 120}, 15},
        {{1, 2, 38, 50, 69, 93, 111, 121, 3001}, 16},
        {{10, 3003}, 4483},
        {{11, 79}, 4611},
        {{78, 3004}, 4355},
        {{12, 58, 500, 505}, 30},
        {{19}, 196625},
        {{20}, 262289},
        {{21, 54, 81, 82, 85, 88, 100, 107, 302, 327}, 4241},
        {{22, 55}, 2961},
        {{45, 75}, 65553},
        {{83, 328}, 32913},
        {{27}, 3460},
        {{3005}, 5252},
        {{3006}, 1668},
        {{42, 3007}, 4613},
        {{31}, 1422},
        {{32, 84, 329}, 2958},
        {{34, 35, 87, 94, 97, 330}, 32910},
        {{44, 90, 99, 130}, 31},
        {{68, 76}, 405},
        {{245}, 27},
    };
    for (const SFixed& row : kFixed)
    {
        if (IsOneOf(id, row.ids))
        {
            f.phi = FidPhi(row.fid);
            f.obj = FidObj(row.fid);
            f.pos = FidPos(row.fid);
            return true;
        }
    }
    // These ids fix only the quantity, so the result is still false and the later steps run. A
    // known unit text replaces the quantity; with an unknown one it stays and selects the name
    // rules. Id 3 with an unlisted unit and the name "Oil" gives temperature with the oil object.
    if (IsOneOf(id, {3, 4, 5, 6, 13, 14, 15, 16, 23, 24, 57, 59, 60, 61, 80, 91, 92, 95, 96, 122, 123}))
    {
        f.phi = FID_PHI_TEMPERATURE;
    }
    else if (IsOneOf(id, {9, 33, 52, 53, 56, 72, 73, 74, 89, 103, 117, 124}))
    {
        f.phi = FID_PHI_PRESSURE;
    }
    return false;
}

// Step B: the quantity by the unit text.
EStep ClassifyByUnit(const std::wstring& unit, const std::wstring& name, const std::wstring& lower, SFidFields& f)
{
    auto set = [&](uint32_t phi, EStep then) {
        f.phi = phi;
        return then;
    };
    if (unit == L"rpm")
    {
        // A speed in rpm is the engine's only if the name is exactly "rpm" or contains "eng", in
        // either case of letters; "Wheel rpm" becomes an angular rate instead.
        return set(lower == L"rpm" || Contains(lower, L"eng") ? FID_PHI_RPM : FID_PHI_ANGLE_SEC_RATIO, EStep::Done);
    }
    if (unit == L"%")
    {
        return set(FID_PHI_PERCENT, EStep::Refine);
    }
    if (unit == L"#")
    {
        return set(FID_PHI_NUMBER, EStep::Refine);
    }
    if (unit == L"g")
    {
        return set(FID_PHI_ACCELERATION, EStep::Refine);
    }
    if (IsOneOf(unit, {L"deg", L"rad"}))
    {
        return set(FID_PHI_ANGLE, EStep::Refine);
    }
    if (IsOneOf(unit, {L"A", L"Amp", L"amp", L"amps"}))
    {
        return set(FID_PHI_CURRENT, EStep::Done);
    }
    if (IsOneOf(unit, {L"deg/s", L"rad/s"}))
    {
        return set(FID_PHI_ANGLE_SEC_RATIO, EStep::Done);
    }
    if (unit == L"%/sec")
    {
        return set(FID_PHI_PERCENT_SEC_RATIO, EStep::Done);
    }
    if (unit == L"A/F")
    {
        f.obj = FID_OBJ_RATIO;
        return set(FID_PHI_LAMBDA, EStep::Done);
    }
    if (unit == L"lambda")
    {
        f.obj = FID_OBJ_LAMBDA;
        return set(FID_PHI_LAMBDA, EStep::Done);
    }
    // This unit counts as a magnetic field only with "magn" in the name. Otherwise no later test
    // matches it and the quantity from the sensor id, if any, is kept.
    if (unit == L"mG" && Contains(lower, L"magn"))
    {
        return set(FID_PHI_MAGNETIC_FIELD, EStep::Refine);
    }
    if (IsOneOf(unit, {L"mm", L"in"}))
    {
        return set(FID_PHI_POSITION, EStep::Refine);
    }
    if (IsOneOf(unit, {L"mm/s", L"in/s", L"cm/s", L"m/s"}))
    {
        return set(FID_PHI_VELOCITY, EStep::Refine);
    }
    if (IsOneOf(unit, {L"bar", L"PSI", L"psi", L"mbar", L"kPa", L"inHg", L"inHG", L"mmHg", L"mmHG"}))
    {
        return set(FID_PHI_PRESSURE, EStep::Refine);
    }
    if (IsOneOf(unit, {L"l", L"gal", L"UKgal", L"USgal"}))
    {
        return set(FID_PHI_VOLUME, EStep::Done);
    }
    if (IsOneOf(unit, {L"ms", L"s", L"msec", L"sec", L"Sec"}))
    {
        return set(FID_PHI_TIME, EStep::Done);
    }
    if (IsOneOf(unit, {L"km/h", L"mph"}))
    {
        return set(FID_PHI_SPEED, EStep::Refine);
    }
    if (IsOneOf(unit, {L"C", L"F", L"\u00b0C", L"\u00b0F"}))
    {
        return set(FID_PHI_TEMPERATURE, EStep::Refine);
    }
    if (IsOneOf(unit, {L"mV", L"V", L"Volt", L"Volts"}))
    {
        return set(FID_PHI_VOLTAGE, EStep::Refine);
    }
    if (IsOneOf(unit, {L"km", L"mi", L"Miles"}))
    {
        return set(FID_PHI_DISTANCE, EStep::Done);
    }
    if (IsOneOf(unit, {L"kW", L"KW", L"CV"}))
    {
        return set(FID_PHI_POWER, EStep::Done);
    }
    if (unit == L"Hz")
    {
        return set(FID_PHI_FREQUENCY, EStep::Done);
    }
    if (unit == L"Nm")
    {
        return set(FID_PHI_TORQUE, EStep::Done);
    }
    // Clears even a quantity that the sensor id had given, and Done makes the all-zero code a
    // settled one.
    if (unit == L"Unit")
    {
        return set(0, EStep::Done);
    }
    if (unit == L"On/Off")
    {
        return set(FID_PHI_NUMBER, EStep::Done);
    }
    // The containment tests come after every exact one: the lambda letter first, the degree last.
    if (Contains(unit, L"\u03bb"))
    {
        f.obj = FID_OBJ_LAMBDA;
        return set(FID_PHI_LAMBDA, EStep::Done);
    }
    if (ContainsDegreeUnit(unit))
    {
        return set(FID_PHI_TEMPERATURE, EStep::Refine);
    }
    (void)name;
    // An unknown unit changes nothing: the quantity is still the one from the sensor id, or 0,
    // which leads to the rules for names without a quantity.
    return EStep::Refine;
}

// The exact (lowercased) names that classify a channel without a quantity.
struct SExactName
{
    std::initializer_list<const wchar_t*> names;
    uint32_t phi;
    uint32_t obj;
};
// Consulted only while the quantity is 0, and the whole name must match. "BrakePressFR" without a
// known unit becomes a brake fluid pressure this way; with unit "bar" it reaches the pressure
// rules, where "brak" yields the same object.
const SExactName kGenericNames[] = {
    {{L"brakepressfr", L"brakepressrr"}, FID_PHI_PRESSURE, FID_OBJ_BRAKE_FLUID},
    {{L"gps_nsat"}, FID_PHI_NUMBER, FID_OBJ_SATELLITE},
    {{L"gps_posaccuracy"}, FID_PHI_POSITION, FID_OBJ_ACCURACY},
    {{L"gps_altitude"}, FID_PHI_COORDINATE, FID_OBJ_ALTITUDE},
};

// Step C. True when a rule (or the quantity's default) settles the code.
bool RefineByName(const std::wstring& unit, const std::wstring& lower, SFidFields& f)
{
    // The exact name overrides the quantity from the id or from a unit such as "#". The flag keeps
    // the channel settled even if the switch below finds nothing and returns false.
    if (lower == L"gear")
    {
        f.phi = FID_PHI_GEAR;
        f.success = true;
    }
    switch (f.phi)
    {
    case 0:
        // The switch has already chosen its case, so the angle rules are not applied after this
        // change of quantity. The function goes on to return false, and success carries the
        // result.
        if (lower == L"steeringangle")
        {
            f.phi = FID_PHI_ANGLE;
            f.obj = FID_OBJ_STEERING;
            f.success = true;
        }
        if (lower == L"tps")
        {
            f.obj = FID_OBJ_THROTTLE_LOAD;
            if (unit == L"%")
            {
                f.phi = FID_PHI_PERCENT;
            }
            else if (unit == L"deg")
            {
                f.phi = FID_PHI_ANGLE;
            }
            else if (unit == L"mm")
            {
                f.phi = FID_PHI_POSITION;
            }
            return true;
        }
        for (const SExactName& rule : kGenericNames)
        {
            if (IsOneOf(lower, rule.names))
            {
                f.phi = rule.phi;
                f.obj = rule.obj;
                return true;
            }
        }
        return false;
    case FID_PHI_PERCENT:
        return ApplyNameRules(f, lower,
                              {{{L"thr", L"tps"}, FID_OBJ_THROTTLE_LOAD, 0},
                               {{L"brak", L"brk"}, FID_OBJ_BRAKE_LOAD, 0},
                               {{L"clut"}, FID_OBJ_CLUTCH_ENGAGEMENT, 0}});
    case FID_PHI_PERCENT_SEC_RATIO:
    case FID_PHI_NUMBER: return true;
    case FID_PHI_ACCELERATION:
        // Words come before single letters because a letter can occur inside other words.
        // "LatAccMax" matches "lat" and gets Y; if "x" were tested first, the x of "max" would
        // make it X.
        return ApplyNameRules(f, lower,
                              {{{L"lat"}, FID_OBJ_Y, 0},
                               {{L"ver"}, FID_OBJ_Z, 0},
                               {{L"lon", L"line"}, FID_OBJ_X, 0},
                               {{L"x"}, FID_OBJ_X, 0},
                               {{L"y"}, FID_OBJ_Y, 0},
                               {{L"z"}, FID_OBJ_Z, 0}});
    case FID_PHI_ANGLE:
        return ApplyNameRules(f, lower,
                              {{{L"steer"}, FID_OBJ_STEERING, 0},
                               {{L"heading"}, FID_OBJ_HEADING, 0},
                               {{L"thr", L"tps"}, FID_OBJ_THROTTLE_LOAD, 0}});
    case FID_PHI_ANGLE_SEC_RATIO:
        return ApplyNameRules(f, lower,
                              {{{L"yaw"}, FID_OBJ_Z, 0},
                               {{L"roll"}, FID_OBJ_X, 0},
                               {{L"pitch"}, FID_OBJ_Y, 0},
                               {{L"x"}, FID_OBJ_X, 0},
                               {{L"y"}, FID_OBJ_Y, 0},
                               {{L"z"}, FID_OBJ_Z, 0}});
    case FID_PHI_POSITION:
        return ApplyNameRules(f, lower,
                              {{{L"thr", L"tps"}, FID_OBJ_THROTTLE_LOAD, 0},
                               {{L"brak", L"brk"}, FID_OBJ_BRAKE_LOAD, 0},
                               {{L"clut"}, FID_OBJ_CLUTCH_ENGAGEMENT, 0},
                               {{L"steer"}, FID_OBJ_STEERING, 0},
                               {{L"sus", L"sosp"}, 0, FID_POS_SUSPENSION}});
    case FID_PHI_PRESSURE:
        if (lower == L"poil")
        {
            f.obj = FID_OBJ_OIL;
            return true;
        }
        return ApplyNameRules(f, lower,
                              {{{L"wat", L"cool"}, FID_OBJ_WATER, 0},
                               {{L"oil"}, FID_OBJ_OIL, 0},
                               {{L"fuel"}, FID_OBJ_FUEL, 0},
                               {{L"brak", L"brk"}, FID_OBJ_BRAKE_FLUID, 0},
                               {{L"air", L"baro", L"intake", L"map"}, FID_OBJ_AIR, 0}});
    case FID_PHI_TEMPERATURE:
        if (lower == L"toil")
        {
            f.obj = FID_OBJ_OIL;
            return true;
        }
        if (lower == L"twat")
        {
            f.obj = FID_OBJ_WATER;
            return true;
        }
        // The only case with a default object: a temperature whose name matches nothing counts as
        // water. "cht" and "logger" do match, so they set a position and leave the object at 0.
        if (!ApplyNameRules(f, lower,
                            {{{L"wat", L"cool", L"ect"}, FID_OBJ_WATER, 0},
                             {{L"cht"}, 0, FID_POS_ENGINE},
                             {{L"oil"}, FID_OBJ_OIL, 0},
                             {{L"logger"}, 0, FID_POS_KELDEVICE},
                             {{L"exh", L"egt"}, FID_OBJ_AIR, FID_POS_EXHAUST},
                             {{L"air", L"intake"}, FID_OBJ_AIR, 0},
                             {{L"fuel"}, FID_OBJ_FUEL, 0}}))
        {
            f.obj = FID_OBJ_WATER;
        }
        return true;
    case FID_PHI_VELOCITY: return ApplyNameRules(f, lower, {{{L"sus", L"sosp"}, 0, FID_POS_SUSPENSION}});
    // A voltage is settled with or without a battery name, so the result of the rules is not used.
    case FID_PHI_VOLTAGE: ApplyNameRules(f, lower, {{{L"batt", L"exter"}, FID_OBJ_BATTERY, 0}}); return true;
    case FID_PHI_MAGNETIC_FIELD:
        return ApplyNameRules(f, lower, {{{L"x"}, FID_OBJ_X, 0}, {{L"y"}, FID_OBJ_Y, 0}, {{L"z"}, FID_OBJ_Z, 0}});
    default: return false;
    }
}
} // namespace

int GetPlmChannelFid(FID& out, int32_t sensorId, const std::wstring& unitText, const std::wstring& name)
{
    SFidFields f;
    if (FixedFid(sensorId, f))
    {
        out = f.Code();
        return 1;
    }
    std::wstring lower = name;
    ToLowerWString(lower);
    // The order matters: a Done from the unit text stops the evaluation, so RefineByName cannot
    // alter a code already settled, nor turn a channel named "gear" into a gear when its unit is,
    // say, "rpm".
    if (ClassifyByUnit(unitText, name, lower, f) == EStep::Done || RefineByName(unitText, lower, f))
    {
        out = f.Code();
        return 1;
    }
    out = f.Code();
    if (!f.success)
    {
        LogMessage(klog::kGlobal, klog::kNotice, klog::Site("CPLMMisura::GetFID"), L"GF %u OM %u PO %u - %s %s", f.phi,
                   f.obj, f.pos, unitText.c_str(), name.c_str());
    }
    return f.success ? 1 : 0;
}

// The caller's string is emptied first and stays empty when there is no database or the choice has
// no unit, so a text from an earlier call cannot show through.
std::wstring& CSensori::GetUnitTextForChoice(std::wstring& out, int32_t choiceCode) const
{
    out.clear();
    uint8_t unit = 0;
    if (database && database->FindUnitForChoice(choiceCode, unit))
    {
        std::string symbol;
        GetUnitSymbol(database->UnitSymbols(), symbol, unit);
        out = Utf8ToWString(symbol);
    }
    return out;
}

std::wstring& CSensori::GetUnitText(std::wstring& out, const std::wstring& name, const uint8_t* sensorField,
                                    int32_t sensorId) const
{
    (void)name;
    const SDecodedSensorField field(sensorField);
    const SSensorDefinition* definition = database ? database->FindDefinitionRow(sensorId) : nullptr;
    // A decoded field counts only together with a definition row, since the row's unit decides who
    // picks the unit: 20 takes the user's temperature unit, 30 the user's speed unit, any other
    // the choice in the field. Without a units object those two also use the field's choice.
    if (field.decoded && definition)
    {
        if (definition->unit == 20 && units)
        {
            return GetUnitTextForChoice(out, units->GetTemperatureUnitCode());
        }
        if (definition->unit == 30 && units)
        {
            return GetUnitTextForChoice(out, units->GetSpeedUnitCode());
        }
        return GetUnitTextForChoice(out, field.choiceCode);
    }
    if (IsOneOf(sensorId, {0, 77}))
    {
        out = L"rpm";
    }
    else if (IsOneOf(sensorId, {10, 11, 78, 79, 198, 405, 413, 414}))
    {
        out = L"g";
    }
    else if (sensorId == 42)
    {
        out = L"\u00b0/sec";
    }
    else if (IsOneOf(sensorId, {52, 53, 84, 87, 89, 94, 97}))
    {
        const std::string* text = units ? units->GetPressureUnitText() : nullptr;
        out = text ? Utf8ToWString(*text) : std::wstring();
    }
    else if (IsOneOf(sensorId, {67, 90, 99, 104}))
    {
        out = L"#";
    }
    else if (IsOneOf(sensorId, {68, 76}))
    {
        out = L"V";
    }
    else
    {
        // For the remaining ids the field itself is read as the unit text, in ANSI, and becomes
        // wide by way of UTF-8.
        out = Utf8ToWString(AnsiToUtf8(FieldText(sensorField)));
    }
    return out;
}

namespace
{
// The fixed decimals of a sensor whose field does not decode; the pressure rows take the user's
// pressure format with fixed decimals.
int32_t FixedDecimals(int32_t sensorId)
{
    if (IsOneOf(sensorId, {0, 5, 19, 20, 45, 55, 59, 60, 61, 75, 77, 81, 82, 83, 85, 88, 90, 91, 92, 95, 96, 99}))
    {
        return 0;
    }
    if (IsOneOf(sensorId, {1, 18, 38, 42, 67, 70, 73, 76, 93, -1}))
    {
        return 1;
    }
    if (IsOneOf(sensorId, {10, 11, 17, 72, 78, 79, 198, 405, 413, 414, 500}))
    {
        return 3;
    }
    // This list and the next hold the same pressure ids as FormatForSensor and serve as its
    // fallback when the user's pressure format is not available.
    if (IsOneOf(sensorId, {52, 53, 84, 89}))
    {
        return 1;
    }
    if (IsOneOf(sensorId, {87, 94, 97}))
    {
        return 3;
    }
    return 2;
}
} // namespace

std::wstring& CSensori::FormatForSensor(std::wstring& out, const std::wstring& name, const uint8_t* sensorField,
                                        int32_t sensorId) const
{
    (void)name;
    const SDecodedSensorField field(sensorField);
    if (field.decoded)
    {
        FormatWString(out, L"%%.%df", field.decimals);
        return out;
    }
    const std::wstring* pressure = nullptr;
    // A decoded field has returned by now, so the user's pressure format applies only to undecoded
    // ones. The id chooses between the coarse and the fine format; a null pointer leads on to the
    // fixed decimals, which give "%.1f" and "%.3f" for the two lists.
    if (IsOneOf(sensorId, {52, 53, 84, 89}))
    {
        pressure = units ? units->GetPressureCoarseFormatPtr() : nullptr;
    }
    else if (IsOneOf(sensorId, {87, 94, 97}))
    {
        pressure = units ? units->GetPressureFineFormatPtr() : nullptr;
    }
    if (pressure)
    {
        out = *pressure;
        return out;
    }
    FormatWString(out, L"%%.%df", FixedDecimals(sensorId));
    return out;
}

// Agrees with FormatForSensor except for undecoded pressure fields, where the user's format is not
// consulted and the result is 1 or 3.
int32_t CSensori::GetDecimalsForSensor(const uint8_t* sensorField, int32_t sensorId) const
{
    const SDecodedSensorField field(sensorField);
    if (field.decoded)
    {
        return field.decimals;
    }
    return FixedDecimals(sensorId);
}

namespace
{
using SensorText = std::wstring& (CSensori::*)(std::wstring&, const std::wstring&, const uint8_t*, int32_t) const;

// Both members must keep the same parameter list to fit the SensorText pointer, which is why they
// take a name that neither uses. The index only decides between a text and an empty result; the
// row's own data arrive in the other arguments.
std::wstring& ChannelText(SensorText text, const CSensori& sensori, std::wstring& out, int32_t index,
                          size_t channelCount, const std::string& name, const uint8_t* sensorField, int32_t sensorId)
{
    if (index < 0 || static_cast<size_t>(index) >= channelCount)
    {
        out.clear();
        return out;
    }
    return (sensori.*text)(out, AnsiToWString(name), sensorField, sensorId);
}
} // namespace

std::wstring& GetPlmChannelUnit(const CSensori& sensori, std::wstring& out, int32_t index, size_t channelCount,
                                const std::string& name, const uint8_t* sensorField, int32_t sensorId)
{
    return ChannelText(&CSensori::GetUnitText, sensori, out, index, channelCount, name, sensorField, sensorId);
}

std::wstring& GetPlmChannelFormat(const CSensori& sensori, std::wstring& out, int32_t index, size_t channelCount,
                                  const std::string& name, const uint8_t* sensorField, int32_t sensorId)
{
    return ChannelText(&CSensori::FormatForSensor, sensori, out, index, channelCount, name, sensorField, sensorId);
}

int32_t GetPlmSmoothingPasses(uint32_t filterWord)
{
    const int32_t low = static_cast<int32_t>(filterWord & 0x1Fu);
    // Sign-extends the 5 bits: 0x0F stays 15, 0x10 is 16 - 32 = -16 and 0x1F is 31 - 32 = -1.
    // Higher bits of the word have no effect.
    return low >= 16 ? low - 32 : low;
}

std::wstring GetPlmExpressionText(int32_t notExpressionWord, const std::string& expression)
{
    if (notExpressionWord != 0)
    {
        return std::wstring();
    }
    std::wstring out;
    // The expression is passed as an argument and not as the format, so a percent sign in it is
    // kept as a character.
    FormatWString(out, L"%s", Utf8ToWString(expression).c_str());
    return out;
}
