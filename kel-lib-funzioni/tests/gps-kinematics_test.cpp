/*
 * These tests feed hand-built GPS samples and velocity vectors to the kinematics functions and
 * compare the results with values worked out by hand. EquatorSample builds raw samples in
 * centimetres and milliseconds, Outputs owns the result arrays and ToLocal runs the main
 * conversion with the reference place at 0, 0. The later tests take that conversion as the
 * yardstick for its variants, then check turn rates, accelerations in g, fix tests and unit
 * scaling on their own. Outputs are often preset to odd values such as -1, 7 or -99, so that an
 * element left unwritten can be told from a computed one.
 */
#include "kel-lib-funzioni/src/gps-kinematics.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <vector>

namespace
{
// Standard gravity in m/s^2. The accelerations under test come out in g, so expected values in
// m/s^2 are divided by this.
constexpr double kG = 9.80665;

// A sample on the equator at longitude 0, where east is ECEF +y, north +z and up +x.
SGpsRawSample EquatorSample(uint32_t timeMs, uint8_t fix, double heightM, double eastMs, double northMs, double upMs)
{
    SGpsRawSample s;
    // Clears the fields not set below. With ecefY and ecefZ at 0 the point lies on the equator at
    // longitude 0, which the axis mapping of the velocities relies on.
    std::memset(&s, 0, sizeof s);
    s.timeMs = timeMs;
    s.fixKind = fix;
    // Raw positions are whole centimetres from the centre of the Earth; 6378137 m is the WGS 84
    // equatorial radius. A height of 12.5 m gives 637814950, well inside int32_t. Rounding rather
    // than truncating keeps binary fractions from losing a centimetre.
    s.ecefX = static_cast<int32_t>(std::lround((6378137.0 + heightM) * 100));
    s.ecefVx = static_cast<int32_t>(std::lround(upMs * 100));
    s.ecefVy = static_cast<int32_t>(std::lround(eastMs * 100));
    s.ecefVz = static_cast<int32_t>(std::lround(northMs * 100));
    s.satellites = 9;
    // Accuracies are raw centimetres and centimetres per second, so the first test expects them
    // back as 2.5 and 0.4.
    s.positionAccCm = 250;
    s.speedAccCmS = 40;
    s.fracTowNs = -1234;
    return s;
}

// One array per output of the conversion, each with room for every input sample because all of
// them might have a fix. The times start at -1, a value no sample here produces, to mark elements
// the conversion did not write.
struct Outputs
{
    explicit Outputs(size_t n)
        : times(n, -1), ecefPos(n), ecefVel(n), geodetic(n), localPos(n), localVel(n), extras(n), motions(n)
    {
    }
    std::vector<double> times;
    std::vector<SXyz> ecefPos, ecefVel, geodetic, localPos, localVel;
    std::vector<SGpsSampleExtras> extras;
    std::vector<SGpsMotion> motions;
};

void ToLocal(const std::vector<SGpsRawSample>& s, Outputs& o)
{
    // With the reference place at 0, 0 the rotation only swaps axes: local x, y and z are ECEF y,
    // z and x. Expected local values can therefore be read straight off the sample.
    NavSamplesToLocalFrame(s.data(), s.size(), 0, 0, o.times.data(), o.ecefPos.data(), o.ecefVel.data(),
                           o.geodetic.data(), o.localPos.data(), o.localVel.data(), o.extras.data(), o.motions.data());
}
} // namespace

