/*
 * Checks the conversions between latitude, longitude and height and earth-centred coordinates,
 * along with the local axes, flat projection, texts and distances built around them. Fixed
 * reference points test each direction on its own, so an error shared by a forward and an inverse
 * function cannot cancel out; round trips come on top of that. Functions with the same signature
 * run through one loop, with tolerances that follow the accuracy of each method. Poles, the
 * earth's centre and out-of-range input have tests of their own, because the methods settle those
 * cases differently.
 */
#include "kel-lib-funzioni/src/geodesy.h"

#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <string>

namespace
{
// Geodetic points and their WGS84 ECEF coordinates computed independently (50-digit arithmetic
// from a = 6378137 and 1/f = 298.257223563).
struct ReferencePoint
{
    // Angles are in degrees, height and x, y, z in metres. The six doubles are filled by position,
    // so the order matters in the table below.
    double lat, lon, height, x, y, z;
};

const ReferencePoint kPoints[] = {
    {45, 9, 100.0, 4462041.6787303639, 706717.97399046307, 4487419.1195440385},
    {-33.8688, 151.2093, 58.0, -4646093.4772883025, 2553229.5358170715, -3534404.7109103692},
    {51.4779, -0.0015, 45.0, 3980600.5326184717, -104.21187827505697, 4966866.6578554519},
    {89.5, 45, 1000.0, 39495.444422949155, 39495.444422949155, 6357508.5993462229},
    {-89.9, -120, 0.0, -5584.6960853031958, -9672.9773645761479, -6356742.5671093141},
    {27.9881, 86.925, 8848.86, 302769.93426949715, 5636026.2254700831, 2979493.4909365737},
    {10, -75, -50.0, 1625855.5828633237, -6067775.641015435, 1100239.8653264782},
    {80, 10, 2000.0, 1094625.7997918344, 193012.06228288282, 6261512.576534716},
    {0, 180, 0.0, -6378137.0, 0.0, 0.0},
    {-60, -45, 12000.0, 2264936.9742636583, -2264936.9742636583, -5510869.4387840524},
};

// Labels a failed check with its point, since the loops run the same expectations for many points
// and methods.
std::string Name(const ReferencePoint& p)
{
    return std::to_string(p.lat) + ", " + std::to_string(p.lon) + ", " + std::to_string(p.height);
}

using GeodeticFn = void (*)(double, double, double, double&, double&, double&);
using EcefFn = void (*)(double, double, double, double&, double&, double&);
} // namespace

TEST(Geodesy, GeodeticToEcefMatchesIndependentValuesToTheMillimetre)
{
    // The tangent-based variant has to meet the same millimetre limit at every point, including
    // 89.5 and -89.9 degrees, where the tangent is large.
    for (EcefFn fn : {&GeodeticToEcef, &GeodeticToEcefTan})
    {
        for (const ReferencePoint& p : kPoints)
        {
            double x, y, z;
            fn(p.lat, p.lon, p.height, x, y, z);
            EXPECT_NEAR(x, p.x, 1e-3) << Name(p);
            EXPECT_NEAR(y, p.y, 1e-3) << Name(p);
            EXPECT_NEAR(z, p.z, 1e-3) << Name(p);
        }
    }
}

