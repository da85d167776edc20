/*
 * Tests the sensor database and the conversion of raw channel samples that is built on it. The
 * database tests sample rows of its tables and check what Setup and FreeTables leave behind. The
 * conversion tests run raw words through CSensori::ConvertChannel, which picks a formula from
 * sensor id, field and definition and then converts to the unit named by the field or the user's
 * unit systems. Definitions are shared and can be rewritten by a field, so each test makes its own
 * Sensors or CDBSensori and the order of calls inside a test matters. Reference junction
 * correction and the channel queries are checked on their own.
 */
#include "kel-lib-streams-db/src/formats/plm/sensors/tests/sensors-test-support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

using plmtest::BinaryField;
using plmtest::Field;
using plmtest::Sensors;
using plmtest::TextBytes;
using plmtest::TextField;

namespace
{
std::vector<float> ConvertChannel(CSensori& sensori, int32_t id, const Field& field, const std::vector<int16_t>& raw,
                                  const std::array<float, 5>& p = {}, bool* result = nullptr)
{
    // Samples start at -99, so a sample that is meant to become 0 has to be written by the
    // conversion.
    std::vector<float> out(raw.size(), -99.0f);
    const bool ok =
        sensori.ConvertChannel(id, p.data(), field.data(), raw.data(), static_cast<uint32_t>(raw.size()), out.data());
    if (result)
    {
        *result = ok;
    }
    return out;
}

void ExpectValues(const std::vector<float>& got, const std::vector<double>& expected, const char* what)
{
    // Stops this helper when the sizes differ, which keeps the loop below inside both vectors.
    ASSERT_EQ(got.size(), expected.size()) << what;
    for (size_t i = 0; i < got.size(); ++i)
    {
        // The tolerance is relative, 1e-4 of the expected value, but never falls below 1e-4, so
        // that an expected 0 can still be compared.
        EXPECT_NEAR(got[i], expected[i], 1e-4 * std::max(1.0, std::abs(expected[i]))) << what << " sample " << i;
    }
}
} // namespace

