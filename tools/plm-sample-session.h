#pragma once
// A sample PLM session made by the project's own writer: physical rows at 1, 10 and 100 Hz with
// different sensors and units, a speed row, laps, the session texts, the date and time, an
// identity block with a serial, and a WLM raw log beside it whose GPS moves round a circle at
// 10 Hz. Used by the demo, the fuzzer's seed corpus and the open benchmark.
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "kel-lib-funzioni/src/geodesy.h"
#include "tests/support/plm/plm-session-writer.h"
#include "tests/support/plm/plm-sibling-writer.h"

namespace plmsample
{
struct SOptions
{
    uint16_t version = 700;
    uint32_t seconds = 60; // recording length
    uint32_t laps = 3;     // of equal length, together the whole recording
};

constexpr uint32_t kSerial = 31337;
// The rate codes of the rows.
constexpr int16_t kRate1Hz = 0, kRate10Hz = 2, kRate100Hz = 5;

inline testsupport::PlmRowSpec Row(const char* name, int16_t sensorId, const char* unit, int16_t rateCode, uint32_t hz,
                                   uint32_t seconds, double mean, double swing, double periodS)
{
    testsupport::PlmRowSpec row;
    row.name = name;
    row.sensorId = sensorId;
    row.sensorField = unit;
    row.rateCode = rateCode;
    const uint32_t n = hz * seconds;
    for (uint32_t i = 0; i < n; ++i)
    {
        const double t = static_cast<double>(i) / hz;
        const double v = mean + swing * std::sin(2 * 3.14159265358979 * t / periodS);
        row.raw.push_back(static_cast<uint16_t>(std::lround(v)));
        row.values.push_back(static_cast<float>(v));
    }
    return row;
}

inline testsupport::PlmSessionSpec Build(const SOptions& o = SOptions())
{
    testsupport::PlmSessionSpec s;
    s.version = o.version;
    s.vehicle = "Kart 12";
    s.track = "Lake Ring";
    s.racer = "Robin Racer";
    s.championship = "Spring Trophy";
    s.sessionType = 3; // "Race"
    s.dateTime = "14-03-23 10:05:30";
    s.deviceType = 48;
    s.serial = kSerial;
    s.loggerVersion = {0x12, 0x34, 0x56};
    s.rows = {
        Row("Water Temp", 200, "C", kRate1Hz, 1, o.seconds, 80, 5, 30),
        Row("RPM", 77, "", kRate10Hz, 10, o.seconds, 9000, 3000, 20),
        Row("Battery", 68, "", kRate100Hz, 100, o.seconds, 2500, 200, 10),
        Row("Speed", 111, "km/h", kRate10Hz, 10, o.seconds, 80, 40, 20),
    };
    const uint32_t lapMs = o.laps > 0 ? o.seconds * 1000 / o.laps : 0;
    for (uint32_t i = 0; i < o.laps; ++i)
        s.laps.push_back(testsupport::PlmLapSpec{lapMs, 0, static_cast<int16_t>(i + 1), 1});
    if (o.version >= 600)
        s.runSheets = {1};
    return s;
}

// The raw log beside the session: 10 Hz round a 100 m circle, one lap per lap of the session.
inline testsupport::PlmBytes Wlm(const SOptions& o = SOptions())
{
    const uint32_t n = o.seconds * 10;
    const uint32_t perLap = o.laps > 0 ? n / o.laps : n;
    std::vector<testsupport::WlmSampleSpec> samples;
    for (uint32_t done = 0; done < n; done += perLap)
        for (const testsupport::WlmSampleSpec& s :
             testsupport::WlmCircle(45.6, 9.28, 100.0, perLap, 100, 100 + done * 100))
            samples.push_back(s);
    return testsupport::WriteWlmBlock(samples);
}
// A positions file of the same circle at 10 Hz: offsets from the first position, speed in m/s.
inline testsupport::PlmBytes Gpk(const SOptions& o = SOptions())
{
    constexpr double kPi = 3.14159265358979323846;
    std::vector<testsupport::GpkPointSpec> points;
    const uint32_t n = o.seconds * 10;
    for (uint32_t i = 0; i < n; ++i)
    {
        const double a = 2 * kPi * i / 100;
        testsupport::GpkPointSpec p;
        p.timeMs = static_cast<int32_t>(100 * (i + 1));
        p.east = 100.0 * std::cos(a);
        p.north = 100.0 * std::sin(a);
        p.velocity[0] = -2 * kPi * std::sin(a) * 10;
        p.velocity[1] = 2 * kPi * std::cos(a) * 10;
        points.push_back(p);
    }
    double x = 0, y = 0, z = 0;
    GeodeticToEcef(45.6, 9.28, 0.0, x, y, z);
    return testsupport::WriteGpk(x, y, z, points);
}
} // namespace plmsample
