/*
 * Declares the manager as an interface with one final implementation, plus two small in-memory
 * holders and the unit-text helpers. The manager's constructor derives the unit systems, after
 * which callers read profile values by method or cached factors by pointer. The system setters
 * change those cached values in place, so a held pointer sees the new number without another call.
 * The two holders keep their own maps and do not touch the profile or the manager.
 */
#pragma once
// The user's units and decimals by measure code, over the units profile "units.xml": which unit
// and how many decimals to show for a channel, the user's unit system (metric or imperial) for
// distance, speed, temperature and pressure, and the factors, formats and labels that follow from
// those systems, ready for sample-conversion code to read through stable pointers.
//
// One process-wide manager (GetUserUnitsOfMeasureMgr). It takes no lock of its own: the profile
// guards its document, the manager's cached fields are used by one thread at a time.
#include "kel-lib-funzioni/src/measure-code.h"
#include "kel-lib-funzioni/src/unit-table.h"

#include <cstdint>
#include <list>
#include <map>
#include <string>
#include <vector>

// Only pointers and references to these two appear below, so their definitions are not needed
// here.
class CUnitProfile;
class IFunzioni;

// Getters marked const that return pointers give fixed addresses of fields. The non-const text
// getters fill their field on demand, so after a system change they must be called again: the
// setter empties the text behind the pointer.
class IUserUnitOfMeasureManager
{
public:
    virtual ~IUserUnitOfMeasureManager() = default;
    // Call RefreshUnitSystems afterwards if the cached distance and speed state must follow the
    // reloaded document.
    virtual void ReloadProfile() = 0;
    virtual void InitUnitSystems() = 0;
    // Replaces the content of out with the codes in ascending order.
    virtual void ListProfileFids(std::vector<FID>& out) = 0;
    virtual void ListUnits(FID fid, std::list<std::wstring>& out) = 0;
    virtual void ListUnitTexts(FID fid, std::list<std::wstring>& out) = 0;
    virtual void MapUnits(FID fid, std::map<std::wstring, std::wstring>& out) = 0;
    // Returns out itself, so the call can be used inside an expression.
    virtual std::wstring& GetUnitTextOf(std::wstring& out, FID fid, const std::wstring& unit) = 0;
    // The unit of the code's "Default" entry as the unit table spells it.
    virtual std::wstring& GetUserUnit(std::wstring& out, FID fid, const std::wstring& fallback) = 0;
    virtual std::wstring& GetUserUnitDisplay(std::wstring& out, FID fid, const std::wstring& fallback) = 0;
    // All three parameters are outputs. fid is the distance code even when the speed entry decided
    // the system.
    virtual void GetDistanceSystem(FID& fid, std::wstring& unit, bool& metric) = 0;
    // False means the code has no exact entry of its own; fid is set in both cases.
    virtual bool GetOdometerUnit(FID& fid, std::wstring& unit, bool& metric, unsigned& decimals) = 0;
    // The text is the number alone, in thousands of metres or in miles, without a unit.
    virtual void FormatOdometer(double metres, std::wstring& out) = 0;
    // The stored decimals of the code when its own entry has them and the unit allows them, else
    // the unit's default.
    virtual int GetUserDecimals(FID fid, const std::wstring& unit) = 0;
    // The upper limit that SetUserUnit clamps to; GetMinDecimals gives the lower.
    virtual int GetMaxDecimals(FID fid, const std::wstring& unit) = 0;
    virtual int GetMinDecimals(FID fid, const std::wstring& unit) = 0;
    // Units that belong to neither system are listed for both.
    virtual void ListSystemUnits(FID fid, std::list<std::wstring>& out, bool metric) = 0;
    // The stored value converted from its stored unit into the wanted one; 0 when none is stored.
    virtual float GetAutoCalValue(FID fid, const std::wstring& channel, const std::wstring& wanted) = 0;
    virtual void SetAutoCalValue(FID fid, const std::wstring& channel, const std::wstring& unit, float value) = 0;
    // For the speed, temperature, pressure and distance codes this also switches the whole system,
    // which can rewrite related entries: "ft" for distance turns a position entry in "mm" into
    // "in".
    virtual void SetUserUnit(FID fid, const std::wstring& unit) = 0;
    // The unit is not used; the decimals go to the Default entry with the unit already stored
    // there.
    virtual void SetUserDecimals(FID fid, const std::wstring& unit, int decimals) = 0;
    // Returns true for metric. Pass null to ask for the flag alone.
    virtual bool GetDistanceUnit(std::wstring* out) = 0;
    virtual bool GetSpeedUnit(std::wstring* out) = 0;
    virtual void RefreshUnitSystems() = 0;
    // A null value gives 0. With roundLarge, results whose whole part is above 10 become whole
    // numbers.
    virtual double ConvertRounded(FID fid, const std::wstring& from, const std::wstring& to, const double* value,
                                  bool roundLarge) = 0;
    // An unknown unit returns x unchanged, and so does FromBaseUnit.
    virtual double ToBaseUnit(FID fid, const std::wstring& unit, double x) = 0;
    virtual double FromBaseUnit(FID fid, const std::wstring& unit, double x) = 0;
    virtual const SUnitRecord* GetUnitRecord(FID fid, const std::wstring& unit) = 0;
    // unit is input and output: leave it empty to have one chosen for "m", "km" or the four speed
    // units. A null value returns 0 and leaves unit alone.
    virtual double AutoScaleValue(std::wstring& unit, const std::wstring& given, const double* value,
                                  const double* second) = 0;
    // In these three channel getters, false tells that the result is not the channel's own entry;
    // the output may still carry a fallback.
    virtual bool GetUserChannelUnit(FID fid, const std::wstring& channel, std::wstring& out) = 0;
    virtual bool GetUserChannelDecimals(FID fid, const std::wstring& channel, int& out) = 0;
    virtual bool GetUserChannelDecimalsByte(FID fid, const std::wstring& channel, uint8_t& out) = 0;
    virtual void SetUserChannelUnitAndDecimals(FID fid, const std::wstring& channel, const std::wstring& unit,
                                               int decimals) = 0;
    virtual void SetUserChannelUnit(FID fid, const std::wstring& channel, const std::wstring& unit) = 0;
    virtual void ReloadAndSaveProfile() = 0;
    virtual void SaveProfile() = 0;
    // Zero means metric and any other number imperial. Profile entries are rewritten as well, so
    // the call changes stored data and not just the cache.
    virtual void SetDistanceSystem(int imperial) = 0;
    virtual void SetSpeedSystem(int imperial) = 0;
    virtual void SetTemperatureSystem(int imperial) = 0;
    virtual void SetPressureSystem(int imperial) = 0;
    // Points to the number last passed to SetDistanceSystem, so test it against zero, not against
    // 1.
    virtual const int* GetDistanceImperialPtr() const = 0;
    virtual const int* GetSpeedImperialPtr() const = 0;
    virtual const int* GetTemperatureImperialPtr() const = 0;
    virtual const int* GetPressureImperialPtr() const = 0;
    // Multiply metres per second by this for the large speed unit; the inverse factor goes back.
    virtual const float* GetSpeedFactorPtr() const = 0;
    virtual const float* GetSpeedInverseFactorPtr() const = 0;
    // Metres in one distance unit: 1, 1000, 0.3048 or 1609.344.
    virtual const float* GetDistanceFactorPtr() const = 0;
    virtual const float* GetDistanceInverseFactorPtr() const = 0;
    // 1.609344 in the imperial system and 1 in the metric one, where multiplying by it changes
    // nothing.
    virtual const float* GetKmPerMilePtr() const = 0;
    // Scale and offset go together: degrees Celsius times the scale, plus the offset.
    virtual const float* GetTemperatureScalePtr() const = 0;
    virtual const float* GetTemperatureOffsetPtr() const = 0;
    virtual const float* GetPressureFactorPtr() const = 0;
    // Millimetres in one small length unit: 25.4 for inches, 1 for millimetres.
    virtual const float* GetSmallLengthFactorPtr() const = 0;
    virtual const std::string* GetSpeedUnitText() = 0;
    virtual const std::string* GetTemperatureUnitText() = 0;
    virtual const std::string* GetPressureUnitText() = 0;
    virtual const std::wstring* GetDistanceUnitLabel() = 0;
    virtual const std::wstring* GetDistanceUnitText() = 0;
    virtual const std::wstring* GetSmallLengthLabelPtr() const = 0;
    virtual const std::string* GetSmallLengthUnitPtr() const = 0;
    virtual const std::wstring* GetSpeedFormatPtr() const = 0;
    virtual const std::wstring* GetTemperatureFormatPtr() const = 0;
    virtual const std::wstring* GetPressureFineFormatPtr() const = 0;
    virtual const std::wstring* GetPressureCoarseFormatPtr() const = 0;
    // Cached until the next SetDistanceSystem, which empties it.
    virtual const std::wstring* GetDistanceFormat() = 0;
    virtual const std::wstring* GetSmallLengthFormatPtr() const = 0;
    virtual double MetresToUserDistance(double x) const = 0;
    // The format carries the stored decimals of the distance code. x is printed as given, so
    // convert it with MetresToUserDistance first if it is in metres.
    virtual void FormatDistance(std::wstring& out, double x) = 0;
    // Only the low byte counts: 0 gives 3, 255 gives 258 and 256 gives 3 again.
    virtual int PlusThree(unsigned a) const = 0;
    virtual int GetTemperatureUnitCode() const = 0;
    virtual int GetSpeedUnitCode() const = 0;
    // 3.2808399 in the imperial system and 1 in the metric one, so callers can multiply without
    // testing the system.
    virtual const float* GetMetresToFeetPtr() const = 0;
    virtual const float* GetFeetToMetresPtr() const = 0;
    virtual const float* GetSmallLengthFactorCopyPtr() const = 0;
    // Takes ft/s to mph or m/s to km/h: 22 ft/s gives about 15 mph.
    virtual const float* GetSpeedSmallToLargePtr() const = 0;
};