TEST(SensorDatabase, SampledRows)
{
    CDBSensori db;
    ASSERT_TRUE(db.IsReady());
    struct
    {
        uint32_t code;
        // An empty symbol is a row of its own (254) and differs from no row. Code 256 + 10 must
        // not be found, which it would be if the code were cut to a byte.
        const char* symbol; // null: no row
    } symbols[] = {{10, "Hz"}, {30, "km/h"},   {34, "km/h"}, {127, "min/km"},    {250, "_"},
                   {254, ""},  {150, nullptr}, {0, nullptr}, {256 + 10, nullptr}};
    for (const auto& s : symbols)
    {
        const char* got = db.FindUnitSymbol(s.code);
        EXPECT_EQ(got == nullptr, s.symbol == nullptr) << s.code;
        if (got && s.symbol)
        {
            EXPECT_STREQ(got, s.symbol) << s.code;
        }
        // The preset text shows that GetUnitSymbol clears the string when there is no row; it
        // cannot tell a missing row from an empty symbol.
        std::string text = "x";
        GetUnitSymbol(db.UnitSymbols(), text, s.code);
        EXPECT_EQ(text, s.symbol ? s.symbol : "") << s.code;
    }

    struct
    {
        int32_t choice;
        // Wider than the uint8_t the lookup fills, so that -1 can stand for a missing row.
        int unit; // -1: no row
    } choices[] = {{10, 90},    {40, 150},   {60, 250},   {102, 21},   {207, 127}, {1104, 122},
                   {1110, 126}, {1710, 254}, {1712, 254}, {2000, 204}, {2001, -1}, {0, -1}};
    for (const auto& c : choices)
    {
        uint8_t unit = 0;
        EXPECT_EQ(db.FindUnitForChoice(c.choice, unit), c.unit >= 0) << c.choice;
        if (c.unit >= 0)
        {
            EXPECT_EQ(unit, c.unit) << c.choice;
        }
    }

    struct
    {
        // Rows are written source first, while FindConversion takes the target first. The order
        // matters: 21 to 20 has factor 0.55 and offset -17.77, but 20 to 21 has 1.8 and 32.
        uint32_t source, target;
        float factor, offset;
        int32_t reciprocal;
    } conversions[] = {
        {10, 11, 0.001f, 0, 0}, {21, 20, 0.55f, -17.77f, 1}, {20, 21, 1.8f, 32, 1},  {30, 31, 0.27f, 0, 1},
        {33, 30, 0.03f, 0, 1},  {30, 34, 10, 0, 1},          {71, 70, 57.29f, 0, 0}, {40, 40, 1, 0, 0},
        {31, 127, 0.06f, 0, 1}, {52, 50, -1, 0, 0},          {62, 60, 1e-6f, 0, 0},  {105, 106, 160934.4f, 0, 1},
        {250, 250, 1, 0, 0},    {204, 204, 1, 0, 1},
    };
    for (const auto& c : conversions)
    {
        const SUnitConversion* got = db.FindConversion(c.target, c.source);
        ASSERT_NE(got, nullptr) << c.source << "->" << c.target;
        EXPECT_EQ(got->factor, c.factor) << c.source << "->" << c.target;
        EXPECT_EQ(got->offset, c.offset) << c.source << "->" << c.target;
        EXPECT_EQ(got->reciprocal, c.reciprocal) << c.source << "->" << c.target;
    }
    // The gap is relied on further down, where sensor 67 converts without a row for this pair.
    EXPECT_EQ(db.FindConversion(102, 90), nullptr);
    // The mark is far more common than real reciprocals: even 30 to 34, a plain factor of 10,
    // carries it. The conversion therefore cannot invert on the mark alone, as the test for paces
    // shows.
    EXPECT_EQ(std::count_if(kUnitConversionRows.begin(), kUnitConversionRows.end(),
                            [](const SUnitConversionRow& r) { return r.conversion.reciprocal == 1; }),
              57);

    struct
    {
        int32_t id;
        uint8_t unit, kind;
        std::array<float, 5> p;
    } definitions[] = {
        {0, 122, 2, {0, 0, 0, 1, 0}},
        {5, 20, 1, {1.6037e-13f, 1.6454e-9f, -1.189e-5f, 0.31f, -2.22f}},
        {45, 20, 1, {0, 0, 0, 0.12f, -273.15f}},
        {58, 130, 101, {0, 0, 0, 0, 0}},
        {190, 90, 1, {0, 0, 0, 6.103608e-5f, 0}},
        {506, 43, 1, {9.104971e-20f, -7.026532e-16f, 1.868151e-12f, 0.009155f, -18.45f}},
        {999, 254, 0, {0, 0, 0, 0, 0}},
        {3007, 121, 1, {0, 0, 0, 0.0004f, -6.28f}},
        {10505, 131, 2, {14.6f, 0, 2458, 1, 0}},
        {2, 0, 0, {0, 0, 0, 0, 0}}, // no row: the default definition
    };
    for (const auto& d : definitions)
    {
        // An id without a row gives the default definition with id 0, never null;
        // FindDefinitionRow is the call that reports a missing row.
        const SSensorDefinition& got = db.GetDefinition(d.id);
        EXPECT_EQ(got.id, d.id == 2 ? 0 : d.id);
        EXPECT_EQ(got.unit, d.unit) << d.id;
        EXPECT_EQ(got.conversionKind, d.kind) << d.id;
        for (int i = 0; i < 5; ++i)
        {
            EXPECT_EQ(got.params[i], d.p[i]) << d.id << " p" << i + 1;
        }
    }
    EXPECT_EQ(db.FindDefinitionRow(2), nullptr);

    // One record of 32 words has two readings: sixteen x, y points, or 3 parameters + 14 pairs * 2
    // + 1 closing value. Both end on the same words, so 4089 is Point(15).x and Pair(13).y, and
    // 1330 is Point(15).y and Closing().
    SLinearisationTable table;
    EXPECT_EQ(GetLinearisationTable(db.LinearisationTables(), 103, table), 1);
    EXPECT_EQ(table.Point(0).x, 0);
    EXPECT_EQ(table.Point(0).y, 570);
    EXPECT_EQ(table.Point(15).x, 4089);
    EXPECT_EQ(table.Point(15).y, 1330);
    // The same record read as three parameters, fourteen pairs and a closing value.
    EXPECT_EQ(table.Parameter(2), 894);
    EXPECT_EQ(table.Pair(0).x, 640);
    EXPECT_EQ(table.Pair(13).y, 4089);
    EXPECT_EQ(table.Closing(), 1330);
    EXPECT_EQ(GetLinearisationTable(db.LinearisationTables(), 100, table), 0);
    // A failed lookup clears the table, so the words of 103 read before must be gone.
    EXPECT_TRUE(std::all_of(std::begin(table.words), std::end(table.words), [](int32_t w) { return w == 0; }));
}

