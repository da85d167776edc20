#pragma once
// WGS84 earth-centred (ECEF) and geodetic coordinates, local east/north/up axes and a flat-earth
// projection. Angles are degrees at every interface; latitude comes before longitude.
#include <cstdint>

namespace geodesy
{
// WGS84 and derived constants, each used exactly as written.
constexpr double kSemiMajorAxis = 6378137.0;         // a
constexpr double kSemiMinorAxis = 6356752.314245179; // b
constexpr double kE2 = 0.0066943799901413165;        // first eccentricity squared
constexpr double kOneMinusE2 = 0.9933056200098587;
constexpr double kAE2 = 42697.67270717997;           // a e^2
constexpr double kBEp2 = 42841.31151331382;          // b e'^2
constexpr double kAE2OneMinusE2 = 42411.83826138342; // a e^2 (1 - e^2)
constexpr double kAE2Squared = 1823091254.6094613;   // (a e^2)^2
constexpr double kAOneMinusE2 = 6335439.3272928195;  // a (1 - e^2)
constexpr double kDegToRad = 0.017453292519943295;
constexpr double kRadToDeg = 57.29577951308232;
constexpr double kStandardGravity = 9.80665; // m/s^2
} // namespace geodesy

struct SEcefPositionCm;

// Three doubles: an ECEF vector (m or m/s), a local vector (x east, y north, z up), or latitude,
// longitude and height, depending on the operation.
struct SXyz
{
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;

    // this = (latitude, longitude, height); stores trunc(value x 100 + 0.5) of each ECEF coordinate.
    void GeodeticToEcefPositionCm(SEcefPositionCm& out) const;
    // this = an ECEF position in metres; centimetres rounded half away from zero.
    void ToEcefPositionCm(SEcefPositionCm& out) const;

    // Kinematics between this velocity and a second one (x east, y north); see gps-kinematics.h.
    void TurnRate(const SXyz& second, double dt, double& turnRate) const;
    void TurnRateWithNorms(const SXyz& second, double dt, double firstHorizontal, double secondHorizontal,
                           double& turnRate) const;
    void IntervalAccelerations(const SXyz& second, double dt, SXyz& out) const;
    void IntervalAccelerationsWithNorms(const SXyz& second, double dt, double secondHorizontal, double secondSpeed,
                                        SXyz& out) const;
    double Norm() const;
    double ElevationAngle() const;
};

// An ECEF position in centimetres, the layout of the recorded GPS positions.
struct SEcefPositionCm
{
    int32_t x = 0;
    int32_t y = 0;
    int32_t z = 0;

    // out = latitude, longitude (degrees), height (m); returns the longitude.
    double ToGeodetic(double out[3]) const;
    // out = latitude, longitude (degrees); returns the longitude.
    double ToLatLon(double out[2]) const;
    void ToMetres(SXyz& out) const;
};

constexpr int kLatLonTextSize = 25;

struct SLatLon
{
    double latitude = 0.0;
    double longitude = 0.0;

    // "45.500°N, 9.250°W" into a buffer of kLatLonTextSize bytes, truncated to fit; returns the
    // number of characters stored. FormatText writes the degree sign as the single byte 0xB0,
    // FormatTextUtf8 as UTF-8.
    int FormatText(char* buffer) const;
    int FormatTextUtf8(char* buffer) const;
    // Great-circle distance in metres (HaversineDistance).
    double DistanceTo(const SLatLon& other) const;
};

// The haversine formula on a sphere of radius kHaversineRadius; degrees in. The haversine term is
// clamped to [0, 1], so rounding never turns nearly antipodal points into NaN.
constexpr double kHaversineRadius = 6372797.560856;                               // metres
double HaversineCentralAngle(double lat1, double lon1, double lat2, double lon2); // radians
double HaversineDistance(double lat1, double lon1, double lat2, double lon2);     // metres

// Sines and cosines of one place, for repeated rotations into its local axes.
struct SEnuRotation
{
    double sinLon = 0.0;
    double cosLon = 1.0;
    double sinLat = 0.0;
    double cosLat = 1.0;

    static void Init(double latitude, double longitude, SEnuRotation& out);
    void Rotate(const SXyz& ecef, SXyz& enu) const;
    void RotateEastNorth(const SXyz& ecef, double& east, double& north) const;
};

// Flat-earth projection around (lat0, lon0): x metres east, y metres north.
struct SLocalProjection
{
    double lat0 = 0.0;
    double lon0 = 0.0;
    double northOffset = 0.0;
    double metresPerDegreeLat = 0.0;
    double metresPerDegreeLon = 0.0;
    double degreesLatPerMetre = 0.0;
    double degreesLonPerMetre = 0.0;

    void ToLocal(double latitude, double longitude, double& x, double& y) const;
    void ToLatLon(double x, double y, double& latitude, double& longitude) const;
};

// ECEF (m) to geodetic. EcefToGeodetic is the one-step formula of the track readers and returns
// the longitude; EcefToLatLonHeight is the Newton iteration of the GPS traces.
double EcefToGeodetic(double x, double y, double z, double& latitude, double& longitude, double& height);
void EcefToLatLonHeight(double x, double y, double z, double& latitude, double& longitude, double& height);
void EcefToGeodeticIterative(double x, double y, double z, double& latitude, double& longitude, double& height);
void EcefToGeodeticBowring(double x, double y, double z, double& latitude, double& longitude, double& height);
void EcefToGeodeticLatitudeIteration(double x, double y, double z, double& latitude, double& longitude, double& height);

// Geodetic to ECEF (m); latitude clamped to +-90 and longitude to +-180.
void GeodeticToEcef(double latitude, double longitude, double height, double& x, double& y, double& z);
void GeodeticToEcefTan(double latitude, double longitude, double height, double& x, double& y, double& z);
// The same in centimetres, truncated toward zero.
void GeodeticToEcefCm(double latitude, double longitude, double height, int32_t& x, int32_t& y, int32_t& z);

// Rotations between ECEF axes and the local east/north/up axes of (latitude, longitude).
void RotateEcefToEnu(double latitude, double longitude, const SXyz& ecef, SXyz& enu);
// in = (x, y, z, w), latLon = (latitude, longitude); out = (east, north, up, w).
void RotateEcefToEnu4(const double in[4], const double latLon[2], double out[4]);
void RotateEcefToEastNorth(double latitude, double longitude, const SXyz& ecef, double& east, double& north);
void RotateEnuToEcef(double latitude, double longitude, const SXyz& enu, SXyz& ecef);
// The name under which the point-file readers know the same rotation.
inline void RotateLocalToEcef(double latitude, double longitude, const SXyz& enu, SXyz& ecef)
{
    RotateEnuToEcef(latitude, longitude, enu, ecef);
}
// A local offset in cm rotated to ECEF and added to the ECEF point of (latitude, longitude, 0) in cm.
void EnuOffsetToEcefCm(double latitude, double longitude, const SXyz& enuCm, SXyz& ecefCm);
// East, north and up of a as seen from b, both at height 0.
void LocalOffsetBetween(const SLatLon& a, const SLatLon& b, SXyz& out);

// Fills the projection record (when not null) and returns metresPerDegreeLon; returns lat0 when
// the record is null.
double InitLocalProjection(double lat0, double lon0, SLocalProjection* out);
void LatLonToLocalXY(double latitude, double longitude, double lat0, double lon0, double& x, double& y);
void LocalXYToLatLon(double x, double y, double lat0, double lon0, double& latitude, double& longitude);
