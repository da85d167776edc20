/*
 * Keeps the user's unit choices in the profile and the numbers derived from them in step. Lookups
 * read a code's Default entry, then ask GetFunzioni() for the unit's spelling, its decimals or its
 * conversion. InitUnitSystems decides between metric and imperial for distance and speed and
 * passes the result to the SetDistanceSystem and SetSpeedSystem setters, which rewrite entries of
 * the other system, refresh factors and formats and empty the cached texts. The text getters fill
 * those caches again from the profile on the next call. SetUserUnit writes the profile before it
 * switches a system, because the switch reads the entry back.
 */
#include "kel-lib-utils/src/units/UserUnitsOfMeasureManager/user-units-and-ndec-per-fid.h"

#include "kel-lib-funzioni/src/funzioni.h"
#include "kel-lib-gettext-2/src/Engine.h"
#include "kel-lib-util-func/src/text/format-string.h"
#include "kel-lib-util-func/src/text/text-conversion.h"
#include "kel-lib-utils/src/units/UnitProfile/UnitProfile.h"
#include "kel-lib-utils/src/units/UnitProfile/unit-conversion.h"
#include "logging/log.h"

#include <algorithm>
#include <cmath>
#include <cwchar>

namespace
{
// The low seven bits of a code give its quantity; GetUserUnitDisplay and GetAutoCalValue mask with
// 0x7F to get it. Codes below 128 are therefore plain quantities.
constexpr FID kFidDistance = 8;
constexpr FID kFidPosition = 12;
constexpr FID kFidPressure = 14;
constexpr FID kFidSpeed = 16;
constexpr FID kFidTemperature = 17;
constexpr FID kFidVelocity = 20;
// Under the 0x7F mask this code and the next two all leave 12, the position code: 6540 = 51 * 128
// + 12.
constexpr FID kFidPositionAccuracy = 6540; // position, accuracy
constexpr FID kFidShockPosition = 10636;   // position, shock
constexpr FID kFidRideHeight = 10764;      // position, ride height
constexpr FID kFidAltitude = 263;          // coordinate, altitude
// 5640 = 44 * 128 + 8, so the mask leaves the distance code, the one FormatOdometer converts with.
constexpr FID kFidTotalOdometer = 5640;    // distance, total odometer

// Passed as the channel to reach a code's Default entry instead of the entry of one channel.
const std::string kNoChannel;

// A text shorter than the word does not match, because compare then sees the whole text against a
// longer word.
bool BeginsWith(const std::wstring& text, const wchar_t* word) { return text.compare(0, std::wcslen(word), word) == 0; }

// The code's Default entry in the profile, or what the profile falls back on (`exact` false).
struct SDefaultEntry
{
    std::string unit;
    uint8_t decimals = 0;
    // When false, unit and decimals can still hold fallback values, so callers test this before
    // they treat them as the user's own.
    bool exact = false;
};
SDefaultEntry ReadDefaultEntry(CUnitProfile& profile, FID fid)
{
    SDefaultEntry entry;
    entry.exact = profile.ReadUnitAndDecimals(fid, kNoChannel, entry.unit, entry.decimals);
    return entry;
}

// The unit of the code's Default entry as the unit table spells it; the fallback shows only when
// the profile has no unit at all.
std::wstring UserUnitOf(CUnitProfile& profile, FID fid, const std::wstring& fallback)
{
    std::wstring unit = fallback;
    const SDefaultEntry stored = ReadDefaultEntry(profile, fid);
    // An exact entry replaces the fallback even if its unit is empty; an inexact one does so only
    // when it brings a unit.
    if (stored.exact || !stored.unit.empty())
        unit = Utf8ToWString(stored.unit);
    std::wstring out;
    // The lookup comes last so that a fallback gets the table's spelling too.
    GetFunzioni()->GetUnitText(out, fid, unit);
    return out;
}

// Passes -1 when there is no exact entry. The stored byte is widened to int first, so a stored 255
// stays different from -1.
int UserDecimalsOf(CUnitProfile& profile, FID fid, const std::wstring& unit)
{
    const SDefaultEntry stored = ReadDefaultEntry(profile, fid);
    return GetFunzioni()->GetUnitDecimals(fid, unit, stored.exact ? stored.decimals : -1);
}

// Logged as the caller's.
void LogBad(const klog::Site& caller, const wchar_t* message)
{
    // The message goes in as an argument, so a percent sign in it is not read as a format.
    LogMessage(klog::kUtils, klog::kError, caller, L"%s", message);
}
} // namespace

