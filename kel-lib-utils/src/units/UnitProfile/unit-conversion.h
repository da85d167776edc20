#pragma once
// Conversion of values between the unit texts of one physical quantity (the PHI of a measure
// code), over per-quantity maps of unit sizes. Conversion never fails: a quantity without
// conversion, or a unit text its maps do not hold, converts as the identity (factor 1, offset 0).
//
// The maps are empty until EnsureUnitConversionMapsFilled (the units profile and the GPS channels
// call it); from then on they are only read, without locks.
#include "kel-lib-funzioni/src/measure-code.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <string>
#include <type_traits>
#include <vector>

// Unit text -> size of one such unit in the quantity's base unit (or its inverse, or an offset).
// Unit texts are compared exactly, with case.
using UnitSizeMap = std::map<std::wstring, double>;

// The quantities whose conversion is a factor alone: each has a factor map, an inverse map, a
// value converter, a factor getter, a filler and a list of its unit texts.
#define KEL_SCALING_WORDS(X)                                                                                           \
    X(Distance)                                                                                                        \
    X(Speed)                                                                                                           \
    X(Acceleration)                                                                                                    \
    X(Time)                                                                                                            \
    X(AngularVelocity)                                                                                                 \
    X(Pressure)                                                                                                        \
    X(Frequency)                                                                                                       \
    X(Angle)                                                                                                           \
    X(Voltage)                                                                                                         \
    X(Power)                                                                                                           \
    X(Volume)                                                                                                          \
    X(VolumeFlow)                                                                                                      \
    X(MassFlow)                                                                                                        \
    X(Grip)                                                                                                            \
    X(Consumption)                                                                                                     \
    X(Economy)                                                                                                         \
    X(EngineRpm)                                                                                                       \
    X(Mass)                                                                                                            \
    X(Force)                                                                                                           \
    X(Density)                                                                                                         \
    X(MagneticField)                                                                                                   \
    X(Torque)                                                                                                          \
    X(Area)                                                                                                            \
    X(SpringForceRate)                                                                                                 \
    X(DamperForceRate)

// Every quantity word: temperature also has an offset, so its converter is written apart.
#define KEL_UNIT_QUANTITY_WORDS(X) KEL_SCALING_WORDS(X) X(Temperature)

#define KEL_DECLARE_UNIT_QUANTITY(word)                                                                                \
    extern UnitSizeMap word##UnitFactors;                                                                              \
    extern UnitSizeMap word##UnitInverseFactors;                                                                       \
    double Convert##word##UnitValue(double value, const std::wstring& from, const std::wstring& to);                   \
    double Get##word##UnitFactor(const std::wstring& from, const std::wstring& to);                                    \
    void Fill##word##UnitMaps();                                                                                       \
    void List##word##Units(std::vector<std::wstring>& out);
KEL_UNIT_QUANTITY_WORDS(KEL_DECLARE_UNIT_QUANTITY)
#undef KEL_DECLARE_UNIT_QUANTITY

// Temperature also needs offsets: what is added to a reading to count it from absolute zero, in
// the reading's own unit, and the same values negated.
extern UnitSizeMap TemperatureUnitOffsets;
extern UnitSizeMap TemperatureUnitNegatedOffsets;
double GetTemperatureUnitOffset(const std::wstring& from, const std::wstring& to);

using UnitValueConverter = double (*)(double value, const std::wstring& from, const std::wstring& to);
using UnitFactorGetter = double (*)(const std::wstring& from, const std::wstring& to);

inline constexpr int kUnitQuantityCount = 48;

// Indexed by PHI; a null entry: the quantity has no such conversion.
struct SUnitConversionTable
{
    UnitValueConverter converters[kUnitQuantityCount];
    UnitFactorGetter factors[kUnitQuantityCount];
    UnitFactorGetter offsets[kUnitQuantityCount];
};
extern const SUnitConversionTable UnitConversionTable;

// factors[from] x inverse[to]; 1 when either text is missing.
double ComputeUnitPairFactor(const UnitSizeMap& factors, const UnitSizeMap& inverse, const std::wstring& from,
                             const std::wstring& to);
