/*
 * Turns the raw 16-bit words of a sensor row into float values. CSensori::ConvertChannel decodes
 * the sensor field, derives a factor and an offset from the user's units or the database, and then
 * runs either the definition's polynomial or ConvertRawSamples. The latter maps a formula number
 * to an EFormula through FindFormula, and Convert offers it to four families of formulas until one
 * takes it. Calibration parameters reach those families through SCalibration. Table interpolation,
 * filtering, the reference junction correction and the custom sensor queries are separate entry
 * points; the correction expects the thermocouple row to be converted first.
 */
#include "kel-lib-streams-db/src/formats/plm/sensors/Sensori.h"

#include "kel-lib-streams-db/src/formats/plm/sensors/SensorFormulas.h"
#include "kel-lib-streams-db/src/formats/transforms/SampleBlocks.h"
#include "kel-lib-util-func/src/text/byte-order.h"
#include "kel-lib-utils/src/units/UserUnitsOfMeasureManager/user-units-and-ndec-per-fid.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace
{
constexpr float kVoltsPerCount = 0.001220703125f; // 5 / 4096
// 5000 / 4096, the same scale as above in thousandths.
constexpr float kMilliVoltsPerCount = 1.220703125f;
constexpr float kAccelCountsPerG = 437.0f;
// Added to an interpolated table value before scale, factor and offset. InterpolatePoints leaves
// it out, so its callers add it; InterpolateTable16 works without it.
constexpr float kInterpolationBias = 0.049f;

// Words 0x8000 to 0xCFFF carry no sample.
inline bool IsNoData(int16_t s) { return s < -0x3000; }

// The calibration block as five parameters and as ten 16-bit points (low half of p1 first).
struct SCalibration
{
    // A null block leaves all parameters at 0, and so all ten points too.
    explicit SCalibration(const float* block)
    {
        if (block)
        {
            std::memcpy(p, block, sizeof p);
        }
        // Must follow the copy into p, as the points are the same 20 bytes seen as 16-bit words.
        std::memcpy(t, p, sizeof t);
    }
    float p[5] = {};
    uint16_t t[10] = {};
};
// Five floats and ten 16-bit words are 20 bytes each, so both copies cover the whole of their
// array and there is no padding.
static_assert(sizeof(SCalibration) == 40);

// The comparison is exact: the marker has to arrive in the block unchanged, not recomputed or
// rounded.
inline bool IsUnset(float p) { return p == kPlmParameterUnset; }

void Fill(float* values, uint32_t count, float value) { std::fill(values, values + count, value); }

// With `NoData`, 0 for a no-data word, else y. A mask rather than a choice, so that a block of
// samples needs no branch (y is computed for every word; the words give 0 all the same).
template <bool NoData>
inline float NoDataToZero(int16_t s, float y)
{
    if constexpr (!NoData)
        return y;
    // All bits cleared is the float +0, so even an infinite or NaN y becomes 0 for a no-data word.
    const uint32_t keep = IsNoData(s) ? 0u : ~0u;
    return std::bit_cast<float>(std::bit_cast<uint32_t>(y) & keep);
}

// Signed reads; with `NoData` the no-data words give 0.
template <bool NoData, class Compute>
void ForEachSigned(const int16_t* raw, float* values, uint32_t count, Compute compute)
{
    ForEachSampleInBlocks(count, [=](size_t i) {
        const int16_t s = raw[i];
        // The mask acts on the finished result, offset included: a no-data word gives 0 and not
        // the offset.
        values[i] = NoDataToZero<NoData>(s, compute(static_cast<float>(s)));
    });
}

// Reads the word as 0 to 65535, while the no-data test still looks at the signed value. With
// `NoData`, words 32768 to 53247 therefore give 0, and 53248 (0xD000) is a sample again.
template <bool NoData, class Compute>
void ForEachUnsigned(const int16_t* raw, float* values, uint32_t count, Compute compute)
{
    ForEachSampleInBlocks(count, [=](size_t i) {
        const int16_t s = raw[i];
        values[i] = NoDataToZero<NoData>(s, compute(static_cast<float>(static_cast<uint16_t>(s))));
    });
}

// Piecewise linear through the points, continued beyond both ends; a segment of equal raw counts
// gives 0. Rising tables close the segment at the first point above the value, falling ones at
// the first point below it.
float InterpolatePoints(int32_t v, const SLinearisationPoint* points, size_t n, bool rising)
{
    // One point makes no segment, and the clamp below needs n - 1 to be at least 1.
    if (n < 2)
    {
        return 0.0f;
    }
    size_t j = 0;
    // The negated comparisons also step past a point equal to v, so such a value is computed from
    // the segment that starts there, unless it is the last point.
    while (j < n && (rising ? !(points[j].x > v) : !(points[j].x < v)))
    {
        ++j;
    }
    // Values before the first point use the first segment and values past the last point use the
    // last one, which is what continues the line beyond both ends.
    j = std::clamp<size_t>(j, 1, n - 1);
    const SLinearisationPoint a = points[j - 1];
    const SLinearisationPoint b = points[j];
    if (a.x == b.x)
    {
        return 0.0f;
    }
    // The differences are taken in 64 bits so that distant 32-bit points cannot overflow. With
    // points (100, 10) and (200, 30), v = 150 gives 10 + 50 * 20 / 100 = 20, and v = 250 gives 40.
    const float dv = static_cast<float>(static_cast<int64_t>(v) - a.x);
    const float dy = static_cast<float>(static_cast<int64_t>(b.y) - a.y);
    const float dx = static_cast<float>(static_cast<int64_t>(b.x) - a.x);
    return static_cast<float>(a.y) + dv * dy / dx;
}

// Returns a pointer into the constant tables, or null. ConvertByTable dereferences it directly, so
// formula 5 and each formula mapped to FixedTable must have a row in kFixedPointTables.
const SFixedPointTable* FindFixedTable(int32_t formula)
{
    for (const SFixedPointTable& table : kFixedPointTables)
    {
        if (table.formula == formula)
        {
            return &table;
        }
    }
    return nullptr;
}

// The index of the point nearest to s among the first n: distances below 10000 and below the best
// so far, compared as signed 16-bit values (the first of equal distances wins). -1 when none.
int NearestPoint(const uint16_t* t, int n, int32_t s, int16_t& best)
{
    // Stays 10000 when no point is found, so the caller should look at the returned index before
    // using it.
    best = 10000;
    int found = -1;
    for (int i = 0; i < n; ++i)
    {
        const auto d = static_cast<int16_t>(std::abs(static_cast<int32_t>(t[i]) - s));
        if (d < 10000 && d < best)
        {
            best = d;
            found = i;
        }
    }
    return found;
}

// The position is the index of the nearest of the ten points, and each sample is judged alone.
// With points 0, 500 and 1000 first and the others further off, s = 700 is 200 from the second
// point and gives position 1. A sample of 0 is position 0 whatever the points hold, and one above
// 4096 is position 10.
void ConvertGearPosition(const int16_t* raw, float* values, uint32_t count, const uint16_t* t, float f, float o)
{
    for (uint32_t i = 0; i < count; ++i)
    {
        const int32_t s = raw[i];
        int k = 0;
        if (s > 4096)
        {
            k = 10;
        }
        else if (s != 0)
        {
            int16_t best = 0;
            // A sample without a point near enough is position 0.
            k = std::max(NearestPoint(t, 10, s, best), 0);
        }
        values[i] = static_cast<float>(k) * f + o;
    }
}

// Like ConvertGearPosition, but a new position is taken only when the sample lies close to its
// point; otherwise the previous one is held. Each result thus depends on the samples before it, so
// a row must be converted in order and in one call. ConvertsSamplesApart tells callers so.
void ConvertGearPositionHysteresis(const int16_t* raw, float* values, uint32_t count, const uint16_t* t, float f,
                                   float o)
{
    int n = 0;
    // Trailing points of 9000 are unused and cut off. A 9000 with a used point after it still
    // counts, since n is set from the last used one.
    for (int i = 0; i < 10; ++i)
    {
        if (t[i] != 9000)
        {
            n = i + 1;
        }
    }
    int previous = 0;
    // The bands outlive a sample: beyond the last point, or below the first, there is no neighbour
    // to measure, and the band computed last is used again. The initial 10000 accepts any point
    // found.
    int32_t upper = 10000;
    int32_t lower = 10000;
    for (uint32_t i = 0; i < count; ++i)
    {
        const int32_t s = raw[i];
        int k = 0;
        // A negative sample, the no-data words among them, gives position 0 and also resets the
        // held position.
        if (s >= 0)
        {
            int16_t best = 0;
            const int found = NearestPoint(t, n, s, best);
            // When no point is near enough, the previous position stays, whereas
            // ConvertGearPosition falls back to 0.
            k = previous;
            if (found >= 0)
            {
                const int32_t w = t[found];
                if (s > w)
                {
                    if (found < n - 1)
                    {
                        // The band is a quarter of the gap to the neighbour. With points 1000 and
                        // 2000 it is 250: a sample of 1200 takes the first point, while 1300 and
                        // 1700 are 300 from their nearest point and keep the previous position.
                        upper = (static_cast<int32_t>(t[found + 1]) - w) / 4;
                    }
                    // A band of 0 or less comes from neighbours that are equal, falling or less
                    // than 4 apart; the nearest point is then taken without a hold.
                    k = upper <= 0 || best <= upper ? found : previous;
                }
                else
                {
                    if (found > 0)
                    {
                        lower = (w - static_cast<int32_t>(t[found - 1])) / 4;
                    }
                    k = lower <= 0 || best <= lower ? found : previous;
                }
            }
        }
        values[i] = static_cast<float>(k) * f + o;
        previous = k;
    }
}

// Two-point line over volts scaled by `perCount`: k = (p4 - p2) / (p3 - p1).
void ConvertTwoPointLine(const int16_t* raw, float* values, uint32_t count, const float* p, float perCount, float f,
                         float o)
{
    // Two points at the same voltage define no line. Every sample becomes the offset, no-data
    // words included, because Fill bypasses the mask.
    if (p[2] == p[0])
    {
        Fill(values, count, o);
        return;
    }
    // With parameters 1, 0, 3, 100 the slope is 50 and the intercept -50, so raw 2048 at 5 / 4096
    // per count is 2.5 V and gives 75.
    const float k = (p[3] - p[1]) / (p[2] - p[0]);
    const float intercept = p[1] - p[0] * k;
    ForEachSigned<true>(raw, values, count, [=](float s) { return (s * perCount * k + intercept) * f + o; });
}

template <class Polynomial>
void ConvertVolts(const int16_t* raw, float* values, uint32_t count, float f, float o, Polynomial polynomial)
{
    ForEachSigned<true>(raw, values, count, [=](float s) { return polynomial(s * kVoltsPerCount) * f + o; });
}

// Three parabolas in millivolts, joined at 120 and 740; a value on a limit belongs to the upper
// piece. Raw 410 is about 500.5 mV, falls in the middle piece and gives about 1.001.
float Lambda12(float s)
{
    const float m = s * kVoltsPerCount * 1000.0f;
    if (m < 120.0f)
    {
        return 1.39803f - 0.00850618f * m + 4.44224e-5f * (m * m);
    }
    if (m < 740.0f)
    {
        return 0.990601f + 1.50707e-4f * m - 2.59702e-7f * (m * m);
    }
    return -3.36867f + 0.0124237f * m - 8.88982e-6f * (m * m);
}

// Computed in double and narrowed at the end. The two cubics meet at 3.0 V: raw 2457 (2.9993 V)
// uses the first and 2458 (3.0005 V) the second.
float Poly58(float s)
{
    const double v = static_cast<double>(s) * 5.0 / 4096.0;
    if (v <= 3.0)
    {
        return static_cast<float>(14.9778996 * v - 4.94240999 - 5.41755009 * (v * v) + 0.864795983 * (v * v * v));
    }
    return static_cast<float>(66.1258011 - 29.3889008 * v - 0.393660992 * (v * v) + 1.48776996 * (v * v * v));
}

// Multiplies the factor by the ratio of two table entries, chosen by p1 and p4, and only while p3
// is unset. With p1 = 3 and p4 = 1 the ratio is 4 / 2, which doubles the factor. Any index out of
// range, or a NaN, leaves the factor as it is.
float PulseFactor(const float* p, float f)
{
    static constexpr float kTeeth[7] = {1.0f, 2.0f, 3.0f, 4.0f, 6.0f, 0.5f, 5.0f};
    // p1 index taken truncated: -1 < p1 < 7 is 0..6.
    if (p[3] >= 0.0f && p[3] <= 6.0f && IsUnset(p[2]) && p[0] > -1.0f && p[0] < 7.0f)
    {
        // Both indices are truncated; the range checks above keep them within the seven entries.
        return f * kTeeth[static_cast<int>(p[0])] / kTeeth[static_cast<int>(p[3])];
    }
    return f;
}

// Scales by p2 / p5 and by p4 / p1. With p1 = 2, p2 = 2000, p4 = 4 and p5 = 1000 the factor grows
// by 2 * 2 = 4. The correction applies as a whole or not at all.
float WheelSpeedFactor(const float* p, float f)
{
    // Without a positive p1 the circumference correction cannot be made.
    if (p[4] > 0.0f && p[3] > 0.0f && IsUnset(p[2]) && p[0] > 0.0f)
    {
        return f * (p[1] / p[4]) * (p[3] / p[0]);
    }
    return f;
}

// A set p3 switches the correction off. Otherwise the factor is scaled by p2 / p5, and a p5 of 0
// makes it 0, so that samples become the offset instead of infinite.
float RpmFactor(const float* p, float f)
{
    if (!IsUnset(p[2]))
    {
        return f;
    }
    return p[4] != 0.0f ? f * p[1] / p[4] : 0.0f;
}

void ConvertFixedTable(const int16_t* raw, float* values, uint32_t count, const SFixedPointTable& table, float f,
                       float o)
{
    const SLinearisationPoint* points = table.points.data();
    const size_t n = table.points.size();
    const float scale = table.scale;
    const bool rising = table.rising;
    for (uint32_t i = 0; i < count; ++i)
    {
        const int16_t s = raw[i];
        // The bias is scaled along with the interpolated value: 200 with a scale of 0.1 gives
        // 20.0049 before factor and offset.
        values[i] = IsNoData(s) ? 0.0f : (InterpolatePoints(s, points, n, rising) + kInterpolationBias) * scale * f + o;
    }
}

// The table covers one side only and is mirrored for negative samples. It is read as rising, and
// its scale is not applied.
void ConvertTable5(const int16_t* raw, float* values, uint32_t count, const SFixedPointTable& table, float f, float o)
{
    const SLinearisationPoint* points = table.points.data();
    const size_t n = table.points.size();
    for (uint32_t i = 0; i < count; ++i)
    {
        const int16_t s = raw[i];
        if (IsNoData(s))
        {
            values[i] = 0.0f;
            continue;
        }
        const float sign = s < 0 ? -1.0f : 1.0f;
        // Looking up the magnitude and giving the bias the same sign makes -s the exact negative
        // of s before the offset. Widening to 32 bits comes before abs.
        const float y = InterpolatePoints(std::abs(static_cast<int32_t>(s)), points, n, true);
        values[i] = sign * (y + kInterpolationBias) * f + o;
    }
}

// Formulas of counts and counters: the sample times the factor, with the teeth, wheel or
// cylinder correction of pulse, wheel-speed and engine-speed sensors. False for another formula.
bool ConvertCounts(EFormula computation, const int16_t* raw, float* values, const float* p, uint32_t count, float f,
                   float o)
{
    switch (computation)
    {
    // Numbers without a row in kFormulaRows arrive here as Fallback. These three use the full
    // unsigned range, so 0x8000 is 32768 and not a missing sample.
    case EFormula::Fallback:
    case EFormula::Unsigned337:
    case EFormula::Unsigned998: ForEachUnsigned<false>(raw, values, count, [=](float u) { return u * f + o; }); break;
    case EFormula::Pulse:
    {
        const float f1 = PulseFactor(p, f);
        ForEachUnsigned<true>(raw, values, count, [=](float u) { return u * f1 + o; });
        break;
    }
    case EFormula::WheelSpeed:
    {
        // The corrected factor is worked out once per row; the samples themselves are in tenths,
        // so a word of 1000 counts as 100.
        const float f1 = WheelSpeedFactor(p, f);
        ForEachUnsigned<true>(raw, values, count, [=](float u) { return u / 10.0f * f1 + o; });
        break;
    }
    case EFormula::Unsigned67: ForEachUnsigned<true>(raw, values, count, [=](float u) { return u * f + o; }); break;
    case EFormula::Rpm77:
    {
        const float f1 = RpmFactor(p, f);
        ForEachSigned<true>(raw, values, count, [=](float s) { return s * f1 + o; });
        break;
    }
    case EFormula::Signed91: ForEachSigned<true>(raw, values, count, [=](float s) { return s * f + o; }); break;
    case EFormula::Tenth: ForEachSigned<true>(raw, values, count, [=](float s) { return s * f / 10.0f + o; }); break;
    default: return false;
    }
    return true;
}

// Formulas read from the calibration's five parameters: lines, slopes, ratios, the accelerometer,
// the gyro, the Pitot tube and the millivolt polynomial. False for another formula.
bool ConvertCalibrated(EFormula computation, const int16_t* raw, float* values, const float* p, uint32_t count, float f,
                       float o)
{
    switch (computation)
    {
    case EFormula::Linear7:
    {
        // With a p2 other than 0, p2 is the value reached at raw p3: parameters 100, 50, 600 give
        // d = 10, so 350 becomes 25 and 600 becomes 50. A p2 of 0 leaves the span undivided, and
        // 600 becomes 1.
        const float d = p[1] == 0.0f ? p[2] - p[0] : (p[2] - p[0]) / p[1];
        if (d == 0.0f)
        {
            Fill(values, count, o);
            break;
        }
        const float p1 = p[0];
        ForEachSigned<true>(raw, values, count, [=](float s) { return (s - p1) * f / d + o; });
        break;
    }
    case EFormula::TwoSlopes8:
    {
        const float p1 = p[0], p2 = p[1], p3 = p[2], p4 = p[3], p5 = p[4];
        ForEachSigned<true>(raw, values, count, [=](float s) {
            // p1 is the zero point, and each side has its own reference: p4 with value p5, or p2
            // with value p3. With p1 = 2000, p2 = 1000, p3 = -10, p4 = 3000, p5 = 10, a sample of
            // 2500 gives 5 and 1500 gives -5. If p4 equals p1, both sides count as the same side
            // and give 0.
            const bool sameSide = (s >= p1 && p4 >= p1) || (s < p1 && p4 <= p1);
            const float den = sameSide ? p4 - p1 : p2 - p1;
            const float y = den == 0.0f ? 0.0f : (s - p1) / den * (sameSide ? p5 : p3);
            return y * f + o;
        });
        break;
    }
    case EFormula::Accel:
    {
        const float p1 = p[0];
        // p1 is the count at rest: 437 counts above it give 1 before factor and offset.
        ForEachSigned<true>(raw, values, count, [=](float s) { return (s - p1) * f / kAccelCountsPerG + o; });
        break;
    }
    case EFormula::AccelInverted:
    {
        const float p1 = p[0];
        // The sign is turned before the offset is added, so the offset keeps its own sign.
        ForEachSigned<true>(raw, values, count, [=](float s) { return o - (s - p1) * f / kAccelCountsPerG; });
        break;
    }
    case EFormula::Line5V: ConvertTwoPointLine(raw, values, count, p, kVoltsPerCount, f, o); break;
    // 4096 counts span 50 here and 500 in the next case, against 5 for Line5V; the parameters are
    // in the same volts.
    case EFormula::Line50V: ConvertTwoPointLine(raw, values, count, p, 0.01220703125f, f, o); break;
    case EFormula::Line500V: ConvertTwoPointLine(raw, values, count, p, 0.1220703125f, f, o); break;
    case EFormula::ScaledP1:
    {
        const float p1 = p[0];
        // No mask here: words 0x8000 to 0xCFFF are scaled as ordinary negative samples.
        ForEachSigned<false>(raw, values, count, [=](float s) { return s * p1 * f + o; });
        break;
    }
    case EFormula::Ratio30:
    {
        if (p[2] == 0.0f)
        {
            Fill(values, count, o);
            break;
        }
        const float p1 = p[0], ratio = p[1] / p[2];
        ForEachSigned<true>(raw, values, count, [=](float s) { return (s - p1) * ratio * f + o; });
        break;
    }
    case EFormula::Pitot38:
    {
        const float d = p[2] - p[0];
        if (d == 0.0f)
        {
            Fill(values, count, o);
            break;
        }
        const float p1 = p[0], p2 = p[1], p4 = p[3];
        ForEachSigned<true>(raw, values, count, [=](float s) {
            // Samples on the wrong side of p1 would give a negative root argument and thus NaN;
            // they count as 0.
            const float h = std::max(0.0f, (s - p1) * p2 / d);
            float y = std::sqrt(h) * p4 * 50.4f * f;
            // y already holds the factor, so the limit is scaled too and, for a positive factor,
            // stays 15 in the unit before it. With p4 = 1, h = 0.04 gives 10.08 and is cut to 0,
            // while h = 0.09 gives 15.12 and stays. The offset is added in both cases.
            if (y < 15.0f * f)
            {
                y = 0.0f;
            }
            return y + o;
        });
        break;
    }
    case EFormula::Gyro42:
    {
        const float p1 = p[0];
        ForEachSigned<true>(raw, values, count, [=](float s) { return (s - p1) * f * kVoltsPerCount / 0.028083f + o; });
        break;
    }
    case EFormula::MilliVoltPoly:
    {
        const float p1 = p[0], p2 = p[1], p3 = p[2], p4 = p[3], p5 = p[4];
        // The coefficients rise in power from p1, the constant, to p5. The definition parameters
        // used by ConvertChannel run the other way.
        ForEachSigned<true>(raw, values, count, [=](float s) {
            const float x = s * kMilliVoltsPerCount;
            const float y = p1 + p2 * x + p3 * (x * x) + p4 * (x * x * x) + p5 * (x * x * x * x);
            return y * f + o;
        });
        break;
    }
    case EFormula::Custom999:
    {
        // Maps the whole unsigned range onto p1 to p2: with -50 and 50, word 0 gives -50 and 65535
        // gives 50. Every word is a valid sample, so nothing is masked.
        const float p1 = p[0], g = (p[1] - p[0]) / 65535.0f;
        ForEachUnsigned<false>(raw, values, count, [=](float u) { return (u * g + p1) * f + o; });
        break;
    }
    default: return false;
    }
    return true;
}

// Fixed curves of known sensors (lambda, reference temperatures, the polynomials of voltage
// sensors, supply voltages), which read no parameter. False for another formula.
bool ConvertSensorCurve(EFormula computation, const int16_t* raw, float* values, uint32_t count, float f, float o)
{
    switch (computation)
    {
    case EFormula::Lambda12:
        ForEachSigned<true>(raw, values, count, [=](float s) { return Lambda12(s) * f + o; });
        break;
    case EFormula::Reference45:
        // Eight counts per degree: raw 2173 is -10 and raw 2253 is 0 before factor and offset.
        ForEachSigned<true>(raw, values, count, [=](float s) { return ((s - 2173.0f) * 0.125f - 10.0f) * f + o; });
        break;
    case EFormula::Poly52:
        ConvertVolts(raw, values, count, f, o, [](float v) {
            return 1.4955662f * v - 0.3501648f - 0.3378383f * (v * v) + 0.1146052f * (v * v * v) -
                   0.0105788f * (v * v * v * v);
        });
        break;
    case EFormula::Poly53:
        ConvertVolts(raw, values, count, f, o, [](float v) {
            return 1.46812f * v - 0.399594f + 0.544192f * (v * v) - 0.150724f * (v * v * v) +
                   0.020045f * (v * v * v * v);
        });
        break;
    case EFormula::Poly55:
        ConvertVolts(raw, values, count, f, o,
                     [](float v) { return 125.782f - 58.3649f * v + 8.83473f * (v * v) - 0.104499f * (v * v * v); });
        break;
    case EFormula::Poly58: ForEachSigned<true>(raw, values, count, [=](float s) { return Poly58(s) * f + o; }); break;
    case EFormula::Poly59:
        ConvertVolts(raw, values, count, f, o, [](float v) {
            return 154.0259f - 104.2671f * v + 46.17218f * (v * v) - 9.889624f * (v * v * v) +
                   0.7854f * (v * v * v * v);
        });
        break;
    case EFormula::Poly60:
        ConvertVolts(raw, values, count, f, o, [](float v) {
            return 184.6464f - 139.0944f * v + 68.66177f * (v * v) - 15.35789f * (v * v * v) +
                   1.223773f * (v * v * v * v);
        });
        break;
    case EFormula::Poly61:
        ConvertVolts(raw, values, count, f, o, [](float v) {
            return 217.5816f - 173.7124f * v + 100.0006f * (v * v) - 25.64879f * (v * v * v) +
                   2.284663f * (v * v * v * v);
        });
        break;
    case EFormula::Volt68:
        // 4096 counts are 22.5 here and 12.25 for Volt76.
        ForEachSigned<true>(raw, values, count, [=](float s) { return s * f * 22.5f / 4096.0f + o; });
        break;
    case EFormula::Reference75:
        // Falls as the count rises: raw 1040 is 25, and a higher count gives less.
        ForEachSigned<true>(raw, values, count, [=](float s) { return ((1040.0f - s) / 4.9152f + 25.0f) * f + o; });
        break;
    case EFormula::Volt76:
        ForEachSigned<true>(raw, values, count, [=](float s) { return s * (12.25f / 4096.0f) * f + o; });
        break;
    default: return false;
    }
    return true;
}

// Formulas looked up in a table: the fixed point tables and the gear position's thresholds.
// False for another formula.
bool ConvertByTable(EFormula computation, int32_t formula, const int16_t* raw, float* values, const SCalibration& c,
                    uint32_t count, float f, float o)
{
    switch (computation)
    {
    case EFormula::Table5: ConvertTable5(raw, values, count, *FindFixedTable(5), f, o); break;
    // Several formula numbers can share this computation, so the number itself picks the table.
    case EFormula::FixedTable: ConvertFixedTable(raw, values, count, *FindFixedTable(formula), f, o); break;
    case EFormula::Gear90: ConvertGearPosition(raw, values, count, c.t, f, o); break;
    case EFormula::GearHysteresis: ConvertGearPositionHysteresis(raw, values, count, c.t, f, o); break;
    default: return false;
    }
    return true;
}

// Evaluation stops at the first family that returns true. A computation added to EFormula needs a
// case in one of the four; without one, values stays unwritten and nothing reports it.
void Convert(EFormula computation, int32_t formula, const int16_t* raw, float* values, const SCalibration& c,
             uint32_t count, float f, float o)
{
    // Every formula belongs to one family; the first that knows it converts.
    static_cast<void>(ConvertCounts(computation, raw, values, c.p, count, f, o) ||
                      ConvertCalibrated(computation, raw, values, c.p, count, f, o) ||
                      ConvertSensorCurve(computation, raw, values, count, f, o) ||
                      ConvertByTable(computation, formula, raw, values, c, count, f, o));
}

// A decimal number as "%d" reads it, from a group of at most `size` bytes that ends at the first
// NUL: the group is copied so that nothing past it is read.
bool ReadDigitGroup(const uint8_t* group, size_t size, int32_t& out)
{
    // Copying at most 7 bytes into 8 zeroed ones keeps the terminating NUL that sscanf relies on.
    char text[8] = {};
    std::memcpy(text, group, std::min(size, sizeof text - 1));
    int value = 0;
    // Reading stops at the first character that is no digit, so "12a" gives 12. A group without a
    // leading number fails and leaves `out` alone.
    if (std::sscanf(text, "%d", &value) != 1)
    {
        return false;
    }
    out = value;
    return true;
}
} // namespace

