/*
 * Checks the conversion of raw 16-bit samples to float values, and the polynomial, table and
 * filter helpers beside it. Most formula tests go through one wrapper that runs a single block
 * with chosen parameters, factor and offset and can hand back the unknown flag. A table of
 * expected values drives the broad test, which also requires a case for each row of the built-in
 * formula table. The remaining tests pin down what single values cannot show: the state a gear
 * position carries from sample to sample, thresholds, extrapolation and error codes.
 */
#include "kel-lib-streams-db/src/formats/plm/sensors/SensorFormulas.h"
#include "kel-lib-streams-db/src/formats/plm/sensors/Sensori.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace
{
// The words sit where the reading of a sample changes. Many formulas give 0 for 0x8000 and 0xCFFF
// but convert again from 0xD000, some as a signed number (-12288) and others as an unsigned one
// (53248).
constexpr std::array<uint16_t, 7> kEdgeWords = {0x0000, 0x0001, 0x7FFF, 0x8000, 0xCFFF, 0xD000, 0xFFFF};

// Ten 16-bit points packed into the five parameters, low half of p1 first.
std::array<float, 5> PackPoints(const std::array<uint16_t, 10>& t)
{
    std::array<float, 5> p;
    // The bits are copied, not converted: ten 16-bit values fill the 20 bytes of five floats
    // exactly. The floats have no useful numeric value of their own.
    std::memcpy(p.data(), t.data(), sizeof p);
    return p;
}
constexpr std::array<uint16_t, 10> kGearPoints = {100, 200, 300, 400, 500, 600, 700, 800, 900, 1000};

// The output starts as NaN, which fails every equality or tolerance check if a sample is not
// written. The flag starts at -7, so a result of 0 or 1 must have come from the conversion itself.
std::vector<float> Convert(int32_t formula, const std::vector<int16_t>& raw, const std::array<float, 5>& p,
                           float f = 1.0f, float o = 0.0f, int32_t* unknown = nullptr)
{
    std::vector<float> out(raw.size(), std::numeric_limits<float>::quiet_NaN());
    int32_t flag = -7;
    ConvertRawSamples(formula, raw.data(), out.data(), p.data(), static_cast<uint32_t>(raw.size()), flag, f, o);
    if (unknown)
    {
        *unknown = flag;
    }
    return out;
}

// One parameter set with the results shared by several formula ids. An id may appear in more than
// one row, to reach different parameter cases: formula 17 with different first and third
// parameters gives a line, while equal ones leave only the offset, 0.5.
struct SFormulaCase
{
    std::vector<int32_t> ids;
    std::array<float, 5> p;
    std::array<double, 7> expected; // for the edge words, F = 2 and O = 0.5
    // When set, the test ignores p and uses the packed gear points instead.
    bool gearPoints = false;
};

// Expected values worked out in double precision from the formulas as written.
const SFormulaCase kFormulaCases[] = {
    {{-1, 337, 338, 998, 12345}, {0, 0, 0, 0, 0}, {0.5, 2.5, 65534.5, 65536.5, 106494.5, 106496.5, 131070.5}},
    {{0}, {1, 0, -666, 4, 0}, {0.5, 1.16666667, 21845.1667, 0, 0, 35499.1667, 43690.5}},
    {{0}, {1, 0, 0, 4, 0}, {0.5, 2.5, 65534.5, 0, 0, 106496.5, 131070.5}},
    {{1, 93}, {2, 3, -666, 5, 4}, {0.5, 0.875, 12288.125, 0, 0, 19968.5, 24576.125}},
    {{1, 93}, {0, 3, -666, 5, 4}, {0.5, 0.7, 6553.9, 0, 0, 10650.1, 13107.5}},
    {{1, 93}, {-2, 3, -666, 5, 4}, {0.5, 0.7, 6553.9, 0, 0, 10650.1, 13107.5}},
    {{5}, {0, 0, 0, 0, 0}, {0.598, 1.20406061, 22103.3377, 0, 0, -8075.6254, -0.204060606}},
    {{7, 500}, {100, 2, 500, 0, 0}, {-0.5, -0.49, 327.17, 0, 0, -123.38, -0.51}},
    {{7, 500}, {100, 0, 500, 0, 0}, {0, 0.005, 163.835, 0, 0, -61.44, -0.005}},
    {{7, 500}, {100, 2, 100, 0, 0}, {0.5, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5}},
    {{8}, {100, 3688, -100, 0, 1344}, {2688.5, 2661.62, -1820.40301, 0, 0, 332989.94, 2715.38}},
    {{10, 78, 198}, {2048, 0, 0, 0, 0}, {-8.87299771, -8.86842105, 141.090389, 0, 0, -65.110984, -8.87757437}},
    {{11, 79}, {2048, 0, 0, 0, 0}, {9.87299771, 9.86842105, -140.090389, 0, 0, 66.110984, 9.87757437}},
    {{12}, {0, 0, 0, 0, 0}, {3.29606, 3.27542535, -27458.0594, 0, 0, 20248.5615, 3.31695943}},
    {{17, 72}, {1, 3, 2, 7, 0}, {-1.5, -1.49023438, 318.490234, 0, 0, -121.5, -1.50976562}},
    {{17, 72, 18, 73, 46, 74}, {1, 3, 1, 7, 0}, {0.5, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5}},
    {{18, 73}, {1, 3, 2, 7, 0}, {-1.5, -1.40234375, 3198.40234, 0, 0, -1201.5, -1.59765625}},
    {{46, 74}, {1, 3, 2, 7, 0}, {-1.5, -0.5234375, 31997.5234, 0, 0, -12001.5, -2.4765625}},
    {{19, 20, 70}, {0.5, 0, 0, 0, 0}, {0.5, 1.5, 32767.5, -32767.5, -12288.5, -12287.5, -0.5}},
    {{30}, {100, 3, 2, 0, 0}, {-299.5, -296.5, 98001.5, 0, 0, -37163.5, -302.5}},
    {{30}, {100, 3, 0, 0, 0}, {0.5, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5}},
    {{38}, {0, 1.01999998, 3621, 25, 0}, {0.5, 42.7947401, 7656.54894, 0, 0, 0.5, 0.5}},
    {{38}, {5, 1.01999998, 5, 25, 0}, {0.5, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5}},
    {{42}, {100, 0, 0, 0, 0}, {-8.19353791, -8.10660253, 2840.41803, 0, 0, -1076.45548, -8.28047328}},
    {{45}, {0, 0, 0, 0, 0}, {-562.75, -562.5, 7629, 0, 0, -3634.75, -563}},
    {{52}, {0, 0, 0, 0, 0}, {-0.2003296, -0.196679322, -40450.2972, 0, 0, -2041.78315, -0.203981892}},
    {{53}, {0, 0, 0, 0, 0}, {-0.299188, -0.295602101, 85185.4216, 0, 0, 3247.48686, -0.302770655}},
    {{55}, {0, 0, 0, 0, 0}, {252.064, 251.921534, 10477.7775, 0, 0, 6684.00775, 252.206519}},
    {{58}, {0, 0, 0, 0, 0}, {-9.38481998, -9.34826898, 186939.194, 0, 0, -8733.99223, -9.42140327}},
    {{59}, {0, 0, 0, 0, 0}, {308.5518, 308.297379, 2894710.56, 0, 0, 170490.758, 308.806496}},
    {{60}, {0, 0, 0, 0, 0}, {369.7928, 369.453419, 4508269.82, 0, 0, 263013.195, 370.132591}},
    {{61}, {0, 0, 0, 0, 0}, {435.6632, 435.239395, 8719823.64, 0, 0, 455098.766, 436.087601}},
    {{67}, {0, 0, 0, 0, 0}, {0.5, 2.5, 65534.5, 0, 0, 106496.5, 131070.5}},
    {{68}, {0, 0, 0, 0, 0}, {0.5, 0.510986328, 360.489014, 0, 0, -134.5, 0.489013672}},
    {{75}, {0, 0, 0, 0, 0}, {473.677083, 473.270182, -12859.2493, 0, 0, 5473.67708, 474.083984}},
    {{76}, {0, 0, 0, 0, 0}, {0.5, 0.505981445, 196.494019, 0, 0, -73, 0.494018555}},
    {{77}, {0, 2, -666, 0, 4}, {0.5, 1.5, 32767.5, 0, 0, -12287.5, -0.5}},
    {{77}, {0, 2, -666, 0, 0}, {0.5, 0.5, 0.5, 0, 0, 0.5, 0.5}},
    {{77}, {0, 2, 0, 0, 4}, {0.5, 2.5, 65534.5, 0, 0, -24575.5, -1.5}},
    {{81}, {0, 0, 0, 0, 0}, {310.143455, 309.688909, -1531.8189, 0, 0, 5895.598, 310.598}},
    {{82}, {0, 0, 0, 0, 0}, {245.963854, 245.719951, -1450.45039, 0, 0, 3243.03702, 246.207756}},
    {{83}, {0, 0, 0, 0, 0}, {224.234364, 224.052545, -1372.20382, 0, 0, 2458.41618, 224.416182}},
    {{84}, {0, 0, 0, 0, 0}, {-8.23686667, -8.22924762, 345.879966, 0, 0, -101.859724, -8.24448571}},
    {{85}, {0, 0, 0, 0, 0}, {283.598, 283.486889, -4030.83057, 0, 0, 1648.93133, 283.709111}},
    {{87}, {0, 0, 0, 0, 0}, {0.706919612, 0.70738072, 15.8160626, 0, 0, -4.95918193, 0.706458503}},
    {{88}, {0, 0, 0, 0, 0}, {247.681333, 247.264667, -2504.0463, 0, 0, 5367.68133, 248.098}},
    {{94}, {0, 0, 0, 0, 0}, {0.304253364, 0.304339677, 3.13247778, 0, 0, -0.756363159, 0.304167051}},
    {{97}, {0, 0, 0, 0, 0}, {0.290098, 0.290194685, 3.45817811, 0, 0, -0.897968298, 0.290001315}},
    {{86, 98, 405, 413, 414, 1000},
     {1, 0.5, 0.00999999978, 9.99999975e-05, 1.00000001e-07},
     {2.5, 3.75086969, 5.24768375e+11, 0, 0, 9.45448514e+09, 1.30873584}},
    {{90}, {0, 0, 0, 0, 0}, {0.5, 0.5, 20.5, 0.5, 0.5, 0.5, 0.5}, true},
    {{91}, {0, 0, 0, 0, 0}, {0.5, 2.5, 65534.5, 0, 0, -24575.5, -1.5}},
    {{92, 95, 96}, {0, 0, 0, 0, 0}, {0.5, 0.7, 6553.9, 0, 0, -2457.1, 0.3}},
    {{99, 104}, {0, 0, 0, 0, 0}, {0.5, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5}, true},
    {{999}, {-10, 10, 0, 0, 0}, {-19.5, -19.4993896, 0.49969482, 0.50030518, 12.9998856, 13.0004959, 20.5}},
};
} // namespace