TEST(SensorDatabase, SetupAgainKeepsOneFreshCopy)
{
    CDBSensori db;
    // GetDefinition returns a reference into the tables, so these writes change the row of 17 and
    // the default definition that 2 falls back to.
    db.GetDefinition(17).unit = 111;
    db.GetDefinition(2).unit = 40;
    EXPECT_TRUE(db.Setup());
    EXPECT_TRUE(db.IsReady());
    // The sizes show that the second Setup replaces the rows instead of adding to them, and the
    // units below that both edits are undone.
    EXPECT_EQ(db.SensorDefinitions()->Size(), 277u);
    EXPECT_EQ(db.UnitSymbols()->rows.size(), 64u);
    EXPECT_EQ(db.GetDefinition(17).unit, 110);
    EXPECT_EQ(db.GetDefinition(2).unit, 0);
    db.FreeTables();
    // Freeing twice is allowed and leaves the database not ready.
    db.FreeTables();
    EXPECT_FALSE(db.IsReady());
    EXPECT_EQ(db.FindUnitSymbol(10), nullptr);
    EXPECT_EQ(db.FindDefinitionRow(17), nullptr);
    uint8_t unit = 0;
    EXPECT_FALSE(db.FindUnitForChoice(100, unit));
    EXPECT_EQ(db.FindConversion(11, 10), nullptr);
    // Without tables a definition is all zero, and a change to it is not kept.
    db.GetDefinition(17).unit = 111;
    EXPECT_EQ(db.GetDefinition(17).unit, 0);
    EXPECT_EQ(db.GetDefinition(17).id, 0);
}

