/*
 * Checks what a trace computes from its fixes: sample rate, reference point, local speed and
 * heading, smoothed accelerations and the derived table. Synthetic circles and straight lines have
 * known answers, v squared over r across the path and v over r for yaw, so results are compared
 * with physics and not with stored output. Records go in through AddRawSample in clock order, and
 * PrepareDerivedData must run before the series are read. The double-precision trace is held
 * against the float one, and oversized grids must be refused before anything is allocated.
 */
#include "kel-lib-streams-db/src/formats/gps/NavSolSamples.h"

#include "kel-lib-streams-db/src/formats/gps/GpsChannels.h"
#include "kel-lib-streams-db/src/formats/gps/tests/gps-fixture.h"
#include "logging/log-setup.h"
#include "logging/log.h"
#include "tests/support/temp-dir.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <gtest/gtest.h>
#include <string>

using gpsfix::Blank;

namespace
{
// Standard gravity in m/s2; accelerations are reported in g, so expected values are divided by it.
constexpr double kG = 9.80665;
// Degrees in one radian, for yaw rates expected in degrees per second.
constexpr double kDeg = 57.29577951308232;

// A failed assertion leaves this helper but not the test that called it, so a test then goes on
// with a shorter trace.
void FeedAll(CGPSSamples& trace, const std::vector<SGpsRawSample>& samples)
{
    for (const SGpsRawSample& s : samples)
        ASSERT_TRUE(trace.AddRawSample(uint64_t{s.timeMs} * 1000, &s)) << s.timeMs;
}

// Samples at the given intervals (ms), each a different solution.
CNavSolSamples* EvenTrace(uint32_t interval, int count)
{
    // The caller owns the trace; the tests below put it straight into a unique_ptr.
    auto* trace = new CNavSolSamples;
    for (int i = 0; i < count; ++i)
    {
        // Clock and GPS time advance together, so no record repeats the one before it and none is
        // dropped as a duplicate.
        const SGpsRawSample s = Blank(1000 + i * interval, 50000 + i * interval);
        trace->AddRawSample(uint64_t{s.timeMs} * 1000, &s);
    }
    return trace;
}

// Minima start high and maxima low, so the first value replaces both. If no sample lies inside the
// margin they stay at 1e9 and -1e9, and the comparisons fail instead of passing on nothing.
struct MotionStats
{
    double minLat = 1e9, maxLat = -1e9, minInline = 1e9, maxInline = -1e9, minYaw = 1e9, maxYaw = -1e9;
};

// Over the samples at least `margin` seconds from both ends.
MotionStats Interior(const CGPSSamples& trace, double margin)
{
    MotionStats m;
    const auto& acc = trace.GetAccelerations();
    const auto& t = trace.GetTimeAxis();
    for (size_t i = 0; i < acc.size(); ++i)
    {
        // The time axis is in microseconds, hence the factor on the margin.
        if (t[i] < t.front() + margin * 1e6 || t[i] > t.back() - margin * 1e6)
            continue;
        // An acceleration element holds the yaw rate in x, the lateral value in y and the inline
        // value in z.
        m.minYaw = std::min(m.minYaw, acc[i].x);
        m.maxYaw = std::max(m.maxYaw, acc[i].x);
        m.minLat = std::min(m.minLat, acc[i].y);
        m.maxLat = std::max(m.maxLat, acc[i].y);
        m.minInline = std::min(m.minInline, acc[i].z);
        m.maxInline = std::max(m.maxInline, acc[i].z);
    }
    return m;
}
} // namespace

