#pragma once
// Raw navigation samples of motions known in closed form, in the local east/north/up plane of a
// place, stored as a receiver would (centimetres, rounded).
#include "kel-lib-funzioni/src/geodesy.h"
#include "kel-lib-streams-db/src/formats/gps-sample.h"
#include "kel-lib-streams-db/src/formats/gps/GpsRawFields.h"

#include <cmath>
#include <cstring>
#include <functional>
#include <vector>

namespace gpsfix
{
constexpr double kLat0 = 45.6;
constexpr double kLon0 = 9.28;
constexpr double kHeight0 = 200.0;
constexpr int16_t kWeek = 2000;
constexpr uint32_t kItow0 = 300000000;

inline SGpsRawSample Blank(uint32_t mclk, uint32_t itow, uint8_t fix = 3, int16_t week = kWeek)
{
    SGpsRawSample s;
    std::memset(&s, 0, sizeof s);
    s.timeMs = mclk;
    SetGpsItow(s, itow);
    SetGpsWeek(s, week);
    s.fixKind = fix;
    s.satellites = 9;
    s.positionAccCm = 150;
    s.speedAccCmS = 40;
    return s;
}

// A sample at a local position (m) and velocity (m/s) around the fixture's place.
inline SGpsRawSample At(uint32_t mclk, uint32_t itow, const SXyz& enu, const SXyz& enuVelocity)
{
    SGpsRawSample s = Blank(mclk, itow);
    double x0, y0, z0;
    GeodeticToEcef(kLat0, kLon0, kHeight0, x0, y0, z0);
    SXyz offset;
    RotateEnuToEcef(kLat0, kLon0, enu, offset);
    SXyz v;
    RotateEnuToEcef(kLat0, kLon0, enuVelocity, v);
    s.ecefX = static_cast<int32_t>(std::llround((x0 + offset.x) * 100));
    s.ecefY = static_cast<int32_t>(std::llround((y0 + offset.y) * 100));
    s.ecefZ = static_cast<int32_t>(std::llround((z0 + offset.z) * 100));
    s.ecefVx = static_cast<int32_t>(std::llround(v.x * 100));
    s.ecefVy = static_cast<int32_t>(std::llround(v.y * 100));
    s.ecefVz = static_cast<int32_t>(std::llround(v.z * 100));
    return s;
}

// motion(t seconds, position out, velocity out); samples every stepMs from mclk0 for `seconds`.
inline std::vector<SGpsRawSample> Trace(uint32_t mclk0, uint32_t stepMs, double seconds,
                                        const std::function<void(double, SXyz&, SXyz&)>& motion)
{
    std::vector<SGpsRawSample> out;
    const auto n = static_cast<uint32_t>(std::llround(seconds * 1000.0 / stepMs));
    for (uint32_t k = 0; k <= n; ++k)
    {
        const double t = k * stepMs * 0.001;
        SXyz p, v;
        motion(t, p, v);
        out.push_back(At(mclk0 + k * stepMs, kItow0 + k * stepMs, p, v));
    }
    return out;
}

// Straight east at a constant speed.
inline std::function<void(double, SXyz&, SXyz&)> Straight(double speed)
{
    return [speed](double t, SXyz& p, SXyz& v) {
        p = SXyz{-200.0 + speed * t, 0.0, 0.0};
        v = SXyz{speed, 0.0, 0.0};
    };
}

// A circle of radius r around the place at a constant speed; clockwise (seen from above) is a
// right-hand turn.
inline std::function<void(double, SXyz&, SXyz&)> Circle(double r, double speed, bool clockwise)
{
    return [=](double t, SXyz& p, SXyz& v) {
        const double w = (clockwise ? -1.0 : 1.0) * speed / r;
        p = SXyz{r * std::cos(w * t), r * std::sin(w * t), 0.0};
        v = SXyz{-r * w * std::sin(w * t), r * w * std::cos(w * t), 0.0};
    };
}
} // namespace gpsfix