bool FindFormula(int32_t formula, EFormula& computation)
{
    // Binary search: kFormulaRows must stay sorted by formula number, or rows will be missed.
    auto it = std::lower_bound(kFormulaRows.begin(), kFormulaRows.end(), formula,
                               [](const SFormulaRow& row, int32_t wanted) { return row.formula < wanted; });
    if (it != kFormulaRows.end() && it->formula == formula)
    {
        computation = it->computation;
        return true;
    }
    // A number without a row still gets a usable computation; the result tells whether it was
    // expected. Here -1 passes as known, and other numbers do not.
    computation = EFormula::Fallback;
    return formula == -1;
}

bool IsKnownFormula(int32_t formula)
{
    EFormula computation;
    return FindFormula(formula, computation);
}

// Counts the rows alone, without the -1 that FindFormula accepts when it has no row.
size_t KnownFormulaCount() { return kFormulaRows.size(); }

// Reads two layouts, told apart by the first byte: 9 for decimal text and 11 for packed binary.
// The outputs get defaults first, so they are defined even when the result is false.
bool DecodeSensorField(const uint8_t* field, int32_t& choiceCode, int32_t& decimals, int32_t& unitCode)
{
    choiceCode = -1;
    decimals = 1;
    unitCode = -1;
    if (!field)
    {
        return false;
    }
    // Text layout: four characters of choice, one of decimals, up to three of unit. A 9 followed
    // by "0012", "2" and "20" gives choice 12, 2 decimals and unit 20.
    if (field[0] == 9)
    {
        if (!ReadDigitGroup(field + 1, 4, choiceCode))
        {
            choiceCode = -1;
            return false;
        }
        if (!ReadDigitGroup(field + 5, 1, decimals))
        {
            decimals = 1;
            return false;
        }
        // The unit is optional: an empty or unreadable group leaves -1 and the field still counts
        // as decoded.
        if (field[6] != 0 && !ReadDigitGroup(field + 6, 3, unitCode))
        {
            unitCode = -1;
        }
        return true;
    }
    if (field[0] == 11)
    {
        // The low 12 bits are the choice and the top 4 the decimals: 0x2005 is choice 5 with 2
        // decimals.
        const uint32_t word = ReadLE16(field + 1);
        choiceCode = static_cast<int32_t>(word & 0xFFFu);
        decimals = static_cast<int32_t>(word >> 12);
        // This layout reads up to byte 9, one further than the text layout. A unit of 0 makes
        // ConvertChannel keep the definition's own unit.
        unitCode = field[9];
        return true;
    }
    return false;
}