// Runs each id over the edge words with factor 2 and offset 0.5. For formula -1, the word 0xCFFF
// is read as 53247 and gives 53247 * 2 + 0.5 = 106494.5.
TEST(PlmFormulas, EveryFormulaOverTheEdgeWords)
{
    std::vector<int16_t> raw;
    for (uint16_t w : kEdgeWords)
    {
        raw.push_back(static_cast<int16_t>(w));
    }
    std::vector<int32_t> covered;
    for (const SFormulaCase& c : kFormulaCases)
    {
        const std::array<float, 5> p = c.gearPoints ? PackPoints(kGearPoints) : c.p;
        for (int32_t id : c.ids)
        {
            covered.push_back(id);
            const std::vector<float> out = Convert(id, raw, p, 2.0f, 0.5f);
            for (size_t i = 0; i < raw.size(); ++i)
            {
                // The tolerance is absolute up to a magnitude of 1 and relative above it, since
                // float steps grow with the value: about 1.3 is allowed at 65534.5.
                const double tolerance = 2e-5 * std::max(1.0, std::abs(c.expected[i]));
                EXPECT_NEAR(out[i], c.expected[i], tolerance)
                    << "formula " << id << " p1 " << p[0] << " word 0x" << std::hex << kEdgeWords[i];
            }
        }
    }
    // A formula added to the built-in table without an expected row fails here.
    for (const SFormulaRow& row : kFormulaRows)
    {
        EXPECT_NE(std::find(covered.begin(), covered.end(), row.formula), covered.end()) << row.formula;
    }
}

