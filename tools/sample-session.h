#pragma once
// A sample TLM session made by the project's own writer: a few channels at different rates,
// laps (with splits when asked), GPS samples moving round a circular track, logger and device
// identities, session texts and the date and time. Used by the demo, the reader's tests, the
// fuzzer's seed corpus and the open benchmark.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "kel-lib-funzioni/src/geodesy.h"
#include "tests/support/tlm/tlm-session-writer.h"

namespace samplesession
{
struct SOptions
{
    uint32_t laps = 3;           // laps of the track; 0 writes no lap record
    uint32_t lapMs = 20000;      // lap time
    uint32_t firstLapEndMs = 0;  // 0: laps start at the first sample
    bool splits = false;         // two splits in every lap
    uint32_t gpsHz = 10;         // 0: no GPS
    bool texts = true;           // racer, vehicle, track, championship, session type
    bool dateTime = true;        // "TMD" 03/14/2023 and "TMT" 10:05:30
    bool idents = true;          // one logger (serial 4711) and two devices (2002, 1001)
    uint32_t startMs = 1000;     // time of the first sample
    double trackRadiusM = 100.0; // GPS circle
};

constexpr uint32_t kLoggerSerial = 4711;
constexpr uint32_t kDeviceSerialA = 2002;
constexpr uint32_t kDeviceSerialB = 1001;
// Plain numbers: the stored value is the channel value.
constexpr uint32_t kNumberCode = testsupport::TlmMeasureCode(11, 0, 0);

// A 64-byte identity record with a valid checksum.
inline testsupport::TlmBytes IdentityRecord(uint32_t deviceCode, uint32_t serial)
{
    testsupport::LeBytes payload;
    payload.U32(deviceCode).U32(serial);
    for (int i = 0; i < 4; ++i)
        payload.U8(1).U8(static_cast<uint8_t>(i)).U8(0).U8(0);
    while (payload.bytes().size() < 56)
        payload.U8(0);
    uint16_t sum = 0;
    for (uint8_t b : payload.bytes())
        sum = static_cast<uint16_t>(sum + b);
    testsupport::LeBytes record;
    record.Text("idn").U8(1).U16(56).U16(sum).Raw(payload.bytes());
    return record.bytes();
}

// The GPS sample at time t (s) on a circle of `radius` m at `speed` m/s round a fixed place.
inline testsupport::TlmGpsSample GpsAt(uint32_t timeMs, double t, double radius, double speed, uint8_t sats)
{
    constexpr double kLat0 = 45.6, kLon0 = 9.28, kHeight0 = 200.0;
    const double w = speed / radius;
    const SXyz enu{radius * std::sin(w * t), radius * std::cos(w * t), 0.0};
    const SXyz venu{speed * std::cos(w * t), -speed * std::sin(w * t), 0.0};
    double x0, y0, z0;
    GeodeticToEcef(kLat0, kLon0, kHeight0, x0, y0, z0);
    SXyz offset, v;
    RotateEnuToEcef(kLat0, kLon0, enu, offset);
    RotateEnuToEcef(kLat0, kLon0, venu, v);
    testsupport::TlmGpsSample s;
    s.timeMs = timeMs;
    s.itowMs = 300000000u + timeMs;
    s.week = 2000;
    s.fixKind = 3;
    s.ecef[0] = static_cast<int32_t>(std::llround((x0 + offset.x) * 100));
    s.ecef[1] = static_cast<int32_t>(std::llround((y0 + offset.y) * 100));
    s.ecef[2] = static_cast<int32_t>(std::llround((z0 + offset.z) * 100));
    s.velocity[0] = static_cast<int32_t>(std::llround(v.x * 100));
    s.velocity[1] = static_cast<int32_t>(std::llround(v.y * 100));
    s.velocity[2] = static_cast<int32_t>(std::llround(v.z * 100));
    s.positionAccCm = 150;
    s.speedAccCmS = 40;
    s.satellites = sats;
    return s;
}

// Channels: "Engine RPM" (id 1, 10 Hz, u16), "Water Temp" (id 2, 1 Hz, s16) and "Throttle Pos"
// (id 3, 20 Hz, float). Value k of a channel (k from 0, at startMs + k x period):
//   RPM 5000 + k mod 100 x 50, water 80 + k mod 10, throttle k mod 101.
inline void WriteHeader(testsupport::TlmSessionWriter& w, const SOptions& o)
{
    using namespace testsupport;
    if (o.texts)
    {
        w.Text("RCR", "Alex Driver");
        w.Text("VEH", "Kart 125");
        w.TrackName("Circle Park");
        w.Text("CMP", "Winter Cup");
        w.Text("VTY", "Practice");
    }
    if (o.dateTime)
    {
        w.Date("03/14/2023");
        w.Time("10:05:30");
    }
    if (o.idents)
    {
        w.Src({IdentityRecord(100, kLoggerSerial)});
        w.Islv({IdentityRecord(200, kDeviceSerialA)});
        w.Islv({IdentityRecord(201, kDeviceSerialB)});
    }
    w.Cnf(TlmCnf()
              .Channel(MakeTlmChannel(1, "Engine RPM", kNumberCode, kTlmFmtU16, 2, 100000))
              .Channel(MakeTlmChannel(2, "Water Temp", kNumberCode, kTlmFmtS16, 2, 1000000))
              .Channel(MakeTlmChannel(3, "Throttle Pos", kNumberCode, kTlmFmtFloat, 4, 50000)));
}

inline uint32_t SessionEndMs(const SOptions& o)
{
    const uint32_t laps = o.laps == 0 ? 1 : o.laps;
    return o.startMs + laps * o.lapMs;
}

// Writes the records of [fromMs, toMs) (every 50 ms step), with the lap and GPS tags due.
inline void WriteSpan(testsupport::TlmSessionWriter& w, const SOptions& o, uint32_t fromMs, uint32_t toMs)
{
    for (uint32_t t = fromMs; t < toMs; t += 50)
    {
        const uint32_t k50 = (t - o.startMs) / 50;
        if (k50 % 2 == 0)
        {
            const uint32_t k = k50 / 2;
            w.RecordS<uint16_t>(t, 1, static_cast<uint16_t>(5000 + (k % 100) * 50));
        }
        if (k50 % 20 == 0)
            w.RecordS<int16_t>(t, 2, static_cast<int16_t>(80 + (k50 / 20) % 10));
        w.RecordS<float>(t, 3, static_cast<float>(k50 % 101));
        if (o.gpsHz > 0 && (t - o.startMs) % (1000 / o.gpsHz) == 0)
        {
            const double ts = (t - o.startMs) * 0.001;
            const double speed = 2 * 3.14159265358979 * o.trackRadiusM / (o.lapMs * 0.001);
            w.Gps("GPS", GpsAt(t, ts, o.trackRadiusM, speed, static_cast<uint8_t>(8 + (k50 / 20) % 4)));
        }
        const uint32_t rel = t + 50 - o.startMs; // the lap record follows the last sample of a lap
        if (o.laps > 0 && rel % o.lapMs == 0)
        {
            testsupport::TlmLapRecord r;
            r.lap = static_cast<uint16_t>(rel / o.lapMs);
            r.lapTimeMs = static_cast<int32_t>(o.lapMs);
            r.clockMs = o.startMs + rel;
            r.source1 = 4;
            w.LapV3(r);
        }
        else if (o.laps > 0 && o.splits && rel % (o.lapMs / 3) == 0 && rel % o.lapMs != 0)
        {
            testsupport::TlmLapRecord r;
            r.lap = static_cast<uint16_t>(rel / o.lapMs); // laps completed so far
            r.split = static_cast<uint8_t>((rel % o.lapMs) / (o.lapMs / 3));
            r.splitTimeMs = static_cast<int32_t>(rel % o.lapMs);
            r.clockMs = o.startMs + rel;
            r.source1 = 4;
            w.LapV3(r);
        }
    }
}

inline testsupport::TlmBytes Build(const SOptions& o = SOptions())
{
    testsupport::TlmSessionWriter w;
    WriteHeader(w, o);
    WriteSpan(w, o, o.startMs, SessionEndMs(o));
    return w.Bytes();
}
} // namespace samplesession
