#pragma once
// Raw GPS navigation samples turned into per-sample arrays in the local east/north/up frame of a
// reference place, and the turn rate and accelerations between consecutive samples.
// The caller sizes every output array for one element per sample (or per interval).
#include "kel-lib-funzioni/src/geodesy.h"
#include "kel-lib-streams-db/src/formats/gps-sample.h"

#include <cstddef>
#include <cstdint>

struct SGpsMotion
{
    double heading = 0.0;         // degrees, -180..180, 0 = north, positive toward east
    double horizontalSpeed = 0.0; // m/s
    double speed = 0.0;           // m/s
    double climbAngle = 0.0;      // degrees, positive upward
};

struct SGpsSampleExtras
{
    double satellites = 0.0;
    double positionAccuracy = 0.0; // m
    double speedAccuracy = 0.0;    // m/s
    double fractionalTowNs = 0.0;
};

#pragma pack(push, 1)
// Input record of MeanTurnRateAndAccelerations: a velocity (x and y horizontal) and its time.
struct SVelocitySampleMs
{
    double vx;
    double vy;
    double vz;
    uint32_t timeMs;
};
#pragma pack(pop)
static_assert(sizeof(SVelocitySampleMs) == 28);

// Only samples with a fix are converted; output element i belongs to the i-th of them.
void NavSamplesToLocalFrame(const SGpsRawSample* samples, size_t count, double lat0, double lon0, double* times,
                            SXyz* ecefPositions, SXyz* ecefVelocities, SXyz* geodetic, SXyz* localPositions,
                            SXyz* localVelocities, SGpsSampleExtras* extras, SGpsMotion* motions);
void NavSamplesToLocalFrameDouble(const SGpsRawSampleDouble* samples, size_t count, double lat0, double lon0,
                                  double* times, SXyz* ecefPositions, SXyz* ecefVelocities, SXyz* geodetic,
                                  SXyz* localPositions, SXyz* localVelocities, SGpsSampleExtras* extras,
                                  SGpsMotion* motions);
// From ECEF positions and velocities already converted (one per sample with a fix).
void NavArraysToLocalFrame(const SGpsRawSample* samples, size_t count, double lat0, double lon0,
                           const SXyz* ecefPositions, const SXyz* ecefVelocities, SXyz* localPositions,
                           SXyz* localVelocities, SGpsSampleExtras* extras, SGpsMotion* motions);
// Times (s), ECEF positions (m) and geodetic triples (three doubles per sample).
void NavSamplesToGeodetic(const SGpsRawSample* samples, size_t count, double* times, SXyz* ecefPositions,
                          double* geodetic);

// Element k describes the step from sample k to k + 1: x turn rate (deg/s), y lateral and z inline
// acceleration (g). The last element and turn rates the thresholds refuse are not written.
void ComputeIntervalVectors(const double* times, const SXyz* localVelocities, const SGpsMotion* motions, size_t count,
                            SXyz* out);
void ComputeIntervalVectorsFromAccelerations(const double* times, const SXyz* localVelocities,
                                             const SXyz* accelerations, const SGpsMotion* motions, size_t count,
                                             SXyz* out);
// Mean turn rate (deg/s) and mean lateral and inline accelerations (g) over a run of records.
void MeanTurnRateAndAccelerations(const SVelocitySampleMs* records, int count, SXyz& out);
// Lateral (y) and inline (z) acceleration in g of a velocity with a given acceleration vector.
void AccelerationComponents(const SXyz& velocity, const SXyz& acceleration, double horizontalSpeed, double speed,
                            SXyz& out);

double HorizontalNorm(double x, double y);
double HeadingOf(double east, double north);
double HeadingOfWithNorm(double east, double north, double norm);
double ElevationAngleWithNorm(const SXyz& v, double horizontalNorm);

bool IsGpsSampleWithoutFix(const SGpsRawSample& sample);
int IsGpsRawSampleWithoutFix(const SGpsRawSampleDouble& sample);
// The fix byte at offset 10: the navigation-solution message without the 4-byte sample time.
int IsGpsFixKindInvalid(const uint8_t* record);
int IsGpsFixKindInvalidAtByte28(const uint8_t* record);
