/*
 * Turns raw GPS samples into seconds, metres, geodetic coordinates and local east/north/up
 * vectors, then derives heading, speeds, climb angle, turn rate and accelerations from the
 * velocities. The conversion functions drop samples without a fix and pack the rest, so output
 * index i means the i-th accepted sample, not the i-th input. The interval functions run
 * afterwards on those packed arrays and reuse the speeds stored with each sample, so velocities,
 * motions and times must come from the same run. No state is kept between calls; results go into
 * arrays supplied by the caller.
 */
#include "kel-lib-funzioni/src/gps-kinematics.h"

#include <algorithm>
#include <cmath>

using geodesy::kRadToDeg;
using geodesy::kStandardGravity;

namespace
{
// Rounding can push a cosine just past +-1, where acos gives NaN.
double AcosClamped(double c) { return std::acos(std::clamp(c, -1.0, 1.0)); }

// Kinds 1 to 4 count as a fix; 0 and anything from 5 up are rejected.
bool HasNoFix(uint8_t fixKind) { return fixKind == 0 || fixKind > 4; }

// Common form of both raw record types, in seconds, metres and metres per second, so that one
// template can process either.
struct SampleFields
{
    double time;
    SXyz position;
    SXyz velocity;
    SGpsSampleExtras extras;
};

SampleFields FieldsOf(const SGpsRawSample& s)
{
    SampleFields f;
    f.time = static_cast<double>(s.timeMs) * 0.001;
    s.GetEcefPosition(f.position);
    s.GetEcefVelocity(f.velocity);
    // These values are matched by position, so their order has to follow the member order of
    // SGpsSampleExtras. Accuracies go from cm and cm/s to m and m/s.
    f.extras = {static_cast<double>(s.satellites), s.positionAccCm * 0.01, s.speedAccCmS * 0.01,
                static_cast<double>(s.fracTowNs)};
    return f;
}

SampleFields FieldsOf(const SGpsRawSampleDouble& s)
{
    SampleFields f;
    f.time = static_cast<double>(s.timeMs) * 0.001;
    f.position = {s.ecefX * 0.01, s.ecefY * 0.01, s.ecefZ * 0.01};
    f.velocity = {s.ecefVx * 0.01, s.ecefVy * 0.01, s.ecefVz * 0.01};
    f.extras = {static_cast<double>(s.satellites), s.positionAccCm * 0.01, s.speedAccCmS * 0.01,
                static_cast<double>(s.fracTowNs)};
    return f;
}

// Rotation into the local axes, extras and motion of one accepted sample.
void LocalFrameOf(const SEnuRotation& rotation, const SXyz& position, const SXyz& velocity,
                  const SGpsSampleExtras& sampleExtras, size_t i, SXyz* localPositions, SXyz* localVelocities,
                  SGpsSampleExtras* extras, SGpsMotion* motions)
{
    SXyz localVelocity;
    // The position is only rotated, with no origin subtracted, so it stays measured from the
    // Earth's centre: near the reference place its up component is about 6.37 million metres.
    // Differences between local positions are the useful quantity.
    rotation.Rotate(position, localPositions[i]);
    rotation.Rotate(velocity, localVelocity);
    localVelocities[i] = localVelocity;
    extras[i] = sampleExtras;
    SGpsMotion& m = motions[i];
    // Computed first because the heading and the climb angle below both divide by or compare
    // against it.
    m.horizontalSpeed = HorizontalNorm(localVelocity.x, localVelocity.y);
    // A rotation keeps lengths, so the ECEF velocity gives the same speed as the local one.
    m.speed = velocity.Norm();
    m.heading = HeadingOfWithNorm(localVelocity.x, localVelocity.y, m.horizontalSpeed);
    m.climbAngle = ElevationAngleWithNorm(localVelocity, m.horizontalSpeed);
}

// Shared loop for both record types; returns how many samples were accepted. The output arrays
// need room for that many entries, and count is always enough. One rotation, taken at (lat0,
// lon0), serves the whole run, so the axes do not follow the moving receiver.
template <class Sample>
size_t ToLocalFrame(const Sample* samples, size_t count, double lat0, double lon0, double* times, SXyz* ecefPositions,
                    SXyz* ecefVelocities, SXyz* geodetic, SXyz* localPositions, SXyz* localVelocities,
                    SGpsSampleExtras* extras, SGpsMotion* motions)
{
    if (samples == nullptr)
        return 0;
    SEnuRotation rotation;
    SEnuRotation::Init(lat0, lon0, rotation);
    size_t accepted = 0;
    for (size_t k = 0; k < count; ++k)
    {
        if (HasNoFix(samples[k].fixKind))
            continue;
        const SampleFields f = FieldsOf(samples[k]);
        // Reading and writing positions part at the first rejected sample: fix kinds 3, 0, 3 fill
        // entries 0 and 1.
        const size_t i = accepted++;
        times[i] = f.time;
        ecefPositions[i] = f.position;
        ecefVelocities[i] = f.velocity;
        SXyz g;
        EcefToGeodetic(f.position.x, f.position.y, f.position.z, g.x, g.y, g.z);
        geodetic[i] = g;
        LocalFrameOf(rotation, f.position, f.velocity, f.extras, i, localPositions, localVelocities, extras, motions);
    }
    return accepted;
}
} // namespace

