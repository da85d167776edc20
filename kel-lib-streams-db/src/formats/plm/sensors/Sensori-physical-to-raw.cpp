// Physical values back to raw 16-bit samples, and the normalisation of the channel record that
// goes with it.
#include "kel-lib-streams-db/src/formats/plm/sensors/Sensori.h"

#include "kel-lib-streams-db/src/formats/plm/sensors/SensorClassRows.h"

#include "kel-lib-utils/src/units/UserUnitsOfMeasureManager/user-units-and-ndec-per-fid.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr float kVoltsPerCount = 0.001220703125f; // 5 / 4096

// Truncated toward zero, low 16 bits kept; what is not a finite int32 becomes 0.
inline int16_t ToRaw(float x)
{
    // Written as a negated range test so that NaN, which fails both comparisons, also ends up as
    // 0; converting it or an out-of-range value to int32 would be undefined.
    if (!(x >= -2147483648.0f && x < 2147483648.0f))
    {
        return 0;
    }
    // Larger values wrap instead of saturating: 40000 is 0x9C40 and is stored as -25536.
    return static_cast<int16_t>(static_cast<uint32_t>(static_cast<int32_t>(x)) & 0xFFFFu);
}

template <class Compute>
void Store(const float* values, int16_t* raw, uint32_t count, Compute compute)
{
    for (uint32_t i = 0; i < count; ++i)
    {
        raw[i] = ToRaw(compute(values[i]));
    }
}

void Zero(int16_t* raw, uint32_t count) { std::fill(raw, raw + count, int16_t{0}); }

// x / s1 after the parameters have become the plain divisor.
void StoreDivided(const float* values, int16_t* raw, float* params, float divisor, uint32_t count)
{
    // The parameters are rewritten to describe the new samples: the divisor first, the other four
    // zero. With 0.01 a value of 12.5 is stored as 1250.
    params[0] = divisor;
    std::fill(params + 1, params + 5, 0.0f);
    Store(values, raw, count, [=](float x) { return x / divisor; });
}

// The channel becomes a plain scaled sensor (formula 70, p1 the divisor).
void StoreAsScaled(int16_t& sensorId, int16_t& channelKind, const float* values, int16_t* raw, float* params,
                   float divisor, uint32_t count)
{
    // These overwrite the kind that PhysicalToRaw has just looked up for the old id.
    sensorId = 70;
    channelKind = 1;
    StoreDivided(values, raw, params, divisor, count);
}

// The table must hold a row of sensor 70: it supplies the kind for ids without a row of their own.
int16_t KindOf(int16_t sensorId) { return SensorClassRowOf(sensorId)->channelKind; }

} // namespace

void CSensori::PhysicalToRaw0(const float* values, int16_t* raw, uint32_t count)
{
    Store(values, raw, count, [](float x) { return x; });
}

void CSensori::PhysicalToRaw10(const float* values, int16_t* raw, const float* calibration, uint32_t count)
{
    // p1 is the raw count at zero, so with p1 = 2048 a value of 1 gives 2485; PhysicalToRaw11
    // mirrors the slope and gives 1611.
    const float p1 = calibration[0];
    Store(values, raw, count, [=](float x) { return x * 437.0f + p1; });
}

void CSensori::PhysicalToRaw11(const float* values, int16_t* raw, const float* calibration, uint32_t count)
{
    const float p1 = calibration[0];
    Store(values, raw, count, [=](float x) { return p1 - x * 437.0f; });
}

void CSensori::PhysicalToRaw17(const float* values, int16_t* raw, uint32_t count)
{
    // A full scale of 5 spans 4096 counts, so 2.5 gives 2048. The variants with 50, 500 and 22.5
    // differ only in the full scale.
    Store(values, raw, count, [](float x) { return x * 4096.0f / 5.0f; });
}

void CSensori::PhysicalToRaw18(const float* values, int16_t* raw, uint32_t count)
{
    Store(values, raw, count, [](float x) { return x * 4096.0f / 50.0f; });
}

void CSensori::PhysicalToRaw42(const float* values, int16_t* raw, const float* calibration, uint32_t count)
{
    const float p1 = calibration[0];
    Store(values, raw, count, [=](float x) { return x * 0.028082998f / kVoltsPerCount + p1; });
}

void CSensori::PhysicalToRaw45(const float* values, int16_t* raw, uint32_t count) const
{
    // The user's temperature scale and offset are undone before 273.15 is added; without a units
    // object the value is used as it is. 25 then gives 298.15 * 0.01 * 819.2, stored as 2442.
    const float f = units ? *units->GetTemperatureScalePtr() : 1.0f;
    const float o = units ? *units->GetTemperatureOffsetPtr() : 0.0f;
    Store(values, raw, count, [=](float x) { return ((x - o) / f + 273.15f) * 0.01f * 4096.0f / 5.0f; });
}