// ---- the manager ----------------------------------------------------------------------------

CUserUnitsOfMeasureMgr::CUserUnitsOfMeasureMgr() : CUserUnitsOfMeasureMgr(GetUnitProfile()) {}

// Construction can change the profile: InitUnitSystems rewrites entries that do not fit the system
// it finds.
CUserUnitsOfMeasureMgr::CUserUnitsOfMeasureMgr(CUnitProfile& unitProfile) : profile(&unitProfile) { InitUnitSystems(); }

IUserUnitOfMeasureManager* GetUserUnitsOfMeasureMgr()
{
    // A function-local static is built once, on the first call, even when several threads arrive
    // together. Callers must not delete the returned pointer.
    static CUserUnitsOfMeasureMgr manager;
    return &manager;
}

// Reloads the document alone. The cached factors, flags and texts keep their old values until
// InitUnitSystems or a system setter runs.
void CUserUnitsOfMeasureMgr::ReloadProfile() { profile->Reload(); }

// Derives the distance and speed state from the profile. Temperature and pressure are not derived
// here; their factors change only in their own setters.
void CUserUnitsOfMeasureMgr::InitUnitSystems()
{
    FID ignored = 0;
    GetDistanceSystem(ignored, distanceUnit, distanceMetric);
    // The setters take 1 for imperial, the reverse of the metric flags.
    SetDistanceSystem(distanceMetric ? 0 : 1);
    std::wstring unit;
    GetUserUnit(unit, kFidSpeed, std::wstring());
    // A unit that belongs to neither system counts as metric, as it does in GetDistanceSystem.
    speedMetric = !IsImperialUnit(unit);
    std::list<std::wstring> units;
    ListSystemUnits(kFidSpeed, units, speedMetric);
    SetSpeedSystem(speedMetric ? 0 : 1);
    // This is the first unit of the system in table order, not the user's own choice, and it is
    // empty when the table lists none.
    speedUnit = units.empty() ? std::wstring() : units.front();
}

void CUserUnitsOfMeasureMgr::RefreshUnitSystems() { InitUnitSystems(); }

void CUserUnitsOfMeasureMgr::ListProfileFids(std::vector<FID>& out)
{
    out.clear();
    profile->ListFids(out);
    // Sorting makes the result independent of the order of entries in the profile.
    std::sort(out.begin(), out.end());
}

void CUserUnitsOfMeasureMgr::ListUnits(FID fid, std::list<std::wstring>& out)
{
    out.clear();
    GetFunzioni()->ListUnitNames(fid, out);
}

// Unlike ListUnits, this passes the caller's list on without clearing it.
void CUserUnitsOfMeasureMgr::ListUnitTexts(FID fid, std::list<std::wstring>& out)
{
    GetFunzioni()->ListUnitNames(fid, out);
}

void CUserUnitsOfMeasureMgr::MapUnits(FID fid, std::map<std::wstring, std::wstring>& out)
{
    GetFunzioni()->MapUnitNames(fid, out, true);
}

std::wstring& CUserUnitsOfMeasureMgr::GetUnitTextOf(std::wstring& out, FID fid, const std::wstring& unit)
{
    // Built in a local, so out and unit may be the same string.
    std::wstring text;
    GetFunzioni()->GetUnitText(text, fid, unit);
    out = text;
    return out;
}

// UserUnitOf returns a new string before out is assigned, so out may also be the string passed as
// fallback.
std::wstring& CUserUnitsOfMeasureMgr::GetUserUnit(std::wstring& out, FID fid, const std::wstring& fallback)
{
    out = UserUnitOf(*profile, fid, fallback);
    return out;
}

std::wstring& CUserUnitsOfMeasureMgr::GetUserUnitDisplay(std::wstring& out, FID fid, const std::wstring& fallback)
{
    GetUserUnit(out, fid, fallback);
    // The test is on the quantity, so channel codes of quantities 17 and 30 get the degree sign as
    // well: 145 = 128 + 17 leaves 17.
    const uint32_t phi = fid & 0x7Fu;
    if (phi == 17 || phi == 30)
        out = AddDegreeSign(out);
    return out;
}