// The measured interval is matched to a whole rate, and the acceleration period then comes from
// that rate and not from the interval.
TEST(GpsDerived, SampleRateFromDominantInterval)
{
    struct Case
    {
        uint32_t interval;
        float rate;
        uint32_t period;
    };
    // 98 ms is 10.2 Hz and becomes 10, so its period is 100. 166 and 167 ms both give 6 Hz and
    // 1000 / 6 cut to 166. 300 ms gives 4 Hz, so the period is 250.
    const std::vector<Case> cases = {{100, 10, 100}, {98, 10, 100},   {40, 25, 40},  {50, 20, 50}, {166, 6, 166},
                                     {167, 6, 166},  {1000, 1, 1000}, {125, 8, 125}, {20, 50, 20}, {300, 4, 250}};
    for (const Case& c : cases)
    {
        // Twelve samples make eleven equal intervals, so there is one clear winner.
        std::unique_ptr<CNavSolSamples> trace(EvenTrace(c.interval, 12));
        trace->DetectSampleRate();
        EXPECT_EQ(trace->GetSampleRate(), c.rate) << c.interval;
        EXPECT_EQ(trace->GetAccelerationPeriodMs(), c.period) << c.interval;
    }
    // Fewer than two samples change nothing.
    std::unique_ptr<CNavSolSamples> one(EvenTrace(40, 1));
    one->DetectSampleRate();
    // 10 Hz and 100 ms are the starting values; an interval of 40 ms would have given 25 Hz.
    EXPECT_EQ(one->GetSampleRate(), 10.0f);
    EXPECT_EQ(one->GetAccelerationPeriodMs(), 100u);
}

TEST(GpsDerived, NoFixGivesNoSeries)
{
    CNavSolSamples trace;
    // Kind 5 is accepted into the trace but does not enter the derived series, just like kind 0.
    FeedAll(trace, {Blank(1000, 5000, 0), Blank(1100, 5100, 0), Blank(1200, 5200, 5)});
    trace.PrepareDerivedData();
    EXPECT_TRUE(trace.GetTimeAxis().empty());
    EXPECT_TRUE(trace.GetAccelerations().empty());
    std::vector<SGpsDerivedSample> derived;
    // Asking for the table must not bring back any rows when the series are empty.
    trace.GetDerivedSamples(derived);
    EXPECT_TRUE(derived.empty());
}

// The reference point is the origin of the local frame. If it moved as samples arrive, results
// computed at different times would not share an origin.
TEST(GpsDerived, ReferencePointComputedOnce)
{
    CNavSolSamples trace;
    FeedAll(trace, gpsfix::Trace(1000, 100, 2.0, gpsfix::Straight(20)));
    // Copies the block, since the getter returns a pointer to the stored one and comparing that
    // with itself would prove nothing.
    const SGpsPositionBlock first = *trace.GetReferencePoint();
    EXPECT_NEAR(first.latitude, gpsfix::kLat0, 1e-4);
    EXPECT_NEAR(first.longitude, gpsfix::kLon0, 1e-2);
    // Later samples far away do not move the stored block.
    SGpsRawSample distant = gpsfix::At(9000, gpsfix::kItow0 + 8000, SXyz{5000, 5000, 0}, SXyz{});
    ASSERT_TRUE(trace.AddRawSample(9000000, &distant));
    // Exact equality: the block has to be the stored one, not one computed again with a similar
    // result.
    EXPECT_EQ(trace.GetReferencePoint()->x, first.x);
    EXPECT_EQ(trace.GetReferencePoint()->latitude, first.latitude);
}