TEST(Geodesy, IterativeConversionsRecoverGeodeticCoordinates)
{
    struct Method
    {
        const char* name;
        GeodeticFn fn;
    };
    const Method methods[] = {{"LatLonHeight", &EcefToLatLonHeight},
                              {"Iterative", &EcefToGeodeticIterative},
                              {"Bowring", &EcefToGeodeticBowring},
                              {"LatitudeIteration", &EcefToGeodeticLatitudeIteration}};
    for (const Method& m : methods)
    {
        for (const ReferencePoint& p : kPoints)
        {
            double lat, lon, h;
            m.fn(p.x, p.y, p.z, lat, lon, h);
            // 1e-9 degree of latitude is about 0.1 mm on the ground, so the angle and height
            // limits are of a similar strictness.
            EXPECT_NEAR(lat, p.lat, 1e-9) << m.name << " " << Name(p);
            // Longitudes are compared modulo a full turn: at the point on the 180 degree meridian,
            // -180 would be just as correct, and a plain difference would report 360.
            EXPECT_NEAR(std::remainder(lon - p.lon, 360.0), 0.0, 1e-9) << m.name << " " << Name(p);
            // The latitude iteration forms p / cos(latitude): within a degree of a pole its
            // height is good to a few centimetres only.
            const bool nearPole = m.fn == &EcefToGeodeticLatitudeIteration && std::fabs(p.lat) > 89;
            // At latitude 89.9 the tangent is about 573, so a latitude error of only 1e-11 radian
            // shifts p / cos(latitude) by roughly 6.4e6 * 573 * 1e-11, or 4 cm.
            EXPECT_NEAR(h, p.height, nearPole ? 0.1 : 1e-3) << m.name << " " << Name(p);
        }
    }
}

TEST(Geodesy, OneStepFormulaIsWithinACentimetre)
{
    // The one-step formula trades accuracy for speed: 1e-7 degree and 1 cm.
    for (const ReferencePoint& p : kPoints)
    {
        double lat, lon, h;
        const double ret = EcefToGeodetic(p.x, p.y, p.z, lat, lon, h);
        // The function returns the longitude it also stores, so the two must be identical and no
        // tolerance applies.
        EXPECT_EQ(ret, lon);
        EXPECT_NEAR(lat, p.lat, 1e-7) << Name(p);
        EXPECT_NEAR(std::remainder(lon - p.lon, 360.0), 0.0, 1e-9) << Name(p);
        EXPECT_NEAR(h, p.height, 1e-2) << Name(p);
    }
}

TEST(Geodesy, OneStepFormulaAxisCases)
{
    struct Case
    {
        double x, y, z, lat, lon, h, tolH;
    };
    // Latitude and longitude are compared exactly because points on an axis should give whole
    // angles. At the centre this formula reports latitude 90 and height 0, and the tolerance of 0
    // there asks for an exact height.
    const Case cases[] = {
        {6378137, 0, 0, 0, 0, 0, 1e-9},
        {0, 0, geodesy::kSemiMinorAxis, 90, 0, 0, 1e-6},
        {0, 0, -geodesy::kSemiMinorAxis - 5, -90, 0, 5, 1e-6},
        {0, 0, 0, 90, 0, 0, 0},
        {0, 6378137, 0, 0, 90, 0, 1e-9},
        {0, -6378137, 0, 0, -90, 0, 1e-9},
    };
    for (const Case& c : cases)
    {
        double lat, lon, h;
        const double ret = EcefToGeodetic(c.x, c.y, c.z, lat, lon, h);
        EXPECT_EQ(lat, c.lat) << c.x << " " << c.y << " " << c.z;
        EXPECT_EQ(lon, c.lon) << c.x << " " << c.y << " " << c.z;
        EXPECT_EQ(ret, c.lon);
        EXPECT_NEAR(h, c.h, c.tolH) << c.x << " " << c.y << " " << c.z;
    }
}

TEST(Geodesy, SpecifiedRoundTripTolerancesAt45N9E)
{
    double x, y, z;
    GeodeticToEcef(45, 9, 100, x, y, z);
    double lat, lon, h;
    // Both inverse conversions get the same coordinates, so the limits show their difference: 1e-2
    // m in height for the one-step formula against 1e-6 m for the Newton one.
    EcefToGeodetic(x, y, z, lat, lon, h);
    EXPECT_NEAR(lat, 45, 1e-7);
    EXPECT_NEAR(h, 100, 1e-2);
    EcefToLatLonHeight(x, y, z, lat, lon, h);
    EXPECT_NEAR(lat, 45, 1e-9);
    EXPECT_NEAR(lon, 9, 1e-12);
    EXPECT_NEAR(h, 100, 1e-6);
}

