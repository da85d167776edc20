/*
 * Checks the way back from physical values to stored samples, and the decoding of the sensor field
 * that goes with a channel. ToRaw hands PhysicalToRaw its own copy of id, kind and parameters,
 * because the call rewrites these in place while it fills the raw block. The tables therefore
 * compare the rewritten record as well as the samples. The round trip feeds ConvertRawSamples
 * output into ToRaw, so the two directions are held against each other. The last test covers
 * DecodeSensorField alone, including the outputs it leaves on failure.
 */
#include "kel-lib-streams-db/src/formats/plm/sensors/tests/sensors-test-support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

using plmtest::Sensors;

namespace
{
// Everything PhysicalToRaw may change, gathered so that one call can be compared field by field.
struct SRecord
{
    int16_t id;
    // -5 is not among the expected kinds, so a call that leaves the kind unset shows up as a
    // mismatch.
    int16_t kind = -5;
    std::array<float, 5> params{};
    std::vector<int16_t> raw;
};

SRecord ToRaw(const CSensori& sensori, int16_t id, const std::vector<float>& values, std::array<float, 5> params = {})
{
    // Samples start at 12345 for the same reason: an expected raw 0 has to be written by the call,
    // not left over.
    SRecord r{id, -5, params, std::vector<int16_t>(values.size(), 12345)};
    sensori.PhysicalToRaw(r.id, r.kind, values.data(), r.raw.data(), r.params.data(),
                          static_cast<uint32_t>(values.size()));
    return r;
}

// The parameter block of a plain scaled sensor: the divisor comes first and the other four are
// cleared, so old parameters such as {1, 2, 3, 4, 5} must not survive.
constexpr std::array<float, 5> kScaled(float divisor) { return {divisor, 0, 0, 0, 0}; }
} // namespace

TEST(PhysicalToRaw, BySensor)
{
    Sensors s;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // Results are cut toward zero, not rounded: sensor 1 turns 123.45 into 1234 and -0.05 into 0.
    // A result inside int32 but beyond int16 keeps its low 16 bits, so sensor 0 stores 40000 as
    // 40000 - 65536 = -25536. Sensor 999 spreads the range between its first two parameters over 0
    // to 65535: with {0, 5}, 2.5 gives 32767 and 5.0 gives 65535, which reads as -1. Equal bounds
    // give 0.
    struct
    {
        int16_t id;
        std::array<float, 5> params;
        std::vector<float> values;
        int16_t id2, kind;
        // Sensors that keep a formula of their own keep their parameters; those that become a
        // scaled sensor get a fresh kScaled block.
        std::array<float, 5> params2;
        std::vector<int16_t> raw;
    } cases[] = {
        {54, {1, 2, 3, 4, 5}, {12.5f, -3.7f}, 82, 1, kScaled(0.01f), {1250, -370}},
        {56, {}, {1.5f}, 84, 1, kScaled(0.01f), {150}},
        {1, {}, {123.45f, -0.05f}, 1, 3, {}, {1234, 0}},
        {0, {}, {40000.0f, -1.9f, 70000.0f}, 0, 4, {}, {-25536, -1, 4464}},
        {998, {}, {3.0f}, 998, 1, {}, {3}},
        {999, {0, 5, 0, 0, 0}, {2.5f, 5.0f}, 999, 1, {0, 5, 0, 0, 0}, {32767, -1}},
        {999, {0, 100, 0, 0, 0}, {50.0f, 100.0f}, 999, 1, {0, 100, 0, 0, 0}, {32767, -1}},
        {999, {3, 3, 0, 0, 0}, {1.0f, 9.0f}, 999, 1, {3, 3, 0, 0, 0}, {0, 0}},
        {17, {}, {5.0f, 10.0f, 1.0f, -1.0f}, 17, 1, {}, {4096, 8192, 819, -819}},
        {18, {}, {5.0f}, 18, 1, {}, {409}},
        {46, {}, {5.0f}, 46, 1, {}, {40}},
        {68, {}, {22.5f}, 68, 1, {}, {4096}},
        {10, {2048, 0, 0, 0, 0}, {1.0f}, 10, 1, {2048, 0, 0, 0, 0}, {2485}},
        {78, {2048, 0, 0, 0, 0}, {-1.0f}, 78, 1, {2048, 0, 0, 0, 0}, {1611}},
        {79, {2048, 0, 0, 0, 0}, {1.0f}, 79, 1, {2048, 0, 0, 0, 0}, {1611}},
        {42, {100, 0, 0, 0, 0}, {1.0f}, 42, 1, {100, 0, 0, 0, 0}, {123}},
        {45, {}, {25.0f}, 45, 1, {}, {2442}},
        {250, {1, 2, 3, 4, 5}, {1.5f}, 250, 1, kScaled(0.01f), {150}},
        {77, {}, {2.0f}, 77, 7, kScaled(0.01f), {200}},
        {-3, {}, {0.25f}, -3, 1, kScaled(0.01f), {25}},
        {5, {9, 9, 9, 9, 9}, {25.0f}, 70, 1, kScaled(0.1f), {250}},
        {57, {}, {-2.5f}, 70, 1, kScaled(0.1f), {-25}},
        {61, {}, {1.0f}, 70, 1, kScaled(0.01f), {100}},
        {58, {}, {2.5f, 1.0f}, 70, 1, kScaled(0.001f), {2500, 999}}, // 1 / 0.001f is 999.99994
        // Sensor 8 by the side of the zero point: (s2 - s1) x / s3 + s1 below it, (s4 - s1) x / s5 + s1 above.
        {8, {100, 3688, -100, 0, 1344}, {2.0f, -2.0f}, 8, 1, {100, 3688, -100, 0, 1344}, {99, 171}},
        {8, {100, 3688, 0, 0, 0}, {2.0f, -2.0f}, 8, 1, {100, 3688, 0, 0, 0}, {0, 0}},
        {9, {10, 2, 4, 0, 0}, {3.0f}, 9, 1, {10, 2, 4, 0, 0}, {16}},
        {38, {10, 3631, 2, 25, 0}, {1260.0f}, 38, 3, {10, 3631, 2, 25, 0}, {1820}},
        // A zero divisor, a result that is not a number or outside int32: raw 0.
        {9, {10, 0, 4, 0, 0}, {3.0f, 0.0f}, 9, 1, {10, 0, 4, 0, 0}, {0, 0}},
        {38, {10, 3631, 0, 25, 0}, {1260.0f, 0.0f}, 38, 3, {10, 3631, 0, 25, 0}, {0, 0}},
        {38, {10, 3631, 2, 0, 0}, {1260.0f, 0.0f}, 38, 3, {10, 3631, 2, 0, 0}, {0, 0}},
        {0, {}, {nan, inf, -inf, 3e9f, -3e9f}, 0, 4, {}, {0, 0, 0, 0, 0}},
        {17, {}, {1e7f}, 17, 1, {}, {0}},
    };
    for (const auto& c : cases)
    {
        const SRecord r = ToRaw(s.sensori, c.id, c.values, c.params);
        EXPECT_EQ(r.id, c.id2) << c.id;
        EXPECT_EQ(r.kind, c.kind) << c.id;
        EXPECT_EQ(r.params, c.params2) << c.id;
        EXPECT_EQ(r.raw, c.raw) << c.id;
    }
}