TEST(GpsDerived, StraightLineAtConstantSpeed)
{
    CNavSolSamples trace;
    FeedAll(trace, gpsfix::Trace(1000, 100, 30.0, gpsfix::Straight(20)));
    trace.PrepareDerivedData();
    const size_t n = trace.GetAcceptedSamples().size();
    // Each record here has a fix, so the series must match the accepted samples one for one.
    ASSERT_EQ(trace.GetTimeAxis().size(), n);
    ASSERT_EQ(trace.GetAccelerations().size(), n);
    EXPECT_EQ(trace.GetTimeAxis()[0], 1000000u);
    // Seconds come straight from the logger clock: 1000 ms is 1.0, not 0 for the first sample.
    EXPECT_DOUBLE_EQ(trace.GetSeconds()[0], 1.0);
    for (size_t i = 0; i < n; ++i)
    {
        // The track runs due east at 20 m/s, so the heading is 90 and each acceleration is 0
        // within the noise of whole-centimetre records.
        EXPECT_NEAR(trace.GetKinematics()[i].speed, 20.0, 0.01) << i;
        EXPECT_NEAR(trace.GetKinematics()[i].heading, 90.0, 0.05) << i;
        EXPECT_NEAR(trace.GetAccelerations()[i].y, 0.0, 0.005) << i;
        EXPECT_NEAR(trace.GetAccelerations()[i].z, 0.0, 0.005) << i;
        EXPECT_NEAR(trace.GetAccelerations()[i].x, 0.0, 0.05) << i;
    }
    EXPECT_EQ(trace.GetSampleRate(), 10.0f);
}

TEST(GpsDerived, CircleAtConstantSpeed)
{
    // Radius 100 m at 20 m/s: 4 m/s2 across the path and 0.2 rad/s.
    const double lateral = 20.0 * 20.0 / 100.0 / kG;
    // 20 m/s over 100 m is 0.2 rad/s, about 11.46 degrees per second.
    const double yaw = 0.2 * kDeg;
    // 10, 20 and 5 Hz: the result must not depend on how densely the same circle was sampled.
    for (const uint32_t step : {100u, 50u, 200u})
    {
        for (const bool right : {true, false})
        {
            CNavSolSamples trace;
            FeedAll(trace, gpsfix::Trace(1000, step, 40.0, gpsfix::Circle(100, 20, right)));
            trace.PrepareDerivedData();
            // Right turns are positive, for both lateral acceleration and yaw.
            const double sign = right ? 1.0 : -1.0;
            // Leaves out 1.5 s at each end, where the smoothing has neighbours on one side only.
            const MotionStats m = Interior(trace, 1.5);
            const std::string what = std::to_string(step) + (right ? " right" : " left");
            // Holding both the minimum and the maximum to the same value bounds each sample in the
            // interior, not just the average.
            EXPECT_NEAR(m.minLat, sign * lateral, 0.01) << what;
            EXPECT_NEAR(m.maxLat, sign * lateral, 0.01) << what;
            EXPECT_NEAR(m.minYaw, sign * yaw, 0.2) << what;
            EXPECT_NEAR(m.maxYaw, sign * yaw, 0.2) << what;
            // Centimetre velocities make about 1% noise at 20 Hz. The backward difference along a
            // turning path leans slightly forward.
            EXPECT_NEAR(m.minInline, 0.0, 0.012) << what;
            EXPECT_NEAR(m.maxInline, 0.0, 0.012) << what;
        }
    }
}

TEST(GpsDerived, HighLateralValuesStay)
{
    // 3.5 g: reported in the debug log, never removed.
    const double r = 30.0 * 30.0 / (3.5 * kG);
    CNavSolSamples trace;
    FeedAll(trace, gpsfix::Trace(1000, 50, 20.0, gpsfix::Circle(r, 30, true)));
    trace.PrepareDerivedData();
    const MotionStats m = Interior(trace, 1.5);
    // The full 3.5 g must come through, so being listed as an outlier does not clip the value.
    EXPECT_NEAR(m.minLat, 3.5, 0.05);
    EXPECT_NEAR(m.maxLat, 3.5, 0.05);
}