TEST(GpsKinematics, OnlySamplesWithAFixAreConverted)
{
    // Fix kinds 0 and 5 must be dropped and 3 and 1 kept. The kept samples are inputs 1 and 3, and
    // their results are packed into outputs 0 and 1 without gaps.
    const std::vector<SGpsRawSample> s = {EquatorSample(100, 0, 0, 1, 0, 0), EquatorSample(200, 3, 12.5, 0, 5, 0),
                                          EquatorSample(300, 5, 0, 1, 0, 0), EquatorSample(400, 1, 13, 3, 4, 0)};
    Outputs o(4);
    ToLocal(s, o);
    // Output 0 belongs to the sample at 200 ms, since the one at 100 ms has no fix; times are
    // converted to seconds.
    EXPECT_DOUBLE_EQ(o.times[0], 0.2);
    EXPECT_DOUBLE_EQ(o.times[1], 0.4);
    EXPECT_EQ(o.times[2], -1); // only two elements written
    EXPECT_DOUBLE_EQ(o.ecefPos[0].x, 6378149.5);
    EXPECT_DOUBLE_EQ(o.ecefVel[0].z, 5);
    EXPECT_NEAR(o.geodetic[0].x, 0, 1e-12);
    // The z component of a geodetic result is the height, which has to be recovered from the ECEF
    // vector: 6378149.5 m less the radius leaves 12.5 m.
    EXPECT_NEAR(o.geodetic[0].z, 12.5, 1e-6);
    // The whole ECEF vector is rotated, not its offset from the reference place.
    EXPECT_NEAR(o.localPos[0].z, 6378149.5, 1e-6);
    EXPECT_NEAR(o.localVel[1].x, 3, 1e-12);
    EXPECT_NEAR(o.localVel[1].y, 4, 1e-12);
    // Velocity 3 east and 4 north has norm 5. There is no vertical part, so the horizontal and the
    // full speed agree.
    EXPECT_DOUBLE_EQ(o.motions[1].horizontalSpeed, 5);
    EXPECT_DOUBLE_EQ(o.motions[1].speed, 5);
    EXPECT_EQ(o.extras[0].satellites, 9);
    EXPECT_DOUBLE_EQ(o.extras[0].positionAccuracy, 2.5);
    EXPECT_DOUBLE_EQ(o.extras[0].speedAccuracy, 0.4);
    EXPECT_EQ(o.extras[0].fractionalTowNs, -1234);
}

TEST(GpsKinematics, HeadingsAndClimbAngles)
{
    // East, north and up velocity in m/s, followed by the expected heading and climb angle in
    // degrees.
    struct Case
    {
        double e, n, u, heading, climb;
    };
    // Headings run clockwise from north and stay within -180 to 180: west is -90 rather than 270,
    // and due south is +180. Without horizontal motion the heading is 0, while the climb angle
    // still reaches -90 for a pure descent.
    const Case cases[] = {{10, 0, 0, 90, 0},    {-10, 0, 0, -90, 0}, {0, 10, 0, 0, 0},
                          {0, -10, 0, 180, 0},  {0, 0, 0, 0, 0},     {5, 5, 0, 45, 0},
                          {-5, -5, 0, -135, 0}, {10, 0, 10, 90, 45}, {0, 0, -3, 0, -90}};
    for (const Case& c : cases)
    {
        Outputs o(1);
        // A single sample per run keeps the climb angle free of the sign reversal tested further
        // down, which needs at least three samples to count anything.
        ToLocal({EquatorSample(0, 3, 0, c.e, c.n, c.u)}, o);
        EXPECT_NEAR(o.motions[0].heading, c.heading, 1e-9) << c.e << " " << c.n;
        EXPECT_NEAR(o.motions[0].climbAngle, c.climb, 1e-9) << c.e << " " << c.n << " " << c.u;
        EXPECT_NEAR(HeadingOf(c.e, c.n), c.heading, 1e-9);
    }
    // A tiny northward vector whose norm rounds below its north component must not give NaN.
    EXPECT_EQ(HeadingOf(0, 1e-160), 0);
    // The square of 1e-160 is about 1e-320, a subnormal number with few significant bits, so the
    // norm is inexact. A cosine slightly beyond -1 has to be limited before the arc cosine is
    // taken.
    EXPECT_EQ(HeadingOf(0, -1e-160), 180);
    // The caller supplies the norm here; a norm of 0 must yield heading 0 instead of a division by
    // zero.
    EXPECT_EQ(HeadingOfWithNorm(1, 2, 0), 0);
    // The horizontal norm of 3 and 4 is 5, equal to the upward component, hence 45 degrees.
    EXPECT_NEAR((SXyz{3, 4, 5}.ElevationAngle()), 45, 1e-12);
    // The horizontal norm is taken from the argument and not recomputed: this vector has none of
    // its own and would otherwise point straight up at 90 degrees.
    EXPECT_NEAR(ElevationAngleWithNorm(SXyz{0, 0, 1}, 1), 45, 1e-12);
}