TEST(PhysicalToRaw, UserUnits)
{
    Sensors s;
    // With these unit systems the incoming values are in user units and are converted before the
    // sensor's formula runs: 77 F is 25 C, the same 2442 as in the table above.
    s.Systems(1, 1, 1, 1);
    EXPECT_EQ(ToRaw(s.sensori, 45, {77.0f}).raw, (std::vector<int16_t>{2442}));
    // 97 is 10 + 43.5 * 4 / 2, so the 3 enters the formula as about 43.5; unconverted it gives 10
    // + 3 * 4 / 2 = 16.
    EXPECT_EQ(ToRaw(s.sensori, 9, {3.0f}, {10, 2, 4, 0, 0}).raw, (std::vector<int16_t>{97}));
    EXPECT_EQ(ToRaw(s.sensori, 8, {2.0f}, {100, 3688, -100, 0, 1344}).raw, (std::vector<int16_t>{96}));
    EXPECT_EQ(ToRaw(s.sensori, 38, {1260.0f * 1.609344f}, {10, 3631, 2, 25, 0}).raw, (std::vector<int16_t>{1820}));
    // The first call once more: the conversions in between must not have changed its result.
    EXPECT_EQ(ToRaw(s.sensori, 45, {77.0f}).raw, (std::vector<int16_t>{2442}));
}

TEST(PhysicalToRaw, AnEmptyBlockStillNormalisesTheRecord)
{
    Sensors s;
    int16_t id = 54;
    int16_t kind = 0;
    std::array<float, 5> params = {1, 2, 3, 4, 5};
    // With a count of 0 both sample pointers may be null, yet id, kind and parameters are still
    // rewritten.
    s.sensori.PhysicalToRaw(id, kind, nullptr, nullptr, params.data(), 0);
    EXPECT_EQ(id, 82);
    EXPECT_EQ(kind, 1);
    EXPECT_EQ(params, kScaled(0.01f));
}

