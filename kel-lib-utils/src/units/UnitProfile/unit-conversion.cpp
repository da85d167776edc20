/*
 * Converts values between units of the same physical quantity by way of a base unit. A quantity
 * has one map with the size of its units in the base unit and one with the inverses, so a
 * conversion factor is one entry of each multiplied together; temperature also needs an offset.
 * Macros generate the maps and functions per quantity word, and a table indexed by PHI leads to
 * the right ones. Unknown units and quantities leave the value unchanged instead of reporting an
 * error. The maps start empty, so EnsureUnitConversionMapsFilled has to run before the first
 * conversion; until then all lookups miss.
 */
#include "kel-lib-utils/src/units/UnitProfile/unit-conversion.h"

#include <mutex>

#include <initializer_list>
#include <utility>

// The word is pasted into the names: Speed gives SpeedUnitFactors and SpeedUnitInverseFactors. The
// same list drives the getters and the filling further down, so a word added to it also needs its
// own Fill function.
#define KEL_DEFINE_UNIT_MAPS(word)                                                                                     \
    UnitSizeMap word##UnitFactors;                                                                                     \
    UnitSizeMap word##UnitInverseFactors;
KEL_UNIT_QUANTITY_WORDS(KEL_DEFINE_UNIT_MAPS)
#undef KEL_DEFINE_UNIT_MAPS

UnitSizeMap TemperatureUnitOffsets;
// Holds the offsets of the target side with the sign already turned, so that
// ComputeTemperaturePairOffset only has to add.
UnitSizeMap TemperatureUnitNegatedOffsets;

namespace
{
using UnitSizes = std::initializer_list<std::pair<const wchar_t*, double>>;

// Sets the factors, then the inverse of every factor of the map.
void FillPair(UnitSizeMap& factors, UnitSizeMap& inverse, UnitSizes sizes)
{
    // Assignment replaces an existing entry, so filling a map again gives the same content. Sizes
    // must not be 0, because the second loop divides by them.
    for (const auto& [unit, size] : sizes)
        factors[unit] = size;
    for (const auto& [unit, size] : factors)
        inverse[unit] = 1.0 / size;
}

void ListKeys(const UnitSizeMap& map, std::vector<std::wstring>& out)
{
    out.clear();
    for (const auto& entry : map)
        out.push_back(entry.first);
}
} // namespace