// The number of accepted samples is not handed back, so a caller has to count them itself, for
// instance with IsGpsSampleWithoutFix.
void NavSamplesToLocalFrame(const SGpsRawSample* samples, size_t count, double lat0, double lon0, double* times,
                            SXyz* ecefPositions, SXyz* ecefVelocities, SXyz* geodetic, SXyz* localPositions,
                            SXyz* localVelocities, SGpsSampleExtras* extras, SGpsMotion* motions)
{
    const size_t accepted = ToLocalFrame(samples, count, lat0, lon0, times, ecefPositions, ecefVelocities, geodetic,
                                         localPositions, localVelocities, extras, motions);
    if (accepted == 0)
        return;
    // Some receivers report the vertical velocity with the wrong sign: when most height changes
    // disagree with the climb angle, the climb angles of the run are turned over.
    size_t disagreements = 0;
    for (size_t i = 2; i < accepted; ++i)
    {
        // Here z is the geodetic height. Two samples with equal times divide by zero, and the
        // infinite or NaN rate is left out of the vote.
        const double rate = (geodetic[i].z - geodetic[i - 1].z) / (times[i] - times[i - 1]);
        if (!std::isfinite(rate))
            continue;
        const double climb = motions[i].climbAngle;
        if ((rate > 0 && climb < 0) || (rate < 0 && climb > 0))
            ++disagreements;
    }
    // The vote is measured against accepted samples, not compared pairs. Ten samples give eight
    // pairs and need six disagreements; with fewer than five samples the angles can never be
    // turned over. Only climbAngle changes, while localVelocities keep the reported sign.
    if (2 * disagreements > accepted)
        for (size_t i = 0; i < accepted; ++i)
            motions[i].climbAngle = -motions[i].climbAngle;
}

// Same conversion for the double records, but climb angles stay as reported, without the sign
// vote.
void NavSamplesToLocalFrameDouble(const SGpsRawSampleDouble* samples, size_t count, double lat0, double lon0,
                                  double* times, SXyz* ecefPositions, SXyz* ecefVelocities, SXyz* geodetic,
                                  SXyz* localPositions, SXyz* localVelocities, SGpsSampleExtras* extras,
                                  SGpsMotion* motions)
{
    ToLocalFrame(samples, count, lat0, lon0, times, ecefPositions, ecefVelocities, geodetic, localPositions,
                 localVelocities, extras, motions);
}

// Positions and velocities come from the caller and must already be packed, one entry per accepted
// sample, as NavSamplesToLocalFrame stores them. The raw samples supply only the fix kind and the
// extras, and climb angles are not sign-checked here.
void NavArraysToLocalFrame(const SGpsRawSample* samples, size_t count, double lat0, double lon0,
                           const SXyz* ecefPositions, const SXyz* ecefVelocities, SXyz* localPositions,
                           SXyz* localVelocities, SGpsSampleExtras* extras, SGpsMotion* motions)
{
    if (samples == nullptr)
        return;
    SEnuRotation rotation;
    SEnuRotation::Init(lat0, lon0, rotation);
    size_t i = 0;
    for (size_t k = 0; k < count; ++k)
    {
        if (HasNoFix(samples[k].fixKind))
            continue;
        // Input arrays are read at i, the accepted index, while the raw sample is read at k.
        LocalFrameOf(rotation, ecefPositions[i], ecefVelocities[i], FieldsOf(samples[k]).extras, i, localPositions,
                     localVelocities, extras, motions);
        ++i;
    }
}