TEST(GpsDerived, OutliersGoToTheDebugLog)
{
    testsupport::TempDir logDir;
    // Turns debug output on. The options file lies in the log's own directory and is written
    // before the log path is set.
    logDir.Write("log-options.txt", "[GLOBAL]\r\ndebug 1\r\n");
    SetLogFilePath((logDir.str() + "gps.log").c_str());
    // 3.5 g across the path is reported; 2 g is not.
    for (const double g : {3.5, 2.0})
    {
        CNavSolSamples trace;
        // The radius follows from v squared over the wanted acceleration: at 30 m/s, 3.5 g needs
        // about 26.2 m and 2 g about 45.9 m.
        FeedAll(trace, gpsfix::Trace(1000, 50, 4.0, gpsfix::Circle(30.0 * 30.0 / (g * kG), 30, true)));
        trace.PrepareDerivedData();
    }
    // Closes the log before it is read, so that buffered lines are in the file.
    ShutdownLogger();
    SetLogFilePath("");
    std::ifstream f(logDir.path() / "gps.log", std::ios::binary);
    std::string line;
    int lateral = 0;
    while (std::getline(f, line))
    {
        // The speed is constant, so nothing along the path may be reported.
        EXPECT_EQ(line.find("OUTLIER Inline"), std::string::npos) << line;
        const size_t at = line.find(" *** OUTLIER Lateral index: ");
        if (at == std::string::npos)
            continue;
        ++lateral;
        EXPECT_NE(line.find("CNavSolSamples::ComputeAccelerations"), std::string::npos) << line;
        EXPECT_NE(line.find(":debug]"), std::string::npos) << line;
        long long index = -1;
        long long time = -1;
        double value = 0;
        // All three numbers must be read, or the checks below would run on the starting values of
        // -1.
        ASSERT_EQ(std::sscanf(line.c_str() + at, " *** OUTLIER Lateral index: %lld time: %lld value: %lf", &index,
                              &time, &value),
                  3)
            << line;
        // The grid of the first trace: 20 Hz from its first sample at 1 s.
        EXPECT_EQ(time, 1000000 + index * 50000) << line;
        // The reporting threshold lies at 3 g, so the 2 g trace cannot produce such a line.
        EXPECT_GT(value, 3.0) << line;
    }
    // Four seconds at 20 Hz give about 80 grid points. More than half must be reported; the ends
    // may fall short because of the smoothing.
    EXPECT_GT(lateral, 40);
    EXPECT_LE(lateral, 80); // the 2 g trace adds none
}

TEST(GpsDerived, AtRestNothingMoves)
{
    CNavSolSamples trace;
    // The position is fixed but the velocity is about 0.14 m/s, as a receiver at rest shows.
    // Without special treatment of low speeds its direction would turn into yaw and lateral
    // values.
    FeedAll(trace, gpsfix::Trace(1000, 100, 10.0, [](double, SXyz& p, SXyz& v) {
                p = SXyz{};
                v = SXyz{0.1, 0.1, 0.0};
            }));
    trace.PrepareDerivedData();
    for (const SXyz& a : trace.GetAccelerations())
    {
        // Compared exactly, because such samples are set to 0 and not merely computed as small.
        EXPECT_EQ(a.x, 0.0);
        EXPECT_EQ(a.y, 0.0);
        EXPECT_EQ(a.z, 0.0);
    }
}

TEST(GpsDerived, ShortTraceHasZeroAccelerations)
{
    // Fewer grid points than the smoothing window: no fit, accelerations 0.
    CNavSolSamples trace;
    // Half a second at 100 ms gives six samples. The motion is a real turn of about 0.4 g, so a 0
    // can only mean that no fit was made.
    FeedAll(trace, gpsfix::Trace(1000, 100, 0.5, gpsfix::Circle(100, 20, true)));
    trace.PrepareDerivedData();
    // The series keeps its full length even without a fit, so it can still be read alongside the
    // time axis.
    ASSERT_EQ(trace.GetAccelerations().size(), 6u);
    for (const SXyz& a : trace.GetAccelerations())
        EXPECT_EQ(a.y, 0.0);
}

