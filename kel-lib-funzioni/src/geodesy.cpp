/*
 * Converts positions between geodetic coordinates (degrees and metres) and earth-centred ECEF
 * coordinates, rotates vectors between ECEF and the local east-north-up frame, and offers a flat
 * local projection, great-circle distances and position texts. Several algorithms solve the same
 * ECEF to geodetic problem and differ in method, constants and handling of the axis, so their last
 * digits need not agree. The centimetre types go through the metre functions and then convert to
 * integers. SEnuRotation and SLocalProjection hold values computed once for a reference point, and
 * must be initialised before their other methods are used.
 */
#include "kel-lib-funzioni/src/geodesy.h"

#include "platform/compiler.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <limits>

using namespace geodesy;

namespace
{
// Some conversions carry e^2 (and derived values) as their own literals; they differ from kE2 by
// less than 2e-18 and are kept as they are.
constexpr double kE2Iterative = 0.00669437999014133;
constexpr double kE2Closed = 0.006694379990141316;
// These are a*e^2 and b*e'^2 in metres, for instance 6378137 * 0.00669438 = 42697.67. They belong
// to the same ellipsoid as kE2Closed, so none of them can be changed alone.
constexpr double kAE2Bowring = 42697.67270717996;
constexpr double kBEp2Bowring = 42841.31151331357;
// A cosine of latitude at or above this value means a latitude within 67.5 degrees of the equator.
constexpr double kCos67_5 = 0.3826834323650898;

// trunc toward zero into int32, saturating; NaN gives 0.
int32_t TruncToInt32(double v)
{
    if (!(v == v))
        return 0;
    // Both limits are tested before the cast, because casting a double outside the int32 range is
    // undefined behaviour.
    if (v >= 2147483647.0)
        return std::numeric_limits<int32_t>::max();
    if (v <= -2147483648.0)
        return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(v);
}

// On the axis the longitude is undefined and is set to 0. The height is measured from the pole,
// hence the semi-minor axis. Any z not above zero counts as south.
void PoleCase(double z, double& latitude, double& longitude, double& height)
{
    latitude = z > 0 ? 90.0 : -90.0;
    longitude = 0.0;
    height = std::fabs(z) - kSemiMinorAxis;
}

// Filled by position in AnglesOf and SEnuRotation::Rotate, so the order of the fields must not
// change.
struct Angles
{
    double sinLat, cosLat, sinLon, cosLon;
};

// Opaque: the compiler would fold the sine of a clamped 180 into a constant, which a C library
// whose sine is not correctly rounded (MinGW's) does not give for 180 itself.
KEL_OPAQUE Angles AnglesOf(double latitude, double longitude)
{
    const double phi = latitude * kDegToRad;
    const double lam = longitude * kDegToRad;
    return {std::sin(phi), std::cos(phi), std::sin(lam), std::cos(lam)};
}

void EcefToEnu(const Angles& a, const SXyz& v, SXyz& out)
{
    // All three results are computed before out is written, so out may be the same object as v.
    const double east = -a.sinLon * v.x + a.cosLon * v.y;
    const double north = -a.sinLat * a.cosLon * v.x - a.sinLat * a.sinLon * v.y + a.cosLat * v.z;
    const double up = a.cosLat * a.cosLon * v.x + a.cosLat * a.sinLon * v.y + a.sinLat * v.z;
    out.x = east;
    out.y = north;
    out.z = up;
}

// Latitude and longitude clamped for the closed forms; true when the latitude is exactly a pole.
bool ClampForEcef(double& latitude, double& longitude, double height, double& x, double& y, double& z)
{
    // Exact poles skip the trigonometry, because the cosine of 90 degrees comes out near 6e-17 and
    // not 0, which would leave x at about 4e-10 m. On this path x, y and z are already final and
    // the caller must return at once.
    if (latitude == -90.0)
    {
        x = 0.0;
        y = 0.0;
        z = -(height + kSemiMinorAxis);
        return true;
    }
    if (latitude == 90.0)
    {
        x = 0.0;
        y = 0.0;
        z = height + kSemiMinorAxis;
        return true;
    }
    // Runs after the pole test, so a latitude of 95 becomes 90 but still goes through the caller's
    // trigonometric formula.
    if (latitude > 90.0)
        latitude = 90.0;
    else if (latitude < -90.0)
        latitude = -90.0;
    if (longitude > 180.0)
        longitude = 180.0;
    else if (longitude < -180.0)
        longitude = -180.0;
    return false;
}

int FormatLatLon(const SLatLon& p, char* buffer, const char* format)
{
    if (buffer == nullptr)
        return 0;
    // The sign goes into the letter and the number is printed without it. The letter follows the
    // unrounded value, so -0.0001 prints as 0.000 with S. The buffer must hold kLatLonTextSize
    // bytes.
    const int n = std::snprintf(buffer, kLatLonTextSize, format, std::fabs(p.latitude), p.latitude < 0 ? 'S' : 'N',
                                std::fabs(p.longitude), p.longitude < 0 ? 'W' : 'E');
    if (n < 0)
    {
        buffer[0] = '\0';
        return 0;
    }
    // On truncation snprintf returns the length the full text would have had, so the result is cut
    // to the number of characters really stored.
    return n < kLatLonTextSize ? n : kLatLonTextSize - 1;
}
} // namespace