TEST(Geodesy, NewtonConversionSpecialPoints)
{
    double lat, lon, h;
    // The centre gives latitude 0 here and a height of minus the polar radius, unlike the one-step
    // formula, which gives 90 and 0. Code that switches between them must not rely on either
    // answer.
    EcefToLatLonHeight(0, 0, 0, lat, lon, h);
    EXPECT_EQ(lat, 0);
    EXPECT_EQ(lon, 0);
    EXPECT_NEAR(h, -geodesy::kSemiMinorAxis, 1e-6);
    // On the equatorial plane outside the centre region.
    EcefToLatLonHeight(0, 6378237, 0, lat, lon, h);
    EXPECT_EQ(lat, 0);
    EXPECT_NEAR(lon, 90, 1e-12);
    EXPECT_NEAR(h, 100, 1e-9);
    // On the polar axis.
    EcefToLatLonHeight(0, 0, -geodesy::kSemiMinorAxis - 20, lat, lon, h);
    // Longitude has no meaning on the polar axis and is left out of the checks.
    EXPECT_EQ(lat, -90);
    EXPECT_NEAR(h, 20, 1e-6);
}

TEST(Geodesy, NewtonConversionEndsOnNonFiniteInput)
{
    // A NaN coordinate used to keep the iteration going for ever.
    double lat, lon, h;
    EcefToLatLonHeight(4462041.0, 706717.0, std::nan(""), lat, lon, h);
    EXPECT_TRUE(std::isnan(lat));
    EcefToLatLonHeight(std::nan(""), 706717.0, 4487419.0, lat, lon, h);
    EXPECT_TRUE(std::isnan(h));
    // For an infinite coordinate only the return matters, not the values. Reaching the next line
    // is the pass; an endless iteration would show up as a hang, not as a failed expectation.
    EcefToLatLonHeight(INFINITY, 0.0, 4487419.0, lat, lon, h);
    SUCCEED();
}

TEST(Geodesy, PoleCasesOfTheOtherConversions)
{
    for (GeodeticFn fn : {&EcefToGeodeticIterative, &EcefToGeodeticBowring, &EcefToGeodeticLatitudeIteration})
    {
        double lat, lon, h;
        // This z is the polar radius plus 100 m, so the height should come out as 100.
        fn(0, 0, 6356852.314245179, lat, lon, h);
        EXPECT_EQ(lat, 90);
        EXPECT_EQ(lon, 0);
        EXPECT_NEAR(h, 100, 1e-6);
        fn(0, 0, 0, lat, lon, h);
        // With z equal to 0 these three methods take the southern case on the axis: latitude -90
        // and a height of minus the polar radius, a third answer for the centre.
        EXPECT_EQ(lat, -90);
        EXPECT_NEAR(h, -geodesy::kSemiMinorAxis, 1e-6);
    }
}

TEST(Geodesy, GeodeticToEcefPolesAndClamping)
{
    double x, y, z;
    GeodeticToEcef(90, 0, 10, x, y, z);
    // An exact zero cannot come from the cosine of 90 degrees in doubles, which is about 6e-17 and
    // would leave some 4e-10 m, so the pole has to be handled apart from the general formula.
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);
    EXPECT_EQ(z, 6356762.314245179);
    GeodeticToEcef(-90, 33, 10, x, y, z);
    EXPECT_EQ(z, -6356762.314245179);
    // A latitude of 95 is held at 90. Unclamped, x would be about -558 km.
    GeodeticToEcef(95, 0, 0, x, y, z);
    EXPECT_NEAR(x, 0, 1e-9);
    EXPECT_NEAR(y, 0, 1e-9);
    EXPECT_NEAR(z, geodesy::kSemiMinorAxis, 1e-6);
    double cx, cy, cz;
    // Longitude is clamped too, not wrapped: 190 gives the same point as 180, whereas wrapping
    // would lead to -170. Callers have to normalise longitudes themselves.
    GeodeticToEcef(10, 190, 0, x, y, z);
    GeodeticToEcef(10, 180, 0, cx, cy, cz);
    EXPECT_EQ(x, cx);
    EXPECT_EQ(y, cy);
    GeodeticToEcefTan(95, 0, 0, x, y, z);
    EXPECT_NEAR(x, 0, 1e-6);
    EXPECT_NEAR(z, geodesy::kSemiMinorAxis, 1e-6);
}