void ConvertRawSamples(int32_t formula, const int16_t* raw, float* values, const float* calibration, uint32_t count,
                       int32_t& unknown, float factor, float offset)
{
    unknown = 0;
    EFormula computation = EFormula::Fallback;
    if (!FindFormula(formula, computation))
    {
        // Only a flag: the row is still converted, by the Fallback computation as plain unsigned
        // counts.
        unknown = 1;
    }
    Convert(computation, formula, raw, values, SCalibration(calibration), count, factor, offset);
}

void ConvertPolynomialSamples(const int16_t* raw, float* values, uint32_t count, float c0, float c1, float c2, float c3,
                              float c4, float factor, float offset, int32_t reciprocal, EPolynomialThreshold mode,
                              float threshold)
{
    const bool inverse = reciprocal == 1;
    // Accepts reciprocal 0, or 1 with a positive factor. Any other combination gives a row of
    // zeros.
    if (reciprocal != 0 && !(inverse && factor > 0.0f))
    {
        Fill(values, count, 0.0f);
        return;
    }
    for (uint32_t i = 0; i < count; ++i)
    {
        // Set first, so that each `continue` for a no-data or rejected sample leaves 0 without the
        // offset.
        values[i] = 0.0f;
        const int16_t s = raw[i];
        if (IsNoData(s))
        {
            continue;
        }
        const float x = s;
        const float y = c0 + c1 * x + c2 * (x * x) + c3 * (x * x * x) + c4 * (x * x * x * x);
        // The limit applies to y before factor and offset, and y equal to it is rejected. The
        // negated form also rejects a NaN: with Below and 2.5, a y of 2.4 stays and 2.5 gives 0.
        if ((mode == EPolynomialThreshold::Below && !(threshold > y)) ||
            (mode == EPolynomialThreshold::Above && !(y > threshold)))
        {
            continue;
        }
        // For a pace this sum is inverted: y = 12 with a factor of 1/60 and no offset is 0.2,
        // which gives 5.
        const float t = y * factor + offset;
        if (!inverse)
        {
            values[i] = t;
            continue;
        }
        // A sum of 0, or one so small that its reciprocal overflows, has no pace: 0, never infinite.
        const float r = 1.0f / t;
        values[i] = std::isfinite(r) ? r : 0.0f;
    }
}