// Returns the system's first distance unit, so a user on "km" and one on "m" get the same text.
// The user's unit serves only to decide the system.
void CUserUnitsOfMeasureMgr::GetDistanceSystem(FID& fid, std::wstring& unit, bool& metric)
{
    fid = kFidDistance;
    std::vector<FID> fids;
    ListProfileFids(fids);
    std::wstring user;
    // Without a distance entry the speed entry decides, so "mph" makes distance imperial too.
    if (std::find(fids.begin(), fids.end(), kFidDistance) != fids.end())
        GetUserUnit(user, kFidDistance, std::wstring());
    else
        GetUserUnit(user, kFidSpeed, std::wstring());
    metric = !IsImperialUnit(user);
    std::list<std::wstring> units;
    ListSystemUnits(kFidDistance, units, metric);
    unit = units.empty() ? std::wstring() : units.front();
}

bool CUserUnitsOfMeasureMgr::GetOdometerUnit(FID& fid, std::wstring& unit, bool& metric, unsigned& decimals)
{
    fid = kFidTotalOdometer;
    const SDefaultEntry stored = ReadDefaultEntry(*profile, fid);
    // On false only fid has been written; the other outputs keep what the caller put in them.
    if (!stored.exact)
        return false;
    unit = Utf8ToWString(stored.unit);
    metric = !IsImperialUnit(unit);
    decimals = stored.decimals;
    return true;
}

void CUserUnitsOfMeasureMgr::FormatOdometer(double metres, std::wstring& out)
{
    FID fid = 0;
    std::wstring unit;
    bool metric = false;
    unsigned decimals = 0;
    GetOdometerUnit(fid, unit, metric, decimals);
    // The km to mi factor applied to metres gives thousandths of a mile, so the multiplication by
    // 0.001 below suits both systems.
    if (!metric)
        metres = ConvertRounded(kFidDistance, L"km", L"mi", &metres, true);
    std::wstring format;
    // The first pass builds the format itself: one decimal gives "%.1f", and 12345 metres then
    // prints as "12.3" in a metric setup.
    FormatWString(format, L"%%.%df", static_cast<int>(decimals));
    const float value = static_cast<float>(metres) * 0.001f;
    FormatWString(out, format.c_str(), static_cast<double>(value));
}

// The unit may differ from the stored one; the stored decimals are then judged against the unit
// passed in.
int CUserUnitsOfMeasureMgr::GetUserDecimals(FID fid, const std::wstring& unit)
{
    return UserDecimalsOf(*profile, fid, unit);
}

int CUserUnitsOfMeasureMgr::GetMaxDecimals(FID fid, const std::wstring& unit)
{
    return GetFunzioni()->GetUnitMaxDecimals(fid, unit);
}

int CUserUnitsOfMeasureMgr::GetMinDecimals(FID fid, const std::wstring& unit)
{
    return GetFunzioni()->GetUnitMinDecimals(fid, unit);
}

void CUserUnitsOfMeasureMgr::ListSystemUnits(FID fid, std::list<std::wstring>& out, bool metric)
{
    out.clear();
    GetFunzioni()->ListUnitNames(fid, out);
    // Removes the other system's units instead of picking this one's, so a unit in neither list,
    // such as "bar", stays in both results.
    out.remove_if([metric](const std::wstring& unit) { return metric ? IsImperialUnit(unit) : IsMetricUnit(unit); });
}

float CUserUnitsOfMeasureMgr::GetAutoCalValue(FID fid, const std::wstring& channel, const std::wstring& wanted)
{
    std::string stored;
    double value = 0;
    // A missing value and a stored zero look the same to the caller.
    if (!profile->ReadAutoCalValue(fid, WStringToUtf8(channel), stored, value))
        return 0.0f;
    // A value is only ever handed out in the unit asked for.
    const std::wstring storedUnit = Utf8ToWString(stored);
    // The comparison is on exact text. The conversion gets the quantity alone, so code 6540
    // converts as 12, a position.
    if (storedUnit != wanted)
        return static_cast<float>(ConvertUnitValue(value, static_cast<int>(fid & 0x7Fu), storedUnit, wanted));
    return static_cast<float>(value);
}

void CUserUnitsOfMeasureMgr::SetAutoCalValue(FID fid, const std::wstring& channel, const std::wstring& unit,
                                             float value)
{
    // The unit is stored beside the value because GetAutoCalValue needs it to convert later.
    profile->WriteAutoCalValue(fid, WStringToUtf8(channel), WStringToUtf8(unit), static_cast<double>(value));
}