// Finds the latitude in one closed step, without iteration, and returns the longitude as well as
// storing it. The earth's centre has no direction and gives latitude 90, longitude 0 and height 0.
double EcefToGeodetic(double x, double y, double z, double& latitude, double& longitude, double& height)
{
    height = 0.0;
    // Angles fixed by the axis cases are held in degrees, the others in radians until the end.
    bool latitudeFixed = false;
    double latDeg = 0.0;
    double lonDeg = 0.0;
    if (x != 0.0)
    {
        lonDeg = std::atan2(y, x) * kRadToDeg;
    }
    else if (y != 0.0)
    {
        lonDeg = y > 0 ? 90.0 : -90.0;
    }
    else
    {
        // On the axis the latitude is fixed here, but the computation below still runs for the
        // height: with p = 0 it takes the last height branch, which yields |z| minus the polar
        // radius.
        latitudeFixed = true;
        if (z == 0.0)
        {
            latitude = 90.0;
            longitude = 0.0;
            return 0.0;
        }
        latDeg = z > 0 ? 90.0 : -90.0;
    }

    const double p = std::sqrt(x * x + y * y);
    // 1.0026 rather than the axis ratio a/b: the constant of the original formula.
    const double zp = 1.0026 * z;
    const double r = std::sqrt(zp * zp + p * p);
    const double c = p / r;
    const double s = zp / r;
    // c and s approximate the cosine and sine of the reduced latitude. Their cubes correct p and z
    // so that the ratio bigZ / bigP is the tangent of the geodetic latitude.
    const double bigP = p - kAE2 * c * c * c;
    const double bigZ = z + kBEp2 * s * s * s;
    const double bigR = std::sqrt(bigP * bigP + bigZ * bigZ);
    const double sinPhi = bigZ / bigR;
    const double cosPhi = bigP / bigR;
    const double n = kSemiMajorAxis / std::sqrt(1.0 - kE2 * sinPhi * sinPhi);
    // Up to 67.5 degrees the height comes from p / cosPhi, and nearer the poles from z / sinPhi,
    // so the divisor never gets close to zero.
    if (cosPhi >= kCos67_5)
        height = p / cosPhi - n;
    else if (cosPhi <= -kCos67_5)
        height = p / -cosPhi - n;
    else
        height = z / sinPhi - n * kOneMinusE2;
    // Skipped on the axis, where cosPhi is 0 and the quotient would not be finite.
    if (!latitudeFixed)
        latDeg = std::atan(sinPhi / cosPhi) * kRadToDeg;

    latitude = latDeg;
    longitude = lonDeg;
    return longitude;
}