// Keeps both pointers as passed. Either may be null, as ConvertChannel checks them before use.
CSensori::CSensori(IUserUnitOfMeasureManager* units, CDBSensori* database) : database(database), units(units) {}

// Returns false only when the database is absent or not ready, with the values set to 0. An
// unknown formula still returns true, since the `unknown` flag is not passed on.
bool CSensori::ConvertChannel(int32_t sensorId, const float* calibration, const uint8_t* sensorField,
                              const int16_t* raw, uint32_t count, float* values)
{
    if (!database || !database->IsReady())
    {
        Fill(values, count, 0.0f);
        return false;
    }
    int32_t unknown = 0;
    SSensorDefinition& definition = database->GetDefinition(sensorId);
    int32_t choiceCode = 0;
    int32_t decimals = 0;
    int32_t unitCode = 0;
    if (!DecodeSensorField(sensorField, choiceCode, decimals, unitCode))
    {
        // Without a readable field the sensor number itself serves as the formula, and neither
        // units nor the definition's polynomial apply.
        ConvertRawSamples(static_cast<int16_t>(sensorId), raw, values, calibration, count, unknown, 1.0f, 0.0f);
        return true;
    }
    if (unitCode > 0)
    {
        // `definition` is a reference, so this writes to the object handed out by the database and
        // not to a local copy. It must come before the unit tests below.
        definition.unit = static_cast<uint8_t>(unitCode);
    }
    float factor = 1.0f;
    float offset = 0.0f;
    int32_t reciprocal = 0;
    // Units 20 and 30 follow the user's settings and skip the choice lookup. Without a units
    // manager the factor stays 1 and the offset 0.
    if (definition.unit == 20)
    {
        if (units)
        {
            factor = *units->GetTemperatureScalePtr();
            offset = *units->GetTemperatureOffsetPtr();
        }
    }
    else if (definition.unit == 30)
    {
        if (units)
        {
            // With 1.609344 km per mile, 100 becomes about 62.14.
            factor = 1.0f / *units->GetKmPerMilePtr();
        }
    }
    else
    {
        uint8_t target = 0;
        // The choice code names the target unit, and the conversion is then looked up from the
        // definition's unit to it. If either lookup fails, the values keep their unit.
        if (database->FindUnitForChoice(choiceCode, target))
        {
            if (const SUnitConversion* conversion = database->FindConversion(target, definition.unit))
            {
                factor = conversion->factor;
                offset = conversion->offset;
                // Only a pace is the reciprocal of its source; the other marked rows are plain.
                reciprocal = target == kUnitMinPerKm ? conversion->reciprocal : 0;
            }
        }
    }
    // The formula comes from the definition's id, which need not equal the sensor number asked
    // for.
    const int16_t formula = static_cast<int16_t>(definition.id);
    if (definition.conversionKind == 1)
    {
        EPolynomialThreshold mode = EPolynomialThreshold::None;
        float threshold = 0.0f;
        if (formula == 335)
        {
            mode = EPolynomialThreshold::Below;
            threshold = 2.5f;
        }
        else if (formula == 338 && reciprocal != 0)
        {
            // Limited to the reciprocal case, where a y near 0 would otherwise turn into a very
            // large value.
            mode = EPolynomialThreshold::Above;
            threshold = 0.5f;
        }
        const float* p = definition.params;
        // The definition stores its coefficients from the highest power down, so p[4] is the
        // constant c0 and p[0] is c4. The row's calibration is not used on this path.
        ConvertPolynomialSamples(raw, values, count, p[4], p[3], p[2], p[1], p[0], factor, offset, reciprocal, mode,
                                 threshold);
        return true;
    }
    ConvertRawSamples(formula, raw, values, calibration, count, unknown, factor, offset);
    return true;
}