void CUserUnitsOfMeasureMgr::SetUserUnit(FID fid, const std::wstring& unit)
{
    const int max = GetFunzioni()->GetUnitMaxDecimals(fid, unit);
    const int min = GetFunzioni()->GetUnitMinDecimals(fid, unit);
    const int d = ReadDefaultEntry(*profile, fid).decimals;
    // Carries the old decimals over to the new unit, clamped to its range: with 1 to 3 allowed, 0
    // becomes 1 and 5 becomes 3.
    const int decimals = d < min ? min : (d > max ? max : d);
    profile->WriteUnitAndDecimals(fid, kNoChannel, WStringToUtf8(unit), decimals);
    const int imperial = IsImperialUnit(unit) ? 1 : 0;
    // Must follow the write: SetDistanceSystem reads the entry to pick its factor, so a new "mi"
    // gives 1609.344 only if it is already stored. Other codes change their own entry and no
    // system.
    switch (fid)
    {
    case kFidSpeed: SetSpeedSystem(imperial); break;
    case kFidTemperature: SetTemperatureSystem(imperial); break;
    case kFidPressure: SetPressureSystem(imperial); break;
    case kFidDistance: SetDistanceSystem(imperial); break;
    default: break;
    }
}

void CUserUnitsOfMeasureMgr::SetUserDecimals(FID fid, const std::wstring& /*unit*/, int decimals)
{
    const SDefaultEntry stored = ReadDefaultEntry(*profile, fid);
    // The stored unit is written back unchanged, and the unit parameter is ignored. The mask keeps
    // the number within the one byte that is read back.
    profile->WriteUnitAndDecimals(fid, kNoChannel, stored.unit, decimals & 0xFF);
}

bool CUserUnitsOfMeasureMgr::GetDistanceUnit(std::wstring* out)
{
    if (out != nullptr)
        *out = distanceUnit;
    return distanceMetric;
}

bool CUserUnitsOfMeasureMgr::GetSpeedUnit(std::wstring* out)
{
    if (out != nullptr)
        *out = speedUnit;
    return speedMetric;
}

double CUserUnitsOfMeasureMgr::ConvertRounded(FID fid, const std::wstring& from, const std::wstring& to,
                                              const double* value, bool roundLarge)
{
    if (value == nullptr)
        return 0.0;
    SUnitRecord record{};
    GetFunzioni()->GetUnitConversion(record, fid, from, to);
    // An all-zero record means there is no conversion; the value comes back unrounded.
    if (record.scale == 0.0f && record.offset == 0.0f)
        return *value;
    const double scale = record.scale;
    const double y = scale * *value + static_cast<double>(record.offset);
    double whole = 0;
    const double fraction = std::modf(y, &whole);
    // Turns a negative zero from modf into a plain zero, which would otherwise print with a minus
    // sign.
    double r = whole == 0.0 ? 0.0 : whole;
    // A positive fraction is raised to the next ten-thousandth.
    if (fraction * 10000.0 > 1.0)
        r += std::floor(fraction * 10000.0 + 1.0) / 10000.0;
    // The test is on the whole part and strict, so 10.9 keeps its decimals while 11.2 becomes a
    // whole number.
    if (roundLarge && whole > 10.0)
    {
        const double h = std::fabs(r);
        // up and down differ only when h ends in exactly one half: 12.5 gives 13 and 12, while
        // 12.3 gives 12 for both.
        const double up = std::floor(h + 0.5);
        const double down = std::ceil(h - 0.5);
        r = h - *value / scale > up / scale - *value ? up : down;
    }
    return r;
}

double CUserUnitsOfMeasureMgr::ToBaseUnit(FID fid, const std::wstring& unit, double x)
{
    const SUnitRecord* record = GetFunzioni()->FindUnitRecord(fid, unit);
    if (record == nullptr)
        return x;
    // A zero scale cannot be inverted, so a fixed large number stands for the result instead of a
    // division by zero.
    if (record->scale == 0.0f)
        return 999999999.0;
    // Undoes FromBaseUnit, so the offset goes first: with scale 1.8 and offset 32, 212 gives 180 /
    // 1.8 = 100.
    return (x - static_cast<double>(record->offset)) / static_cast<double>(record->scale);
}

double CUserUnitsOfMeasureMgr::FromBaseUnit(FID fid, const std::wstring& unit, double x)
{
    const SUnitRecord* record = GetFunzioni()->FindUnitRecord(fid, unit);
    if (record == nullptr)
        return x;
    // Scale first, then offset: with scale 1.8 and offset 32, 100 gives 212.
    return x * static_cast<double>(record->scale) + static_cast<double>(record->offset);
}