TEST(SensorConversion, FormulaChoice)
{
    Sensors s;
    const auto noField = TextBytes("C");
    // Words with the top bit set are negative as int16_t but are read as unsigned: 0xD000 gives
    // 53248.
    const std::vector<int16_t> raw = {static_cast<int16_t>(0x8000), static_cast<int16_t>(0xD000), 1000};
    // Sensor 2 has no row: with a field it converts by the default definition's formula 0 (no-data
    // words give 0), without one by its own id, which is no formula (0x8000 reads 32768).
    ExpectValues(ConvertChannel(s.sensori, 2, TextField("0100", "2"), raw), {0, 53248, 1000}, "2 with field");
    ExpectValues(ConvertChannel(s.sensori, 2, noField, raw), {32768, 53248, 1000}, "2 without field");
    // Sensor 5 is a polynomial only when its field decodes; otherwise formula 5's point table.
    ExpectValues(ConvertChannel(s.sensori, 5, noField, {1000}), {300.049}, "5 without field");
    // The parameters are the coefficients from the fourth power down to the constant. For 1000
    // that is 0.16037 + 1.6454 - 11.89 + 310 - 2.22 = 297.69577. The word 0xCFFF counts as no data
    // and gives 0.
    ExpectValues(ConvertChannel(s.sensori, 5, TextField("0100", "1"), {1000, static_cast<int16_t>(0xCFFF)}),
                 {297.69577, 0}, "5 with field");
    // The third argument selects the user's temperature unit, and 1 means Fahrenheit.
    s.Systems(0, 0, 1, 0);
    ExpectValues(ConvertChannel(s.sensori, 5, TextField("0100", "1"), {1000}), {297.69577 * 1.8 + 32}, "5 in F");
    // Native unit 20 takes the user's temperature whatever choice the field names.
    ExpectValues(ConvertChannel(s.sensori, 91, BinaryField(300, 1), {25}), {77}, "91 in F");
    // Native unit 30 (km/h) takes the user's distance ratio.
    ExpectValues(ConvertChannel(s.sensori, 93, BinaryField(200, 1), {1000}), {100}, "93 in km/h");
    // The distance system is now the other one and temperature is back to Celsius. The fields stay
    // the same as before, so the changed results come from the user's systems alone.
    s.Systems(1, 1, 0, 0);
    ExpectValues(ConvertChannel(s.sensori, 93, BinaryField(200, 1), {1000}), {100 / 1.609344}, "93 in mph");
    ExpectValues(ConvertChannel(s.sensori, 91, BinaryField(300, 1), {25}), {25}, "91 in C");
    // Another native unit: the conversion from the native unit to the chosen one.
    ExpectValues(ConvertChannel(s.sensori, 17, BinaryField(1003, 3), {1000}), {1220.703}, "17 V to mV");
    // Without a conversion row the value passes through unchanged instead of failing or becoming
    // 0.
    ExpectValues(ConvertChannel(s.sensori, 67, BinaryField(20, 0), {7}), {7}, "90 to 102 has no row");
}

TEST(SensorConversion, OnlyAPaceIsAReciprocal)
{
    Sensors s;
    // For sensor 337 raw 10 is 1 m/s. As a pace that is 1 / (1 * 0.06) = 16.67 min/km, and speed 0
    // gives 0 rather than a division by zero. The other targets multiply although their rows carry
    // the reciprocal mark: 1 m/s is 60 m/min. The row with unit 33 rewrites the shared definition
    // of 337, so a row for 337 placed after it would start from that unit.
    struct
    {
        int32_t sensor;
        Field field;
        std::vector<int16_t> raw;
        std::vector<double> expected;
        const char* what;
    } cases[] = {
        {337, BinaryField(207, 2), {10, 0}, {1 / 0.06, 0}, "m/s to min/km"},
        // Formula 338 keeps only speeds above 0.5 m/s when it inverts.
        {338, BinaryField(207, 2), {10, 100, 1000}, {0, 1 / 0.06, 1 / 0.6}, "338 to min/km"},
        {338, BinaryField(200, 2), {10, 100}, {0.36, 3.6}, "m/s to km/h, marked R"},
        {337, BinaryField(208, 2), {10}, {60}, "m/s to m/min, marked R"},
        {87, BinaryField(304, 2), {100}, {(23 + 103.41) * 0.01}, "mbar to psi, marked R"},
        {337, BinaryField(206, 2, 33), {20}, {2}, "cm/s to cm/s, marked R"},
        {205, BinaryField(1800, 2), {2000}, {2}, "A to A, marked R"},
    };
    for (const auto& c : cases)
    {
        ExpectValues(ConvertChannel(s.sensori, c.sensor, c.field, c.raw), c.expected, c.what);
    }
}