// Solves for the cotangent of the latitude in the northern half, using |z|, and mirrors the result
// for negative z. Working with the cotangent keeps the unknown finite up to the pole, where it is
// 0.
void EcefToLatLonHeight(double x, double y, double z, double& latitude, double& longitude, double& height)
{
    const double p = std::sqrt(x * x + y * y);
    double latDeg = 0.0;
    double sinPhi = 0.0;
    double cosPhi = 1.0;
    if (z != 0.0 || std::isnan(z))
    {
        // Newton's method on t = cot(latitude).
        const double h = std::fabs(z);
        double t = p / h;
        double previous = DBL_MAX;
        for (;;)
        {
            const double q = std::sqrt(t * t + kOneMinusE2);
            // The residual is zero when the surface normal at this latitude passes through the
            // point. The divisor in the next step is its derivative with respect to t.
            const double f = p - t * h - t * kAE2 / q;
            if (f == 0.0)
                break;
            double next = t - f / (-h - kAE2OneMinusE2 / (q * q * q));
            // At t = 0 the residual equals p, which is not negative, and it falls as t grows, so
            // the root is never below 0 and an overshoot can be cut there.
            if (next < 0.0)
                next = 0.0;
            // Written so that a NaN residual also ends the loop instead of spinning for ever.
            if (!(std::fabs(f) < std::fabs(previous)))
                break;
            previous = f;
            t = next;
        }
        sinPhi = 1.0 / std::sqrt(t * t + 1.0);
        cosPhi = t * sinPhi;
        // At the pole t is 0 and 1 / t would divide by zero, so 90 is given directly.
        latDeg = t == 0.0 ? 90.0 : std::atan(1.0 / t) * kRadToDeg;
        if (z < 0)
        {
            latDeg = -latDeg;
            sinPhi = -sinPhi;
        }
    }
    else if (p < kAE2)
    {
        const double k = p * p * kOneMinusE2 / (kAE2Squared - p * p);
        sinPhi = std::sqrt(1.0 / (1.0 + k));
        cosPhi = std::sqrt(k / (1.0 + k));
    }
    latitude = latDeg;
    longitude = std::atan2(y, x) * kRadToDeg;
    // This form divides by neither the sine nor the cosine of the latitude, so it holds at the
    // equator and at the poles alike.
    height = cosPhi * p + sinPhi * z - kSemiMajorAxis * std::sqrt(1.0 - kE2 * sinPhi * sinPhi);
}

// Iterates on dz, the distance along the axis from the earth's centre to the point where the
// surface normal crosses it. Seen from that crossing the point lies at distance r = n + height,
// which gives the height by subtraction.
void EcefToGeodeticIterative(double x, double y, double z, double& latitude, double& longitude, double& height)
{
    const double p2 = x * x + y * y;
    // The limit applies to the squared distance, so points within 1e-5 m of the axis count as
    // polar.
    if (p2 < 1e-10)
    {
        PoleCase(z, latitude, longitude, height);
        return;
    }
    const double p = std::sqrt(p2);
    double dz = kE2Iterative * z;
    double bigZ = 0.0;
    double r = 0.0;
    double n = 0.0;
    int counter = 0;
    for (;;)
    {
        bigZ = z + dz;
        r = std::sqrt(bigZ * bigZ + p2);
        if (r < 1e-10)
        {
            latitude = longitude = height = 0.0;
            return;
        }
        const double sinPhi = bigZ / r;
        const double k = 1.0 - kE2Iterative * sinPhi * sinPhi;
        if (k < 1e-10)
        {
            latitude = longitude = height = 0.0;
            return;
        }
        n = kSemiMajorAxis / std::sqrt(k);
        const double dzNext = n * kE2Iterative * sinPhi;
        ++counter;
        // Stops after 50 passes or once dz moves by no more than 1e-10 m. The condition is negated
        // so that a NaN difference also ends the loop.
        if (!(counter < 50 && std::fabs(dzNext - dz) > 1e-10))
            break;
        dz = dzNext;
    }
    height = r - n;
    latitude = std::atan2(bigZ, p) * kRadToDeg;
    longitude = std::atan2(y, x) * kRadToDeg;
}

void EcefToGeodeticBowring(double x, double y, double z, double& latitude, double& longitude, double& height)
{
    const double p = std::sqrt(x * x + y * y);
    if (p < 1e-10)
    {
        PoleCase(z, latitude, longitude, height);
        return;
    }
    // theta is the reduced latitude estimated from the axis ratio. A single correction with the
    // cubes of its sine and cosine gives the geodetic latitude, so no loop is needed.
    const double theta = std::atan2(z * kSemiMajorAxis, p * kSemiMinorAxis);
    const double st = std::sin(theta);
    const double ct = std::cos(theta);
    const double lat = std::atan2(z + kBEp2Bowring * st * st * st, p - kAE2Bowring * ct * ct * ct);
    const double sl = std::sin(lat);
    height = p / std::cos(lat) - kSemiMajorAxis / std::sqrt(1.0 - kE2Closed * sl * sl);
    latitude = lat * kRadToDeg;
    longitude = std::atan2(y, x) * kRadToDeg;
}