const SUnitRecord* CUserUnitsOfMeasureMgr::GetUnitRecord(FID fid, const std::wstring& unit)
{
    // The result can be null, which ToBaseUnit and FromBaseUnit answer by leaving the number
    // alone.
    return GetFunzioni()->FindUnitRecord(fid, unit);
}

double CUserUnitsOfMeasureMgr::AutoScaleValue(std::wstring& unit, const std::wstring& given, const double* value,
                                              const double* second)
{
    if (value == nullptr)
        return 0.0;
    // The second value only steers the choice of unit: with 500 and 2000 the larger unit is
    // picked. A null second picks the smaller.
    const bool larger = second != nullptr && *second > *value;
    FID quantity = 0;
    if (given == L"m" || given == L"km")
    {
        quantity = kFidDistance;
        // A unit the caller has already filled in is kept; an empty one is chosen from the cached
        // distance system and handed back.
        if (unit.empty())
            unit = distanceMetric ? (larger ? L"km" : L"m") : (larger ? L"mi" : L"ft");
    }
    else if (given == L"km/h" || given == L"mph" || given == L"m/s" || given == L"ft/s")
    {
        quantity = kFidVelocity;
        if (unit.empty())
            unit = speedMetric ? (larger ? L"km/h" : L"m/s") : (larger ? L"mph" : L"ft/s");
    }
    // Equal units skip ConvertRounded, so the value keeps all its digits.
    if (unit == given)
        return *value;
    return ConvertRounded(quantity, unit, given, value, true);
}

bool CUserUnitsOfMeasureMgr::GetUserChannelUnit(FID fid, const std::wstring& channel, std::wstring& out)
{
    std::string unit;
    const bool exact = profile->ReadUnit(fid, WStringToUtf8(channel), unit);
    // Written even when the entry is not exact, so out can hold a fallback while the result is
    // false.
    out = Utf8ToWString(unit);
    return exact;
}

bool CUserUnitsOfMeasureMgr::GetUserChannelDecimals(FID fid, const std::wstring& channel, int& out)
{
    std::string unit;
    uint8_t decimals = 0;
    const bool exact = profile->ReadUnitAndDecimals(fid, WStringToUtf8(channel), unit, decimals);
    out = decimals;
    return exact;
}

bool CUserUnitsOfMeasureMgr::GetUserChannelDecimalsByte(FID fid, const std::wstring& channel, uint8_t& out)
{
    std::string unit;
    // The profile writes straight into the caller's byte; the unit is read only because the call
    // returns both.
    return profile->ReadUnitAndDecimals(fid, WStringToUtf8(channel), unit, out);
}

void CUserUnitsOfMeasureMgr::SetUserChannelUnitAndDecimals(FID fid, const std::wstring& channel,
                                                           const std::wstring& unit, int decimals)
{
    profile->WriteUnitAndDecimals(fid, WStringToUtf8(channel), WStringToUtf8(unit), decimals);
}

void CUserUnitsOfMeasureMgr::SetUserChannelUnit(FID fid, const std::wstring& channel, const std::wstring& unit)
{
    profile->WriteUnit(fid, WStringToUtf8(channel), WStringToUtf8(unit));
}

// Works on the document alone; the cached factors and texts are not refreshed.
void CUserUnitsOfMeasureMgr::ReloadAndSaveProfile()
{
    profile->Reload();
    profile->Save();
}

void CUserUnitsOfMeasureMgr::SaveProfile() { profile->Save(); }

// Tests the system, not the exact unit: "mi" stays "mi" when imperial is asked for, and "km"
// becomes "ft". An empty or unlisted unit counts as not imperial.
void CUserUnitsOfMeasureMgr::RewriteToSystem(FID fid, bool imperial, const char* imperialUnit, const char* metricUnit)
{
    std::string unit;
    profile->ReadUnit(fid, kNoChannel, unit);
    const bool isImperial = IsImperialUnit(Utf8ToWString(unit));
    if (imperial && !isImperial)
        profile->WriteUnit(fid, kNoChannel, imperialUnit);
    else if (!imperial && isImperial)
        profile->WriteUnit(fid, kNoChannel, metricUnit);
}