TEST(PlmFormulas, UnknownFlag)
{
    for (int32_t formula : {12345, 2, 1001, -2})
    {
        int32_t unknown = 0;
        // An unknown id still converts the block, as formula -1 does, so 0x8000 gives 32768 and
        // not 0.
        const auto out = Convert(formula, {static_cast<int16_t>(0x8000)}, {}, 1.0f, 0.0f, &unknown);
        EXPECT_EQ(unknown, 1) << formula;
        EXPECT_EQ(out[0], 32768.0f) << formula;
    }
    for (int32_t formula : {-1, 0, 999, 1000})
    {
        int32_t unknown = 1;
        Convert(formula, {1}, {}, 1.0f, 0.0f, &unknown);
        // The flag is written as 0 for a known id, not merely left alone, because the wrapper
        // starts it at -7.
        EXPECT_EQ(unknown, 0) << formula;
    }
}

TEST(PlmFormulas, WorkedExamples)
{
    // With 2048 as the zero point, 2485 is 437 counts above it, and 437 counts make one unit.
    EXPECT_FLOAT_EQ(Convert(10, {2485}, {2048, 0, 0, 0, 0})[0], 1.0f);
    // The result is the index of the nearest point, so 160 gives 1 (the point 200). 4096 still
    // gives the last index, 9, but 5000 gives 10, one past it.
    EXPECT_EQ(Convert(90, {0, 160, 5000, 100, 1000, 4096}, PackPoints(kGearPoints)),
              (std::vector<float>{0, 1, 10, 0, 9, 9}));
    // A negative sample mirrors the table value together with its 0.049. The factor and offset
    // come afterwards, so the offset keeps its sign.
    EXPECT_FLOAT_EQ(Convert(5, {-1000}, {}, 2.0f, 0.5f)[0], -(300.0f + 0.049f) * 2.0f + 0.5f);
    EXPECT_FLOAT_EQ(Convert(5, {1000}, {}, 2.0f, 0.5f)[0], (300.0f + 0.049f) * 2.0f + 0.5f);
    // Formula 0 and 67 read words from 0xD000 unsigned; 999 and -1 read 0x8000 as 32768.
    EXPECT_EQ(Convert(0, {static_cast<int16_t>(0xD000)}, {})[0], 53248.0f);
    EXPECT_EQ(Convert(67, {static_cast<int16_t>(0xFFFF)}, {})[0], 65535.0f);
    EXPECT_EQ(Convert(-1, {static_cast<int16_t>(0x8000)}, {})[0], 32768.0f);
    // The first two parameters are the values at word 0 and word 65535. With 0 and 65535 each
    // count is worth 1.
    EXPECT_FLOAT_EQ(Convert(999, {static_cast<int16_t>(0x8000)}, {0, 65535, 0, 0, 0})[0], 32768.0f);
}

