#pragma once
// Raw GPS navigation records as the loggers store them (little-endian, packed). Only the fields
// that the geodesy and kinematics code reads are named; the other bytes are carried as they are.
#include <cstddef>
#include <cstdint>

struct SXyz;

#pragma pack(push, 1)
// 56 bytes: the sample's time on the logger clock, then the receiver's navigation solution.
struct SGpsRawSample
{
    uint32_t timeMs;        // 0: time of the sample, ms
    uint8_t reserved4[4];   // 4
    int32_t fracTowNs;      // 8: fractional time of week, ns
    uint8_t reserved12[2];  // 12
    uint8_t fixKind;        // 14: 1 to 4 mean a fix
    uint8_t reserved15;     // 15
    int32_t ecefX;          // 16: earth-centred position, cm
    int32_t ecefY;          // 20
    int32_t ecefZ;          // 24
    uint32_t positionAccCm; // 28
    int32_t ecefVx;         // 32: earth-centred velocity, cm/s
    int32_t ecefVy;         // 36
    int32_t ecefVz;         // 40
    uint32_t speedAccCmS;   // 44
    uint8_t reserved48[3];  // 48
    uint8_t satellites;     // 51: satellites used
    uint8_t reserved52[4];  // 52

    // Position in metres and velocity in m/s (centimetres x 0.01). Defined with the geodesy they
    // return (kel-funzioni, gps-sample.cpp): callers link that target.
    void GetEcefPosition(SXyz& out) const;
    void GetEcefVelocity(SXyz& out) const;
};

// 73 bytes: the double-precision form of the same solution.
struct SGpsRawSampleDouble
{
    float timeMs;           // 0: time of the sample, ms
    uint8_t reserved4[4];   // 4
    int32_t fracTowNs;      // 8
    uint8_t reserved12[2];  // 12
    uint8_t fixKind;        // 14
    uint8_t reserved15;     // 15
    double ecefX;           // 16: cm
    double ecefY;           // 24
    double ecefZ;           // 32
    uint32_t positionAccCm; // 40
    double ecefVx;          // 44: cm/s
    double ecefVy;          // 52
    double ecefVz;          // 60
    uint32_t speedAccCmS;   // 68
    uint8_t satellites;     // 72
};
#pragma pack(pop)

static_assert(sizeof(SGpsRawSample) == 56);
static_assert(offsetof(SGpsRawSample, fixKind) == 14 && offsetof(SGpsRawSample, ecefX) == 16 &&
              offsetof(SGpsRawSample, positionAccCm) == 28 && offsetof(SGpsRawSample, ecefVx) == 32 &&
              offsetof(SGpsRawSample, speedAccCmS) == 44 && offsetof(SGpsRawSample, satellites) == 51);
static_assert(sizeof(SGpsRawSampleDouble) == 73);
static_assert(offsetof(SGpsRawSampleDouble, ecefX) == 16 && offsetof(SGpsRawSampleDouble, positionAccCm) == 40 &&
              offsetof(SGpsRawSampleDouble, ecefVx) == 44 && offsetof(SGpsRawSampleDouble, speedAccCmS) == 68 &&
              offsetof(SGpsRawSampleDouble, satellites) == 72);