void CUserUnitsOfMeasureMgr::SetDistanceSystem(int imperial)
{
    // The getters take a non-empty cache as current, so all three must be emptied or they would
    // keep showing the old unit.
    distanceUnitLabel.clear();
    distanceUnitText.clear();
    distanceFormat.clear();
    std::string current;
    // Read before the rewrites below. A unit of the requested system survives them, so "mi" or
    // "km" still picks the right factor; any other text leads to the small unit.
    profile->ReadUnit(kFidDistance, kNoChannel, current);
    const bool toImperial = imperial != 0;
    RewriteToSystem(kFidDistance, toImperial, "ft", "m");
    RewriteToSystem(kFidPositionAccuracy, toImperial, "ft", "m");
    RewriteToSystem(kFidShockPosition, toImperial, "in", "mm");
    RewriteToSystem(kFidRideHeight, toImperial, "in", "mm");
    RewriteToSystem(kFidPosition, toImperial, "in", "mm");
    RewriteToSystem(kFidAltitude, toImperial, "ft", "m");
    if (toImperial)
    {
        // Metres per distance unit. A switch from "km" to imperial stores "ft", and current is not
        // "mi", so the factor is 0.3048 as needed.
        distanceFactor = current == "mi" ? 1609.344f : 0.3048f;
        kmPerMile = 1.609344f;
        smallLengthFactor = 25.4f;
        smallLengthFactorCopy = 25.4f;
        metresToFeet = 3.2808399f;
        feetToMetres = 0.3048f;
        smallLengthLabel = L"[inches]";
        smallLengthUnit = "in";
        smallLengthFormat = L"%.2f";
    }
    else
    {
        distanceFactor = current == "km" ? 1000.0f : 1.0f;
        kmPerMile = 1.0f;
        smallLengthFactor = 1.0f;
        smallLengthFactorCopy = 1.0f;
        metresToFeet = 1.0f;
        feetToMetres = 1.0f;
        smallLengthLabel = L"[mm]";
        smallLengthUnit = "mm";
        smallLengthFormat = L"%.0f";
    }
    // Taken after the branch so that it matches the new factor. That factor is one of four
    // positive constants, so the division is defined.
    distanceInverseFactor = 1.0f / distanceFactor;
    distanceImperial = imperial;
}

void CUserUnitsOfMeasureMgr::SetSpeedSystem(int imperial)
{
    speedUnitText.clear();
    const bool toImperial = imperial != 0;
    RewriteToSystem(kFidSpeed, toImperial, "mph", "km/h");
    // The speed and velocity codes hold separate entries and must move together, since both share
    // the factors below.
    RewriteToSystem(kFidVelocity, toImperial, "mph", "km/h");
    if (toImperial)
    {
        // Multiplies metres per second: 10 m/s gives about 22.37 mph, or 36 km/h in the metric
        // branch.
        speedFactor = 2.2369363f;
        // Feet per second to miles per hour, 3600 / 5280. The metric counterpart goes from m/s to
        // km/h.
        speedSmallToLarge = 0.6818182f;
        speedUnitCode = 203;
    }
    else
    {
        speedFactor = 3.6f;
        speedSmallToLarge = 3.6f;
        speedUnitCode = 201;
    }
    speedFormat = L"%.1f";
    speedInverseFactor = 1.0f / speedFactor;
    speedImperial = imperial;
}

void CUserUnitsOfMeasureMgr::SetTemperatureSystem(int imperial)
{
    temperatureUnitText.clear();
    const bool toImperial = imperial != 0;
    RewriteToSystem(kFidTemperature, toImperial, "F", "C");
    // A Celsius value is multiplied by the scale and then raised by the offset: 100 gives 212 in
    // Fahrenheit and stays 100 in metric.
    temperatureScale = toImperial ? 1.8f : 1.0f;
    temperatureOffset = toImperial ? 32.0f : 0.0f;
    temperatureUnitCode = toImperial ? 102 : 100;
    temperatureFormat = L"%.0f";
    temperatureImperial = imperial;
}

void CUserUnitsOfMeasureMgr::SetPressureSystem(int imperial)
{
    pressureUnitText.clear();
    const bool toImperial = imperial != 0;
    RewriteToSystem(kFidPressure, toImperial, "psi", "bar");
    // Multiplies bar: 2 bar gives about 29.01 psi.
    pressureFactor = toImperial ? 14.5039f : 1.0f;
    // A psi number is about 14.5 times the bar number, so one decimal less still shows a similar
    // resolution.
    pressureFineFormat = toImperial ? L"%.2f" : L"%.3f";
    pressureCoarseFormat = toImperial ? L"%.0f" : L"%.1f";
    pressureImperial = imperial;
}