void EcefToGeodeticLatitudeIteration(double x, double y, double z, double& latitude, double& longitude, double& height)
{
    const double p = std::sqrt(x * x + y * y);
    if (p < 1e-10)
    {
        PoleCase(z, latitude, longitude, height);
        return;
    }
    // Apart from the small added term, this start is the exact latitude for a point on the
    // ellipsoid, where the height is 0.
    double phi = std::atan2(z, p * kOneMinusE2) + 2e-10;
    double h = 0.0;
    for (int i = 0; i < 51; ++i)
    {
        const double s = std::sin(phi);
        const double n = kSemiMajorAxis / std::sqrt(1.0 - kE2Closed * s * s);
        h = p / std::cos(phi) - n;
        const double next = std::atan2(z, (1.0 - kE2Closed * n / (n + h)) * p);
        // The tolerance is in radians. The height kept at the end was computed from the latitude
        // before its last update, so at convergence the two differ by at most this much.
        const bool done = std::fabs(next - phi) <= 1e-10;
        phi = next;
        if (done)
            break;
    }
    latitude = phi * kRadToDeg;
    longitude = std::atan2(y, x) * kRadToDeg;
    height = h;
}

// Latitudes and longitudes out of range are clamped, not wrapped: a longitude of 190 is treated as
// 180, not as -170.
void GeodeticToEcef(double latitude, double longitude, double height, double& x, double& y, double& z)
{
    if (ClampForEcef(latitude, longitude, height, x, y, z))
        return;
    const Angles a = AnglesOf(latitude, longitude);
    const double n = kSemiMajorAxis / std::sqrt(1.0 - kE2Closed * a.sinLat * a.sinLat);
    x = (n + height) * a.cosLat * a.cosLon;
    y = (n + height) * a.cosLat * a.sinLon;
    // The factor 1 - e^2 shortens the normal radius along the axis, because the ellipsoid is
    // flattened there.
    z = (n * kOneMinusE2 + height) * a.sinLat;
}

void GeodeticToEcefTan(double latitude, double longitude, double height, double& x, double& y, double& z)
{
    if (ClampForEcef(latitude, longitude, height, x, y, z))
        return;
    const Angles a = AnglesOf(latitude, longitude);
    const double tanPhi = std::tan(latitude * kDegToRad);
    // Equals the normal radius times the cosine of the latitude, written with the tangent. The
    // root is positive, which fits because the clamp keeps the latitude within 90 degrees of the
    // equator.
    const double horizontal = kSemiMajorAxis / std::sqrt(1.0 + kOneMinusE2 * tanPhi * tanPhi);
    x = horizontal * a.cosLon + height * a.cosLat * a.cosLon;
    y = horizontal * a.sinLon + height * a.cosLat * a.sinLon;
    z = kAOneMinusE2 * a.sinLat / std::sqrt(1.0 - kE2Iterative * a.sinLat * a.sinLat) + height * a.sinLat;
}

// Fractions of a centimetre are dropped toward zero: 1.239 m gives 123 and -1.239 m gives -123.
// Values outside int32 saturate.
void GeodeticToEcefCm(double latitude, double longitude, double height, int32_t& x, int32_t& y, int32_t& z)
{
    double mx, my, mz;
    GeodeticToEcef(latitude, longitude, height, mx, my, mz);
    x = TruncToInt32(mx * 100.0);
    y = TruncToInt32(my * 100.0);
    z = TruncToInt32(mz * 100.0);
}

// Here the members hold latitude, longitude and height, not a Cartesian position as in
// ToEcefPositionCm.
void SXyz::GeodeticToEcefPositionCm(SEcefPositionCm& out) const
{
    double mx, my, mz;
    GeodeticToEcef(x, y, z, mx, my, mz);
    out.x = TruncToInt32(mx * 100.0 + 0.5);
    out.y = TruncToInt32(my * 100.0 + 0.5);
    out.z = TruncToInt32(mz * 100.0 + 0.5);
}

void SXyz::ToEcefPositionCm(SEcefPositionCm& out) const
{
    // Rounds halves away from zero by adding 0.5 with the sign of the value: -1.239 m becomes
    // -124.4 and is cut to -124.
    auto round = [](double v) { return TruncToInt32(v >= 0 ? v * 100.0 + 0.5 : v * 100.0 - 0.5); };
    out.x = round(x);
    out.y = round(y);
    out.z = round(z);
}