// True when each value depends on its own sample alone, so that a row may be converted in pieces.
// Without a ready database the output is all zeros, which meets this too.
bool CSensori::ConvertsSamplesApart(int32_t sensorId)
{
    if (!database || !database->IsReady())
        return true;
    // Whichever formula the sensor field leads ConvertChannel to.
    auto apart = [](int32_t formula) {
        EFormula computation = EFormula::Fallback;
        // The result can be ignored: an unknown number is set to Fallback, which treats samples
        // one by one.
        FindFormula(formula, computation);
        return computation != EFormula::GearHysteresis;
    };
    const SSensorDefinition& definition = database->GetDefinition(sensorId);
    // The sensor number covers the path of an unreadable field, the definition's id that of a
    // decoded one. With conversionKind 1 the latter runs the polynomial, which holds no state
    // between samples.
    return apart(sensorId) && (definition.conversionKind == 1 || apart(static_cast<int16_t>(definition.id)));
}

// `last` is the index of the last point and not the count, so 31 means 32 points. From 32 on the
// result is 0 without the bias.
float InterpolateRisingTable(int32_t raw, const SLinearisationPoint* points, uint32_t last)
{
    return last >= 32 ? 0.0f : InterpolatePoints(raw, points, last + 1, true) + kInterpolationBias;
}