TEST(SensorConversion, AFieldUnitRewritesTheSharedDefinition)
{
    Sensors s;
    // Sensor 17 delivers volts; the first row says its samples are in mV already.
    ExpectValues(ConvertChannel(s.sensori, 17, TextField("1003", "3", "111"), {1000}), {1.220703}, "first row");
    // The second field names no unit, yet the result stays 1.220703, because the first call left
    // the definition in mV. With an untouched definition the same field gives 1220.703.
    ExpectValues(ConvertChannel(s.sensori, 17, TextField("1003", "3"), {1000}), {1.220703}, "later row");
    EXPECT_EQ(s.database.GetDefinition(17).unit, 111);
    // A unit code of 0 rewrites nothing; a sensor without a row rewrites the default definition.
    ConvertChannel(s.sensori, 18, BinaryField(1003, 3, 0), {1});
    // 111 is what sensor 18 has when nothing is rewritten.
    EXPECT_EQ(s.database.GetDefinition(18).unit, 111);
    ConvertChannel(s.sensori, 2, BinaryField(300, 3, 40), {1});
    // 12345 has no row either and sees the unit written through sensor 2, since both share the one
    // default definition; its id stays 0.
    EXPECT_EQ(s.database.GetDefinition(12345).unit, 40);
    EXPECT_EQ(s.database.GetDefinition(12345).id, 0);
}

TEST(SensorConversion, AFailedDatabaseConvertsNothing)
{
    Sensors s;
    s.database.FreeTables();
    bool ok = true;
    // The call fails but still clears the whole output, so a caller that ignores the result reads
    // zeros and not old values.
    EXPECT_EQ(ConvertChannel(s.sensori, 10, TextField("0400", "2"), {100, 200}, {2048}, &ok),
              (std::vector<float>{0, 0}));
    EXPECT_FALSE(ok);
    // A null database is handled like a freed one; parameters and field may be null here too.
    CSensori without(&s.units, nullptr);
    std::vector<float> out(1, 5.0f);
    const int16_t raw = 3;
    EXPECT_FALSE(without.ConvertChannel(10, nullptr, nullptr, &raw, 1, out.data()));
    EXPECT_EQ(out[0], 0.0f);
}

TEST(SensorConversion, ReferenceJunction)
{
    // Thermocouple row: 10 ms; reference row (sensor 75): 20 ms and only two samples.
    std::vector<float> thermocouple = {100, 100, 100, 100, 100, 100};
    // Raw 1040 stands for 25, and each 4.9152 counts below it add one: 49 counts less is 25 + 9.97
    // = 34.97.
    const std::vector<int16_t> referenceRaw = {1040, 1040 - 49};
    std::vector<float> reference(2, 0.0f);
    std::vector<int16_t> other = {1};
    std::vector<float> otherValues = {7};
    SPlmRowSamples rows[3];
    rows[0] = {3, other.data(), nullptr, thermocouple.data(), 6, 10, 1, 0};
    rows[1] = {45, nullptr, nullptr, otherValues.data(), 1, 10, 1, 0}; // no raw block: not usable
    // The last two numbers are the row's own scale and offset, applied to the reference before it
    // is added: 25 * 2 + 1 = 51.
    rows[2] = {75, referenceRaw.data(), nullptr, reference.data(), 2, 20, 2.0f, 1.0f};
    // The first reference row is the one of sensor 45; without a raw block it corrects nothing.
    ReferenceJunctionCorrection(rows, 0, 60);
    EXPECT_EQ(thermocouple, std::vector<float>(6, 100.0f));
    // Sensor 44 is no reference, so the search now goes on to the row of sensor 75. Only the first
    // reference row counts, so before this change sensor 45 hid it.
    rows[1].sensorId = 44;
    // Corrects in place and also fills the values of the reference row. The end time drops from 60
    // to 50, so the sixth sample, at 50, lies outside and keeps its 100.
    ReferenceJunctionCorrection(rows, 0, 50);
    // Reference values: (25) * 2 + 1 = 51 and ((49 / 4.9152) + 25) * 2 + 1.
    const float second = (49.0f / 4.9152f + 25.0f) * 2.0f + 1.0f;
    EXPECT_EQ(reference[0], 51.0f);
    EXPECT_FLOAT_EQ(reference[1], second);
    // t = 0, 10 -> sample 0; 20, 30 -> 1; 40 -> past the end, held at 1; 50 is the recording end.
    EXPECT_EQ(thermocouple[0], 151.0f);
    EXPECT_EQ(thermocouple[1], 151.0f);
    EXPECT_FLOAT_EQ(thermocouple[2], 100.0f + second);
    EXPECT_FLOAT_EQ(thermocouple[3], 100.0f + second);
    EXPECT_FLOAT_EQ(thermocouple[4], 100.0f + second);
    EXPECT_EQ(thermocouple[5], 100.0f);
    // Not a thermocouple, or a row outside the rows: nothing.
    rows[0].sensorId = 7;
    ReferenceJunctionCorrection(rows, 0, 50);
    ReferenceJunctionCorrection(rows, 3, 50);
    EXPECT_EQ(thermocouple[0], 151.0f);
}