// Holds the profile by pointer and mirrors part of it in plain fields. The field defaults describe
// the metric system; the distance and speed ones are set again during construction, the
// temperature and pressure ones when their setters are first called.
class CUserUnitsOfMeasureMgr final : public IUserUnitOfMeasureManager
{
public:
    // Over the process-wide profile.
    CUserUnitsOfMeasureMgr();
    // Over the given profile, which must outlive the manager.
    explicit CUserUnitsOfMeasureMgr(CUnitProfile& profile);
    ~CUserUnitsOfMeasureMgr() override = default;
    // Callers keep pointers to fields of this object, and those pointers would not follow a copy.
    CUserUnitsOfMeasureMgr(const CUserUnitsOfMeasureMgr&) = delete;
    CUserUnitsOfMeasureMgr& operator=(const CUserUnitsOfMeasureMgr&) = delete;

    void ReloadProfile() override;
    void InitUnitSystems() override;
    void ListProfileFids(std::vector<FID>& out) override;
    void ListUnits(FID fid, std::list<std::wstring>& out) override;
    void ListUnitTexts(FID fid, std::list<std::wstring>& out) override;
    void MapUnits(FID fid, std::map<std::wstring, std::wstring>& out) override;
    std::wstring& GetUnitTextOf(std::wstring& out, FID fid, const std::wstring& unit) override;
    std::wstring& GetUserUnit(std::wstring& out, FID fid, const std::wstring& fallback) override;
    std::wstring& GetUserUnitDisplay(std::wstring& out, FID fid, const std::wstring& fallback) override;
    void GetDistanceSystem(FID& fid, std::wstring& unit, bool& metric) override;
    bool GetOdometerUnit(FID& fid, std::wstring& unit, bool& metric, unsigned& decimals) override;
    void FormatOdometer(double metres, std::wstring& out) override;
    int GetUserDecimals(FID fid, const std::wstring& unit) override;
    int GetMaxDecimals(FID fid, const std::wstring& unit) override;
    int GetMinDecimals(FID fid, const std::wstring& unit) override;
    void ListSystemUnits(FID fid, std::list<std::wstring>& out, bool metric) override;
    float GetAutoCalValue(FID fid, const std::wstring& channel, const std::wstring& wanted) override;
    void SetAutoCalValue(FID fid, const std::wstring& channel, const std::wstring& unit, float value) override;
    void SetUserUnit(FID fid, const std::wstring& unit) override;
    void SetUserDecimals(FID fid, const std::wstring& unit, int decimals) override;
    bool GetDistanceUnit(std::wstring* out) override;
    bool GetSpeedUnit(std::wstring* out) override;
    void RefreshUnitSystems() override;
    double ConvertRounded(FID fid, const std::wstring& from, const std::wstring& to, const double* value,
                          bool roundLarge) override;
    double ToBaseUnit(FID fid, const std::wstring& unit, double x) override;
    double FromBaseUnit(FID fid, const std::wstring& unit, double x) override;
    const SUnitRecord* GetUnitRecord(FID fid, const std::wstring& unit) override;
    double AutoScaleValue(std::wstring& unit, const std::wstring& given, const double* value,
                          const double* second) override;
    bool GetUserChannelUnit(FID fid, const std::wstring& channel, std::wstring& out) override;
    bool GetUserChannelDecimals(FID fid, const std::wstring& channel, int& out) override;
    bool GetUserChannelDecimalsByte(FID fid, const std::wstring& channel, uint8_t& out) override;
    void SetUserChannelUnitAndDecimals(FID fid, const std::wstring& channel, const std::wstring& unit,
                                       int decimals) override;
    void SetUserChannelUnit(FID fid, const std::wstring& channel, const std::wstring& unit) override;
    void ReloadAndSaveProfile() override;
    void SaveProfile() override;
    void SetDistanceSystem(int imperial) override;
    void SetSpeedSystem(int imperial) override;
    void SetTemperatureSystem(int imperial) override;
    void SetPressureSystem(int imperial) override;
    const int* GetDistanceImperialPtr() const override { return &distanceImperial; }
    const int* GetSpeedImperialPtr() const override { return &speedImperial; }
    const int* GetTemperatureImperialPtr() const override { return &temperatureImperial; }
    const int* GetPressureImperialPtr() const override { return &pressureImperial; }
    const float* GetSpeedFactorPtr() const override { return &speedFactor; }
    const float* GetSpeedInverseFactorPtr() const override { return &speedInverseFactor; }
    const float* GetDistanceFactorPtr() const override { return &distanceFactor; }
    const float* GetDistanceInverseFactorPtr() const override { return &distanceInverseFactor; }
    const float* GetKmPerMilePtr() const override { return &kmPerMile; }
    const float* GetTemperatureScalePtr() const override { return &temperatureScale; }
    const float* GetTemperatureOffsetPtr() const override { return &temperatureOffset; }
    const float* GetPressureFactorPtr() const override { return &pressureFactor; }
    const float* GetSmallLengthFactorPtr() const override { return &smallLengthFactor; }
    const std::string* GetSpeedUnitText() override;
    const std::string* GetTemperatureUnitText() override;
    const std::string* GetPressureUnitText() override;
    const std::wstring* GetDistanceUnitLabel() override;
    const std::wstring* GetDistanceUnitText() override;
    const std::wstring* GetSmallLengthLabelPtr() const override { return &smallLengthLabel; }
    const std::string* GetSmallLengthUnitPtr() const override { return &smallLengthUnit; }
    const std::wstring* GetSpeedFormatPtr() const override { return &speedFormat; }
    const std::wstring* GetTemperatureFormatPtr() const override { return &temperatureFormat; }
    const std::wstring* GetPressureFineFormatPtr() const override { return &pressureFineFormat; }
    const std::wstring* GetPressureCoarseFormatPtr() const override { return &pressureCoarseFormat; }
    const std::wstring* GetDistanceFormat() override;
    const std::wstring* GetSmallLengthFormatPtr() const override { return &smallLengthFormat; }
    // Divides by the metres per unit through the cached inverse: in "km" the factor is 1000, so
    // 5000 gives about 5.
    double MetresToUserDistance(double x) const override { return x * distanceInverseFactor; }
    void FormatDistance(std::wstring& out, double x) override;
    int PlusThree(unsigned a) const override { return static_cast<int>(a & 0xFFu) + 3; }
    int GetTemperatureUnitCode() const override { return temperatureUnitCode; }
    int GetSpeedUnitCode() const override { return speedUnitCode; }
    const float* GetMetresToFeetPtr() const override { return &metresToFeet; }
    const float* GetFeetToMetresPtr() const override { return &feetToMetres; }
    const float* GetSmallLengthFactorCopyPtr() const override { return &smallLengthFactorCopy; }
    const float* GetSpeedSmallToLargePtr() const override { return &speedSmallToLarge; }

private:
    // Rewrites the Default entry of the code to the system's unit when it holds the other's.
    void RewriteToSystem(FID fid, bool imperial, const char* imperialUnit, const char* metricUnit);
    // Includes the profile's fallback decimals, since it does not look at whether the entry is
    // exact.
    uint8_t DefaultEntryDecimals(FID fid);