TEST(GpsDerived, FindRecordAtTime)
{
    const std::vector<SGpsRawSample> r = {Blank(100, 1), Blank(200, 2), Blank(300, 3), Blank(400, 4)};
    struct Case
    {
        uint64_t timeUs;
        uint32_t itow;
    };
    // The record found is the latest at or before the time: 250000 us lies between 200 and 300 ms
    // and gives the second. Times before the first record give the first, and times after the last
    // give the last.
    for (const Case& c :
         std::vector<Case>{{50000, 1}, {100000, 1}, {250000, 2}, {300000, 3}, {399999, 3}, {400000, 4}, {900000, 4}})
    {
        SGpsRawSample out;
        FindGpsRecordAtTime(r.data(), r.size(), c.timeUs, out);
        EXPECT_EQ(GpsItow(out), c.itow) << c.timeUs;
    }
    // A zero tail: read backwards from the last record with a master clock.
    const std::vector<SGpsRawSample> tail = {Blank(100, 1), Blank(200, 2), Blank(0, 9)};
    SGpsRawSample out;
    // The last record has clock 0 and must not be taken for the end of the trace; 250 ms therefore
    // finds the record at 200 ms.
    FindGpsRecordAtTime(tail.data(), tail.size(), 250000, out);
    EXPECT_EQ(GpsItow(out), 2u);
    FindGpsRecordAtTime(tail.data(), tail.size(), 50000, out);
    EXPECT_EQ(GpsItow(out), 1u);
    // With no records the output is cleared. It still holds the record of the previous call, so
    // leaving it untouched would be noticed.
    FindGpsRecordAtTime(nullptr, 0, 5, out);
    EXPECT_EQ(out.timeMs, 0u);
    EXPECT_EQ(GpsItow(out), 0u);
}

TEST(GpsDerived, ProcessSamplesRegularisesOntoGpsTime)
{
    // Two fixed samples: nothing changes.
    CNavSolSamples two;
    FeedAll(two, {Blank(1000, 5000), Blank(1100, 5100), Blank(1200, 5200, 0)});
    // A rate that no detection here would give, so it shows whether ProcessSamples changed
    // anything.
    two.SetSampleRate(3.0f);
    two.ProcessSamples();
    EXPECT_EQ(two.GetAcceptedSamples().size(), 3u);
    EXPECT_EQ(two.GetSampleRate(), 3.0f);

    // 100 ms of GPS time apart with a jittering logger clock: one record per sample, the same
    // ITOW, master clocks as received, fields on the spline (here linear, so exact).
    CNavSolSamples trace;
    std::vector<SGpsRawSample> samples = gpsfix::Trace(1000, 100, 2.0, gpsfix::Straight(20));
    // Moves each third clock by 7 ms, giving intervals of 107, 93 and 100 ms, while the GPS times
    // stay evenly spaced.
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i].timeMs += (i % 3 == 1) ? 7 : 0;
    FeedAll(trace, samples);
    trace.DetectSampleRate();
    trace.PrepareDerivedData();
    // Makes sure there are series to lose, so that the empty axis checked further down means they
    // were cleared.
    ASSERT_FALSE(trace.GetTimeAxis().empty());
    trace.ProcessSamples();
    const auto& out = trace.GetAcceptedSamples();
    ASSERT_EQ(out.size(), samples.size());
    for (size_t i = 0; i < out.size(); ++i)
    {
        EXPECT_EQ(GpsItow(out[i]), GpsItow(samples[i])) << i;
        EXPECT_EQ(out[i].timeMs, samples[i].timeMs) << i;
        // Spline results are stored as whole centimetres, so rounding may move them by one.
        EXPECT_NEAR(out[i].ecefX, samples[i].ecefX, 1) << i;
        EXPECT_EQ(out[i].satellites, samples[i].satellites) << i;
        EXPECT_EQ(GpsWeek(out[i]), gpsfix::kWeek) << i;
    }
    EXPECT_EQ(trace.GetSampleRate(), 10.0f);
    EXPECT_EQ(trace.GetAccelerationPeriodMs(), 100u);
    // The accepted samples have been replaced, so the series derived from the old ones must go,
    // and so must the mean position.
    EXPECT_TRUE(trace.GetTimeAxis().empty());
    EXPECT_EQ(trace.GetMeanPosition()->x, 0.0);
    // The received records are kept apart from the accepted ones and survive the rebuild in full.
    EXPECT_EQ(trace.GetReceivedSamples().size(), samples.size());
}

