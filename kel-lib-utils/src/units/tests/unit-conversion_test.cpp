/*
 * Checks conversion between units of one physical quantity, given by a number and looked up by
 * unit name in global maps of factors, inverse factors and offsets. The maps have to be filled
 * before the first conversion, because with empty maps values come back unchanged. Single values,
 * factors, name lists and whole sample streams are then compared with exact results. The maps are
 * shared by the tests, so the one that empties two of them puts them back.
 */
#include "kel-lib-utils/src/units/UnitProfile/unit-conversion.h"

#include "kel-lib-streams-db/src/formats/DataStream.h"

#include <cmath>
#include <gtest/gtest.h>

namespace
{
class UnitConversion : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { FillUnitConversionMaps(); }
};

// A stream built through its fields alone, the only part of it that the conversion uses.
template <class T>
DataStream<T> MakeStream(std::initializer_list<DataStreamSample<T>> samples, const wchar_t* unit, int32_t phi)
{
    DataStream<T> stream;
    stream.samples.assign(samples.begin(), samples.end());
    // front() and back() need at least one sample, and give the extremes only if the values come
    // in rising order.
    stream.minSample = stream.samples.front();
    stream.maxSample = stream.samples.back();
    stream.name = unit;
    stream.firstAttribute = phi;
    return stream;
}

std::vector<std::wstring> ListOf(int phi)
{
    // The old entry would show up if the list were appended to instead of replaced.
    std::vector<std::wstring> units{L"stale"};
    ListUnitsOfQuantity(phi, units);
    return units;
}
} // namespace

// Comparison is exact, so the order of the arithmetic is fixed too: F to F is still computed and
// turns 100 into 99.99999999999994. An unknown or empty unit, a name in other letter case and a
// quantity code such as 48 leave the value alone.
TEST_F(UnitConversion, ValuesFactorsAndOffsets)
{
    struct Case
    {
        int phi;
        double value;
        const wchar_t* from;
        const wchar_t* to;
        double expected;
    } cases[] = {
        {8, 5, L"km", L"m", 5000},
        {12, 5, L"km", L"m", 5000},
        {8, 1000, L"m", L"mi", 0.621371192237334},
        {8, 5, L"km", L"KM", 5},
        {8, 5, L"km", L"", 5},
        {0, 5, L"km", L"m", 5},
        {1, 5, L"km", L"m", 5},
        {48, 5, L"km", L"m", 5},
        {-1, 5, L"km", L"m", 5},
        {17, 100, L"C", L"F", 211.99999999999991},
        {17, 0, L"K", L"C", -273.15},
        {17, 100, L"F", L"F", 99.99999999999994},
        {17, 100, L"C", L"X", 100},
        {41, 1, L"kgf", L"N", 9.806805923310778},
        {10, 1, L"kg/h", L"g/s", 0.2777777777777778},
        {45, 1, L"mm2", L"m2", 0.000001},
        {46, 1, L"N/mm", L"N/m", 1000},
        {15, 1, L"rpm", L"rpm", 1},
        {5, 1, L"rpm", L"rad/s", 0.104719755},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ConvertUnitValue(c.value, c.phi, c.from, c.to), c.expected)
            << c.phi << " " << c.from << " -> " << c.to;

    // A value converts as value x factor + offset, with the offset in the target unit: 100 C is
    // about 100 x 1.8 + 32 = 212 F.
    struct FactorCase
    {
        int phi;
        const wchar_t* from;
        const wchar_t* to;
        double factor;
        double offset;
    } factors[] = {
        {16, L"mph", L"km/h", 1.6093439999999999, 0},
        {14, L"bar", L"psi", 14.50377377302092, 0},
        {8, L"km", L"m", 1000, 0},
        {17, L"C", L"F", 1.7999999999999998, 31.999999999999936},
        {17, L"F", L"C", 0.5555555555555556, -17.77777777777777},
        {17, L"K", L"C", 1, -273.15},
        {17, L"C", L"K", 1, 273.15},
        {17, L"F", L"F", 1, -5.115907697472721e-14},
        {3, L"ft/s2", L"ft/s2", 0.9999999999999999, 0},
        {13, L"CV", L"CV", 0.9999999999999999, 0},
        {19, L"lbf*ft", L"lbf*ft", 0.9999999999999999, 0},
        {46, L"lb/in", L"lb/in", 0.9999999999999999, 0},
        {47, L"lb*s/in", L"lb*s/in", 0.9999999999999999, 0},
        {0, L"m", L"km", 1, 0},
        {48, L"m", L"km", 1, 0},
        {-1, L"m", L"km", 1, 0},
    };
    for (const FactorCase& c : factors)
    {
        EXPECT_EQ(GetUnitConversionFactor(c.phi, c.from, c.to), c.factor) << c.phi << " " << c.from << " -> " << c.to;
        EXPECT_EQ(GetUnitConversionOffset(c.phi, c.from, c.to), c.offset) << c.phi << " " << c.from << " -> " << c.to;
    }

    EXPECT_EQ(GetAngularVelocityUnitFactor(L"deg/s", L"rad/s"), 0.017453292519944444);
    EXPECT_EQ(GetAngularVelocityUnitFactor(L"rad/s", L"deg/s"), 57.29577951307855);
    EXPECT_EQ(GetAngularVelocityUnitFactor(L"rpm", L"rad/s"), 0.104719755);
}