void CSensori::PhysicalToRaw46(const float* values, int16_t* raw, uint32_t count)
{
    Store(values, raw, count, [](float x) { return x * 4096.0f / 500.0f; });
}

void CSensori::PhysicalToRaw68(const float* values, int16_t* raw, uint32_t count)
{
    Store(values, raw, count, [](float x) { return x * 4096.0f / 22.5f; });
}

void CSensori::PhysicalToRaw999(const float* values, int16_t* raw, const float* calibration, uint32_t count)
{
    const float p1 = calibration[0];
    const float p2 = calibration[1];
    // Equal end points would divide by zero, so all samples become 0. Otherwise p1 maps to 0 and
    // p2 to 65535, whose low 16 bits are stored as -1.
    if (p2 == p1)
    {
        Zero(raw, count);
        return;
    }
    Store(values, raw, count, [=](float x) { return (x - p1) * 65535.0f / (p2 - p1); });
}

void CSensori::PhysicalToRaw(int16_t& sensorId, int16_t& channelKind, const float* values, int16_t* raw, float* params,
                             uint32_t count) const
{
    // A row without its storage has no samples to convert; its record is still normalised.
    if (!values || !raw)
    {
        count = 0;
    }
    // Must come before the kind lookup and the switch, so that both see the new id.
    if (sensorId == 54)
    {
        sensorId = 82;
    }
    else if (sensorId == 56)
    {
        sensorId = 84;
    }
    channelKind = KindOf(sensorId);
    const float* s = params;
    switch (sensorId)
    {
    case 0:
    case 998: PhysicalToRaw0(values, raw, count); return;
    case 1: Store(values, raw, count, [](float x) { return x * 10.0f; }); return;
    case 5:
    case 14:
    case 57: StoreAsScaled(sensorId, channelKind, values, raw, params, 0.1f, count); return;
    case 7:
    case 30:
    case 55:
    case 59:
    case 60:
    case 61: StoreAsScaled(sensorId, channelKind, values, raw, params, 0.01f, count); return;
    case 12:
    case 52:
    case 53:
    case 58: StoreAsScaled(sensorId, channelKind, values, raw, params, 0.001f, count); return;
    case 8:
    {
        // Two straight lines meet at raw s1 for x = 0: the negative side reaches s2 where f * x is
        // s3, the other side s4 at s5. With f = 1, s1 = 2000, s2 = 1000 and s3 = -50, -25 gives
        // 1500. A side whose span is 0 yields 0.
        const float f = units ? *units->GetSmallLengthFactorPtr() : 1.0f;
        const float s1 = s[0], s2 = s[1], s3 = s[2], s4 = s[3], s5 = s[4];
        Store(values, raw, count, [=](float x) {
            if (f * x < 0.0f)
            {
                return s3 == 0.0f ? 0.0f : (s2 - s1) * f * x / s3 + s1;
            }
            return s5 == 0.0f ? 0.0f : (s4 - s1) * f * x / s5 + s1;
        });
        return;
    }
    case 9:
    {
        const float f = units ? *units->GetPressureFactorPtr() : 1.0f;
        const float s1 = s[0], s2 = s[1], s3 = s[2];
        if (s2 == 0.0f)
        {
            Zero(raw, count);
            return;
        }
        Store(values, raw, count, [=](float x) { return f * x * s3 / s2 + s1; });
        return;
    }
    case 10:
    case 78:
    case 198: PhysicalToRaw10(values, raw, params, count); return;
    case 11:
    case 79: PhysicalToRaw11(values, raw, params, count); return;
    case 17: PhysicalToRaw17(values, raw, count); return;
    case 18: PhysicalToRaw18(values, raw, count); return;
    case 38:
    {
        const float f = units ? *units->GetKmPerMilePtr() : 1.0f;
        const float s1 = s[0], s2 = s[1], s3 = s[2], s4 = s[3];
        if (s3 == 0.0f || s4 == 0.0f)
        {
            Zero(raw, count);
            return;
        }
        Store(values, raw, count, [=](float x) {
            // The raw value follows the square of x, so the sign of x is lost. With f = 1, s1 =
            // 200, s2 = 1200, s3 = 10 and s4 = 1, 100.8 gives r = 2 and a raw value of 600.
            const float r = (x / f) / (s4 * 50.4f);
            return r * r * (s2 - s1) / s3 + s1;
        });
        return;
    }
    case 42: PhysicalToRaw42(values, raw, params, count); return;
    case 45: PhysicalToRaw45(values, raw, count); return;
    case 46: PhysicalToRaw46(values, raw, count); return;
    case 68: PhysicalToRaw68(values, raw, count); return;
    case 999: PhysicalToRaw999(values, raw, params, count); return;
    // Ids without a case, 82 and 84 among them, keep their id and kind but have their parameters
    // replaced by the plain divisor 0.01.
    default: StoreDivided(values, raw, params, 0.01f, count); return;
    }
}