void NavSamplesToGeodetic(const SGpsRawSample* samples, size_t count, double* times, SXyz* ecefPositions,
                          double* geodetic)
{
    if (samples == nullptr)
        return;
    size_t i = 0;
    for (size_t k = 0; k < count; ++k)
    {
        if (HasNoFix(samples[k].fixKind))
            continue;
        const SampleFields f = FieldsOf(samples[k]);
        times[i] = f.time;
        ecefPositions[i] = f.position;
        // Three doubles per accepted sample: latitude, longitude, height.
        EcefToGeodetic(f.position.x, f.position.y, f.position.z, geodetic[3 * i], geodetic[3 * i + 1],
                       geodetic[3 * i + 2]);
        ++i;
    }
}

// Turn rate in degrees per second, positive to the right, from the angle between the horizontal
// velocities. North (0, 10) followed by east (10, 0) after 2 s gives p = 100, d = 0, an angle of
// 90 degrees and a rate of 45. When the product of the speeds is at most 1 or dt at most 0.001 s,
// turnRate keeps its previous value, so the caller must initialise it.
void SXyz::TurnRateWithNorms(const SXyz& b, double dt, double firstHorizontal, double secondHorizontal,
                             double& turnRate) const
{
    const double p = firstHorizontal * secondHorizontal;
    if (p <= 1.0)
        return;
    const double d = x * b.x + y * b.y;
    const double cosine = std::min(p, d) / p;
    if (dt > 0.001)
    {
        // A second vector counter-clockwise of the first (x east, y north) is a left turn.
        const double sign = x * b.y > b.x * y ? -1.0 : 1.0;
        turnRate = AcosClamped(cosine) * sign / dt * kRadToDeg;
    }
}

void SXyz::TurnRate(const SXyz& b, double dt, double& turnRate) const
{
    TurnRateWithNorms(b, dt, HorizontalNorm(x, y), HorizontalNorm(b.x, b.y), turnRate);
}

// Writes only y and z; out.x is left alone so that it can hold the turn rate of the same interval.
// Negated comparisons make a NaN speed or time step take the zero branch too.
void SXyz::IntervalAccelerationsWithNorms(const SXyz& b, double dt, double secondHorizontal, double secondSpeed,
                                          SXyz& out) const
{
    // A zero time step has no acceleration to give (it would be infinite or NaN).
    if (!(secondSpeed > 2.0) || !(dt > 0.0))
    {
        out.y = 0.0;
        out.z = 0.0;
        return;
    }
    // Mean acceleration over the interval, later split along the direction of the second velocity.
    const SXyz a{(b.x - x) / dt, (b.y - y) / dt, (b.z - z) / dt};
    AccelerationComponents(b, a, secondHorizontal, secondSpeed, out);
}

void SXyz::IntervalAccelerations(const SXyz& b, double dt, SXyz& out) const
{
    IntervalAccelerationsWithNorms(b, dt, HorizontalNorm(b.x, b.y), b.Norm(), out);
}

double SXyz::Norm() const { return std::sqrt(x * x + y * y + z * z); }

double SXyz::ElevationAngle() const { return ElevationAngleWithNorm(*this, HorizontalNorm(x, y)); }

// Splits acceleration a relative to velocity b, in units of standard gravity: z along the motion,
// negative when braking, and y horizontally across it, positive to the right. Moving north at 20
// m/s with 9.80665 m/s^2 towards the east gives y = 1 and z = 0. At 2 m/s or less both are zero,
// and out.x is never touched.
void AccelerationComponents(const SXyz& b, const SXyz& a, double horizontalSpeed, double speed, SXyz& out)
{
    if (!(speed > 2.0))
    {
        out.y = 0.0;
        out.z = 0.0;
        return;
    }
    out.z = (a.x * b.x + a.y * b.y + a.z * b.z) / speed / kStandardGravity;
    // Straight up or down there is no lateral direction.
    out.y = horizontalSpeed != 0.0 ? (a.x * b.y - a.y * b.x) / horizontalSpeed / kStandardGravity : 0.0;
}

// Fills count - 1 entries, entry k covering samples k and k + 1. The turn rate goes to x and the
// accelerations to y and z, so neither call overwrites the other. Where no turn rate can be
// formed, x keeps what the caller put there.
void ComputeIntervalVectors(const double* times, const SXyz* v, const SGpsMotion* m, size_t count, SXyz* out)
{
    if (count < 2)
        return;
    for (size_t k = 0; k + 1 < count; ++k)
    {
        const double dt = times[k + 1] - times[k];
        v[k].TurnRateWithNorms(v[k + 1], dt, m[k].horizontalSpeed, m[k + 1].horizontalSpeed, out[k].x);
        v[k].IntervalAccelerationsWithNorms(v[k + 1], dt, m[k + 1].horizontalSpeed, m[k + 1].speed, out[k]);
    }
}