// Differs from the rising version in the direction alone: raw counts must fall along the table.
float InterpolateFallingTable(int32_t raw, const SLinearisationPoint* points, uint32_t last)
{
    return last >= 32 ? 0.0f : InterpolatePoints(raw, points, last + 1, false) + kInterpolationBias;
}

// Returns 0 on success, 502 for a raw value above 4096 and 501 when no segment fits; `value` is
// written only on success. The table holds up to 16 points, and an x of 0xFFFF ends a shorter one.
int32_t InterpolateTable16(int32_t raw, const SLinearisationPoint* points, float& value)
{
    constexpr int32_t kEndMark = 0xFFFF;
    if (raw > 4096)
    {
        return 502;
    }
    for (size_t i = 1; i < 16; ++i)
    {
        const bool end = points[i].x == kEndMark;
        if (!end && points[i].x < raw)
        {
            continue;
        }
        // An end mark in second place leaves a single point, which makes no line.
        if (end && i < 2)
        {
            return 501;
        }
        // At the end mark the last two real points are extended. With (0, 0), (1000, 50) and then
        // the mark, raw 2000 gives 100, while raw 500 lies inside and gives 25. A full table of 16
        // has no mark, so values past its last point reach the 501 below.
        const SLinearisationPoint a = end ? points[i - 2] : points[i - 1];
        const SLinearisationPoint b = end ? points[i - 1] : points[i];
        value = a.x == b.x ? static_cast<float>(a.y)
                           : static_cast<float>(a.y) + static_cast<float>(static_cast<int64_t>(raw) - a.x) *
                                                           static_cast<float>(static_cast<int64_t>(b.y) - a.y) /
                                                           static_cast<float>(static_cast<int64_t>(b.x) - a.x);
        return 0;
    }
    return 501;
}