TEST(PlmFormulas, GearPositionWithoutANearPointIsZero)
{
    // Every point unused (9000): no raw value lies within 10000 counts of -5000.
    std::array<uint16_t, 10> far;
    far.fill(9000);
    // Even -1200 is 10200 counts away from 9000. The position becomes 0 and the offset is still
    // added, hence 3.
    EXPECT_EQ(Convert(90, {-5000, -1200}, PackPoints(far), 1.0f, 3.0f), (std::vector<float>{3.0f, 3.0f}));
}

// The result depends on the samples before it in the same block. After 180 has selected position
// 1, 130 keeps it although 100 is nearer; 120 is close enough to 100 to switch back to 0. Formula
// 90, without this memory, would give 1 for a lone 160, where these formulas stay at 0.
TEST(PlmFormulas, GearHysteresisKeepsThePositionNearTheMiddle)
{
    const std::array<float, 5> p = PackPoints(kGearPoints);
    struct
    {
        std::vector<int16_t> raw;
        std::vector<float> expected;
    } cases[] = {
        // On a point, always that point; 160 is nearer 200 but outside its lower tolerance (25).
        {{100, 160, 180, 130, 120, 1000, 1010, -3}, {0, 0, 1, 1, 0, 9, 9, 0}},
        {{300, 250, 276, 9000}, {2, 2, 2, 2}},
        // The state starts again with each block.
        {{160}, {0}},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(Convert(99, c.raw, p), c.expected);
        EXPECT_EQ(Convert(104, c.raw, p), c.expected);
    }
    // Points after the last one in use (9000) are not considered.
    std::array<uint16_t, 10> two;
    two.fill(9000);
    two[0] = 100;
    two[1] = 200;
    // 9000 equals an unused entry exactly and still does not select it: the position stays at 1.
    EXPECT_EQ(Convert(99, {200, 205, 8990, 9000}, PackPoints(two)), (std::vector<float>{1, 1, 1, 1}));
}