// Fills out with latitude, longitude and height in that order, and returns the longitude.
double SEcefPositionCm::ToGeodetic(double out[3]) const
{
    return EcefToGeodetic(x * 0.01, y * 0.01, z * 0.01, out[0], out[1], out[2]);
}

double SEcefPositionCm::ToLatLon(double out[2]) const
{
    double height;
    return EcefToGeodetic(x * 0.01, y * 0.01, z * 0.01, out[0], out[1], height);
}

void SEcefPositionCm::ToMetres(SXyz& out) const
{
    out.x = x * 0.01;
    out.y = y * 0.01;
    out.z = z * 0.01;
}

void RotateEcefToEnu(double latitude, double longitude, const SXyz& ecef, SXyz& enu)
{
    EcefToEnu(AnglesOf(latitude, longitude), ecef, enu);
}

void RotateEcefToEnu4(const double in[4], const double latLon[2], double out[4])
{
    SXyz enu;
    EcefToEnu(AnglesOf(latLon[0], latLon[1]), SXyz{in[0], in[1], in[2]}, enu);
    // The fourth component is not rotated. It is read before out is written, so in and out may be
    // the same array.
    const double w = in[3];
    out[0] = enu.x;
    out[1] = enu.y;
    out[2] = enu.z;
    out[3] = w;
}

void RotateEcefToEastNorth(double latitude, double longitude, const SXyz& ecef, double& east, double& north)
{
    SXyz enu;
    EcefToEnu(AnglesOf(latitude, longitude), ecef, enu);
    east = enu.x;
    north = enu.y;
}

// Stores the sines and cosines of one place, so that Rotate can turn many vectors without
// repeating the trigonometry.
void SEnuRotation::Init(double latitude, double longitude, SEnuRotation& out)
{
    const Angles a = AnglesOf(latitude, longitude);
    out.sinLon = a.sinLon;
    out.cosLon = a.cosLon;
    out.sinLat = a.sinLat;
    out.cosLat = a.cosLat;
}

void SEnuRotation::Rotate(const SXyz& ecef, SXyz& enu) const
{
    EcefToEnu(Angles{sinLat, cosLat, sinLon, cosLon}, ecef, enu);
}

void SEnuRotation::RotateEastNorth(const SXyz& ecef, double& east, double& north) const
{
    SXyz enu;
    Rotate(ecef, enu);
    east = enu.x;
    north = enu.y;
}

// The inverse of RotateEcefToEnu at the same place: its matrix is the transpose of the one in
// EcefToEnu. The locals let enu and ecef be the same object.
void RotateEnuToEcef(double latitude, double longitude, const SXyz& enu, SXyz& ecef)
{
    const Angles a = AnglesOf(latitude, longitude);
    const double x = -a.sinLon * enu.x - a.sinLat * a.cosLon * enu.y + a.cosLat * a.cosLon * enu.z;
    const double y = a.cosLon * enu.x - a.sinLat * a.sinLon * enu.y + a.cosLat * a.sinLon * enu.z;
    const double z = a.cosLat * enu.y + a.sinLat * enu.z;
    ecef.x = x;
    ecef.y = y;
    ecef.z = z;
}

// Offset and result are both in centimetres. The reference point is taken at height 0, so any
// height must be part of the up component of the offset.
void EnuOffsetToEcefCm(double latitude, double longitude, const SXyz& enuCm, SXyz& ecefCm)
{
    SXyz rotated;
    RotateEnuToEcef(latitude, longitude, enuCm, rotated);
    double px, py, pz;
    GeodeticToEcef(latitude, longitude, 0.0, px, py, pz);
    ecefCm.x = rotated.x + std::trunc(px * 100.0 + 0.5);
    ecefCm.y = rotated.y + std::trunc(py * 100.0 + 0.5);
    ecefCm.z = rotated.z + std::trunc(pz * 100.0 + 0.5);
}

// Gives the position of a as seen from b, in the east-north-up frame at b: a point a to the north
// of b has a positive y. Both points are taken at height 0.
void LocalOffsetBetween(const SLatLon& a, const SLatLon& b, SXyz& out)
{
    SXyz pa, pb;
    GeodeticToEcef(a.latitude, a.longitude, 0.0, pa.x, pa.y, pa.z);
    GeodeticToEcef(b.latitude, b.longitude, 0.0, pb.x, pb.y, pb.z);
    RotateEcefToEnu(b.latitude, b.longitude, SXyz{pa.x - pb.x, pa.y - pb.y, pa.z - pb.z}, out);
}