    // These two flags and the two unit texts below are written by InitUnitSystems alone. The
    // system setters leave them as they are, so RefreshUnitSystems has to run to bring them up to
    // date.
    bool distanceMetric = false;
    bool speedMetric = false;
    std::wstring distanceUnit;
    std::wstring speedUnit;
    // The four flags hold the setter's argument as passed, with zero for metric. They are int
    // because their addresses are handed out as pointers to int.
    int distanceImperial = 0;
    int speedImperial = 0;
    int temperatureImperial = 0;
    int pressureImperial = 0;
    float speedFactor = 3.6f;
    float distanceFactor = 1.0f;
    // Kept as the reciprocal of distanceFactor; SetDistanceSystem changes both, and so must any
    // new code that sets one.
    float distanceInverseFactor = 1.0f;
    float speedInverseFactor = 1.0f / 3.6f;
    float kmPerMile = 1.0f;
    float temperatureScale = 1.0f;
    float temperatureOffset = 0.0f;
    float pressureFactor = 1.0f;
    float smallLengthFactor = 1.0f;
    // In this and the other lazily filled texts, empty means not read yet. A setter that changes
    // the unit has to clear them.
    std::string speedUnitText;
    std::string temperatureUnitText;
    std::string pressureUnitText;
    std::wstring distanceUnitLabel;
    std::wstring distanceUnitText;
    std::wstring smallLengthLabel = L"[mm]";
    std::string smallLengthUnit = "mm";
    std::wstring speedFormat = L"%.1f";
    std::wstring temperatureFormat = L"%.0f";
    std::wstring pressureFineFormat = L"%.3f";
    std::wstring pressureCoarseFormat = L"%.1f";
    // Starts empty because it depends on the stored decimals, which are read on first use.
    std::wstring distanceFormat;
    std::wstring smallLengthFormat = L"%.0f";
    int temperatureUnitCode = 100;
    int speedUnitCode = 201;
    float metresToFeet = 1.0f;
    float feetToMetres = 1.0f;
    // Receives the same number as smallLengthFactor whenever SetDistanceSystem runs, which the
    // constructor already does.
    float smallLengthFactorCopy = 25.4f;
    float speedSmallToLarge = 3.6f;
    // Not owned and not deleted here. Both constructors set it before InitUnitSystems uses it.
    CUnitProfile* profile = nullptr;
};