TEST_F(UnitConversion, ByMeasureCodeUsesTheLowSevenBits)
{
    // The low seven bits hold the quantity and the object starts above them: 8 + 44 x 128 is 5640,
    // whose low bits are still 8.
    const FID distanceWithObject = MakeFid(8, 44, 3);
    EXPECT_EQ(ConvertUnitValueByFid(2, distanceWithObject, L"km", L"m"), 2000);
    EXPECT_EQ(ConvertUnitValueByFid(2, MakeFid(100, 1), L"km", L"m"), 2);
}

TEST_F(UnitConversion, UnitListsInCodeUnitOrder)
{
    using L = std::vector<std::wstring>;
    // Capital letters sort before small ones, so Hg and Pa come ahead of bar.
    EXPECT_EQ(ListOf(14), (L{L"Hg", L"Pa", L"bar", L"inHg", L"kPa", L"mbar", L"mmHg", L"psi"}));
    EXPECT_EQ(ListOf(8), (L{L"cm", L"ft", L"in", L"km", L"m", L"mi", L"mm"}));
    EXPECT_EQ(ListOf(12), ListOf(8));
    EXPECT_EQ(ListOf(15), (L{L"rpm"}));
    EXPECT_EQ(ListOf(36), (L{L"ft/s2"}));
    EXPECT_EQ(ListOf(17), (L{L"C", L"F", L"K"}));
    EXPECT_EQ(ListOf(47), (L{L"N*s/m", L"N*s/mm", L"kN*s/m", L"lb*s/in"}));
    // 3 and 45 do convert, but this function lists nothing for them; their names come from the two
    // functions called below.
    for (int phi : {3, 45, 1, 48, -1, 30})
        EXPECT_TRUE(ListOf(phi).empty()) << phi;
    L units{L"stale"};
    ListAccelerationUnits(units);
    EXPECT_EQ(units, (L{L"ft/s2", L"g", L"m/s2"}));
    ListAreaUnits(units);
    EXPECT_EQ(units, (L{L"ft2", L"in2", L"m2", L"mm2"}));
}

TEST_F(UnitConversion, RepeatedFillChangesNothing)
{
    const UnitSizeMap distance = DistanceUnitFactors, inverse = DistanceUnitInverseFactors,
                      negated = TemperatureUnitNegatedOffsets;
    FillUnitConversionMaps();
    EXPECT_EQ(DistanceUnitFactors, distance);
    EXPECT_EQ(DistanceUnitInverseFactors, inverse);
    EXPECT_EQ(TemperatureUnitNegatedOffsets, negated);
    // The map comparison takes -0.0 and 0.0 as equal, so the sign is looked at separately.
    EXPECT_TRUE(std::signbit(TemperatureUnitNegatedOffsets.at(L"K")));
}