TEST(PlmFormulas, PolynomialSamples)
{
    const std::vector<int16_t> raw = {10, 100, static_cast<int16_t>(0x8000), 0};
    std::vector<float> out(raw.size(), -1.0f);
    // Each run converts the same four samples, whose y is 2, 11, a value for 0x8000 that comes out
    // as 0 in every run, and 1.
    auto run = [&](float f, float o, int32_t flag, EPolynomialThreshold mode = EPolynomialThreshold::None,
                   float threshold = 0.0f) {
        // y = 1 + 0.1 x
        ConvertPolynomialSamples(raw.data(), out.data(), 4, 1.0f, 0.1f, 0, 0, 0, f, o, flag, mode, threshold);
        return out;
    };
    EXPECT_EQ(run(2.0f, 1.0f, 0), (std::vector<float>{5.0f, 23.0f, 0.0f, 3.0f}));
    // With offset -1 the sums are 1, 10 and, for the last sample, 0. The reciprocal of that last
    // one is not finite and becomes 0.
    EXPECT_EQ(run(1.0f, -1.0f, 1), (std::vector<float>{1.0f, 0.1f, 0.0f, 0.0f}));
    // With the reciprocal flag, a factor of 0 or below gives 0 throughout, even where the
    // reciprocal itself would be finite: here y * 0 + 1 is 1.
    EXPECT_EQ(run(0.0f, 1.0f, 1), (std::vector<float>(4, 0.0f)));
    EXPECT_EQ(run(-1.0f, 1.0f, 1), (std::vector<float>(4, 0.0f)));
    // A flag value other than 0 and 1 also yields 0 for the block.
    EXPECT_EQ(run(1.0f, 0.0f, 2), (std::vector<float>(4, 0.0f)));
    // A sum too small for its reciprocal to be a float gives 0 as a sum of 0 does.
    EXPECT_EQ(run(1e-40f, 0.0f, 1), (std::vector<float>{0.0f, 0.0f, 0.0f, 0.0f}));
    EXPECT_EQ(run(1.0f, 0.0f, 0, EPolynomialThreshold::Below, 2.5f), (std::vector<float>{2.0f, 0.0f, 0.0f, 1.0f}));
    // The comparison is strict: the first sample has y equal to the threshold 2 and is dropped.
    EXPECT_EQ(run(1.0f, 0.0f, 0, EPolynomialThreshold::Above, 2.0f), (std::vector<float>{0.0f, 11.0f, 0.0f, 0.0f}));
    // Fourth degree, highest coefficient last.
    const int16_t x = 3;
    float y = 0;
    ConvertPolynomialSamples(&x, &y, 1, 1, 2, 3, 4, 5, 1, 0, 0, EPolynomialThreshold::None, 0);
    // The terms are 1 + 6 + 27 + 108 + 405 = 547, small whole numbers that a float holds exactly.
    EXPECT_EQ(y, 1 + 2 * 3 + 3 * 9 + 4 * 27 + 5 * 81);
}