void ComputeIntervalVectorsFromAccelerations(const double* times, const SXyz* v, const SXyz* accelerations,
                                             const SGpsMotion* m, size_t count, SXyz* out)
{
    if (count < 2)
        return;
    for (size_t k = 0; k + 1 < count; ++k)
    {
        const double dt = times[k + 1] - times[k];
        v[k].TurnRateWithNorms(v[k + 1], dt, m[k].horizontalSpeed, m[k + 1].horizontalSpeed, out[k].x);
        // The supplied acceleration k is paired with the velocity at the end of its interval. The
        // time step plays no part here, so a zero dt affects only the turn rate.
        AccelerationComponents(v[k + 1], accelerations[k], m[k + 1].horizontalSpeed, m[k + 1].speed, out[k]);
    }
}

void MeanTurnRateAndAccelerations(const SVelocitySampleMs* records, int count, SXyz& out)
{
    out = SXyz{};
    if (records == nullptr || count < 2)
        return;
    for (int k = 0; k + 1 < count; ++k)
    {
        const SXyz a{records[k].vx, records[k].vy, records[k].vz};
        const SXyz b{records[k + 1].vx, records[k + 1].vy, records[k + 1].vz};
        // Both times become double before the subtraction, so a clock running backwards gives a
        // negative dt, which fails both time checks below.
        const double dt = (static_cast<double>(records[k + 1].timeMs) - static_cast<double>(records[k].timeMs)) * 0.001;
        const double ha = HorizontalNorm(a.x, a.y);
        const double hb = HorizontalNorm(b.x, b.y);
        const double d = a.x * b.x + a.y * b.y;
        const double p = ha * hb;
        if (d >= p)
            continue;
        if (p > 1.0 && dt > 0.001)
        {
            const double sign = a.x * b.y > b.x * a.y ? -1.0 : 1.0;
            // Sums stay in radians per second here and in m/s^2 below; the conversion to degrees
            // and to gravity units happens once, after the loop.
            out.x += AcosClamped(d / p) * sign / dt;
        }
        const double lb = b.Norm();
        if (lb > 2.0 && dt > 0.0)
        {
            const SXyz acc{(b.x - a.x) / dt, (b.y - a.y) / dt, (b.z - a.z) / dt};
            out.z += (acc.x * b.x + acc.y * b.y + acc.z * b.z) / lb;
            if (hb != 0.0)
                out.y += (acc.x * b.y - acc.y * b.x) / hb;
        }
    }
    // Intervals that added nothing still count in the divisor: five records with two intervals
    // turning at 10 degrees per second average 20 / 4 = 5.
    const double intervals = count - 1;
    out.x = out.x / intervals * kRadToDeg;
    out.y = out.y / (intervals * kStandardGravity);
    out.z = out.z / (intervals * kStandardGravity);
}

double HorizontalNorm(double x, double y) { return std::sqrt(x * x + y * y); }

// Degrees clockwise from north, from above -180 up to 180: due west gives -90, due south 180. The
// norm must be the length of this same vector; a zero norm yields 0 instead of a division by zero.
double HeadingOfWithNorm(double east, double north, double norm)
{
    if (norm == 0.0)
        return 0.0;
    const double heading = AcosClamped(north / norm) * kRadToDeg;
    return east < 0 ? -heading : heading;
}

double HeadingOf(double east, double north) { return HeadingOfWithNorm(east, north, HorizontalNorm(east, north)); }

double ElevationAngleWithNorm(const SXyz& v, double horizontalNorm)
{
    // atan2 needs no guard for a zero horizontal part: straight up gives 90, and a zero vector
    // gives 0.
    return std::atan2(v.z, horizontalNorm) * kRadToDeg;
}

bool IsGpsSampleWithoutFix(const SGpsRawSample& sample) { return HasNoFix(sample.fixKind); }

int IsGpsRawSampleWithoutFix(const SGpsRawSampleDouble& sample) { return HasNoFix(sample.fixKind) ? 1 : 0; }

// Works on raw bytes with the fix kind at offset 10, so a non-null record must hold at least 11
// bytes. Null counts as invalid.
int IsGpsFixKindInvalid(const uint8_t* record) { return record == nullptr || HasNoFix(record[10]) ? 1 : 0; }

int IsGpsFixKindInvalidAtByte28(const uint8_t* record) { return record == nullptr || HasNoFix(record[28]) ? 1 : 0; }