// The process-wide manager, built on first use over the process-wide profile.
IUserUnitOfMeasureManager* GetUserUnitsOfMeasureMgr();

// One measure's chosen unit and the decimals the user set per unit.
class IUserUnitsAndNDecPerFID
{
public:
    virtual ~IUserUnitsAndNDecPerFID() = default;
    virtual const std::wstring& GetUnitaScelta() const = 0;
    // A unit outside the available list is refused and logged; the earlier choice stays.
    virtual void SetUnitaScelta(const std::wstring& unit) = 0;
    // Gives 0 when there is no facade to ask, as does the minimum.
    virtual int GetNumDecimaliMax(const std::wstring& unit) = 0;
    virtual int GetNumDecimaliMin(const std::wstring& unit) = 0;
    // The number set by the user for this unit, else the table's default.
    virtual int GetNumDecimaliDefault(const std::wstring& unit) = 0;
    // Refuses a unit that is not available or a number above the unit's maximum, with a log entry
    // and no change.
    virtual void SetNumDecimaliDefault(const std::wstring& unit, int n) = 0;
};

// The available units are read once, at construction. Choices are checked against that list and
// kept in memory, apart from the units profile.
class CUserUnitsAndNDecPerFID final : public IUserUnitsAndNDecPerFID
{
public:
    // The facade may be null: the unit lists stay empty and the decimals come from the user alone.
    CUserUnitsAndNDecPerFID(IFunzioni* funzioni, FID fid);
    // An empty unit selects the code's default; any other text is accepted without a check.
    CUserUnitsAndNDecPerFID(IFunzioni* funzioni, FID fid, const std::wstring& unit);