TEST(GpsKinematics, ClimbAnglesTurnOverWhenMostHeightChangesDisagree)
{
    // Heights rise by 1 m per sample; the samples in `down` report a descending climb angle.
    auto run = [](std::vector<int> down, size_t n) {
        std::vector<SGpsRawSample> s;
        // Samples are 100 ms apart and climb 1 m each, so every height change is upward. The
        // velocity is 10 m/s east with 1 m/s up or down, which lets the climb angle contradict the
        // heights for chosen indices.
        for (size_t i = 0; i < n; ++i)
        {
            const bool d = std::find(down.begin(), down.end(), int(i)) != down.end();
            s.push_back(EquatorSample(uint32_t(i * 100), 3, double(i), 10, 0, d ? -1 : 1));
        }
        Outputs o(n);
        ToLocal(s, o);
        return o.motions;
    };
    // The angle of 1 m/s up over 10 m/s forward, about 5.71 degrees.
    const double up = std::atan2(1, 10) * geodesy::kRadToDeg;
    // 6 of 10 disagree (counted from the third sample on): every climb angle is negated.
    std::vector<SGpsMotion> m = run({0, 2, 3, 4, 5, 6, 7}, 10);
    // Sample 0 reported a descent, so negating it gives a climb. Samples 1 and 9 reported a climb
    // and become descents, which shows that the reversal covers agreeing samples too.
    EXPECT_NEAR(m[0].climbAngle, up, 1e-9);
    EXPECT_NEAR(m[1].climbAngle, -up, 1e-9);
    EXPECT_NEAR(m[9].climbAngle, -up, 1e-9);
    // 5 of 10 disagree: unchanged. The first two samples never count.
    m = run({0, 1, 2, 3, 4, 5, 6}, 10);
    // Indices 2 to 6 are the five that count, and five of ten is not more than half. Had 0 and 1
    // counted as well, seven would disagree and the signs would turn over.
    EXPECT_NEAR(m[0].climbAngle, -up, 1e-9);
    EXPECT_NEAR(m[9].climbAngle, up, 1e-9);
    // Both samples disagree with the heights, but neither index counts, so the reported angles
    // stay.
    m = run({0, 1}, 2);
    EXPECT_NEAR(m[0].climbAngle, -up, 1e-9);

    // Repeated times give no rate and no disagreement.
    std::vector<SGpsRawSample> s;
    // All four samples share the time 500 ms while the heights rise and the velocity points down.
    // With no time difference there is no height rate to contradict, so the descent is kept.
    for (int i = 0; i < 4; ++i)
        s.push_back(EquatorSample(500, 3, double(i), 10, 0, -1));
    Outputs o(4);
    ToLocal(s, o);
    EXPECT_NEAR(o.motions[3].climbAngle, -up, 1e-9);
}