void ConvertTable16Block(const int16_t* raw, float* values, uint32_t count, const SLinearisationPoint* points,
                         float factor, float offset)
{
    for (uint32_t i = 0; i < count; ++i)
    {
        float value = 0.0f;
        // Both error codes end up as 0, without the offset.
        values[i] = InterpolateTable16(raw[i], points, value) == 0 ? value * factor + offset : 0.0f;
    }
}

namespace
{
template <class T>
void FilterFir(const T* in, size_t n, std::vector<T>& out, const T* taps, size_t tapCount)
{
    // `in` must not point into `out`, because this overwrites its contents and may move its
    // storage.
    out.assign(n, T{});
    const size_t head = std::min(tapCount, n);
    // The first tapCount samples pass through unfiltered, so in[i - j] below stays inside the
    // input. A row shorter than the filter is copied whole.
    std::copy(in, in + head, out.begin());
    for (size_t i = head; i < n; ++i)
    {
        T sum{};
        for (size_t j = 0; j < tapCount; ++j)
        {
            // taps[0] weighs the newest sample. With taps 0.5 and 0.5, the input 2, 4, 6, 8 gives
            // 2, 4, 5, 7. The sum is kept in T, so the float and double versions can differ in
            // rounding.
            sum += in[i - j] * taps[j];
        }
        out[i] = sum;
    }
}
} // namespace