TEST(PlmFormulas, InterpolationHelpers)
{
    const SLinearisationPoint rising[] = {{0, 0}, {100, 50}, {200, 150}};
    const SLinearisationPoint falling[] = {{200, 0}, {100, 10}, {100, 20}};
    struct
    {
        int32_t raw;
        float rising;
        float falling;
    } cases[] = {
        // Beyond the falling table's last point its segment has equal raw counts.
        {50, 25.049f, 0.049f},
        {150, 100.049f, 5.049f},
        {-100, -49.951f, 0.049f},
        {300, 250.049f, -9.951f},
    };
    for (const auto& c : cases)
    {
        EXPECT_FLOAT_EQ(InterpolateRisingTable(c.raw, rising, 2), c.rising) << c.raw;
        EXPECT_FLOAT_EQ(InterpolateFallingTable(c.raw, falling, 2), c.falling) << c.raw;
    }
    // 32 as the last index means 33 points, above the limit of 32, so the result is a plain 0
    // without the 0.049. The array has only three points, so this check must come before they are
    // read.
    EXPECT_EQ(InterpolateRisingTable(50, rising, 32), 0.0f);

    const SLinearisationPoint table16[] = {{0, 0}, {1000, 100}, {2000, 300}, {0xFFFF, 0}};
    float value = -1;
    EXPECT_EQ(InterpolateTable16(1500, table16, value), 0);
    EXPECT_FLOAT_EQ(value, 200.0f);
    EXPECT_EQ(InterpolateTable16(3000, table16, value), 0); // beyond the last point: the two before the end mark
    EXPECT_FLOAT_EQ(value, 500.0f);
    EXPECT_EQ(InterpolateTable16(4097, table16, value), 502);
    SLinearisationPoint noEnd[16];
    for (int i = 0; i < 16; ++i)
    {
        noEnd[i] = {i, i};
    }
    // 100 lies above all sixteen points and there is no end mark, so the search runs out of table
    // without finding a segment.
    EXPECT_EQ(InterpolateTable16(100, noEnd, value), 501);
    const int16_t raw[] = {500, 4097};
    float out[2] = {-1, -1};
    ConvertTable16Block(raw, out, 2, table16, 2.0f, 1.0f);
    EXPECT_FLOAT_EQ(out[0], 101.0f);
    // A sample that cannot be interpolated gives 0 outright; the offset of 1 is not added.
    EXPECT_EQ(out[1], 0.0f);
}

TEST(PlmFormulas, FilterHelpers)
{
    const float in[] = {1, 2, 3, 4};
    const float taps[] = {0.5f, 0.25f};
    std::vector<float> out = {9, 9, 9, 9, 9, 9};
    FilterFirFloat(in, 4, out, taps, 2);
    // As many leading samples as there are taps are copied unfiltered. After that the first tap
    // weighs the newest sample: 0.5 * 3 + 0.25 * 2 = 2. The output is also cut from six entries to
    // the input length.
    EXPECT_EQ(out, (std::vector<float>{1, 2, 2, 2.75f}));
    const double ind[] = {1, 2};
    const double tapsd[] = {1, 1, 1};
    std::vector<double> outd;
    FilterFirDouble(ind, 2, outd, tapsd, 3);
    EXPECT_EQ(outd, (std::vector<double>{1, 2}));

    std::vector<float> smooth = {0, 10, 10};
    // Input and output are the same vector, so each sample must be read before it is overwritten.
    // Each step moves from the previous output: 5 + 0.5 * (10 - 5) = 7.5.
    SmoothExponential(smooth, smooth, 0.5f);
    EXPECT_EQ(smooth, (std::vector<float>{0, 5, 7.5f}));
    std::vector<float> copy;
    SmoothExponential({4}, copy, 0.5f);
    EXPECT_EQ(copy, (std::vector<float>{4}));
}