    const std::wstring& GetUnitaScelta() const override { return unitaScelta; }
    void SetUnitaScelta(const std::wstring& unit) override;
    int GetNumDecimaliMax(const std::wstring& unit) override;
    int GetNumDecimaliMin(const std::wstring& unit) override;
    int GetNumDecimaliDefault(const std::wstring& unit) override;
    void SetNumDecimaliDefault(const std::wstring& unit, int n) override;
    const std::list<std::wstring>& GetUnitaDisponibili() const { return unitaDisponibili; }

private:
    void Init();
    // Compares exact text, so a unit in another spelling is not found.
    bool IsAvailable(const std::wstring& unit) const;

    // Borrowed, so it must outlive this object when it is not null.
    IFunzioni* funzioni;
    FID fid;
    std::wstring unitaScelta;
    // Holds only the units the user has set; a missing key sends GetNumDecimaliDefault to the
    // table.
    std::map<std::wstring, int> decimaliPerUnita;
    std::list<std::wstring> unitaDisponibili;
};

// Automatic-calibration values by channel name.
class IUserAutoCalValuesPerChName
{
public:
    virtual ~IUserAutoCalValuesPerChName() = default;
    // A channel without a value gives 0, the same as a stored zero.
    virtual float GetValue(const std::wstring& channel) const = 0;
    // A second value for the same channel replaces the first.
    virtual void SetValue(const std::wstring& channel, float value) = 0;
};