// The getter looks up the source unit in the sizes and the target unit in the inverses. The list
// takes its names from the sizes alone, which is enough because FillPair gives both maps the same
// keys.
#define KEL_DEFINE_UNIT_FUNCTIONS(word)                                                                                \
    double Get##word##UnitFactor(const std::wstring& from, const std::wstring& to)                                     \
    {                                                                                                                  \
        return ComputeUnitPairFactor(word##UnitFactors, word##UnitInverseFactors, from, to);                           \
    }                                                                                                                  \
    void List##word##Units(std::vector<std::wstring>& out) { ListKeys(word##UnitFactors, out); }
KEL_UNIT_QUANTITY_WORDS(KEL_DEFINE_UNIT_FUNCTIONS)
#undef KEL_DEFINE_UNIT_FUNCTIONS

// Every converter but temperature's scales only.
#define KEL_DEFINE_SCALING_CONVERTER(word)                                                                             \
    double Convert##word##UnitValue(double value, const std::wstring& from, const std::wstring& to)                    \
    {                                                                                                                  \
        return value * Get##word##UnitFactor(from, to);                                                                \
    }
KEL_SCALING_WORDS(KEL_DEFINE_SCALING_CONVERTER)
#undef KEL_DEFINE_SCALING_CONVERTER

double GetTemperatureUnitOffset(const std::wstring& from, const std::wstring& to)
{
    return ComputeTemperaturePairOffset(TemperatureUnitFactors, TemperatureUnitOffsets, TemperatureUnitInverseFactors,
                                        TemperatureUnitNegatedOffsets, from, to);
}

double ConvertTemperatureUnitValue(double value, const std::wstring& from, const std::wstring& to)
{
    // The offset is expressed in the target unit, so it is added after the scaling. 212 F to C is
    // 212 x 0.5556 = 117.78, plus -17.78, which makes 100.
    const double factor = GetTemperatureUnitFactor(from, to);
    const double offset = GetTemperatureUnitOffset(from, to);
    return value * factor + offset;
}

double ComputeUnitPairFactor(const UnitSizeMap& factors, const UnitSizeMap& inverse, const std::wstring& from,
                             const std::wstring& to)
{
    // From km/h to mph this is 0.27778 x (1 / 0.44704), about 0.62137, so 100 km/h becomes 62.137
    // mph.
    const auto f = factors.find(from);
    const auto i = inverse.find(to);
    // One unknown name is enough to give the neutral factor. The caller cannot tell this from two
    // units of equal size, and names must match exactly, including case.
    if (f == factors.end() || i == inverse.end())
        return 1.0;
    return f->second * i->second;
}

double ComputeTemperaturePairOffset(const UnitSizeMap& factors, const UnitSizeMap& offsets, const UnitSizeMap& inverse,
                                    const UnitSizeMap& negatedOffsets, const std::wstring& from, const std::wstring& to)
{
    const auto f = factors.find(from);
    const auto o = offsets.find(from);
    const auto i = inverse.find(to);
    const auto n = negatedOffsets.find(to);
    // The offset falls back to 0 in the same cases in which the temperature factor falls back to
    // 1, provided the maps hold the same units; the value then passes through unchanged.
    if (f == factors.end() || o == offsets.end() || i == inverse.end() || n == negatedOffsets.end())
        return 0.0;
    // The source value goes to kelvin as (value + offset) x size, and from there to the target by
    // dividing by its size and subtracting its offset. This is the part that does not depend on
    // the value; dividing by the inverse gives the target's size. From C to F: (273.15 - 459.67 /
    // 1.8) x 1.8 = 32.
    return (o->second * f->second + n->second / i->second) * i->second;
}

// Rows by PHI: value converters, factor getters, offset getters.
const SUnitConversionTable UnitConversionTable = {
    {
        nullptr,                         // 0 undefined
        nullptr,                         // 1 percent
        nullptr,                         // 2 percent/sec
        ConvertAccelerationUnitValue,    // 3
        ConvertAngleUnitValue,           // 4
        ConvertAngularVelocityUnitValue, // 5
        nullptr,                         // 6 code
        nullptr,                         // 7 coordinate
        ConvertDistanceUnitValue,        // 8
        ConvertFrequencyUnitValue,       // 9
        ConvertMassFlowUnitValue,        // 10
        nullptr,                         // 11 number
        ConvertDistanceUnitValue,        // 12 position
        ConvertPowerUnitValue,           // 13
        ConvertPressureUnitValue,        // 14
        ConvertEngineRpmUnitValue,       // 15
        ConvertSpeedUnitValue,           // 16
        ConvertTemperatureUnitValue,     // 17
        ConvertTimeUnitValue,            // 18
        ConvertTorqueUnitValue,          // 19
        ConvertSpeedUnitValue,           // 20 velocity
        ConvertVoltageUnitValue,         // 21
        ConvertVolumeUnitValue,          // 22
        nullptr,                         // 23 volume on lap
        ConvertVolumeFlowUnitValue,      // 24
        nullptr,                         // 25 date
        nullptr,                         // 26 packet
        nullptr,                         // 27 current
        nullptr,                         // 28 custom
        nullptr,                         // 29 rpm/sec
        nullptr,                         // 30 lambda
        nullptr,                         // 31 gear
        nullptr,                         // 32 high voltage
        nullptr,                         // 33 brightness
        ConvertConsumptionUnitValue,     // 34
        ConvertEconomyUnitValue,         // 35
        ConvertGripUnitValue,            // 36
        ConvertMagneticFieldUnitValue,   // 37
        nullptr,                         // 38 high rpm
        nullptr,                         // 39 hour
        ConvertDensityUnitValue,         // 40
        ConvertForceUnitValue,           // 41
        nullptr,                         // 42 duration
        ConvertMassUnitValue,            // 43
        nullptr,                         // 44 boolean
        ConvertAreaUnitValue,            // 45
        ConvertSpringForceRateUnitValue, // 46
        ConvertDamperForceRateUnitValue, // 47
    },
    {
        nullptr,
        nullptr,
        nullptr,
        GetAccelerationUnitFactor,
        GetAngleUnitFactor,
        GetAngularVelocityUnitFactor,
        nullptr,
        nullptr,
        GetDistanceUnitFactor,
        GetFrequencyUnitFactor,
        GetMassFlowUnitFactor,
        nullptr,
        GetDistanceUnitFactor,
        GetPowerUnitFactor,
        GetPressureUnitFactor,
        GetEngineRpmUnitFactor,
        GetSpeedUnitFactor,
        GetTemperatureUnitFactor,
        GetTimeUnitFactor,
        GetTorqueUnitFactor,
        GetSpeedUnitFactor,
        GetVoltageUnitFactor,
        GetVolumeUnitFactor,
        nullptr,
        GetVolumeFlowUnitFactor,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        GetConsumptionUnitFactor,
        GetEconomyUnitFactor,
        GetGripUnitFactor,
        GetMagneticFieldUnitFactor,
        nullptr,
        nullptr,
        GetDensityUnitFactor,
        GetForceUnitFactor,
        nullptr,
        GetMassUnitFactor,
        nullptr,
        GetAreaUnitFactor,
        GetSpringForceRateUnitFactor,
        GetDamperForceRateUnitFactor,
    },
    {
        nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
        nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, GetTemperatureUnitOffset,
        nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
        nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
        nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
        nullptr, nullptr, nullptr,
    },
};

double ConvertUnitValue(double value, int phi, const std::wstring& from, const std::wstring& to)
{
    // A negative PHI turns into a very large unsigned number, so the single comparison rejects it
    // together with those past the end. A null entry marks a quantity that has no conversion.
    const unsigned index = static_cast<unsigned>(phi);
    if (index >= static_cast<unsigned>(kUnitQuantityCount) || UnitConversionTable.converters[index] == nullptr)
        return value;
    return UnitConversionTable.converters[index](value, from, to);
}

double ConvertUnitValueByFid(double value, const FID& fid, const std::wstring& from, const std::wstring& to)
{
    // The PHI is the low seven bits of the code; the other bits play no part in choosing the
    // converter. Values past the end of the table can still come out of the mask and are caught by
    // the call.
    return ConvertUnitValue(value, static_cast<int>(fid & 0x7Fu), from, to);
}

double GetUnitConversionFactor(int phi, const std::wstring& from, const std::wstring& to)
{
    const unsigned index = static_cast<unsigned>(phi);
    // The fallback of 1 here and of 0 in GetUnitConversionOffset are neutral, so value x factor +
    // offset agrees with ConvertUnitValue for quantities without a conversion too.
    if (index >= static_cast<unsigned>(kUnitQuantityCount) || UnitConversionTable.factors[index] == nullptr)
        return 1.0;
    return UnitConversionTable.factors[index](from, to);
}

double GetUnitConversionOffset(int phi, const std::wstring& from, const std::wstring& to)
{
    const unsigned index = static_cast<unsigned>(phi);
    if (index >= static_cast<unsigned>(kUnitQuantityCount) || UnitConversionTable.offsets[index] == nullptr)
        return 0.0;
    // Only row 17, temperature, has an entry here. The result is in the target unit and belongs
    // after the multiplication by the factor.
    return UnitConversionTable.offsets[index](from, to);
}

// The sizes of every unit in its quantity's base unit. Several lie next to, not on, the round
// figure they stand for; they are kept as they are so that conversions give the same digits as
// the values stored and shown with them.
void FillDistanceUnitMaps()
{
    // The base is the metre: from mi to km the factor is 1609.344 x 0.001 = 1.609344.
    FillPair(DistanceUnitFactors, DistanceUnitInverseFactors,
             {{L"cm", 0.01},
              {L"ft", 0.30479999999999996},
              {L"in", 0.0254},
              {L"km", 1000},
              {L"m", 1},
              {L"mi", 1609.344},
              {L"mm", 0.001}});
}

void FillSpeedUnitMaps()
{
    // The base is m/s, so km/h is 1000 / 3600 and m/min is 1 / 60. Quantities 16 and 20 both use
    // these maps.
    FillPair(SpeedUnitFactors, SpeedUnitInverseFactors,
             {{L"cm/s", 0.01},
              {L"ft/s", 0.30479999999999996},
              {L"in/s", 0.0254},
              {L"km/h", 0.2777777777777778},
              {L"m/min", 0.016666666666666666},
              {L"m/s", 1},
              {L"mm/s", 0.001},
              {L"mph", 0.44704}});
}

void FillAccelerationUnitMaps()
{
    FillPair(AccelerationUnitFactors, AccelerationUnitInverseFactors,
             {{L"ft/s2", 0.3048000000012192}, {L"g", 9.80665}, {L"m/s2", 1}});
}

void FillTimeUnitMaps()
{
    FillPair(TimeUnitFactors, TimeUnitInverseFactors,
             {{L"cs", 0.01}, {L"h", 3600}, {L"min", 60}, {L"ms", 0.001}, {L"s", 1}, {L"us", 0.000001}});
}

void FillAngularVelocityUnitMaps()
{
    // The base is rad/s. One rpm is 2 pi / 60, held here to nine decimals, so 60 rpm gives
    // 6.2831853 rad/s.
    FillPair(AngularVelocityUnitFactors, AngularVelocityUnitInverseFactors,
             {{L"deg/s", 0.017453292519944444}, {L"rad/s", 1}, {L"rpm", 0.104719755}});
}

void FillTemperatureUnitMaps()
{
    // These are the sizes of one degree in kelvin, without regard to the zero point: a Fahrenheit
    // degree is 5/9.
    FillPair(TemperatureUnitFactors, TemperatureUnitInverseFactors, {{L"C", 1}, {L"F", 0.5555555555555556}, {L"K", 1}});
    // An offset is counted in the unit's own degrees and added before scaling: (32 + 459.67) x 5/9
    // = 273.15 K.
    TemperatureUnitOffsets[L"C"] = 273.15;
    TemperatureUnitOffsets[L"F"] = 459.66999999999996;
    TemperatureUnitOffsets[L"K"] = 0;
    // Has to follow the three assignments, since it takes both keys and values from them. A unit
    // absent here would get a factor but an offset of 0.
    for (const auto& [unit, offset] : TemperatureUnitOffsets)
        TemperatureUnitNegatedOffsets[unit] = -offset;
}

void FillPressureUnitMaps()
{
    // The base is the pascal. Hg has the same size as inHg, an inch of mercury, while mmHg is the
    // millimetre; 1 bar gives 100000 / 6894.757 = 14.504 psi.
    FillPair(PressureUnitFactors, PressureUnitInverseFactors,
             {{L"Hg", 3386.388666},
              {L"Pa", 1},
              {L"bar", 100000},
              {L"inHg", 3386.388666},
              {L"kPa", 1000},
              {L"mbar", 100},
              {L"mmHg", 133.322},
              {L"psi", 6894.757293168362}});
}

void FillFrequencyUnitMaps()
{
    // One beat per minute is 1/60 Hz, so 120 bpm is 2 Hz.
    FillPair(FrequencyUnitFactors, FrequencyUnitInverseFactors,
             {{L"Hz", 1}, {L"bpm", 0.016666666666666666}, {L"kHz", 1000}});
}

void FillAngleUnitMaps()
{
    FillPair(AngleUnitFactors, AngleUnitInverseFactors, {{L"deg", 0.017453292519944444}, {L"rad", 1}});
}

void FillVoltageUnitMaps() { FillPair(VoltageUnitFactors, VoltageUnitInverseFactors, {{L"V", 1}, {L"mV", 0.001}}); }

void FillPowerUnitMaps()
{
    // CV is the metric horsepower and HP the slightly larger mechanical one: 100 HP are about
    // 101.39 CV.
    FillPair(PowerUnitFactors, PowerUnitInverseFactors,
             {{L"CV", 735.49875}, {L"HP", 745.699872}, {L"W", 1}, {L"kW", 1000}});
}

void FillVolumeUnitMaps()
{
    // The base is the litre. A plain gal counts as the US gallon; the UK gallon is about a fifth
    // larger.
    FillPair(VolumeUnitFactors, VolumeUnitInverseFactors,
             {{L"UKgal", 4.5460899999999995}, {L"USgal", 3.785412}, {L"gal", 3.785412}, {L"l", 1}});
}

void FillVolumeFlowUnitMaps()
{
    // The hourly sizes are the ones per second divided by 3600, and the gallons repeat the figures
    // of the volume map. A changed gallon therefore has to be changed in all these places to keep
    // volumes and flows consistent.
    FillPair(VolumeFlowUnitFactors, VolumeFlowUnitInverseFactors,
             {{L"UKgal/h", 0.0012628027777777777},
              {L"UKgal/s", 4.5460899999999995},
              {L"USgal/h", 0.0010515033333333332},
              {L"USgal/s", 3.785412},
              {L"gal/h", 0.0010515033333333332},
              {L"gal/s", 3.785412},
              {L"l/h", 0.0002777777777777778},
              {L"l/s", 1},
              {L"ml/s", 0.001},
              {L"ul/s", 0.000001}});
}

void FillMassFlowUnitMaps()
{
    // The base is kg/s, not g/s: 10 kg/h is 0.0027778 kg/s, or 2.7778 g/s.
    FillPair(MassFlowUnitFactors, MassFlowUnitInverseFactors,
             {{L"g/s", 0.001}, {L"kg/h", 0.0002777777777777778}, {L"kg/s", 1}, {L"mg/s", 0.000001}});
}

// With a single unit the factor is 1 whatever names are passed, either from the maps or from the
// fallback.
void FillGripUnitMaps() { FillPair(GripUnitFactors, GripUnitInverseFactors, {{L"ft/s2", 1}}); }

void FillConsumptionUnitMaps()
{
    // The base is litres per 100 km. Gallons per 100 miles convert by litres per gallon over
    // kilometres per mile: 3.785412 / 1.609344 = 2.352146.
    FillPair(ConsumptionUnitFactors, ConsumptionUnitInverseFactors,
             {{L"UKg/hmi", 2.8248093633182214},
              {L"USg/hmi", 2.352145967549511},
              {L"g/hmi", 2.352145967549511},
              {L"l/hkm", 1}});
}

void FillEconomyUnitMaps()
{
    // The base is km per litre, so here the mile is divided by the gallon: 1.609344 / 3.785412 =
    // 0.425144, and 30 mpg is 12.75 km/l. Economy is the reciprocal of consumption, which a factor
    // cannot express, so the two quantities keep separate maps.
    FillPair(
        EconomyUnitFactors, EconomyUnitInverseFactors,
        {{L"km/l", 1}, {L"mpg", 0.4251436831710788}, {L"mpgUK", 0.35400618993464716}, {L"mpgUS", 0.4251436831710788}});
}

// Engine speed has its own base of 1 rpm, whereas rpm in the angular velocity maps is measured in
// rad/s.
void FillEngineRpmUnitMaps() { FillPair(EngineRpmUnitFactors, EngineRpmUnitInverseFactors, {{L"rpm", 1}}); }

void FillMassUnitMaps()
{
    // lb and pound are two names of one unit, so converting between them changes nothing beyond
    // floating-point rounding.
    FillPair(MassUnitFactors, MassUnitInverseFactors, {{L"kg", 1}, {L"lb", 0.45359237}, {L"pound", 0.45359237}});
}

void FillForceUnitMaps()
{
    FillPair(ForceUnitFactors, ForceUnitInverseFactors,
             {{L"N", 1}, {L"kgf", 9.806805923310778}, {L"lbf", 4.4482216152605}});
}

void FillDensityUnitMaps()
{
    FillPair(DensityUnitFactors, DensityUnitInverseFactors, {{L"kg/m3", 1}, {L"lb/ft3", 16.018462999999976}});
}

void FillMagneticFieldUnitMaps()
{
    // The base is the milligauss; one microtesla is 10 of them.
    FillPair(MagneticFieldUnitFactors, MagneticFieldUnitInverseFactors, {{L"mG", 1}, {L"uT", 10}});
}

void FillTorqueUnitMaps()
{
    // The base is the newton metre. The kgf*m entry repeats the kgf figure of the force map, as
    // its arm is one metre; lbf*ft is the pound-force times a foot of 0.3048 m.
    FillPair(TorqueUnitFactors, TorqueUnitInverseFactors,
             {{L"Nm", 1}, {L"kgf*m", 9.806805923310778}, {L"lbf*ft", 1.3558179470028389}});
}

void FillAreaUnitMaps()
{
    // These are squares of the lengths in the distance map: an inch gives 0.0254 x 0.0254 =
    // 0.00064516 square metres.
    FillPair(AreaUnitFactors, AreaUnitInverseFactors,
             {{L"ft2", 0.09290303999999998}, {L"in2", 0.00064516}, {L"m2", 1}, {L"mm2", 0.000001}});
}

void FillSpringForceRateUnitMaps()
{
    // N/mm and kN/m are the same stiffness, 1000 N/m. The pound per inch is 4.4482216 N over
    // 0.0254 m, or 175.1268 N/m.
    FillPair(SpringForceRateUnitFactors, SpringForceRateUnitInverseFactors,
             {{L"N/m", 1}, {L"N/mm", 1000}, {L"kN/m", 1000}, {L"lb/in", 175.12683524647636}});
}

void FillDamperForceRateUnitMaps()
{
    // The second occurs in all four units and cancels out, which is why the sizes equal those of
    // the spring rates.
    FillPair(DamperForceRateUnitFactors, DamperForceRateUnitInverseFactors,
             {{L"N*s/m", 1}, {L"N*s/mm", 1000}, {L"kN*s/m", 1000}, {L"lb*s/in", 175.12683524647636}});
}

void FillUnitConversionMaps()
{
// Calls the Fill function of each word in the list, so a word without one does not compile.
#define KEL_FILL_UNIT_MAPS(word) Fill##word##UnitMaps();
    KEL_UNIT_QUANTITY_WORDS(KEL_FILL_UNIT_MAPS)
#undef KEL_FILL_UNIT_MAPS
}

void EnsureUnitConversionMapsFilled()
{
    static std::once_flag filled;
    // Threads arriving during the first fill wait until it is complete, and later calls return at
    // once. If the fill throws, the flag stays unset and the next call tries again. Calling
    // FillUnitConversionMaps directly while another thread converts would lack this protection, as
    // lookups take no lock.
    std::call_once(filled, FillUnitConversionMaps);
}

void ListUnitsOfQuantity(int phi, std::vector<std::wstring>& out)
{
    // Cleared before the choice, so a PHI without a case returns an empty list and not the
    // caller's earlier content.
    out.clear();
    switch (phi)
    {
    case 4: ListAngleUnits(out); break;
    case 5: ListAngularVelocityUnits(out); break;
    // Position shares the distance units, as velocity shares those of speed below; the conversion
    // table pairs the same rows.
    case 8:
    case 12: ListDistanceUnits(out); break;
    case 9: ListFrequencyUnits(out); break;
    case 10: ListMassFlowUnits(out); break;
    case 13: ListPowerUnits(out); break;
    case 14: ListPressureUnits(out); break;
    case 15: ListEngineRpmUnits(out); break;
    case 16:
    case 20: ListSpeedUnits(out); break;
    case 17: ListTemperatureUnits(out); break;
    case 18: ListTimeUnits(out); break;
    case 19: ListTorqueUnits(out); break;
    case 21: ListVoltageUnits(out); break;
    case 22: ListVolumeUnits(out); break;
    case 24: ListVolumeFlowUnits(out); break;
    case 34: ListConsumptionUnits(out); break;
    case 35: ListEconomyUnits(out); break;
    case 36: ListGripUnits(out); break;
    case 37: ListMagneticFieldUnits(out); break;
    case 40: ListDensityUnits(out); break;
    case 41: ListForceUnits(out); break;
    case 43: ListMassUnits(out); break;
    case 46: ListSpringForceRateUnits(out); break;
    case 47: ListDamperForceRateUnits(out); break;
    default: break;
    }
}

double RaiseToPower1(const double* x) { return *x; }

double RaiseToPower2(const double* x) { return *x * *x; }

double RaiseToPower3(const double* x) { return *x * *x * *x; }

// With IEEE doubles a zero gives an infinity of the same sign.
double RaiseToPowerMinus1(const double* x) { return 1.0 / *x; }

double RaiseToPowerMinus2(const double* x)
{
    // The square can leave the range of a double before the division: 1e200 gives infinity and a
    // result of 0, 1e-200 gives 0 and a result of infinity.
    const double square = *x * *x;
    return 1.0 / square;
}