TEST(GpsKinematics, OtherConversionsAgreeWithTheMainOne)
{
    // The middle sample has no fix, so each variant must skip it and pack two results. The
    // reference place of 10, 20 makes the rotation a real one instead of a mere swap of axes.
    const std::vector<SGpsRawSample> s = {EquatorSample(100, 2, 5, 3, 4, 1), EquatorSample(150, 0, 0, 0, 0, 0),
                                          EquatorSample(200, 4, 6, -3, 4, -1)};
    Outputs ref(3);
    NavSamplesToLocalFrame(s.data(), s.size(), 10, 20, ref.times.data(), ref.ecefPos.data(), ref.ecefVel.data(),
                           ref.geodetic.data(), ref.localPos.data(), ref.localVel.data(), ref.extras.data(),
                           ref.motions.data());

    // The same samples in the floating-point record, still in raw units. The times 100, 150 and
    // 200 are exact as float, and ecefY and ecefZ need no copying because both are 0 in the
    // source.
    std::vector<SGpsRawSampleDouble> d(s.size());
    for (size_t i = 0; i < s.size(); ++i)
    {
        std::memset(&d[i], 0, sizeof d[i]);
        d[i].timeMs = float(s[i].timeMs);
        d[i].fixKind = s[i].fixKind;
        d[i].ecefX = s[i].ecefX;
        d[i].ecefVx = s[i].ecefVx;
        d[i].ecefVy = s[i].ecefVy;
        d[i].ecefVz = s[i].ecefVz;
        d[i].satellites = s[i].satellites;
        d[i].positionAccCm = s[i].positionAccCm;
        d[i].speedAccCmS = s[i].speedAccCmS;
        d[i].fracTowNs = s[i].fracTowNs;
    }
    Outputs dbl(3);
    NavSamplesToLocalFrameDouble(d.data(), d.size(), 10, 20, dbl.times.data(), dbl.ecefPos.data(), dbl.ecefVel.data(),
                                 dbl.geodetic.data(), dbl.localPos.data(), dbl.localVel.data(), dbl.extras.data(),
                                 dbl.motions.data());
    // This variant takes the ECEF vectors as input, so the reference conversion above must have
    // run first. Those vectors are already packed, whereas the raw samples still include the one
    // without a fix.
    Outputs arr(3);
    NavArraysToLocalFrame(s.data(), s.size(), 10, 20, ref.ecefPos.data(), ref.ecefVel.data(), arr.localPos.data(),
                          arr.localVel.data(), arr.extras.data(), arr.motions.data());
    // The geodetic result is a flat array here, three doubles per sample: element 3 * i
    // corresponds to x and 3 * i + 2 to z of the vector form.
    std::vector<double> times(3, -1), geo(9, -1);
    std::vector<SXyz> pos(3);
    NavSamplesToGeodetic(s.data(), s.size(), times.data(), pos.data(), geo.data());
    for (size_t i = 0; i < 2; ++i)
    {
        for (const Outputs* o : {&dbl, &arr})
        {
            EXPECT_DOUBLE_EQ(o->localVel[i].x, ref.localVel[i].x);
            EXPECT_DOUBLE_EQ(o->localPos[i].z, ref.localPos[i].z);
            EXPECT_DOUBLE_EQ(o->motions[i].heading, ref.motions[i].heading);
            EXPECT_DOUBLE_EQ(o->extras[i].positionAccuracy, ref.extras[i].positionAccuracy);
        }
        EXPECT_DOUBLE_EQ(dbl.times[i], ref.times[i]);
        EXPECT_DOUBLE_EQ(dbl.geodetic[i].z, ref.geodetic[i].z);
        EXPECT_DOUBLE_EQ(times[i], ref.times[i]);
        EXPECT_DOUBLE_EQ(pos[i].x, ref.ecefPos[i].x);
        EXPECT_DOUBLE_EQ(geo[3 * i], ref.geodetic[i].x);
        EXPECT_DOUBLE_EQ(geo[3 * i + 2], ref.geodetic[i].z);
    }
    // The third slot keeps its preset value because just two of the three samples have a fix.
    EXPECT_EQ(times[2], -1);
    EXPECT_EQ(dbl.times[2], -1);
}

TEST(GpsKinematics, TurnRateSignsAndThresholds)
{
    const SXyz north{0, 10, 0};
    const SXyz east{10, 0, 0};
    // Preset to a value that no turn below produces, so that a rate left alone can be recognised.
    double rate = 7;
    north.TurnRate(east, 1.0, rate);
    EXPECT_NEAR(rate, 90, 1e-9); // a right turn is positive
    east.TurnRate(north, 1.0, rate);
    EXPECT_NEAR(rate, -90, 1e-9);
    // The same 90 degree left turn in half the time doubles the rate.
    east.TurnRate(north, 0.5, rate);
    EXPECT_NEAR(rate, -180, 1e-9);

    rate = 7;
    east.TurnRate(north, 0.001, rate); // time step too short
    EXPECT_EQ(rate, 7);
    SXyz{1, 0, 0}.TurnRate(SXyz{0, 1, 0}, 1.0, rate); // product of speeds not above 1
    EXPECT_EQ(rate, 7);

    // Opposite vectors whose cosine rounds just below -1 give 180 deg/s, not NaN.
    const SXyz a{38.42495632985409, 13.498382261231663, 0};
    // The exact reverse of a. Its length puts the product of speeds far above 1, so the call gets
    // past the speed threshold and reaches the arc cosine.
    const SXyz b{-a.x, -a.y, 0};
    a.TurnRate(b, 1.0, rate);
    EXPECT_DOUBLE_EQ(rate, 180);
}