const std::string* CUserUnitsOfMeasureMgr::GetSpeedUnitText()
{
    // Read on first use and after SetSpeedSystem has emptied it. If the profile gives an empty
    // unit, the read is repeated on the next call.
    if (speedUnitText.empty())
    {
        uint8_t decimals = 0;
        profile->ReadUnitAndDecimals(kFidSpeed, kNoChannel, speedUnitText, decimals);
    }
    return &speedUnitText;
}

const std::string* CUserUnitsOfMeasureMgr::GetTemperatureUnitText()
{
    if (temperatureUnitText.empty())
        profile->ReadUnit(kFidTemperature, kNoChannel, temperatureUnitText);
    return &temperatureUnitText;
}

const std::string* CUserUnitsOfMeasureMgr::GetPressureUnitText()
{
    if (pressureUnitText.empty())
        profile->ReadUnit(kFidPressure, kNoChannel, pressureUnitText);
    return &pressureUnitText;
}

const std::wstring* CUserUnitsOfMeasureMgr::GetDistanceUnitText()
{
    if (distanceUnitText.empty())
    {
        std::string unit;
        profile->ReadUnit(kFidDistance, kNoChannel, unit);
        distanceUnitText = Utf8ToWString(unit);
    }
    return &distanceUnitText;
}

const std::wstring* CUserUnitsOfMeasureMgr::GetDistanceUnitLabel()
{
    // Built on GetDistanceUnitText, which fills its own cache first: "km" gives "[km]".
    if (distanceUnitLabel.empty())
        distanceUnitLabel = L"[" + *GetDistanceUnitText() + L"]";
    return &distanceUnitLabel;
}

uint8_t CUserUnitsOfMeasureMgr::DefaultEntryDecimals(FID fid) { return ReadDefaultEntry(*profile, fid).decimals; }

const std::wstring* CUserUnitsOfMeasureMgr::GetDistanceFormat()
{
    // Two decimals give "%.2f"; the doubled percent sign survives the first formatting as a single
    // one.
    if (distanceFormat.empty())
        FormatWString(distanceFormat, L"%%.%df", static_cast<int>(DefaultEntryDecimals(kFidDistance)));
    return &distanceFormat;
}

void CUserUnitsOfMeasureMgr::FormatDistance(std::wstring& out, double x)
{
    // Near-zero values are written by hand, because a tiny negative one would print as "-0.00".
    // The negated test sends a NaN to the ordinary formatting.
    if (!(x > -1e-6 && x < 1e-6))
    {
        FormatWString(out, GetDistanceFormat()->c_str(), x);
        return;
    }
    const int n = DefaultEntryDecimals(kFidDistance);
    out = L"0";
    // Two decimals give "0.00"; with none the point is left out as well.
    if (n > 0)
        out += L"." + std::wstring(static_cast<size_t>(n), L'0');
}

// ---- one measure's units and decimals -------------------------------------------------------

CUserUnitsAndNDecPerFID::CUserUnitsAndNDecPerFID(IFunzioni* facade, FID code) : funzioni(facade), fid(code) { Init(); }

// The unit is taken as given, without a check against the available list. An empty one is replaced
// by the default in Init.
CUserUnitsAndNDecPerFID::CUserUnitsAndNDecPerFID(IFunzioni* facade, FID code, const std::wstring& unit)
    : funzioni(facade), fid(code), unitaScelta(unit)
{
    Init();
}

void CUserUnitsAndNDecPerFID::Init()
{
    // With no facade the list stays empty, so IsAvailable rejects every unit afterwards.
    if (funzioni == nullptr)
        return;
    if (unitaScelta.empty())
        funzioni->GetDefaultUnitText(unitaScelta, fid);
    funzioni->ListUnitNames(fid, unitaDisponibili);
}

bool CUserUnitsAndNDecPerFID::IsAvailable(const std::wstring& unit) const
{
    return std::find(unitaDisponibili.begin(), unitaDisponibili.end(), unit) != unitaDisponibili.end();
}

void CUserUnitsAndNDecPerFID::SetUnitaScelta(const std::wstring& unit)
{
    // A refused unit is logged and the earlier choice stays.
    if (!IsAvailable(unit))
    {
        LogBad("CUserUnitsAndNDecPerFID::SetUnitaScelta", L"Bad unit requested");
        return;
    }
    unitaScelta = unit;
}