TEST(Geodesy, CentimetrePositions)
{
    // (45, 9, 100): x = 446204167.87 cm, y = 70671797.40 cm, z = 448741911.95 cm.
    int32_t x, y, z;
    GeodeticToEcefCm(45, 9, 100, x, y, z);
    // The free function cuts off the fraction, so 446204167.87 gives ...167, while the member
    // below rounds to ...168. The two can differ by 1 cm and are not interchangeable where results
    // are compared.
    EXPECT_EQ(x, 446204167);
    EXPECT_EQ(y, 70671797);
    EXPECT_EQ(z, 448741911);
    SEcefPositionCm cm;
    SXyz{45, 9, 100}.GeodeticToEcefPositionCm(cm);
    EXPECT_EQ(cm.x, 446204168);
    EXPECT_EQ(cm.y, 70671797);
    EXPECT_EQ(cm.z, 448741912);

    // 0.125 is exact in binary, so 12.5 cm is a true tie and shows that halves round away from
    // zero on both sides. The third value is 1e14 cm, far beyond the 32-bit range.
    SXyz{-0.125, 0.125, 1e12}.ToEcefPositionCm(cm);
    EXPECT_EQ(cm.x, -13);
    EXPECT_EQ(cm.y, 13);
    EXPECT_EQ(cm.z, INT32_MAX); // saturates instead of overflowing

    const SEcefPositionCm p{446204168, 70671797, 448741912};
    double g[3];
    EXPECT_EQ(p.ToGeodetic(g), g[1]);
    EXPECT_NEAR(g[0], 45, 1e-7);
    EXPECT_NEAR(g[1], 9, 1e-7);
    // The limit is wider than for metres because the input was already rounded to whole
    // centimetres before the conversion adds its own error.
    EXPECT_NEAR(g[2], 100, 0.02);
    double ll[2];
    EXPECT_EQ(p.ToLatLon(ll), ll[1]);
    EXPECT_EQ(ll[0], g[0]);
    SXyz m;
    p.ToMetres(m);
    EXPECT_DOUBLE_EQ(m.x, 4462041.68);
}

TEST(Geodesy, LocalAxesRotations)
{
    // At (0, 0) east is +y, north +z and up +x of the ECEF axes.
    SXyz enu;
    RotateEcefToEnu(0, 0, SXyz{1, 2, 3}, enu);
    // For the input (1, 2, 3), east takes y = 2, north takes z = 3 and up takes x = 1.
    EXPECT_DOUBLE_EQ(enu.x, 2);
    EXPECT_DOUBLE_EQ(enu.y, 3);
    EXPECT_DOUBLE_EQ(enu.z, 1);
    // At the north pole, up is +z and north points along -x for longitude 0.
    RotateEcefToEnu(90, 0, SXyz{-1, 0, 5}, enu);
    // The small tolerance is for the cosine of 90 degrees, which is not exactly zero in doubles.
    EXPECT_NEAR(enu.y, 1, 1e-15);
    EXPECT_NEAR(enu.z, 5, 1e-15);

    const SXyz v{123.5, -77.25, 4000};
    SXyz a, back;
    // The result a serves as the reference for the other variants below, and rotating it back to v
    // first shows that this reference is itself consistent.
    RotateEcefToEnu(45.5, -120.25, v, a);
    RotateEnuToEcef(45.5, -120.25, a, back);
    EXPECT_NEAR(back.x, v.x, 1e-9);
    EXPECT_NEAR(back.y, v.y, 1e-9);
    EXPECT_NEAR(back.z, v.z, 1e-9);
    RotateLocalToEcef(45.5, -120.25, a, back);
    EXPECT_NEAR(back.z, v.z, 1e-9);

    SEnuRotation r;
    // Init has to come before the rotation calls: it stores what depends on the place, so many
    // vectors can then be turned without passing the angles again.
    SEnuRotation::Init(45.5, -120.25, r);
    SXyz b;
    r.Rotate(v, b);
    EXPECT_DOUBLE_EQ(b.x, a.x);
    EXPECT_DOUBLE_EQ(b.y, a.y);
    EXPECT_DOUBLE_EQ(b.z, a.z);
    double e, n;
    r.RotateEastNorth(v, e, n);
    EXPECT_DOUBLE_EQ(e, a.x);
    EXPECT_DOUBLE_EQ(n, a.y);
    RotateEcefToEastNorth(45.5, -120.25, v, e, n);
    EXPECT_DOUBLE_EQ(e, a.x);
    EXPECT_DOUBLE_EQ(n, a.y);

    const double in[4] = {v.x, v.y, v.z, 42};
    const double latLon[2] = {45.5, -120.25};
    double out[4];
    RotateEcefToEnu4(in, latLon, out);
    EXPECT_DOUBLE_EQ(out[0], a.x);
    EXPECT_DOUBLE_EQ(out[2], a.z);
    // The fourth element is not part of the rotation and is carried through unchanged.
    EXPECT_EQ(out[3], 42);
}