// The double trace takes accelerations from successive velocities without a smoothing fit, so even
// a sample near the start has a usable value.
TEST(GpsDerived, DoubleTraceIntervalAccelerations)
{
    CNavSolSamplesDouble trace;
    const std::vector<SGpsRawSample> raw = gpsfix::Trace(1000, 100, 5.0, gpsfix::Circle(100, 20, true));
    for (const SGpsRawSample& s : raw)
    {
        SGpsRawSampleDouble d;
        // Repeats are found by comparing whole records, so bytes that are not set below need a
        // defined value.
        std::memset(&d, 0, sizeof d);
        d.timeMs = static_cast<float>(s.timeMs);
        SetGpsItow(d, GpsItow(s));
        SetGpsWeek(d, GpsWeek(s));
        // Kind 3 passes both fix tests, so each record enters the derived series.
        d.fixKind = 3;
        d.ecefX = s.ecefX;
        d.ecefY = s.ecefY;
        d.ecefZ = s.ecefZ;
        d.ecefVx = s.ecefVx;
        d.ecefVy = s.ecefVy;
        d.ecefVz = s.ecefVz;
        d.satellites = 7;
        ASSERT_TRUE(trace.AddRawSample(uint64_t{s.timeMs} * 1000, &d));
    }
    trace.PrepareDerivedData();
    ASSERT_EQ(trace.GetTimeAxis().size(), raw.size());
    // The second record's 1100 ms comes back in microseconds, unchanged by its stay in a float.
    EXPECT_EQ(trace.GetTimeAxis()[1], 1100000u);
    // Element k describes the step to sample k + 1.
    EXPECT_NEAR(trace.GetAccelerations()[5].y, 20.0 * 20.0 / 100.0 / kG, 0.01);
    std::vector<SGpsDerivedSample> derived;
    trace.GetDerivedSamples(derived);
    EXPECT_EQ(derived.size(), raw.size());
    EXPECT_EQ(derived[0].satellites, 7);
}