class CUserAutoCalValuesPerChName final : public IUserAutoCalValuesPerChName
{
public:
    // The name is only kept for GetName and plays no part in the lookups.
    explicit CUserAutoCalValuesPerChName(const std::wstring& name) : name(name) {}
    float GetValue(const std::wstring& channel) const override;
    void SetValue(const std::wstring& channel, float value) override;
    const std::wstring& GetName() const { return name; }

private:
    std::wstring name;
    std::map<std::wstring, float> valuesByChannel;
};

// The text begins with "mph", "mi", "ft/s", "ft", "in" or "psi", or is "F".
bool IsImperialUnit(const std::wstring& unit);
// The text begins with "km", "m/s", "m/min", "cm", "cm/s" or "mm", or is "km/h", "m" or "C".
bool IsMetricUnit(const std::wstring& unit);
// A degree sign in front of a unit that begins with 'C' or 'F'.
std::wstring AddDegreeSign(const std::wstring& unit);
// Undoes AddDegreeSign: removes one leading sign and returns other texts, the empty one included,
// unchanged.
std::wstring StripDegreeSign(const std::wstring& text);
// "no decimal place", "1 decimal place", "%d decimal places", translated.
std::wstring DecimalPlacesText(int n);
// Writes every quantity entry of the profile back with the unit and decimals it resolves to.
void RewriteProfileDefaults(CUnitProfile& profile);