TEST(Geodesy, LocalOffsetsBetweenPlaces)
{
    // 0.001 degree of latitude at 45 N is about 111.13 m north.
    SXyz d;
    // The second place is the origin and the first the target, so a target further north gives a
    // positive y. Over 111 m the surface drops by about 111 * 111 / (2 * 6.37e6), nearly 1 mm,
    // below the tangent plane.
    LocalOffsetBetween(SLatLon{45.001, 9}, SLatLon{45, 9}, d);
    EXPECT_NEAR(d.x, 0, 1e-6);
    EXPECT_NEAR(d.y, 111.132, 0.01);
    EXPECT_LT(d.z, 0); // the earth curves away

    SXyz ecefCm;
    // The offset is in centimetres, like the result. At (0, 0) up lies along x, so the 300 is
    // added to the equatorial radius of 637813700 cm.
    EnuOffsetToEcefCm(0, 0, SXyz{100, 200, 300}, ecefCm);
    EXPECT_DOUBLE_EQ(ecefCm.x, 637813700.0 + 300);
    EXPECT_DOUBLE_EQ(ecefCm.y, 100);
    EXPECT_DOUBLE_EQ(ecefCm.z, 200);
}

TEST(Geodesy, FlatEarthProjection)
{
    double x, y;
    LatLonToLocalXY(45.001, 9.001, 45, 9, x, y);
    // 0.001 degree * 111132.954 m * cos(45) = 78.583 m: the east scale shrinks with the cosine of
    // the reference latitude.
    EXPECT_NEAR(x, 78.58286539, 1e-8);
    EXPECT_NEAR(y, 109.95795400, 1e-8);
    double lat, lon;
    // The inverse must be given the same reference point as the forward call, since x and y mean
    // nothing without it.
    LocalXYToLatLon(x, y, 45, 9, lat, lon);
    EXPECT_NEAR(lat, 45.001, 1e-12);
    EXPECT_NEAR(lon, 9.001, 1e-12);

    LatLonToLocalXY(45, 9, 45, 9, x, y);
    EXPECT_EQ(x, 0);
    EXPECT_NEAR(y, -1.175, 1e-12);
    LatLonToLocalXY(0, 9, 0, 9, x, y);
    EXPECT_NEAR(y, 1.175, 1e-12);

    SLocalProjection p;
    // The return value is the metres per degree of longitude at the reference latitude; the struct
    // also keeps reciprocals, so the way back can multiply.
    EXPECT_DOUBLE_EQ(InitLocalProjection(45, 9, &p), 111132.954 * std::cos(45 * geodesy::kDegToRad));
    EXPECT_EQ(p.lat0, 45);
    EXPECT_DOUBLE_EQ(p.degreesLatPerMetre, 1 / p.metresPerDegreeLat);
    double px, py;
    p.ToLocal(45.001, 9.001, px, py);
    EXPECT_NEAR(px, 78.58286539, 1e-8);
    p.ToLatLon(px, py, lat, lon);
    EXPECT_NEAR(lat, 45.001, 1e-12);

    // Without a struct to fill, the call returns the latitude it was given instead of a scale.
    EXPECT_EQ(InitLocalProjection(12.5, 3, nullptr), 12.5);
}

