/*
 * Builds, at compile time, the constant tables that tie a FID to its name and to the units its
 * value can be shown in. Unit fills single records, which make up the kU sets; Variant and Row
 * wrap such arrays together with their lengths, and kUnitRows joins the result into one list
 * closed by kFidUnitTableEnd. Data flows one way, from record to set to row, so a set must be
 * declared above the row that uses it. Several rows can share a set, so an edit to a set reaches
 * each of them. Unit codes and overrides are separate lists, keyed by unit name and by FID.
 */
#pragma once
// Constant data of the unit table: record sets, position variants, rows, unit codes and the
// second measure table. Included by unit-table.cpp only.
#include "kel-lib-funzioni/src/unit-table.h"

namespace unit_table_data
{

// A shown value is the stored value times scale, plus offset: the Fahrenheit record turns 100 C
// into 100 * 1.8 + 32 = 212. The decimal counts come in the order default, maximum, minimum, and
// each record here keeps minimum <= default <= maximum. An alias of -1 means that the record
// refers to no other one.
constexpr SUnitRecord Unit(const char* name, float scale, float offset, int32_t defaultDecimals, int32_t maxDecimals,
                           int32_t minDecimals, int32_t alias = -1)
{
    // The empty braces matter: before C++20 a constexpr function may not declare a local without
    // initialising it, and they also give a defined value to members that the next call might
    // leave alone.
    SUnitRecord r{};
    // Offset goes before scale in this call, the reverse of Unit's own parameter order. Both are
    // floats, so swapping them would compile silently and turn a plain factor into a shift.
    InitUnitRecord(r, name, offset, scale, defaultDecimals, maxDecimals, minDecimals, alias, -1);
    return r;
}

// In each set except kU15 and kU43 the first record has scale 1, which makes it the unit the value
// is stored in. The other scales in a set are relative to that stored unit, not to the record
// above.
inline constexpr SUnitRecord kU1[] = {
    Unit("%", 1.0f, 0.0f, 2, 2, 0),
};
inline constexpr SUnitRecord kU2[] = {
    Unit("%/s", 1.0f, 0.0f, 1, 1, 0),
};
// Stored in g. A value of 0.5 reads as 4.90 m/s2 or 16.1 ft/s2.
inline constexpr SUnitRecord kU3[] = {
    Unit("g", 1.0f, 0.0f, 2, 2, 0),
    Unit("m/s2", 9.80665f, 0.0f, 2, 3, 0),
    Unit("ft/s2", 32.173985f, 0.0f, 1, 2, 0),
};
inline constexpr SUnitRecord kU4[] = {
    Unit("deg", 1.0f, 0.0f, 1, 2, 0),
};
inline constexpr SUnitRecord kU5[] = {
    Unit("deg/s", 1.0f, 0.0f, 1, 2, 0),
};
inline constexpr SUnitRecord kU6[] = {
    Unit("rpm", 1.0f, 0.0f, 0, 0, 0),
};
// Stored in deg/s, unlike kU6, whose values are already in rpm. One turn per second is 360 deg/s,
// and 360 * 0.166667 gives 60 rpm. Giving an engine speed row this set would divide its value by
// six.
inline constexpr SUnitRecord kU7[] = {
    Unit("deg/s", 1.0f, 0.0f, 1, 2, 0),
    Unit("rpm", 0.166667f, 0.0f, 0, 0, 0),
    Unit("rad/s", 0.0174533f, 0.0f, 2, 3, 0),
};
inline constexpr SUnitRecord kU8[] = {
    Unit("#", 1.0f, 0.0f, 0, 0, 0),
};
inline constexpr SUnitRecord kU9[] = {
    Unit("deg7", 1.0f, 0.0f, 0, 0, 0),
};
inline constexpr SUnitRecord kU10[] = {
    Unit("m", 1.0f, 0.0f, 2, 2, 0),
    Unit("ft", 3.28084f, 0.0f, 2, 2, 0),
};
// The stored value is a whole number of 1e-07 degree steps, so 451234567 becomes 45.1234567 deg.
// The degree record demands at least 5 decimals, because the fifth decimal of a degree is already
// about a metre on the ground.
inline constexpr SUnitRecord kU11[] = {
    Unit("deg7", 1.0f, 0.0f, 0, 0, 0),
    Unit("deg", 1e-07f, 0.0f, 6, 7, 5),
};
// Here the stored value is in degrees already, so the scale is 1 where kU11 needs 1e-07. Latitude
// and longitude rows must pick between the two sets by how their source stores the angle.
inline constexpr SUnitRecord kU12[] = {
    Unit("deg", 1.0f, 0.0f, 6, 7, 5),
};
inline constexpr SUnitRecord kU13[] = {
    Unit("deg", 1.0f, 0.0f, 6, 7, 5),
};
inline constexpr SUnitRecord kU14[] = {
    Unit("Coord", 1.0f, 0.0f, 0, 0, 0),
};
// Stored in metres, although metres are not offered as a choice: 12500 reads as 12.5 km or 7.8 mi.
// Code that takes the first record for the stored unit would be wrong by a factor of 1000 here.
inline constexpr SUnitRecord kU15[] = {
    Unit("km", 0.001f, 0.0f, 1, 1, 0),
    Unit("mi", 0.000621371f, 0.0f, 1, 1, 0),
};
// Also stored in metres, but with metres and feet on offer and three decimals for the long units:
// 1500 reads as 1.500 km, 4921.3 ft or 0.932 mi.
inline constexpr SUnitRecord kU16[] = {
    Unit("m", 1.0f, 0.0f, 2, 2, 0),
    Unit("km", 0.001f, 0.0f, 3, 3, 0),
    Unit("ft", 3.28084f, 0.0f, 1, 1, 0),
    Unit("mi", 0.000621371f, 0.0f, 3, 3, 0),
};
inline constexpr SUnitRecord kU17[] = {
    Unit("bpm", 1.0f, 0.0f, 0, 0, 0),
};
inline constexpr SUnitRecord kU18[] = {
    Unit("Hz", 1.0f, 0.0f, 1, 1, 0),
    Unit("kHz", 0.001f, 0.0f, 3, 3, 0),
};
inline constexpr SUnitRecord kU19[] = {
    Unit("kg/s", 1.0f, 0.0f, 1, 3, 0),
    Unit("g/s", 1000.0f, 0.0f, 1, 1, 0),
    Unit("mg/s", 1000000.0f, 0.0f, 1, 1, 0),
    Unit("kg/h", 3600.0f, 0.0f, 1, 2, 0),
};
// The label is a single space, not an empty string, for counts and calendar parts that have no
// unit. Many rows share this set, among them lap numbers, satellite counts and the hour, minute
// and second fields.
inline constexpr SUnitRecord kU20[] = {
    Unit(" ", 1.0f, 0.0f, 0, 0, 0),
};
inline constexpr SUnitRecord kU21[] = {
    Unit("s", 1.0f, 0.0f, 0, 0, 0),
};
inline constexpr SUnitRecord kU22[] = {
    Unit("#", 1.0f, 0.0f, 0, 3, 0),
};
// Stored in millimetres, with a finer default for the larger unit: 25 mm is shown with no
// decimals, while the same value in inches is 0.98 and starts with one decimal, up to three.
inline constexpr SUnitRecord kU23[] = {
    Unit("mm", 1.0f, 0.0f, 0, 1, 0),
    Unit("in", 0.0393701f, 0.0f, 1, 3, 0),
};
inline constexpr SUnitRecord kU24[] = {
    Unit("mm", 1.0f, 0.0f, 0, 1, 0),
    Unit("m", 0.001f, 0.0f, 2, 3, 0),
    Unit("in", 0.0393701f, 0.0f, 1, 3, 0),
    Unit("ft", 0.00328084f, 0.0f, 2, 3, 0),
};
// Mechanical horsepower (HP) is 745.7 W, metric horsepower (CV) 735.5 W.
inline constexpr SUnitRecord kU25[] = {
    Unit("kW", 1.0f, 0.0f, 2, 2, 0),
    Unit("HP", 1.34102f, 0.0f, 2, 2, 0),
    Unit("CV", 1.35962f, 0.0f, 2, 2, 0),
    Unit("W", 1000.0f, 0.0f, 0, 0, 0),
};
// Stored in bar, so 2 bar reads as 29.0 psi, 200 kPa, 2000 mbar or 59 inHg. kU27 and kU28 repeat
// the bar and psi factors with fewer choices or fewer decimals for oil and brake pressure; a
// corrected factor has to be entered in all three.
inline constexpr SUnitRecord kU26[] = {
    Unit("bar", 1.0f, 0.0f, 2, 2, 0),     Unit("psi", 14.5038f, 0.0f, 1, 1, 0),  Unit("kPa", 100.0f, 0.0f, 0, 0, 0),
    Unit("mbar", 1000.0f, 0.0f, 0, 0, 0), Unit("inHg", 29.5301f, 0.0f, 0, 3, 0), Unit("mmHg", 750.062f, 0.0f, 0, 3, 0),
};
inline constexpr SUnitRecord kU27[] = {
    Unit("bar", 1.0f, 0.0f, 2, 2, 0),
    Unit("psi", 14.5038f, 0.0f, 1, 1, 0),
    Unit("kPa", 100.0f, 0.0f, 0, 0, 0),
};
inline constexpr SUnitRecord kU28[] = {
    Unit("bar", 1.0f, 0.0f, 1, 1, 0),
    Unit("psi", 14.5038f, 0.0f, 0, 0, 0),
};
inline constexpr SUnitRecord kU29[] = {
    Unit("km/h", 1.0f, 0.0f, 0, 1, 0),
    Unit("mph", 0.621371f, 0.0f, 0, 1, 0),
};
// The only set with a nonzero offset. It suits absolute temperatures; a difference of 10 C is 18
// F, but this record would give 50.
inline constexpr SUnitRecord kU30[] = {
    Unit("C", 1.0f, 0.0f, 1, 1, 0),
    Unit("F", 1.8f, 32.0f, 1, 1, 0),
};
// Stored in seconds, whereas kU36 and kU37 store milliseconds, so the factors of equally named
// units differ by 1000. Here 5400 gives 90 min.
inline constexpr SUnitRecord kU31[] = {
    Unit("s", 1.0f, 0.0f, 0, 3, 0),
    Unit("ms", 1000.0f, 0.0f, 0, 1, 0),
    Unit("min", 0.0166667f, 0.0f, 0, 0, 0),
    Unit("h", 0.000277778f, 0.0f, 0, 0, 0),
};
// For lap times that arrive in hundredths of a second. The rows of the same name at 0xd0992 and
// 0xd1312 use kU33 in milliseconds, so a 90 s lap is 9000 here and 90000 there.
inline constexpr SUnitRecord kU32[] = {
    Unit("cs", 1.0f, 0.0f, 0, 0, 0),
};
inline constexpr SUnitRecord kU33[] = {
    Unit("ms", 1.0f, 0.0f, 0, 0, 0),
};
// At least three decimals are forced, so the millisecond part of a time held in seconds cannot be
// hidden by choosing a coarser format.
inline constexpr SUnitRecord kU34[] = {
    Unit("s", 1.0f, 0.0f, 3, 4, 3),
};
inline constexpr SUnitRecord kU35[] = {
    Unit(" ", 1.0f, 0.0f, 0, 0, 0),
};
inline constexpr SUnitRecord kU36[] = {
    Unit("ms", 1.0f, 0.0f, 0, 1, 0),
    Unit("s", 0.001f, 0.0f, 3, 3, 0),
    Unit("us", 1000.0f, 0.0f, 0, 0, 0),
};
// Stored in milliseconds; 7200000 gives 2 h. It holds the same ms, s and us factors as kU36 and
// adds minutes and hours, which the ignition and injection advance times in kU36 leave out.
inline constexpr SUnitRecord kU37[] = {
    Unit("ms", 1.0f, 0.0f, 0, 1, 0),          Unit("s", 0.001f, 0.0f, 3, 3, 0),
    Unit("min", 1.66667e-05f, 0.0f, 0, 0, 0), Unit("us", 1000.0f, 0.0f, 0, 0, 0),
    Unit("h", 2.77778e-07f, 0.0f, 0, 0, 0),
};
inline constexpr SUnitRecord kU38[] = {
    Unit("hhmmss", 1.0f, 0.0f, 0, 0, 0),
};
inline constexpr SUnitRecord kU39[] = {
    Unit("Date", 1.0f, 0.0f, 0, 0, 0),
};
inline constexpr SUnitRecord kU40[] = {
    Unit("Nm", 1.0f, 0.0f, 1, 2, 0),
    Unit("kgf*m", 0.102f, 0.0f, 1, 3, 0),
    Unit("lbf*ft", 0.738f, 0.0f, 1, 3, 0),
};
// Stored in m/s, while kU42 stores km/h. 10 here is 36 km/h or 22.4 mph; the same speed is stored
// as 36 in kU42, whose mph factor is therefore 0.621371 instead of 2.23694.
inline constexpr SUnitRecord kU41[] = {
    Unit("m/s", 1.0f, 0.0f, 1, 1, 0),     Unit("ft/s", 3.28084f, 0.0f, 1, 1, 0), Unit("cm/s", 100.0f, 0.0f, 1, 1, 0),
    Unit("mm/s", 1000.0f, 0.0f, 1, 1, 0), Unit("m/min", 60.0f, 0.0f, 1, 1, 0),   Unit("km/h", 3.6f, 0.0f, 1, 1, 0),
    Unit("mph", 2.23694f, 0.0f, 1, 1, 0), Unit("in/s", 39.3701f, 0.0f, 1, 1, 0),
};
inline constexpr SUnitRecord kU42[] = {
    Unit("km/h", 1.0f, 0.0f, 1, 1, 0),     Unit("mph", 0.621371f, 0.0f, 1, 1, 0),
    Unit("m/s", 0.277778f, 0.0f, 1, 1, 0), Unit("ft/s", 0.911344f, 0.0f, 1, 1, 0),
    Unit("cm/s", 27.7778f, 0.0f, 1, 1, 0), Unit("m/min", 16.6667f, 0.0f, 1, 1, 0),
};
// Stored in millivolts but offered in volts only, fixed at one decimal because default, maximum
// and minimum are all 1: 12600 reads as 12.6 V. kU44 offers the same quantity in both units, while
// kU56 stores volts directly.
inline constexpr SUnitRecord kU43[] = {
    Unit("V", 0.001f, 0.0f, 1, 1, 1),
};
inline constexpr SUnitRecord kU44[] = {
    Unit("mV", 1.0f, 0.0f, 0, 0, 0),
    Unit("V", 0.001f, 0.0f, 3, 3, 0),
};
// The alias 1 on USgal is a zero-based index into this same array and points at gal, which has the
// same factor. Inserting or moving a record above gal would make the alias point elsewhere, so the
// number must be changed along with it.
inline constexpr SUnitRecord kU45[] = {
    Unit("l", 1.0f, 0.0f, 1, 3, 0),
    Unit("gal", 0.264172f, 0.0f, 2, 3, 0),
    Unit("USgal", 0.264172f, 0.0f, 2, 3, 0, 1),
    Unit("UKgal", 0.219969f, 0.0f, 2, 3, 0),
};
inline constexpr SUnitRecord kU46[] = {
    Unit("l*Lap", 1.0f, 0.0f, 2, 2, 0),
};
// The hourly factors are the per-second ones times 3600, for example 0.264172 * 3600 = 951.02 for
// gal/h. There are two alias pairs: USgal/s points at index 1 and USgal/h at index 5, so a new
// record near the top shifts both.
inline constexpr SUnitRecord kU47[] = {
    Unit("l/s", 1.0f, 0.0f, 0, 3, 0),
    Unit("gal/s", 0.264172f, 0.0f, 2, 3, 0),
    Unit("USgal/s", 0.264172f, 0.0f, 2, 3, 0, 1),
    Unit("UKgal/s", 0.219969f, 0.0f, 2, 3, 0),
    Unit("l/h", 3600.0f, 0.0f, 0, 3, 0),
    Unit("gal/h", 951.0193f, 0.0f, 2, 3, 0),
    Unit("USgal/h", 951.0193f, 0.0f, 2, 3, 0, 5),
    Unit("UKgal/h", 791.8893f, 0.0f, 2, 3, 0),
    Unit("ml/s", 1000.0f, 0.0f, 0, 3, 0),
    Unit("ul/s", 1000000.0f, 0.0f, 0, 0, 0),
};
inline constexpr SUnitRecord kU48[] = {
    Unit("Pckt", 1.0f, 0.0f, 0, 0, 0),
};
inline constexpr SUnitRecord kU49[] = {
    Unit("A", 1.0f, 0.0f, 1, 1, 0),
};
inline constexpr SUnitRecord kU50[] = {
    Unit("A", 1.0f, 0.0f, 3, 3, 0),
};
inline constexpr SUnitRecord kU51[] = {
    Unit("rpm/s", 1.0f, 0.0f, 0, 0, 0),
};
inline constexpr SUnitRecord kU52[] = {
    Unit("lambda", 1.0f, 0.0f, 2, 3, 1),
};
// The alias runs forward here, from AFR at index 0 to A/F at index 1. kUnitCodes agrees by giving
// both names the code 23.
inline constexpr SUnitRecord kU53[] = {
    Unit("AFR", 1.0f, 0.0f, 2, 2, 0, 1),
    Unit("A/F", 1.0f, 0.0f, 2, 2, 0),
};
inline constexpr SUnitRecord kU54[] = {
    Unit("lambda", 1.0f, 0.0f, 2, 3, 1),
};
inline constexpr SUnitRecord kU55[] = {
    Unit("gear", 1.0f, 0.0f, 0, 0, 0),
};
inline constexpr SUnitRecord kU56[] = {
    Unit("V", 1.0f, 0.0f, 0, 1, 0),
};
// The factor combines volume and distance: 0.264172 gal per litre over 0.621371 miles per km is
// about 0.425, so 10 l/hkm reads as 4.25 g/hmi.
inline constexpr SUnitRecord kU57[] = {
    Unit("l/hkm", 1.0f, 0.0f, 1, 3, 0),
    Unit("g/hmi", 0.425143f, 0.0f, 2, 3, 0),
    Unit("USg/hmi", 0.425143f, 0.0f, 2, 3, 0, 1),
    Unit("UKg/hmi", 0.354005f, 0.0f, 2, 3, 0),
};
// Economy is the inverse of consumption, and a scale with an offset cannot express a reciprocal,
// so it needs a set of its own. 10 km/l reads as 23.5 mpg or 28.2 mpgUK.
inline constexpr SUnitRecord kU58[] = {
    Unit("km/l", 1.0f, 0.0f, 1, 1, 0),
    Unit("mpg", 2.35215f, 0.0f, 1, 1, 0),
    Unit("mpgUS", 2.35215f, 0.0f, 1, 1, 0, 1),
    Unit("mpgUK", 2.82481f, 0.0f, 1, 1, 0),
};
// The scale is 1 although kU3 gives the same unit name 32.173985: a factor belongs to its set and
// cannot be looked up by unit name alone.
inline constexpr SUnitRecord kU59[] = {
    Unit("ft/s2", 1.0f, 0.0f, 1, 1, 0),
};
inline constexpr SUnitRecord kU60[] = {
    Unit("mG", 1.0f, 0.0f, 1, 2, 0),
    Unit("uT", 0.1f, 0.0f, 1, 3, 0),
};
inline constexpr SUnitRecord kU61[] = {
    Unit("krpm", 1.0f, 0.0f, 1, 1, 0),
};
inline constexpr SUnitRecord kU62[] = {
    Unit("kg/m3", 1.0f, 0.0f, 2, 3, 0),
    Unit("lb/ft3", 0.062428f, 0.0f, 3, 3, 0),
};
inline constexpr SUnitRecord kU63[] = {
    Unit("kgf", 1.0f, 0.0f, 2, 3, 0),
    Unit("lbf", 2.2046f, 0.0f, 2, 3, 0),
    Unit("N", 9.80665f, 0.0f, 1, 3, 0),
};
inline constexpr SUnitRecord kU64[] = {
    Unit("kg", 1.0f, 0.0f, 2, 3, 0),
    Unit("lb", 2.20462f, 0.0f, 1, 3, 0),
};
inline constexpr SUnitRecord kU65[] = {
    Unit(" ", 1.0f, 0.0f, 0, 0, 0),
};
// Area and force-rate units accept 0 to 3 decimals.
inline constexpr SUnitRecord kU66[] = {
    Unit("m2", 1.0f, 0.0f, 1, 3, 0),
    Unit("mm2", 1000000.0f, 0.0f, 1, 3, 0),
    Unit("ft2", 10.7639f, 0.0f, 1, 3, 0),
    Unit("in2", 1550.0f, 0.0f, 1, 3, 0),
};
// N/mm and kN/m share the factor 0.001 because both the force and the length differ by 1000. A
// rate of 10000 N/m reads as 10 in either, or as 57.1 lb/in. kU68 uses the same factors, since the
// added second is common to its units.
inline constexpr SUnitRecord kU67[] = {
    Unit("N/m", 1.0f, 0.0f, 1, 3, 0),
    Unit("kN/m", 0.001f, 0.0f, 1, 3, 0),
    Unit("N/mm", 0.001f, 0.0f, 1, 3, 0),
    Unit("lb/in", 0.005710147f, 0.0f, 1, 3, 0),
};
inline constexpr SUnitRecord kU68[] = {
    Unit("N*s/m", 1.0f, 0.0f, 1, 3, 0),
    Unit("kN*s/m", 0.001f, 0.0f, 1, 3, 0),
    Unit("N*s/mm", 0.001f, 0.0f, 1, 3, 0),
    Unit("lb*s/in", 0.005710147f, 0.0f, 1, 3, 0),
};

// The values are bit combinations: 0x4000000 is front, 0x2000000 rear, 0x1000000 left and 0x800000
// right. Front Left is 0x4000000 + 0x1000000 = 0x5000000. These bits lie above those used by the
// FIDs listed in kUnitRows, so a side can be added to such a FID without disturbing it.
inline constexpr SFidChoice kWheelSides[] = {
    {0x4000000, "Front"},     {0x5000000, "Front Left"}, {0x4800000, "Front Right"},
    {0x3000000, "Rear Left"}, {0x2800000, "Rear Right"}, {0x2000000, "Rear"},
};
// Adds plain Left and Right to the choices of kWheelSides, for a sensor that belongs to one side
// without being front or rear. The bit values must stay the same in both lists.
inline constexpr SFidChoice kSuspensionSides[] = {
    {0x4000000, "Front"},     {0x5000000, "Front Left"}, {0x4800000, "Front Right"}, {0x800000, "Right"},
    {0x3000000, "Rear Left"}, {0x2800000, "Rear Right"}, {0x2000000, "Rear"},        {0x1000000, "Left"},
};

// For a variant without a choice of side: the side count is 0 and its pointer null, so the count
// has to be checked before the pointer is used.
constexpr SUnitRowVariant Variant(int32_t position, const char* name)
{
    return {position, name, 0, nullptr, -1, -1, 0, nullptr};
}
// N is deduced from the array, so the stored count cannot drift from the list when a side is
// added. Only the address is kept, and a constexpr table may point only at static storage, which
// is why the side lists are namespace constants.
template <size_t N>
constexpr SUnitRowVariant Variant(int32_t position, const char* name, const SFidChoice (&sides)[N])
{
    return {position, name, 0, nullptr, -1, -1, static_cast<int32_t>(N), sides};
}

inline constexpr SUnitRowVariant kP1[] = {
    Variant(3, "Brake Press"),
    Variant(14, "Wheel Brk Pr", kWheelSides),
};
inline constexpr SUnitRowVariant kP2[] = {
    Variant(13, "Vehicle Spd"),
    Variant(14, "Wheel Spd", kWheelSides),
};
// Shared by shock position, ride height and shock velocity, so a new name or side list here
// changes all three rows.
inline constexpr SUnitRowVariant kP3[] = {
    Variant(13, "Susp", kSuspensionSides),
};
// Goes with the generic speed row 0x14 and takes the wheel sides, so plain Left and Right are not
// offered, unlike for the shock velocity row, which uses kP3.
inline constexpr SUnitRowVariant kP4[] = {
    Variant(11, "Susp Velocity", kWheelSides),
};
inline constexpr SUnitRowVariant kP5[] = {
    Variant(6, "Engine Off Time"),
};
inline constexpr SUnitRowVariant kP6[] = {
    Variant(6, "Head Temp"),
    Variant(0, "Temperature"),
};

// The low seven bits of a FID give the quantity and the bits above narrow it down: 0x281, 0x282
// and 0x28c are load, rate and position of the same brake item 0x280. Likewise 0xa8a07 and 0xd0a07
// are narrower forms of 0xa07. A new row needs a set whose stored unit matches its values. The
// kind stays 0 unless given; the table also uses 2 and 3.
template <size_t N>
constexpr SUnitRow Row(FID fid, const char* name, const SUnitRecord (&set)[N], int32_t kind = 0)
{
    return {fid, name, static_cast<int32_t>(N), set, 0, nullptr, kind};
}
// Chosen when the fourth argument is an array instead of a number. It fixes the kind at 0, so a
// row cannot have both variants and another kind through these helpers. Both counts come from the
// array types and cannot disagree with the data.
template <size_t N, size_t M>
constexpr SUnitRow Row(FID fid, const char* name, const SUnitRecord (&set)[N], const SUnitRowVariant (&variants)[M])
{
    return {fid, name, static_cast<int32_t>(N), set, static_cast<int32_t>(M), variants, 0};
}

// More specific rows of a quantity stand before its generic row (OBJ 0, POS 0).
inline constexpr SUnitRow kUnitRows[] = {
    Row(0x281, "Pct Brake Load", kU1),             // 0
    Row(0x401, "Pct Engine Load", kU1),            // 1
    Row(0xe81, "Pct Throttle Load", kU1),          // 2
    Row(0x581, "Pct Fuel Level", kU1),             // 3
    Row(0x1, "Percent", kU1),                      // 4
    Row(0x282, "Rate Brake Load", kU2),            // 5
    Row(0x402, "Rate Engine Load", kU2),           // 6
    Row(0xe82, "Rate Throttle Load", kU2),         // 7
    Row(0x2, "Rate", kU2),                         // 8
    Row(0x1103, "Inline Accel", kU3),              // 9
    Row(0x1183, "Lateral Accel", kU3),             // 10
    Row(0x1203, "Vertical Accel", kU3),            // 11
    Row(0x3, "Acceleration", kU3),                 // 12
    Row(0xd84, "Steering Pos", kU4),               // 13
    Row(0x704, "Ignition Adv Angle", kU4),         // 14
    Row(0x804, "Injection Adv Angle", kU4),        // 15
    Row(0x1104, "Roll Angle", kU4),                // 16
    Row(0x1184, "Pitch Angle", kU4),               // 17
    Row(0x1204, "Yaw Angle", kU4),                 // 18
    Row(0x4, "Angle", kU4),                        // 19
    Row(0x1105, "Roll Rate", kU5),                 // 20
    Row(0x1185, "Pitch Rate", kU5),                // 21
    Row(0x1205, "Yaw Rate", kU5),                  // 22
    Row(0x1885, "Shaft RPM", kU6),                 // 23
    Row(0x5, "Ang Velocity", kU7),                 // 24
    Row(0x606, "Gear", kU8),                       // 25
    Row(0x506, "Error Code", kU8),                 // 26
    Row(0x1586, "Code", kU8),                      // 27
    Row(0xb1886, "Wheel Drive", kU8),              // 28
    Row(0x39a06, "Flag Status Code", kU8),         // 29
    Row(0x6, "Code", kU8),                         // 30
    Row(0xb8a07, "ECU Latitude", kU9),             // 31
    Row(0xb8a87, "ECU Longitude", kU9),            // 32
    Row(0xb8107, "ECU Altitude", kU10),            // 33
    Row(0xd0a07, "ECU Latitude", kU11, 3),         // 34
    Row(0xd0a87, "ECU Longitude", kU11, 3),        // 35
    Row(0xd0107, "ECU Altitude", kU10, 3),         // 36
    Row(0xa8a07, "Latitude", kU12),                // 37
    Row(0xa8a87, "Longitude", kU13),               // 38
    Row(0xa8107, "Altitude", kU10),                // 39
    Row(0xa07, "Latitude", kU12),                  // 40
    Row(0xa87, "Longitude", kU13),                 // 41
    Row(0x107, "Altitude", kU10),                  // 42
    Row(0x7, "Coordinate", kU14),                  // 43
    Row(0x1608, "Odometer Total", kU15),           // 44
    Row(0x1688, "Odometer ", kU15),                // 45
    Row(0x8, "Distance", kU16),                    // 46
    Row(0x2e09, "Hearth Rate", kU17),              // 47
    Row(0x9, "Frequency", kU18),                   // 48
    Row(0x8a, "Air Mass Flow", kU19),              // 49
    Row(0xa, "Mass Flow", kU19),                   // 50
    Row(0x90b, "Lambda Diagn", kU8),               // 51
    Row(0xb898b, "ECU Lap Number", kU20, 3),       // 52
    Row(0xb930b, "ECU Best Lap Number", kU20, 3),  // 53
    Row(0xb950b, "ECU System Time", kU21, 3),      // 54
    Row(0xb940b, "ECU Satellite Number", kU20, 3), // 55
    Row(0xab00b, "Kel GPS Hour", kU20, 3),         // 56
    Row(0xab08b, "Kel GPS Minute", kU20, 3),       // 57
    Row(0xab10b, "Kel GPS Second", kU20, 3),       // 58
    Row(0xab20b, "Kel GPS Hundredths", kU20, 3),   // 59
    Row(0xaaf8b, "Kel GPS Day", kU20, 3),          // 60
    Row(0xaaf0b, "Kel GPS Month", kU20, 3),        // 61
    Row(0xaae8b, "Kel GPS Year", kU20, 3),         // 62
    Row(0xab18b, "Kel GPS Week Num", kU20, 3),     // 63
    Row(0xa940b, "Num Sat", kU20, 3),              // 64
    Row(0xd098b, "ECU Lap Number", kU20, 3),       // 65
    Row(0xd130b, "ECU Best Lap Number", kU20, 3),  // 66
    Row(0x98b, "Num Lap", kU20, 2),                // 67
    Row(0x130b, "Num Best Lap", kU20, 2),          // 68
    Row(0x170b, "Num Rolling Lap", kU20, 2),       // 69
    Row(0x190b, "Num Session", kU20, 2),           // 70
    Row(0x178b, "Num Split", kU20, 2),             // 71
    Row(0x158b, "Status", kU8, 2),                 // 72
    Row(0x248b, "Digit Status", kU20, 2),          // 73
    Row(0xb, "Number", kU22),                      // 74
    Row(0xe8c, "Throttle Pos", kU23),              // 75
    Row(0x28c, "Brake Pos", kU23),                 // 76
    Row(0x30c, "Clutch Pos", kU23),                // 77
    Row(0xa998c, "GPS PosAccuracy", kU24),         // 78
    Row(0x298c, "Shock Position", kU23, kP3),      // 79
    Row(0x2a0c, "Ride Height", kU23, kP3),         // 80
    Row(0xc, "Position", kU23),                    // 81
    Row(0xd, "Power", kU25),                       // 82
    Row(0x8e, "Air Pressure", kU26),               // 83
    Row(0xb8e, "Oil Pressure", kU27),              // 84
    Row(0x20e, "Brake Press", kU28, kP1),          // 85
    Row(0x58e, "Fuel Press", kU26),                // 86
    Row(0xe, "Pressure", kU26),                    // 87
    Row(0xf, "Engine RPM", kU6),                   // 88
    Row(0xd0010, "ECU GPS Speed", kU29, 3),        // 89
    Row(0xa8010, "GPS Speed", kU29, 3),            // 90
    Row(0x10, "Speed", kU29, kP2),                 // 91
    Row(0x1091, "Water Temp", kU30),               // 92
    Row(0x8091, "Intake Air Temp", kU30),          // 93
    Row(0x40091, "Exhaust Temp", kU30),            // 94
    Row(0x91, "Air Temp", kU30),                   // 95
    Row(0xb91, "Oil Temp", kU30),                  // 96
    Row(0x911, "Lambda Temp", kU30),               // 97
    Row(0x2211, "Belt Temp", kU30),                // 98
    Row(0x11, "Temperature", kU30, kP6),           // 99
    Row(0x1b12, "Off Time", kU31, kP5),            // 100
    Row(0xb8992, "ECU Lap Time", kU32),            // 101
    Row(0xb9312, "ECU Best Lap Time", kU32),       // 102
    Row(0xba512, "ECU Unix System Time", kU21),    // 103
    Row(0xb9512, "ECU Unix System Time", kU21),    // 104
    Row(0xd0992, "ECU Lap Time", kU33, 3),         // 105
    Row(0xd1312, "ECU Best Lap Time", kU33, 3),    // 106
    Row(0xd2512, "ECU Unix System Time", kU21, 3), // 107
    Row(0xd1512, "ECU Master Clock", kU33, 3),     // 108
    Row(0xd3292, "ECU GPS UTC Time", kU21, 3),     // 109
    Row(0xd1712, "ECU Rolling Lap Time", kU33, 3), // 110
    Row(0xab192, "Kel GPS ITOW", kU34),            // 111
    Row(0x992, "Lap Time", kU35),                  // 112
    Row(0x1792, "Split Time", kU35),               // 113
    Row(0x1712, "Time", kU35),                     // 114
    Row(0x2192, "Time", kU35),                     // 115
    Row(0x1392, "Time", kU35),                     // 116
    Row(0x1b92, "+- Test Best Time", kU35),        // 117
    Row(0x2392, "+- Today Best Time", kU35),       // 118
    Row(0x2412, "+- Ref Time", kU35),              // 119
    Row(0x1c12, "Time", kU35),                     // 120
    Row(0x1c92, "Time", kU35),                     // 121
    Row(0x1312, "Best Lap Time", kU35),            // 122
    Row(0x1612, "Time", kU35),                     // 123
    Row(0x1692, "Time", kU35),                     // 124
    Row(0x2112, "Lap Time", kU33),                 // 125
    Row(0x2c92, "Formatted Time", kU33),           // 126
    Row(0x2d12, "Signed Formatted Time", kU33),    // 127
    Row(0x712, "Ignition Adv Time", kU36),         // 128
    Row(0x812, "Injection Adv Time", kU36),        // 129
    Row(0x2d92, "Analysis Time Base", kU34),       // 130
    Row(0x2512, "UTC Hour and Date", kU34),        // 131
    Row(0x3192, "ITOW", kU34),                     // 132
    Row(0x12, "Time", kU37),                       // 133
    Row(0xba527, "ECU UTC Hour", kU38),            // 134
    Row(0x3027, "Hour", kU20),                     // 135
    Row(0x30a7, "Minute", kU20),                   // 136
    Row(0x3127, "Second", kU20),                   // 137
    Row(0x27, "Hour", kU38),                       // 138
    Row(0xba519, "ECU UTC Date", kU39),            // 139
    Row(0x2e99, "Year", kU20),                     // 140
    Row(0x2f19, "Month", kU20),                    // 141
    Row(0x2f99, "Day", kU20),                      // 142
    Row(0x19, "Date", kU39),                       // 143
    Row(0x13, "Torque", kU40),                     // 144
    Row(0x2994, "Shock Velocity", kU41, kP3),      // 145
    Row(0x2314, "Speed Limiter", kU42),            // 146
    Row(0xa9994, "Kel GPS SpdAccuracy", kU41),     // 147
    Row(0x14, "Speed (Velocity)", kU42, kP4),      // 148
    Row(0x195, "Battery Voltage", kU43),           // 149
    Row(0x615, "Gear Barrel", kU44),               // 150
    Row(0x15, "Voltage", kU44),                    // 151
    Row(0x596, "Fuel Level", kU45),                // 152
    Row(0x16, "Volume", kU45),                     // 153
    Row(0x17, "Volume in lap", kU46),              // 154
    Row(0x598, "Fuel Flow", kU47),                 // 155
    Row(0x18, "Volume Flow", kU47),                // 156
    Row(0x1a, "Pckg", kU48),                       // 157
    Row(0x279b, "Current", kU49),                  // 158
    Row(0x1b, "Current", kU50),                    // 159
    Row(0x1d, "RPM on sec", kU51),                 // 160
    Row(0x49e, "Lambda", kU52),                    // 161
    Row(0xc9e, "AFR", kU53),                       // 162
    Row(0x91e, "Lambda", kU52),                    // 163
    Row(0x1e, "Lambda", kU54),                     // 164
    Row(0x61f, "Gear", kU55),                      // 165
    Row(0x1f, "Generic Gear", kU55),               // 166
    Row(0x20, "High Voltage", kU56),               // 167
    Row(0x21, "Brightness", kU1),                  // 168
    Row(0x22, "Consumption", kU57),                // 169
    Row(0x23, "Economy", kU58),                    // 170
    Row(0x24, "Grip", kU59),                       // 171
    Row(0x1125, "MagnetomX", kU60),                // 172
    Row(0x11a5, "MagnetomY", kU60),                // 173
    Row(0x1225, "MagnetomZ", kU60),                // 174
    Row(0x25, "Magnetom", kU60),                   // 175
    Row(0x418a6, "TurboRpm", kU61),                // 176
    Row(0x26, "High Rpm", kU61),                   // 177
    Row(0x28, "Density", kU62),                    // 178
    Row(0x29, "Force", kU63),                      // 179
    Row(0x8aa, "Injection Load Duration", kU37),   // 180
    Row(0x292a, "Warning Duration", kU37),         // 181
    Row(0x52a, "Error Duration", kU37),            // 182
    Row(0x1aaa, "ON Duration", kU37),              // 183
    Row(0x1b2a, "OFF Duration", kU37),             // 184
    Row(0x2a, "Duration", kU37),                   // 185
    Row(0x2b, "Mass", kU64),                       // 186
    Row(0x2c, "Boolean", kU65),                    // 187
    Row(0x2d, "Surface", kU66),                    // 188
    Row(0x2e, "Spring Force Rate", kU67),          // 189
    Row(0x2f, "Damper Force Rate", kU68),          // 190
    {kFidUnitTableEnd, "", 0, nullptr, 0, nullptr, 0},
};

// The code is not the array index: A/F and AFR share 23, so from deg/s on each code is one less
// than its position. Look entries up by their stored value; a front-to-back search for 23 finds
// A/F. The names do not match the unit sets one to one: mA and cm have a code but no record, while
// kgf and kg have a record but no code.
inline constexpr SUnitCode kUnitCodes[] = {
    {"rpm", 0},      {"km/h", 1},   {"mph", 2},      {"m/s", 3},      {"cm/s", 4},     {"ft/s", 5},     {"#", 6},
    {"C", 7},        {"F", 8},      {"kPa", 9},      {"bar", 10},     {"psi", 11},     {"%", 12},       {"lambda", 13},
    {"g", 14},       {"m/s2", 15},  {"V", 16},       {"%/s", 17},     {"m", 18},       {"ft", 19},      {"deg", 20},
    {"km", 21},      {"mi", 22},    {"A/F", 23},     {"AFR", 23},     {"deg/s", 24},   {"Hz", 25},      {"kW", 26},
    {"s", 27},       {"Nm", 28},    {"l", 29},       {"mA", 30},      {"A", 31},       {"mV", 32},      {"inHg", 33},
    {"mbar", 34},    {"cm", 35},    {"in", 36},      {"mm", 37},      {"gal", 38},     {"ms", 39},      {"min", 40},
    {"us", 41},      {"h", 42},     {"HP", 43},      {"CV", 44},      {"W", 45},       {"l/s", 46},     {"gal/s", 47},
    {"l/h", 48},     {"gal/h", 49}, {"kg/s", 50},    {"rpm/s", 51},   {"kHz", 52},     {"l/hkm", 53},   {"g/hmi", 54},
    {"km/l", 55},    {"mpg", 56},   {"ft/s2", 57},   {"ml/s", 58},    {"ul/s", 59},    {"g/s", 60},     {"mg/s", 61},
    {"USgal", 62},   {"UKgal", 63}, {"USgal/s", 64}, {"UKgal/s", 65}, {"USgal/h", 66}, {"UKgal/h", 67}, {"USg/hmi", 68},
    {"UKg/hmi", 69}, {"krpm", 70},  {"rad/s", 71},   {"m/min", 72},   {"mG", 73},      {"uT", 74},      {"mmHg", 75},
    {"mm/s", 76},    {"kg/m3", 77}, {"lb/ft3", 78},  {"in/s", 79},    {"kgf*m", 80},   {"lbf*ft", 81},  {"bpm", 82},
    {"m2", 83},      {"mm2", 84},   {"ft2", 85},     {"in2", 86},     {"N/m", 87},     {"kN/m", 88},    {"N/mm", 89},
    {"lb/in", 90},   {"N*s/m", 91}, {"kN*s/m", 92},  {"N*s/mm", 93},  {"lb*s/in", 94}, {"deg7", 95},    {"", 96},
};

// An entry holds either 0 with a null name or a nonzero number with a unit name, so the name must
// be tested before use. Each name given is the scale 1 unit of the matching quantity's set. Some
// FIDs, such as 0xc008e and 0x70011, have no row of their own in kUnitRows. Narrow FIDs stand
// before their generic one, as 0x596 before 0x16, and new entries go above kFidUnitTableEnd.
inline constexpr SUnitOverride kUnitOverrides[] = {
    {0x281, 0, nullptr},  {0x401, 0, nullptr},  {0xe81, 0, nullptr},
    {0x581, 0, nullptr},  {0x1, 0, nullptr},    {0x282, 0, nullptr},
    {0x402, 0, nullptr},  {0xe82, 0, nullptr},  {0x2, 0, nullptr},
    {0x1103, 0, nullptr}, {0x1183, 0, nullptr}, {0x1203, 0, nullptr},
    {0x3, 0, nullptr},    {0x4, 0, nullptr},    {0xb8e, 2, "bar"},
    {0xc008e, 2, "bar"},  {0x1091, 2, "C"},     {0xb91, 2, "C"},
    {0x2211, 2, "C"},     {0x40091, 2, "C"},    {0x8091, 2, "C"},
    {0x70011, 2, "C"},    {0x30011, 2, "C"},    {0x11, 2, "C"},
    {0x596, 4, "l"},      {0x16, 0, nullptr},   {kFidUnitTableEnd, 0, nullptr},
};

} // namespace unit_table_data