TEST(GpsKinematics, IntervalAccelerations)
{
    // The results go to y (lateral) and z (inline), both in g. The preset 5 in x must survive,
    // since that component is not written.
    SXyz out{5, 5, 5};
    // 10 m/s east to 12 m/s east in 1 s: 2 m/s^2 inline, no lateral.
    SXyz{10, 0, 0}.IntervalAccelerations(SXyz{12, 0, 0}, 1.0, out);
    EXPECT_EQ(out.x, 5);
    EXPECT_NEAR(out.z, 2 / kG, 1e-12);
    EXPECT_NEAR(out.y, 0, 1e-12);
    // A left turn gives a negative lateral acceleration.
    SXyz{10, 0, 0}.IntervalAccelerations(SXyz{10, 1, 0}, 1.0, out);
    EXPECT_LT(out.y, 0);
    // At exactly 2 m/s both are 0.
    SXyz{0, 0, 0}.IntervalAccelerations(SXyz{2, 0, 0}, 1.0, out);
    EXPECT_EQ(out.y, 0);
    EXPECT_EQ(out.z, 0);
    // A zero time step gives 0 rather than infinities; straight up there is no lateral direction.
    SXyz{10, 0, 0}.IntervalAccelerations(SXyz{12, 0, 0}, 0.0, out);
    EXPECT_EQ(out.y, 0);
    EXPECT_EQ(out.z, 0);
    SXyz{0, 0, 3}.IntervalAccelerations(SXyz{0, 0, 4}, 1.0, out);
    EXPECT_EQ(out.y, 0);
    EXPECT_NEAR(out.z, 1 / kG, 1e-12);

    // The velocity points north with norm 10. The 2 m/s^2 along it is inline, and the 1 m/s^2 to
    // the east lies on its right, which counts as positive lateral.
    AccelerationComponents(SXyz{0, 10, 0}, SXyz{1, 2, 0}, 10, 10, out);
    EXPECT_NEAR(out.z, 2 / kG, 1e-12);
    EXPECT_NEAR(out.y, 1 / kG, 1e-12);
}

TEST(GpsKinematics, IntervalVectorsOnACircle)
{
    // 10 m/s turning left by 10 degrees per second, one sample a second.
    const double v = 10;
    // The turn per sample in radians. Samples are 1 s apart, so it is also the angular rate.
    const double w = 10 * geodesy::kDegToRad;
    const size_t n = 5;
    std::vector<double> t(n);
    std::vector<SXyz> vel(n), acc(n);
    std::vector<SGpsMotion> m(n);
    std::vector<SVelocitySampleMs> rec(n);
    for (size_t k = 0; k < n; ++k)
    {
        t[k] = double(k);
        vel[k] = {v * std::cos(w * k), v * std::sin(w * k), 0};
        // The speeds are passed in rather than derived from the velocities, so they must match
        // them.
        m[k].horizontalSpeed = v;
        m[k].speed = v;
        // The mean function reads records that carry their own time in milliseconds, in place of
        // the separate arrays.
        rec[k] = {vel[k].x, vel[k].y, 0, uint32_t(k * 1000)};
        acc[k] = {0, 0, 0};
    }
    std::vector<SXyz> out(n, SXyz{-99, -99, -99});
    ComputeIntervalVectors(t.data(), vel.data(), m.data(), n, out.data());
    // The components refer to the later velocity of each pair. The change from (v, 0) to (v cos w,
    // v sin w) has the part v(1 - cos w) along the later one and v sin w across it, negative for a
    // left turn: about 0.015 g and -0.177 g. Measured along the earlier velocity, the inline part
    // would be negative.
    const double lateral = -v * std::sin(w) / kG;
    const double inline_ = v * (1 - std::cos(w)) / kG;
    // Five samples make four intervals, each stored at the index of its first sample; the last
    // element must keep its -99.
    for (size_t k = 0; k + 1 < n; ++k)
    {
        EXPECT_NEAR(out[k].x, -10, 1e-9);
        EXPECT_NEAR(out[k].y, lateral, 1e-12);
        EXPECT_NEAR(out[k].z, inline_, 1e-12);
    }
    EXPECT_EQ(out[n - 1].x, -99);

    std::vector<SXyz> out2(n, SXyz{-99, -99, -99});
    // Accelerations come from the supplied vectors, here zero, so the lateral part is 0. The turn
    // rate still follows from the velocities and stays at -10.
    ComputeIntervalVectorsFromAccelerations(t.data(), vel.data(), acc.data(), m.data(), n, out2.data());
    EXPECT_NEAR(out2[0].x, -10, 1e-9);
    EXPECT_EQ(out2[0].y, 0);
    EXPECT_EQ(out2[n - 1].x, -99);

    SXyz mean{1, 1, 1};
    // All four intervals are alike, so their mean equals a single interval.
    MeanTurnRateAndAccelerations(rec.data(), int(n), mean);
    EXPECT_NEAR(mean.x, -10, 1e-9);
    EXPECT_NEAR(mean.y, lateral, 1e-12);
    EXPECT_NEAR(mean.z, inline_, 1e-12);

    // One sample writes nothing; fewer than two records give zeros.
    std::vector<SXyz> one(1, SXyz{-99, -99, -99});
    ComputeIntervalVectors(t.data(), vel.data(), m.data(), 1, one.data());
    EXPECT_EQ(one[0].x, -99);
    // Unlike the interval function above, which leaves its output alone, this one overwrites the
    // result with zeros when there is no pair.
    MeanTurnRateAndAccelerations(rec.data(), 1, mean);
    EXPECT_EQ(mean.x, 0);
    EXPECT_EQ(mean.z, 0);
}