TEST(Geodesy, CoordinateTexts)
{
    struct Case
    {
        SLatLon p;
        const char* text;
    };
    // Each literal is split after the degree byte because a hex escape takes in every hex digit
    // that follows: an E directly behind it would become part of the number. The zero case shows
    // that 0 counts as N and E.
    const Case cases[] = {
        {{-33.9, 151.2},
         "33.900\xB0"
         "S, 151.200\xB0"
         "E"},
        {{45.5, -9.25},
         "45.500\xB0"
         "N, 9.250\xB0"
         "W"},
        {{0, 0},
         "0.000\xB0"
         "N, 0.000\xB0"
         "E"},
        {{-90, -180},
         "90.000\xB0"
         "S, 180.000\xB0"
         "W"},
    };
    for (const Case& c : cases)
    {
        char buffer[kLatLonTextSize];
        EXPECT_EQ(c.p.FormatText(buffer), static_cast<int>(std::strlen(c.text)));
        EXPECT_STREQ(buffer, c.text);
        std::string utf8 = c.text;
        // In UTF-8 the degree sign is the byte pair C2 B0. The insertion moves B0 to i + 1, so the
        // search must go on at i + 2; a smaller step would find the same byte again without end.
        for (size_t i = 0; (i = utf8.find('\xB0', i)) != std::string::npos; i += 2)
            utf8.insert(i, "\xC2");
        EXPECT_EQ(c.p.FormatTextUtf8(buffer), static_cast<int>(utf8.size()));
        EXPECT_EQ(std::string(buffer), utf8);
    }
    // A text longer than the buffer is cut to it.
    char buffer[kLatLonTextSize];
    // The return value is the length actually stored, one less than the buffer because the
    // terminator is kept. The extra parentheses keep the comma inside the braces from splitting
    // the macro arguments.
    EXPECT_EQ((SLatLon{-12345678.5, 98765432.25}.FormatText(buffer)), kLatLonTextSize - 1);
    EXPECT_EQ(std::strlen(buffer), static_cast<size_t>(kLatLonTextSize - 1));
}

TEST(Geodesy, HaversineDistances)
{
    constexpr double kPi = 3.14159265358979323846;
    struct Case
    {
        SLatLon a, b;
        double metres;
    };
    // The radius is written out here instead of taken from kHaversineRadius, so a change to that
    // constant makes the non-zero cases fail. One degree along the equator comes to about 111226.3
    // m.
    const Case cases[] = {
        {{0, 0}, {0, 1}, 6372797.560856 * kPi / 180},
        {{45.5, 9.25}, {45.5, 9.25}, 0},
        {{0, 0}, {0, 180}, 6372797.560856 * kPi},
        // The haversine term of these rounds to just above 1: clamped, not NaN.
        {{8, 0}, {-8, 180}, 6372797.560856 * kPi},
        {{82, 0}, {-82, 180}, 6372797.560856 * kPi},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.a.latitude) + " " + std::to_string(c.b.latitude));
        EXPECT_NEAR(c.a.DistanceTo(c.b), c.metres, 1e-6);
        // The member and the free function must agree to the last bit, so either can replace the
        // other.
        EXPECT_EQ(c.a.DistanceTo(c.b), HaversineDistance(c.a.latitude, c.a.longitude, c.b.latitude, c.b.longitude));
        EXPECT_NEAR(HaversineCentralAngle(c.a.latitude, c.a.longitude, c.b.latitude, c.b.longitude),
                    c.metres / kHaversineRadius, 1e-12);
    }
}