// (offsets[from] x factors[from] + negatedOffsets[to] / inverse[to]) x inverse[to]; 0 when any of
// the four lookups misses.
double ComputeTemperaturePairOffset(const UnitSizeMap& factors, const UnitSizeMap& offsets, const UnitSizeMap& inverse,
                                    const UnitSizeMap& negatedOffsets, const std::wstring& from,
                                    const std::wstring& to);

// The value in `to`; unchanged for a PHI outside 0..47 or without a converter.
double ConvertUnitValue(double value, int phi, const std::wstring& from, const std::wstring& to);
// The same with the PHI of the measure code (its low 7 bits).
double ConvertUnitValueByFid(double value, const FID& fid, const std::wstring& from, const std::wstring& to);
// 1 without a factor getter.
double GetUnitConversionFactor(int phi, const std::wstring& from, const std::wstring& to);
// 0 without an offset getter (every quantity but temperature).
double GetUnitConversionOffset(int phi, const std::wstring& from, const std::wstring& to);

// Fills all the maps; a repeated fill writes the same values again.
void FillUnitConversionMaps();
// Fills the maps once per process (thread-safe); every reader that may come first calls it.
void EnsureUnitConversionMapsFilled();
// The unit texts of a quantity in map order; empty for a PHI without a list (acceleration and
// area included: only their own lists give them).
void ListUnitsOfQuantity(int phi, std::vector<std::wstring>& out);

// Power callbacks.
double RaiseToPower1(const double* x);
double RaiseToPower2(const double* x);
double RaiseToPower3(const double* x);
double RaiseToPowerMinus1(const double* x);
double RaiseToPowerMinus2(const double* x);

namespace unit_conversion_detail
{
// v x a + b in double, stored back in the element type: floats rounded, bytes truncated to a
// 32-bit integer of which the low 8 bits stay, 64-bit counts truncated and held within their range
// (NaN gives 0).
template <class T>
T Apply(T v, double a, double b, int rule)
{
    double r = static_cast<double>(v);
    switch (rule)
    {
    case 1: r = r + b; break;
    case 2: r = r * a; break;
    case 3: r = r * a + b; break;
    default: return v;
    }
    if constexpr (std::is_same_v<T, unsigned char>)
    {
        if (std::isnan(r))
            return 0;
        const double lo = static_cast<double>(std::numeric_limits<int32_t>::min());
        const double hi = static_cast<double>(std::numeric_limits<int32_t>::max());
        const int32_t whole = r <= lo   ? std::numeric_limits<int32_t>::min()
                              : r >= hi ? std::numeric_limits<int32_t>::max()
                                        : static_cast<int32_t>(r);
        return static_cast<unsigned char>(static_cast<uint32_t>(whole) & 0xFFu);
    }
    else if constexpr (std::is_same_v<T, uint64_t>)
    {
        if (std::isnan(r) || r <= 0.0)
            return 0;
        if (r >= 18446744073709551616.0)
            return std::numeric_limits<uint64_t>::max();
        return static_cast<uint64_t>(r);
    }
    else
    {
        return static_cast<T>(r);
    }
}
} // namespace unit_conversion_detail

// Rescales a sample stream to another unit of its quantity: the stream's name is read as its
// unit and its first attribute as its PHI. False, nothing changed, for an empty target or the
// current unit; otherwise every sample value and the minimum and maximum values are converted
// (times untouched), the unit text becomes the target, and the result is true.
template <class Stream>
bool ConvertToUnit(Stream& stream, const std::wstring& unit)
{
    if (unit.empty() || unit == stream.name)
        return false;
    const double a = GetUnitConversionFactor(stream.firstAttribute, stream.name, unit);
    const double b = GetUnitConversionOffset(stream.firstAttribute, stream.name, unit);
    const int rule = a == 1.0 ? (b == 0.0 ? 0 : 1) : (b == 0.0 ? 2 : 3);
    if (rule != 0)
    {
        for (auto& s : stream.samples)
            s.value = unit_conversion_detail::Apply(s.value, a, b, rule);
        stream.minSample.value = unit_conversion_detail::Apply(stream.minSample.value, a, b, rule);
        stream.maxSample.value = unit_conversion_detail::Apply(stream.maxSample.value, a, b, rule);
    }
    stream.name = unit;
    return true;
}