// Returns metresPerDegreeLon, or lat0 unchanged when out is null. At lat0 = 45 a degree of
// latitude is 111132.954 m and a degree of longitude about 78582.9 m. The latter shrinks toward 0
// at the poles, where its reciprocal grows without useful limit, so lat0 must stay clear of them.
double InitLocalProjection(double lat0, double lon0, SLocalProjection* out)
{
    if (out == nullptr)
        return lat0;
    out->lat0 = lat0;
    out->lon0 = lon0;
    out->northOffset = 1.175 * std::cos(4.0 * lat0 * kDegToRad);
    out->metresPerDegreeLat = 111132.954 - 559.822 * std::cos(2.0 * lat0 * kDegToRad);
    out->metresPerDegreeLon = 111132.954 * std::cos(lat0 * kDegToRad);
    out->degreesLatPerMetre = 1.0 / out->metresPerDegreeLat;
    out->degreesLonPerMetre = 1.0 / out->metresPerDegreeLon;
    return out->metresPerDegreeLon;
}

void SLocalProjection::ToLocal(double latitude, double longitude, double& x, double& y) const
{
    y = (latitude - lat0) * metresPerDegreeLat + northOffset;
    x = (longitude - lon0) * metresPerDegreeLon;
}

void SLocalProjection::ToLatLon(double x, double y, double& latitude, double& longitude) const
{
    // Undoes ToLocal in reverse order: the offset comes off before the scaling. Changing one of
    // the two methods alone would break the round trip.
    latitude = (y - northOffset) * degreesLatPerMetre + lat0;
    longitude = x * degreesLonPerMetre + lon0;
}

// Builds the projection anew on each call. For many points around one origin, a kept
// SLocalProjection avoids the repeated cosines.
void LatLonToLocalXY(double latitude, double longitude, double lat0, double lon0, double& x, double& y)
{
    SLocalProjection p;
    InitLocalProjection(lat0, lon0, &p);
    p.ToLocal(latitude, longitude, x, y);
}

void LocalXYToLatLon(double x, double y, double lat0, double lon0, double& latitude, double& longitude)
{
    SLocalProjection p;
    InitLocalProjection(lat0, lon0, &p);
    p.ToLatLon(x, y, latitude, longitude);
}

double HaversineCentralAngle(double lat1, double lon1, double lat2, double lon2)
{
    const double a = std::sin((lat1 - lat2) * kDegToRad * 0.5);
    // The longitudes need no wrapping, since the squared sine repeats every 360 degrees of
    // difference: 179 and -179 differ by 358, which gives the same value as 2.
    const double b = std::sin((lon1 - lon2) * kDegToRad * 0.5);
    const double h = std::cos(lat1 * kDegToRad) * std::cos(lat2 * kDegToRad) * b * b + a * a;
    // Rounding can push h slightly above 1 for opposite points, and asin would then return NaN.
    // For longitudes 0 and 180 on the equator h is 1 and the angle is pi. The result is in
    // radians.
    return 2.0 * std::asin(std::sqrt(std::clamp(h, 0.0, 1.0)));
}

double HaversineDistance(double lat1, double lon1, double lat2, double lon2)
{
    return HaversineCentralAngle(lat1, lon1, lat2, lon2) * kHaversineRadius;
}

double SLatLon::DistanceTo(const SLatLon& other) const
{
    return HaversineDistance(latitude, longitude, other.latitude, other.longitude);
}

// Writes the degree sign as the single byte B0, so the text is not valid UTF-8. Latitude 45.5 and
// longitude -9.25 give 45.500 N and 9.250 W, each with the sign before its letter.
int SLatLon::FormatText(char* buffer) const { return FormatLatLon(*this, buffer, "%2.3f\xB0%c, %3.3f\xB0%c"); }

// Here the degree sign takes two bytes, so the returned length counts bytes and is two more than
// that of FormatText for the same position, as long as the text fits.
int SLatLon::FormatTextUtf8(char* buffer) const
{
    return FormatLatLon(*this, buffer, "%2.3f\xC2\xB0%c, %3.3f\xC2\xB0%c");
}