// The double trace shares the position blocks, GPS-time reads, derived table and held records
// with the float trace: on the same whole-centimetre fixes both must agree.
TEST(GpsDerived, DoubleTraceAgreesWithFloatTrace)
{
    std::vector<SGpsRawSample> raw = gpsfix::Trace(1000, 100, 2.0, gpsfix::Straight(10));
    // A fix that repeats the last position: the double table leaves it out, the float one not.
    SGpsRawSample still = raw.back();
    // Clock and GPS time both advance, so the record is no byte-for-byte repeat and both traces
    // accept it; only its motion stands still.
    still.timeMs += 100;
    SetGpsItow(still, GpsItow(still) + 100);
    raw.push_back(still);
    CNavSolSamples f;
    CNavSolSamplesDouble d;
    for (const SGpsRawSample& s : raw)
    {
        SGpsRawSampleDouble r;
        std::memset(&r, 0, sizeof r);
        // These clocks are a few thousand milliseconds, which a float holds exactly, so the times
        // can be compared for equality.
        r.timeMs = static_cast<float>(s.timeMs);
        SetGpsItow(r, GpsItow(s));
        SetGpsWeek(r, GpsWeek(s));
        r.fixKind = s.fixKind;
        r.ecefX = s.ecefX;
        r.ecefY = s.ecefY;
        r.ecefZ = s.ecefZ;
        r.ecefVx = s.ecefVx;
        r.ecefVy = s.ecefVy;
        r.ecefVz = s.ecefVz;
        r.positionAccCm = s.positionAccCm;
        r.speedAccCmS = s.speedAccCmS;
        r.satellites = s.satellites;
        // Both traces get the same highest clock for each pair, so their acceptance decisions can
        // be compared as well.
        ASSERT_TRUE(f.AddRawSample(uint64_t{s.timeMs} * 1000, &s));
        ASSERT_TRUE(d.AddRawSample(uint64_t{s.timeMs} * 1000, &r));
    }
    f.ComputeMeanPosition();
    d.ComputeMeanPosition();
    EXPECT_EQ(f.GetFixedSampleCount(), d.GetFixedSampleCount());
    const SGpsPositionBlock* fm = f.GetMeanPosition();
    const SGpsPositionBlock* dm = d.GetMeanPosition();
    EXPECT_DOUBLE_EQ(fm->x, dm->x);
    EXPECT_DOUBLE_EQ(fm->latitude, dm->latitude);
    const SGpsPositionBlock* fr = f.GetReferencePoint();
    const SGpsPositionBlock* dr = d.GetReferencePoint();
    EXPECT_DOUBLE_EQ(fr->x, dr->x);
    EXPECT_DOUBLE_EQ(fr->z, dr->z);
    EXPECT_DOUBLE_EQ(fr->longitude, dr->longitude);
    // Compares the distance between GPS time and logger clock, which each trace works out from its
    // own time type.
    EXPECT_EQ(f.GetGpsTimeOffset(), d.GetGpsTimeOffset());
    std::tm ft{};
    std::tm dt{};
    ASSERT_TRUE(f.GetFirstFixUtcTime(ft));
    ASSERT_TRUE(d.GetFirstFixUtcTime(dt));
    // Turns both calendar times into one number each, so a difference in any of the date or time
    // fields counts.
    EXPECT_EQ(std::mktime(&ft), std::mktime(&dt));
    int16_t fw = 0;
    int16_t dw = 0;
    uint32_t fi = 0;
    uint32_t di = 0;
    f.GetLastWeekAndItow(fw, fi);
    d.GetLastWeekAndItow(dw, di);
    EXPECT_EQ(fw, dw);
    EXPECT_EQ(fi, di);

    std::vector<SGpsDerivedSample> fd;
    std::vector<SGpsDerivedSample> dd;
    f.GetDerivedSamples(fd);
    d.GetDerivedSamples(dd);
    ASSERT_EQ(fd.size(), raw.size());
    // One row fewer than the float table. The record left out is the last, so the rows before it
    // still line up by index.
    ASSERT_EQ(dd.size(), raw.size() - 1);
    for (size_t k = 0; k < dd.size(); ++k)
    {
        EXPECT_EQ(fd[k].masterClockUs, dd[k].masterClockUs);
        EXPECT_EQ(fd[k].gpsTimeMs, dd[k].gpsTimeMs);
        EXPECT_DOUBLE_EQ(fd[k].latitude, dd[k].latitude);
        EXPECT_EQ(fd[k].satellites, dd[k].satellites);
    }

    std::vector<SGpsRawSample> fh;
    std::vector<SGpsRawSample> dh;
    f.ResampleRawSamples(50000, 900000, 1300000, fh);
    d.ResampleRawSamples(50000, 900000, 1300000, dh);
    // 900 to 1300 ms in steps of 50 ms, both ends included, makes nine points; those before 1000
    // ms lie ahead of the first sample.
    ASSERT_EQ(fh.size(), 9u);
    ASSERT_EQ(dh.size(), fh.size());
    for (size_t k = 0; k < fh.size(); ++k)
    {
        EXPECT_EQ(fh[k].timeMs, dh[k].timeMs);
        EXPECT_EQ(GpsItow(fh[k]), GpsItow(dh[k]));
        // The double positions are whole centimetres here, so truncating them on output loses
        // nothing.
        EXPECT_EQ(fh[k].ecefX, dh[k].ecefX);
    }
}