TEST(GpsKinematics, MeanTurnRateSkipsPairsPointingTheSameWay)
{
    // Straight-line speed-up: the pair contributes nothing at all, acceleration included.
    const SVelocitySampleMs straight[] = {{10, 0, 0, 0}, {12, 0, 0, 1000}};
    SXyz out;
    MeanTurnRateAndAccelerations(straight, 2, out);
    EXPECT_EQ(out.x, 0);
    EXPECT_EQ(out.z, 0);
    // Reversal whose cosine rounds below -1, and a repeated time: finite results.
    const SVelocitySampleMs reversal[] = {{38.42495632985409, 13.498382261231663, 0, 0},
                                          {-38.42495632985409, -13.498382261231663, 0, 1000},
                                          {38.42495632985409, 13.498382261231663, 0, 1000}};
    MeanTurnRateAndAccelerations(reversal, 3, out);
    EXPECT_DOUBLE_EQ(out.x, 90); // 180 deg/s over the first interval, averaged over two
    EXPECT_TRUE(std::isfinite(out.y));
    EXPECT_TRUE(std::isfinite(out.z));
}

TEST(GpsKinematics, FixTests)
{
    // Runs through every value of the byte; kinds 1 to 4 are the ones that count as a fix.
    for (int kind = 0; kind < 256; ++kind)
    {
        const bool noFix = kind == 0 || kind > 4;
        SGpsRawSample s;
        std::memset(&s, 0, sizeof s);
        s.fixKind = uint8_t(kind);
        SGpsRawSampleDouble d;
        std::memset(&d, 0, sizeof d);
        d.fixKind = uint8_t(kind);
        // The two raw-buffer tests read the kind at bytes 10 and 28. All other bytes are 0, which
        // is itself invalid, so reading the wrong offset would fail for kinds 1 to 4.
        uint8_t r[32] = {};
        r[10] = uint8_t(kind);
        r[28] = uint8_t(kind);
        EXPECT_EQ(IsGpsSampleWithoutFix(s), noFix) << kind;
        EXPECT_EQ(IsGpsRawSampleWithoutFix(d), noFix ? 1 : 0) << kind;
        EXPECT_EQ(IsGpsFixKindInvalid(r), noFix ? 1 : 0) << kind;
        EXPECT_EQ(IsGpsFixKindInvalidAtByte28(r), noFix ? 1 : 0) << kind;
    }
    // The byte at 10 of the message is the byte at 14 of the sample.
    SGpsRawSample s;
    std::memset(&s, 0, sizeof s);
    s.fixKind = 3;
    // The message starts 4 bytes into the sample, so byte 10 of the message lands on fixKind.
    EXPECT_EQ(IsGpsFixKindInvalid(reinterpret_cast<const uint8_t*>(&s) + 4), 0);
}

TEST(GpsKinematics, RawSampleVectorsInMetres)
{
    SGpsRawSample s;
    std::memset(&s, 0, sizeof s);
    // Each axis has its own value and the signs are mixed, so swapped components or a lost sign
    // would show. Raw values are centimetres and are divided by 100.
    s.ecefX = -150;
    s.ecefY = 250;
    s.ecefZ = 1;
    s.ecefVx = 1000;
    s.ecefVy = -1;
    s.ecefVz = 0;
    SXyz p, v;
    s.GetEcefPosition(p);
    s.GetEcefVelocity(v);
    EXPECT_DOUBLE_EQ(p.x, -1.5);
    EXPECT_DOUBLE_EQ(p.y, 2.5);
    EXPECT_DOUBLE_EQ(p.z, 0.01);
    EXPECT_DOUBLE_EQ(v.x, 10);
    EXPECT_DOUBLE_EQ(v.y, -0.01);
    EXPECT_EQ(HorizontalNorm(3, 4), 5);
    // 4 + 9 + 36 is 49, so the norm is exactly 7.
    EXPECT_EQ((SXyz{2, 3, 6}.Norm()), 7);
}