void FilterFirFloat(const float* in, size_t n, std::vector<float>& out, const float* taps, size_t tapCount)
{
    FilterFir(in, n, out, taps, tapCount);
}

void FilterFirDouble(const double* in, size_t n, std::vector<double>& out, const double* taps, size_t tapCount)
{
    FilterFir(in, n, out, taps, tapCount);
}

void SmoothExponential(const std::vector<float>& in, std::vector<float>& out, float a)
{
    // Input and output may be the same vector; the smoothing then works in place.
    if (&in != &out)
    {
        out = in;
    }
    for (size_t i = 1; i < out.size(); ++i)
    {
        // out[i - 1] is already smoothed, so the order of the loop matters, and the first sample
        // stays as it is. With a = 0.25, the input 0, 4, 4 gives 0, 1, 1.75.
        out[i] = a * out[i] + (1.0f - a) * out[i - 1];
    }
}

// Adds the reference temperature to a thermocouple row of sensor 3 to 6. The row's values must
// already be converted and in the unit that the reference's scale and offset produce. Each call
// adds once more, so call it once per conversion.
void ReferenceJunctionCorrection(std::span<SPlmRowSamples> rows, size_t row, int32_t recordingLengthMs)
{
    if (row >= rows.size() || rows[row].sensorId < 3 || rows[row].sensorId > 6)
    {
        return;
    }
    // The first matching row is used, even if a later one also qualifies.
    auto reference = std::find_if(rows.begin(), rows.end(),
                                  [](const SPlmRowSamples& r) { return r.sensorId == 45 || r.sensorId == 75; });
    if (reference == rows.end() || !reference->raw || !reference->values)
    {
        return;
    }
    int32_t unknown = 0;
    // Fills the reference row's own values on each call, so they need not be ready beforehand, and
    // whatever was there is overwritten.
    ConvertRawSamples(reference->sensorId, reference->raw, reference->values, reference->calibration, reference->count,
                      unknown, reference->scale, reference->offset);
    SPlmRowSamples& thermocouple = rows[row];
    // Guards the division by the period and the count - 1 below, which would wrap for an empty
    // row.
    if (reference->count == 0 || reference->periodMs <= 0 || thermocouple.periodMs <= 0 || !thermocouple.values)
    {
        return;
    }
    const uint32_t lastReference = reference->count - 1;
    for (uint32_t j = 0; j < thermocouple.count; ++j)
    {
        // Rows are matched by time, since their periods can differ. With 100 ms here and 1000 ms
        // for the reference, sample 25 lies at 2500 ms and takes reference sample 2. The product
        // is made in 64 bits.
        const int64_t t = static_cast<int64_t>(j) * thermocouple.periodMs;
        // Samples from the end of the recording on keep their uncorrected value.
        if (t >= recordingLengthMs)
        {
            break;
        }
        // A shorter reference row holds its last sample.
        const int64_t index = std::min<int64_t>(t / reference->periodMs, lastReference);
        thermocouple.values[j] += reference->values[index];
    }
}

bool GetCustomSensorUnitAlternatives(int32_t sensorId, const uint8_t* sensorField, const std::wstring& unitText,
                                     std::list<std::wstring>& out)
{
    struct SAlternatives
    {
        const wchar_t* unit;
        std::initializer_list<const wchar_t*> alternatives;
    };
    // Static storage also keeps the arrays behind the initializer lists alive between calls.
    static const SAlternatives kAlternatives[] = {
        {L"C", {L"F"}},
        {L"F", {L"C"}},
        {L"mm", {L"in"}},
        {L"in", {L"mm"}},
        {L"mV", {L"V"}},
        {L"V", {L"mV"}},
        {L"km/h", {L"mph"}},
        {L"mph", {L"km/h"}},
        {L"bar", {L"PSI", L"mbar", L"kPa"}},
        {L"PSI", {L"bar", L"mbar", L"kPa"}},
        {L"mbar", {L"bar", L"PSI", L"kPa"}},
        {L"kPa", {L"bar", L"mbar", L"PSI"}},
        {L"l", {L"gal", L"UKgal"}},
        {L"gal", {L"l", L"UKgal"}},
        {L"USgal", {L"gal", L"l"}},
        {L"UKgal", {L"gal", L"l"}},
        {L"rpm", {L"deg/s", L"rad/s"}},
        {L"deg/s", {L"rpm", L"rad/s"}},
        {L"rad/s", {L"rpm", L"deg/s"}},
    };
    // A refusal here leaves `out` untouched, while a unit that is not in the table leaves it
    // empty.
    if (sensorId != 999 || !sensorField || sensorField[0] == 9)
    {
        return false;
    }
    out.clear();
    for (const SAlternatives& row : kAlternatives)
    {
        // Exact match, with case: "psi" does not find the "PSI" row.
        if (unitText == row.unit)
        {
            out.assign(row.alternatives.begin(), row.alternatives.end());
            return true;
        }
    }
    return false;
}

bool GetCustomSensorChoices(bool rawInput, bool flagAfterRawInput, bool mathChannel, const std::string& name,
                            int32_t sensorId, std::list<int32_t>& out)
{
    if (rawInput || flagAfterRawInput)
    {
        return false;
    }
    // A math channel is judged by its name alone, other channels by their sensor number; 3002 is
    // not among the accepted ones. `out` is replaced only on success.
    const bool qualifies =
        mathChannel ? name != "RPM" : sensorId == 999 || sensorId == 3001 || (sensorId >= 3003 && sensorId <= 3007);
    if (!qualifies)
    {
        return false;
    }
    out.assign({0, 1, 2, 3});
    return true;
}

// Counts entries and not distinct numbers, so the same sensor number listed twice is a pair.
bool HasAccelerometerPair(std::span<const int16_t> sensorIds)
{
    return std::count_if(sensorIds.begin(), sensorIds.end(),
                         [](int16_t id) { return id == 10 || id == 78 || id == 79; }) >= 2;
}

bool HasChannels(size_t channelCount) { return channelCount > 0; }