// An empty map is what every quantity has before the fill: every lookup misses.
TEST_F(UnitConversion, EmptyMapsConvertAsTheIdentity)
{
    UnitSizeMap factors, inverse;
    factors.swap(AngularVelocityUnitFactors);
    inverse.swap(AngularVelocityUnitInverseFactors);
    // EXPECT goes on after a failure, so the maps are swapped back even then; otherwise later
    // tests would convert with empty ones.
    EXPECT_EQ(GetAngularVelocityUnitFactor(L"deg/s", L"rad/s"), 1.0);
    EXPECT_EQ(ConvertUnitValue(3, 5, L"deg/s", L"rad/s"), 3.0);
    factors.swap(AngularVelocityUnitFactors);
    inverse.swap(AngularVelocityUnitInverseFactors);
}

TEST_F(UnitConversion, StreamsOfEveryElementType)
{
    DataStream<float> speed = MakeStream<float>({{0, 36.0f}, {10, 72.0f}}, L"km/h", 16);
    ASSERT_TRUE(ConvertToUnit(speed, L"m/s"));
    EXPECT_EQ(speed.name, L"m/s");
    // The product is formed in double and narrowed once, which float arithmetic might not match in
    // the last bit.
    EXPECT_EQ(speed.samples[0].value, static_cast<float>(36.0 * 0.2777777777777778));
    EXPECT_EQ(speed.samples[1].value, static_cast<float>(72.0 * 0.2777777777777778));
    EXPECT_EQ(static_cast<uint64_t>(speed.samples[1].time), 10u);
    EXPECT_EQ(speed.minSample.value, speed.samples[0].value);
    EXPECT_EQ(speed.maxSample.value, speed.samples[1].value);

    DataStream<unsigned char> temperature = MakeStream<unsigned char>({{0, 100}, {1, 200}}, L"C", 17);
    ASSERT_TRUE(ConvertToUnit(temperature, L"F"));
    // 100 C comes to 211.99999999999991, and the conversion to an integer cuts the fraction.
    EXPECT_EQ(temperature.samples[0].value, 211);
    EXPECT_EQ(temperature.samples[1].value, 135); // 391 keeps its low 8 bits
    // The stored maximum is converted by itself, not searched for again, so it ends below the
    // first sample's 211.
    EXPECT_EQ(temperature.maxSample.value, 135);

    DataStream<uint64_t> km = MakeStream<uint64_t>({{0, 3}, {1, 7}}, L"km", 8);
    ASSERT_TRUE(ConvertToUnit(km, L"m"));
    EXPECT_EQ(km.samples[1].value, 7000u);
    DataStream<uint64_t> below = MakeStream<uint64_t>({{0, 3}, {1, 7}}, L"K", 17);
    ASSERT_TRUE(ConvertToUnit(below, L"C")); // below zero: held at 0
    EXPECT_EQ(below.samples[0].value, 0u);

    DataStream<double> unknown = MakeStream<double>({{0, 1.5}}, L"furlong", 8);
    EXPECT_TRUE(ConvertToUnit(unknown, L"m")); // relabelled, values kept
    EXPECT_EQ(unknown.samples[0].value, 1.5);
    EXPECT_EQ(unknown.name, L"m");
    // The stream now bears the name m, so there is nothing to convert; an empty target is refused
    // as well.
    EXPECT_FALSE(ConvertToUnit(unknown, L"m"));
    EXPECT_FALSE(ConvertToUnit(unknown, L""));
    EXPECT_EQ(unknown.name, L"m");
}

// The operand is passed by address, and the negative powers give reciprocals: 1 / 4 and 1 / 16.
TEST(UnitPowers, Callbacks)
{
    const double x = 4;
    EXPECT_EQ(RaiseToPower1(&x), 4);
    EXPECT_EQ(RaiseToPower2(&x), 16);
    EXPECT_EQ(RaiseToPower3(&x), 64);
    EXPECT_EQ(RaiseToPowerMinus1(&x), 0.25);
    EXPECT_EQ(RaiseToPowerMinus2(&x), 0.0625);
}