TEST(SensorConversion, ChannelQueries)
{
    // 10 and 79 form a pair among other sensors, while a single 78 is not enough.
    const int16_t twoAccelerometers[] = {1, 10, 3, 79};
    const int16_t one[] = {78, 11, 198};
    EXPECT_TRUE(HasAccelerometerPair(twoAccelerometers));
    EXPECT_FALSE(HasAccelerometerPair(one));
    EXPECT_FALSE(HasAccelerometerPair({}));
    EXPECT_TRUE(HasChannels(1));
    EXPECT_FALSE(HasChannels(0));

    std::list<std::wstring> units = {L"old"};
    const Field binary = BinaryField(1, 1);
    EXPECT_TRUE(GetCustomSensorUnitAlternatives(999, binary.data(), L"bar", units));
    EXPECT_EQ(units, (std::list<std::wstring>{L"PSI", L"mbar", L"kPa"}));
    EXPECT_TRUE(GetCustomSensorUnitAlternatives(999, binary.data(), L"USgal", units));
    EXPECT_EQ(units, (std::list<std::wstring>{L"gal", L"l"}));
    // The unit name is matched by case. An unknown name fails and empties the list, but the two
    // calls below fail earlier, on a field that is not binary or a sensor other than 999, and
    // leave the list as it was.
    EXPECT_FALSE(GetCustomSensorUnitAlternatives(999, binary.data(), L"Bar", units));
    EXPECT_TRUE(units.empty());
    units = {L"kept"};
    EXPECT_FALSE(GetCustomSensorUnitAlternatives(999, TextField("0100", "1").data(), L"bar", units));
    EXPECT_FALSE(GetCustomSensorUnitAlternatives(998, binary.data(), L"bar", units));
    EXPECT_EQ(units, (std::list<std::wstring>{L"kept"}));

    struct
    {
        // With math set the name decides and the id is ignored: "A" passes with id 0, "RPM" fails
        // with 999. With after set the answer is no, even for math and "A".
        bool raw, after, math;
        const char* name;
        int32_t id;
        bool expected;
    } choices[] = {
        {false, false, false, "A", 999, true},   {false, false, false, "A", 3001, true},
        {false, false, false, "A", 3002, false}, {false, false, false, "A", 3007, true},
        {false, false, true, "A", 0, true},      {false, false, true, "RPM", 999, false},
        {true, false, false, "A", 999, false},   {false, true, true, "A", 999, false},
    };
    for (const auto& c : choices)
    {
        std::list<int32_t> out;
        EXPECT_EQ(GetCustomSensorChoices(c.raw, c.after, c.math, c.name, c.id, out), c.expected) << c.id;
        // A refusal must also leave the list empty.
        EXPECT_EQ(out, c.expected ? (std::list<int32_t>{0, 1, 2, 3}) : std::list<int32_t>{}) << c.id;
    }
}