// A single far clock can make a short trace ask for a huge grid. The size has to be worked out
// from the times first, for the trace's own grid and for a requested window.
TEST(GpsDerived, GridsPastTheBoundAreRefusedBeforeTheyAreMade)
{
    // Two seconds at 10 Hz, then one sample seven weeks on: 42 million points of 100 ms.
    constexpr uint32_t kFarMs = 1000 + 49 * 86400000u;
    CNavSolSamples trace;
    FeedAll(trace, gpsfix::Trace(1000, 100, 2.0, gpsfix::Straight(20)));
    SGpsRawSample distant = gpsfix::At(kFarMs, gpsfix::kItow0, SXyz{40, 0, 0}, SXyz{20, 0, 0});
    // 49 days are seven weeks, so week and clock move by the same amount and the record is
    // consistent in itself.
    SetGpsWeek(distant, gpsfix::kWeek + 7);
    // The clock still fits in 32 bits as milliseconds, but not as microseconds, hence the 64-bit
    // product.
    ASSERT_TRUE(trace.AddRawSample(uint64_t{kFarMs} * 1000, &distant));

    trace.PrepareDerivedData();
    // The flag tells a refused grid from a trace without fixes, since both leave the series empty.
    EXPECT_TRUE(trace.DerivedGridTooLarge());
    EXPECT_TRUE(trace.GetTimeAxis().empty() && trace.GetSeconds().empty() && trace.GetAccelerations().empty())
        << "no series without their accelerations";
    std::vector<SGpsDerivedSample> derived;
    trace.GetDerivedSamples(derived);
    EXPECT_TRUE(derived.empty());
    uint64_t points = 7;
    // The largest possible bound does not help, because the limit on the trace's own grid applies
    // first.
    EXPECT_FALSE(trace.CountResampledPoints(100000, 0, 0, ~uint64_t{0}, points)) << "whatever room the caller has";
    EXPECT_EQ(points, 0u);

    // A trace that fits: a window of seven weeks asked of it is refused, its own window is made.
    CNavSolSamples fitting;
    FeedAll(fitting, gpsfix::Trace(1000, 100, 2.0, gpsfix::Straight(20)));
    std::vector<SGpsChannelData<float>> floats;
    std::vector<SGpsChannelData<double>> doubles;
    std::vector<uint64_t> axis;
    // The trace itself is short; it is the requested window that would need millions of points of
    // fill-up.
    fitting.ResampleChannels(100000, 0, uint64_t{kFarMs} * 1000, floats, doubles, axis);
    EXPECT_TRUE(axis.empty());
    // The flag concerns the trace's own grid, so a refused window must not set it.
    EXPECT_FALSE(fitting.DerivedGridTooLarge());
    fitting.ResampleChannels(100000, 0, 0, floats, doubles, axis);
    // Two seconds in steps of 100 ms give 21 points, so the refusal before has not spoiled the
    // trace or the lists.
    EXPECT_EQ(axis.size(), 21u);

    // Regularising GPS times that lie 45 days apart leaves the samples as they are.
    CNavSolSamples wild;
    FeedAll(wild, {gpsfix::Blank(1000, 1000), gpsfix::Blank(1100, 1100), gpsfix::Blank(1200, 3900001100u)});
    // From 1100 to 3900001100 ms is about 45 days of GPS time, although the clocks are 100 ms
    // apart; a regular grid over it would have some 39 million records.
    wild.ProcessSamples();
    ASSERT_EQ(wild.GetAcceptedSamples().size(), 3u);
    // The odd GPS time is still there, which shows that the samples were left alone and not partly
    // rewritten.
    EXPECT_EQ(GpsItow(wild.GetAcceptedSamples()[2]), 3900001100u);
}