int CUserUnitsAndNDecPerFID::GetNumDecimaliMax(const std::wstring& unit)
{
    return funzioni != nullptr ? funzioni->GetUnitMaxDecimals(fid, unit) : 0;
}

int CUserUnitsAndNDecPerFID::GetNumDecimaliMin(const std::wstring& unit)
{
    return funzioni != nullptr ? funzioni->GetUnitMinDecimals(fid, unit) : 0;
}

int CUserUnitsAndNDecPerFID::GetNumDecimaliDefault(const std::wstring& unit)
{
    // The user's own number wins; the table is asked only for units without one.
    const auto it = decimaliPerUnita.find(unit);
    if (it != decimaliPerUnita.end())
        return it->second;
    if (funzioni != nullptr)
        return funzioni->GetUnitDefaultDecimals(fid, unit);
    LogBad("CUserUnitsAndNDecPerFID::GetNumDecimaliDefault", L"Bad data");
    return 0;
}

void CUserUnitsAndNDecPerFID::SetNumDecimaliDefault(const std::wstring& unit, int n)
{
    const char* function = "CUserUnitsAndNDecPerFID::SetNumDecimaliDefault";
    if (!IsAvailable(unit))
    {
        LogBad(function, L"Bad unit requested");
        return;
    }
    if (funzioni == nullptr)
    {
        LogBad(function, L"Bad data");
        return;
    }
    // With a maximum of 3, a request for 3 is stored and one for 4 is logged, leaving any earlier
    // number in place.
    if (n > GetNumDecimaliMax(unit))
    {
        LogBad(function, L"Bad ndec requested");
        return;
    }
    decimaliPerUnita[unit] = n;
}

// ---- automatic-calibration values -----------------------------------------------------------

float CUserAutoCalValuesPerChName::GetValue(const std::wstring& channel) const
{
    // Uses find because the index operator would insert a missing channel, which a const method
    // cannot do.
    const auto it = valuesByChannel.find(channel);
    return it != valuesByChannel.end() ? it->second : 0.0f;
}

void CUserAutoCalValuesPerChName::SetValue(const std::wstring& channel, float value)
{
    valuesByChannel[channel] = value;
}

// ---- free functions -------------------------------------------------------------------------

bool IsImperialUnit(const std::wstring& unit)
{
    // Prefixes let compound texts match as well. "F" is compared whole, so other units that begin
    // with that letter do not count.
    for (const wchar_t* word : {L"mph", L"mi", L"ft/s", L"ft", L"in", L"psi"})
        if (BeginsWith(unit, word))
            return true;
    return unit == L"F";
}

bool IsMetricUnit(const std::wstring& unit)
{
    for (const wchar_t* word : {L"km", L"m/s", L"m/min", L"cm", L"cm/s", L"mm"})
        if (BeginsWith(unit, word))
            return true;
    // "m" must be compared whole: as a prefix it would also match "mph" and "mi".
    return unit == L"km/h" || unit == L"m" || unit == L"C";
}

std::wstring AddDegreeSign(const std::wstring& unit)
{
    // The letters are capitals, so "cm" and "ft" stay as they are. A text that already has the
    // sign begins with it and does not get a second.
    if (!unit.empty() && (unit[0] == L'C' || unit[0] == L'F'))
        return L"\u00B0" + unit;
    return unit;
}

std::wstring StripDegreeSign(const std::wstring& text)
{
    if (!text.empty() && text[0] == L'\u00B0')
        return text.substr(1);
    return text;
}

std::wstring DecimalPlacesText(int n)
{
    // Negative numbers read as none.
    if (n <= 0)
        return gettext(L"no decimal place");
    if (n == 1)
        return gettext(L"1 decimal place");
    std::wstring text;
    // The translated text serves as the format, so a translation must keep its single %d.
    FormatWString(text, gettext(L"%d decimal places"), n);
    return text;
}

void RewriteProfileDefaults(CUnitProfile& profile)
{
    std::vector<FID> fids;
    // The codes are collected before the loop, so the writes in it cannot disturb the listing.
    profile.ListFids(fids);
    std::sort(fids.begin(), fids.end());
    for (FID fid : fids)
    {
        const std::wstring unit = UserUnitOf(profile, fid, std::wstring());
        // Resolved against the unit found just above, so the pair written back belongs together.
        const int decimals = UserDecimalsOf(profile, fid, unit);
        profile.WriteUnitAndDecimals(fid, kNoChannel, WStringToUtf8(unit), decimals);
    }
}