// Raw samples of a divisor sensor, read through the plain scaled formula (70) that the sensor
// becomes, go back to the same raw samples: exactly for a divisor of 0.1; for 0.01 and 0.001 the
// truncation toward zero may lose one count.
TEST(PhysicalToRaw, RoundTripOfTheDivisorSensors)
{
    Sensors s;
    struct
    {
        int16_t id;
        float divisor;
        bool exact;
    } cases[] = {{5, 0.1f, true},    {14, 0.1f, true},    {7, 0.01f, false},
                 {30, 0.01f, false}, {12, 0.001f, false}, {52, 0.001f, false}};
    std::vector<int16_t> raw;
    // Starts at 0xD000 (-12288), the word right after 0xCFFF, which sensor 5's polynomial converts
    // to 0 as no data. Steps of 7 give 6437 samples.
    for (int r = -12288; r < 32768; r += 7)
    {
        raw.push_back(static_cast<int16_t>(r));
    }
    for (const auto& c : cases)
    {
        std::vector<float> physical(raw.size());
        int32_t unknown = 0;
        // The temporary array behind data() lives until the end of the full expression, so the
        // pointer stays valid during the call.
        ConvertRawSamples(70, raw.data(), physical.data(), kScaled(c.divisor).data(), static_cast<uint32_t>(raw.size()),
                          unknown, 1.0f, 0.0f);
        const SRecord back = ToRaw(s.sensori, c.id, physical);
        EXPECT_EQ(back.id, 70);
        EXPECT_EQ(back.params, kScaled(c.divisor));
        size_t off = 0;
        for (size_t i = 0; i < raw.size(); ++i)
        {
            const int diff = raw[i] - back.raw[i];
            off += diff != 0;
            // A lost count may only move toward zero; a result one count further out fails even
            // for the inexact divisors.
            EXPECT_TRUE(diff == 0 || (!c.exact && std::abs(diff) == 1 && std::abs(back.raw[i]) < std::abs(raw[i])))
                << c.id << " raw " << raw[i] << " back " << back.raw[i];
        }
        // Caps how often the loss may occur: fewer than 6437 / 5 = 1287 samples.
        EXPECT_LT(off, raw.size() / 5) << c.id;
    }
}

TEST(SensorField, Decoding)
{
    using plmtest::BinaryField;
    using plmtest::Field;
    using plmtest::TextBytes;
    using plmtest::TextField;
    // Builds a field byte by byte for layouts the helpers do not produce; bytes not listed stay 0,
    // and the list must not be longer than the field.
    auto raw = [](std::initializer_list<uint8_t> bytes) {
        Field f{};
        std::copy(bytes.begin(), bytes.end(), f.begin());
        return f;
    };
    struct
    {
        Field field;
        bool ok;
        // In the binary bytes 0xC8, 0x20 the low 12 bits are the code, 0x0C8 = 200, and the top
        // four bits the decimals, 2. A missing or unreadable unit is no failure and gives -1,
        // whereas bad decimals fail but keep the code already read.
        int32_t code, decimals, unit;
    } cases[] = {
        {TextField("0100", "2", "20"), true, 100, 2, 20},
        // Each digit group is read on its own: the next group's digits do not join it.
        {TextField("1234", "5", "678"), true, 1234, 5, 678},
        {TextField(" 12 ", "3", "  7"), true, 12, 3, 7},
        {TextField("0100", "2"), true, 100, 2, -1},
        {TextField("0100", "2", "x"), true, 100, 2, -1},
        {TextField("-5", "0", "1"), true, -5, 0, 1},
        {TextField("abcd", "2", "20"), false, -1, 1, -1},
        {TextField("0100", "x", "20"), false, 100, 1, -1},
        {TextField("", "2"), false, -1, 1, -1},
        // Ten digit bytes and no NUL: nothing past the field is read.
        {raw({9, '9', '9', '9', '9', '9', '9', '9', '9', '9'}), true, 9999, 9, 999},
        {BinaryField(200, 2, 0), true, 200, 2, 0},
        {raw({11, 0xC8, 0x20}), true, 200, 2, 0},
        {BinaryField(0xFFF, 15, 255), true, 4095, 15, 255},
        {TextBytes("bar"), false, -1, 1, -1},
        {raw({10, '1', '2'}), false, -1, 1, -1},
    };
    for (const auto& c : cases)
    {
        // 7 is not expected in these outputs together, so an output left unwritten on failure is
        // caught.
        int32_t code = 7, decimals = 7, unit = 7;
        EXPECT_EQ(DecodeSensorField(c.field.data(), code, decimals, unit), c.ok) << int(c.field[1]);
        EXPECT_EQ(code, c.code) << int(c.field[1]);
        EXPECT_EQ(decimals, c.decimals) << int(c.field[1]);
        EXPECT_EQ(unit, c.unit) << int(c.field[1]);
    }
    int32_t code = 7, decimals = 7, unit = 7;
    EXPECT_FALSE(DecodeSensorField(nullptr, code, decimals, unit));
    EXPECT_EQ(code, -1);
}
