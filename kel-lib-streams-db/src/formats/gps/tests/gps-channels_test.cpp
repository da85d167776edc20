/*
 * Checks how a navigation trace is turned into evenly spaced channel values, and the channel
 * descriptions those values are filed under. Tests build a trace from synthetic motion or
 * hand-made records, resample it into float lists, double lists and a common time axis, and
 * compare values with figures worked out from the motion. The lists are appended to, so a test
 * that reuses them depends on its earlier calls. Point counts matter as much as values, since a
 * caller reserves room from CountResampledPoints before ResampleChannels fills it.
 */
#include "kel-lib-streams-db/src/formats/gps/GpsChannels.h"
#include "kel-lib-streams-db/src/formats/gps/NavSolSamples.h"

#include "kel-lib-streams-db/src/formats/gps/tests/gps-fixture.h"

#include <cmath>
#include <gtest/gtest.h>
#include <memory>

using gpsfix::Blank;

namespace
{
// The three outputs of ResampleChannels, kept together because they grow in step. They start empty
// and the first successful call gives them their channels; passing the same object again appends.
struct Lists
{
    std::vector<SGpsChannelData<float>> floats;
    std::vector<SGpsChannelData<double>> doubles;
    std::vector<uint64_t> axis;
};

// Feeds each record with its own time as the highest clock, so none can lie past the clock limit.
// A refused record is reported with its time, and the trace is still returned.
std::unique_ptr<CNavSolSamples> TraceOf(const std::vector<SGpsRawSample>& samples)
{
    auto trace = std::make_unique<CNavSolSamples>();
    for (const SGpsRawSample& s : samples)
        EXPECT_TRUE(trace->AddRawSample(uint64_t{s.timeMs} * 1000, &s)) << s.timeMs;
    return trace;
}

// A sample whose velocity points at `headingDeg` (0 north, 90 east).
SGpsRawSample Heading(uint32_t mclk, double headingDeg)
{
    // Degrees to radians, for the sine and cosine below.
    const double a = headingDeg / 57.29577951308232;
    // East is x and takes the sine, north is y and takes the cosine: 0 degrees gives (0, 10, 0)
    // and 90 gives (10, 0, 0). The GPS time advances with the clock.
    return gpsfix::At(mclk, gpsfix::kItow0 + mclk, SXyz{}, SXyz{10 * std::sin(a), 10 * std::cos(a), 0});
}
} // namespace

// Pins the fixed table of channels: its order, units, offsets and ids, and what each lookup
// returns for something it does not know.
TEST(GpsChannelRegistry, LookupAndRows)
{
    const std::vector<SGpsChannelDesc>& all = GetPredefinedChannels();
    // Stops the test on a wrong size, because the lines below index up to 14.
    ASSERT_EQ(all.size(), 15u);
    EXPECT_EQ(all[0].name, L"GPS Masterclock");
    EXPECT_TRUE(all[0].unit.empty());
    EXPECT_EQ(all[0].valueSize, 8u);
    EXPECT_EQ(all[14].name, L"GPS Longitude");

    const SGpsChannelDesc* speed = FindPredefinedChannel(L"GPS Speed");
    ASSERT_NE(speed, nullptr);
    EXPECT_EQ(speed->unit, L"m/s");
    EXPECT_EQ(speed->valueOffset, 36u);
    EXPECT_EQ(speed->fid, 0xA8010u);
    // Names are matched with their case; an unknown name gives a null pointer.
    EXPECT_EQ(FindPredefinedChannel(L"gps speed"), nullptr);
    const SGpsChannelDesc* nsat = FindPredefinedChannel(L"GPS Nsat");
    ASSERT_NE(nsat, nullptr);
    EXPECT_EQ(nsat->flags, 0x200u);
    EXPECT_EQ(nsat->dataType, 5);
    EXPECT_EQ(nsat->valueKind, 2);
    EXPECT_EQ(FindPredefinedChannel(L"GPS LatAcc")->flags, 0u);
    // The resampled accuracies are metres and metres per second.
    EXPECT_EQ(FindPredefinedChannel(L"GPS PosAccuracy")->unit, L"m");
    EXPECT_EQ(FindPredefinedChannel(L"GPS SpdAccuracy")->unit, L"m/s");
    EXPECT_EQ(FindPredefinedChannel(L"GPS Latitude")->valueKind, 1);

    const SGpsChannelDesc* mono = FindPredefinedChannel(L"GPS Monotonic Time");
    ASSERT_NE(mono, nullptr);
    const std::wstring& noSpaces = mono->GetNameNoSpaces();
    EXPECT_EQ(noSpaces, L"GPS_Monotonic_Time");
    // Both calls return the same object, so the form without spaces is stored in the descriptor
    // and a reference to it stays usable.
    EXPECT_EQ(&mono->GetNameNoSpaces(), &noSpaces);

    // The id lookup returns each name as it is listed, some with underscores and some with spaces.
    // An unknown id gives an empty string.
    EXPECT_EQ(GetGpsChannelNameByFid(0xA9989), L"GPS_FreqAccuracy");
    EXPECT_EQ(GetGpsChannelNameByFid(0xA8684), L"GPS Heading");
    EXPECT_EQ(GetGpsChannelNameByFid(0x12345), L"");
    EXPECT_STREQ(GetGpsFloatChannelName(10), "GPS Radius");
    // Indexes past the end or below 0 give an empty string, not null, so the result can be printed
    // directly.
    EXPECT_STREQ(GetGpsFloatChannelName(11), "");
    EXPECT_STREQ(GetGpsDoubleChannelName(-1), "");
}

// The name without spaces is built on request and kept. Assigning a new name has to empty that
// copy, or GetNameNoSpaces would go on returning the old one.
TEST(GpsChannelRegistry, DescriptorNames)
{
    SGpsChannelDesc d;
    InitGpsChannelDescriptor(d);
    EXPECT_EQ(d.dataType, 6);
    EXPECT_EQ(d.valueSize, 4u);
    // Set directly, without AssignNameClearText; this works because no name without spaces has
    // been built yet.
    d.name = L"GPS Speed";
    EXPECT_EQ(d.GetNameNoSpaces(), L"GPS_Speed");
    AssignNameClearText(d, L"GPS Speed");
    EXPECT_TRUE(d.nameNoSpaces.empty());
    EXPECT_EQ(d.GetNameNoSpaces(), L"GPS_Speed");
    // The source is the descriptor's own name, so the assignment must not destroy the text before
    // it has copied it.
    AssignNameClearText(d, d.name);
    EXPECT_EQ(d.name, L"GPS Speed");
    EXPECT_TRUE(d.nameNoSpaces.empty());
    DestroyGpsChannelDescriptor(d);
    EXPECT_TRUE(d.name.empty());
}

// Empty lists are given 13 float and 2 double channels. The last two float slots have no
// description and keep ranges of 0.
TEST(GpsChannelLists, DescriptorsAndRanges)
{
    Lists l;
    BuildGpsChannelDescriptors(nullptr, l.floats, l.doubles);
    ASSERT_EQ(l.floats.size(), 13u);
    ASSERT_EQ(l.doubles.size(), 2u);
    EXPECT_EQ(l.floats[kGpsSpeed].desc, FindPredefinedChannel(L"GPS Speed"));
    EXPECT_EQ(l.floats[kGpsSpeed].rangeHigh, 320.0f);
    EXPECT_EQ(l.floats[kGpsRadius].rangeLow, -10000.0f);
    EXPECT_EQ(l.floats[11].desc, nullptr);
    EXPECT_EQ(l.floats[12].rangeHigh, 0.0f);
    EXPECT_EQ(l.doubles[kGpsLongitude].rangeLow, -180.0);
    // The extremes start the wrong way round, so the first value stored replaces both of them.
    EXPECT_EQ(l.floats[kGpsSpeed].minValue, std::numeric_limits<float>::max());
    EXPECT_EQ(l.floats[kGpsSpeed].maxValue, std::numeric_limits<float>::lowest());

    // Lists of other sizes stay as they are.
    std::vector<SGpsChannelData<float>> floats(3);
    std::vector<SGpsChannelData<double>> doubles;
    BuildGpsChannelDescriptors(nullptr, floats, doubles);
    // Three float entries match neither an empty list nor a full one, so the double list is left
    // alone as well.
    EXPECT_EQ(floats.size(), 3u);
    EXPECT_TRUE(doubles.empty());
    EXPECT_EQ(floats[0].desc, nullptr);
}

TEST(GpsResample, GridOverACoveredWindow)
{
    // 20 Hz straight at 20 m/s over exactly the 60 s window, at 10 Hz: 601 points.
    auto trace = TraceOf(gpsfix::Trace(1000, 50, 60.0, gpsfix::Straight(20)));
    Lists l;
    const uint64_t start = 1000000;
    // 60000000 / 100000 is 600 steps; with both ends on the grid that makes 601 points.
    trace->ResampleChannels(100000, start, start + 60000000, l.floats, l.doubles, l.axis);
    ASSERT_EQ(l.axis.size(), 601u);
    for (size_t k = 0; k < l.axis.size(); ++k)
        ASSERT_EQ(l.axis[k], start + k * 100000) << k;
    for (int c = 0; c < kGpsFloatChannelsUsed; ++c)
        ASSERT_EQ(l.floats[c].values.size(), 601u) << c;
    // Slot 11 is beyond the channels in use, so it gets no values while the others are filled.
    EXPECT_TRUE(l.floats[11].values.empty());
    EXPECT_EQ(l.doubles[kGpsLatitude].values.size(), 601u);
    for (float v : l.floats[kGpsSpeed].values)
        EXPECT_NEAR(v, 20.0f, 0.02f);
    // A straight line has no turn radius, and 10000 stands for it.
    EXPECT_EQ(l.floats[kGpsRadius].values[300], 10000.0f);
    EXPECT_EQ(l.floats[kGpsNsat].values[10], 9.0f);
    // Accuracies are stored in centimetres and centimetres per second and leave as metres: 150 cm
    // becomes 1.5.
    EXPECT_NEAR(l.floats[kGpsPosAccuracy].values[10], 1.5f, 1e-6f);
    EXPECT_NEAR(l.floats[kGpsSpdAccuracy].values[10], 0.4f, 1e-6f);
    EXPECT_LE(l.floats[kGpsSpeed].minValue, l.floats[kGpsSpeed].maxValue);
    // The track runs east, so longitude must spread; speed is constant and its extremes may
    // coincide.
    EXPECT_LT(l.doubles[kGpsLongitude].minValue, l.doubles[kGpsLongitude].maxValue);

    // Between two samples: the straight line between them.
    Lists half;
    // Samples are 50 ms apart, so a start 25 ms in falls midway between samples 0 and 1. The next
    // point, at 125 ms, is midway between samples 2 and 3.
    trace->ResampleChannels(100000, start + 25000, start + 1025000, half.floats, half.doubles, half.axis);
    const auto& geo = trace->GetGeodetic();
    EXPECT_NEAR(half.doubles[kGpsLongitude].values[0], (geo[0].y + geo[1].y) / 2, 1e-12);
    EXPECT_NEAR(half.doubles[kGpsLatitude].values[1], (geo[2].x + geo[3].x) / 2, 1e-12);
}

// Covers a window wider than the trace on both sides, and two traces joined into one set of lists.
TEST(GpsResample, WindowEdgesAndFillUp)
{
    // The trace covers 1 s .. 51 s; the window 0 .. 60 s.
    auto trace = TraceOf(gpsfix::Trace(1000, 100, 50.0, gpsfix::Straight(20)));
    Lists l;
    trace->ResampleChannels(100000, 0, 60000000, l.floats, l.doubles, l.axis);
    // Before the first sample: its values unchanged.
    const double firstLon = trace->GetGeodetic()[0].y;
    for (size_t k = 0; k <= 10; ++k)
        EXPECT_EQ(l.doubles[kGpsLongitude].values[k], firstLon) << k;
    // The grid runs to the last sample (51 s), then the last values fill up to 600 points.
    ASSERT_EQ(l.axis.size(), 600u);
    // 510 steps of 100 ms from 0 reach 51 s, the time of the last sample.
    EXPECT_EQ(l.axis[510], 51000000u);
    // The fill-up stops one step before the window's end. A point at 60 s would appear twice once
    // the next window, which starts there, is appended.
    EXPECT_EQ(l.axis[599], 59900000u);
    const double lastLon = l.doubles[kGpsLongitude].values[510];
    EXPECT_EQ(l.doubles[kGpsLongitude].values[599], lastLon);
    EXPECT_EQ(l.doubles[kGpsLongitude].maxValue,
              *std::max_element(l.doubles[kGpsLongitude].values.begin(), l.doubles[kGpsLongitude].values.end()));

    // A second file of the session appends its own points, fill-up included.
    auto second = TraceOf(gpsfix::Trace(61000, 100, 50.0, gpsfix::Straight(20)));
    // Receives the lists already holding 600 points. Its trace starts at 61 s, so the points from
    // 60 s on repeat its first values.
    second->ResampleChannels(100000, 60000000, 120000000, l.floats, l.doubles, l.axis);
    EXPECT_EQ(l.axis.size(), 1200u);
    EXPECT_EQ(l.floats[kGpsSpeed].values.size(), 1200u);
    EXPECT_EQ(l.doubles[kGpsLatitude].values.size(), 1200u);
    // Follows 59.9 s at index 599 with neither a gap nor a repeated time.
    EXPECT_EQ(l.axis[600], 60000000u);
    EXPECT_EQ(l.axis[1199], 119900000u);
}

TEST(GpsResample, OwnWindowAndRefusedWindows)
{
    auto trace = TraceOf(gpsfix::Trace(1000, 100, 10.0, gpsfix::Straight(20)));
    Lists l;
    // Start and end both 0 ask for the trace's own range, 1 s to 11 s: 100 steps and 101 points.
    trace->ResampleChannels(100000, 0, 0, l.floats, l.doubles, l.axis);
    ASSERT_EQ(l.axis.size(), 101u);
    EXPECT_EQ(l.axis.front(), 1000000u);
    EXPECT_EQ(l.axis.back(), 11000000u);

    // End before start, a period of 0: nothing appended.
    Lists none;
    trace->ResampleChannels(100000, 5000000, 4000000, none.floats, none.doubles, none.axis);
    trace->ResampleChannels(0, 0, 0, none.floats, none.doubles, none.axis);
    EXPECT_TRUE(none.axis.empty());
    // A refused call may leave the lists empty or set up without values; either is accepted.
    EXPECT_TRUE(none.floats.empty() || none.floats[kGpsSpeed].values.empty());

    // A single sample with a fix, or none: nothing.
    auto one = TraceOf({Blank(1000, 5000), Blank(1100, 5100, 0)});
    Lists single;
    // The second record has no fix, which leaves one usable sample and no interval to interpolate
    // over.
    one->ResampleChannels(100000, 0, 10000000, single.floats, single.doubles, single.axis);
    EXPECT_TRUE(single.axis.empty());
    auto noFix = TraceOf({Blank(1000, 5000, 0), Blank(1100, 5100, 0)});
    noFix->ResampleChannels(100000, 0, 10000000, single.floats, single.doubles, single.axis);
    EXPECT_TRUE(single.axis.empty());
    EXPECT_TRUE(single.floats.empty() || single.floats[kGpsSpeed].values.empty());

    // Lists of a wrong size receive nothing.
    Lists wrong;
    // Four entries are neither an empty list nor a full one, so the call must not touch the axis
    // either.
    wrong.floats.resize(4);
    trace->ResampleChannels(100000, 0, 0, wrong.floats, wrong.doubles, wrong.axis);
    EXPECT_TRUE(wrong.axis.empty());
}

// Callers reserve room from the count, so it has to equal what ResampleChannels then appends, for
// each kind of window.
TEST(GpsResample, CountedPointsAreThoseAppended)
{
    // The trace covers 1 s .. 11 s at 10 Hz.
    auto trace = TraceOf(gpsfix::Trace(1000, 100, 10.0, gpsfix::Straight(20)));
    struct Case
    {
        uint64_t period, start, end, points;
        const char* name;
    };
    // The fill-up leaves the window's end out, while a walk to the last sample includes that
    // sample's time. So 0 to 12 s gives 120 points, but 0 to 5 s runs on to 11 s and gives 111.
    // From 3.05 s the last point not past 11 s is 10.95 s, which makes 80.
    const Case cases[] = {
        {100000, 0, 12000000, 120, "window round the trace: fill-up to the window"},
        {100000, 0, 5000000, 111, "trace past the window's end: the walk to its last sample"},
        {50000, 0, 11000000, 221, "20 Hz, the window ending on the last sample"},
        {100000, 3050000, 6000000, 80, "window inside the trace, off its sample times"},
        {100000, 20000000, 25000000, 50, "window after the trace: the last values only"},
        {100000, 0, 0, 101, "the trace's own range"},
        {100000, 5000000, 4000000, 0, "end before start"},
        {0, 0, 10000000, 0, "no period"},
    };
    for (const Case& c : cases)
    {
        // A value no case expects, so a call that leaves the count unwritten is noticed even where
        // 0 is right.
        uint64_t points = 7;
        // A refused window is not a failure here: the call returns true with a count of 0. False
        // is kept for a count past the bound, and 1000 is above all the rows.
        ASSERT_TRUE(trace->CountResampledPoints(c.period, c.start, c.end, 1000, points)) << c.name;
        EXPECT_EQ(points, c.points) << c.name;
        Lists l;
        trace->ResampleChannels(c.period, c.start, c.end, l.floats, l.doubles, l.axis);
        EXPECT_EQ(l.axis.size(), points) << c.name;
        // Equal capacity shows that the axis was reserved from the exact count and did not grow by
        // doubling.
        EXPECT_EQ(l.axis.capacity(), points) << c.name << ": reserved once, exactly";
    }

    // The derivation's own grid (1 s .. 11 s at 100 ms) is checked before it is made.
    auto fresh = TraceOf(gpsfix::Trace(1000, 100, 10.0, gpsfix::Straight(20)));
    uint64_t points = 7;
    // The trace's own grid has 101 points and the bound is 50, so the call fails, sets the count
    // to 0 and derives nothing.
    EXPECT_FALSE(fresh->CountResampledPoints(100000, 0, 12000000, 50, points));
    EXPECT_EQ(points, 0u);
    EXPECT_TRUE(fresh->GetTimeAxis().empty()) << "nothing derived";
}

// Two samples on either side of south, with accuracies above the channel limits.
TEST(GpsResample, AccuraciesClampedHeadingPlain)
{
    SGpsRawSample a = Heading(1000, 179);
    SGpsRawSample b = Heading(2000, -179);
    // 3500 cm is 35 m and 1200 cm/s is 12 m/s, so the channels must show their limits of 20 and
    // 10.
    a.positionAccCm = 3500;
    a.speedAccCmS = 1200;
    b.positionAccCm = 3500;
    b.speedAccCmS = 1200;
    auto trace = TraceOf({a, b});
    Lists l;
    // One second in steps of 500 ms: the first sample, the midpoint and the second sample.
    trace->ResampleChannels(500000, 1000000, 2000000, l.floats, l.doubles, l.axis);
    ASSERT_EQ(l.axis.size(), 3u);
    // Centimetre velocities put the headings within a few hundredths of a degree of +-179.
    const double h0 = trace->GetKinematics()[0].heading;
    const double h1 = trace->GetKinematics()[1].heading;
    EXPECT_NEAR(h0, 179.0, 0.05);
    EXPECT_NEAR(h1, -179.0, 0.05);
    EXPECT_NEAR(l.floats[kGpsHeading].values[0], h0, 1e-4);
    // Headings are interpolated as plain numbers, so halfway between 179 and -179 lies near 0 and
    // not 180.
    EXPECT_NEAR(l.floats[kGpsHeading].values[1], (h0 + h1) / 2, 1e-4);
    EXPECT_NEAR(l.floats[kGpsHeading].values[2], h1, 1e-4);
    EXPECT_EQ(l.floats[kGpsPosAccuracy].values[1], 20.0f);
    EXPECT_EQ(l.floats[kGpsSpdAccuracy].values[1], 10.0f);
}

TEST(GpsResample, RadiusOfACircle)
{
    // 100 m at 20 m/s. The deg/s -> rad/s factor is there even though nothing has built the
    // units profile in this process.
    auto trace = TraceOf(gpsfix::Trace(1000, 100, 40.0, gpsfix::Circle(100, 20, true)));
    Lists l;
    trace->ResampleChannels(100000, 0, 0, l.floats, l.doubles, l.axis);
    const auto& radius = l.floats[kGpsRadius].values;
    ASSERT_GT(radius.size(), 300u);
    // Leaves out 20 points, 2 s, at each end, where the smoothing has fewer neighbours to work
    // with.
    for (size_t k = 20; k + 20 < radius.size(); ++k)
        EXPECT_NEAR(radius[k], 100.0f, 2.0f) << k;
    // 20 m/s on a 100 m radius is 4 m/s2 or about 0.408 g, and 0.2 rad/s or about 11.46 deg/s; the
    // bounds lie just below.
    EXPECT_GT(l.floats[kGpsLatAcc].values[200], 0.4f);
    EXPECT_GT(l.floats[kGpsGyro].values[200], 11.0f);

    std::vector<SGpsDerivedSample> derived;
    trace->GetDerivedSamples(derived);
    ASSERT_EQ(derived.size(), trace->GetAcceptedSamples().size());
    EXPECT_NEAR(derived[200].radius, 100.0f, 2.0f);
    // Sample 200 at 100 ms steps from 1000 ms is at 21000 ms.
    EXPECT_EQ(derived[200].masterClockUs, 21000000u);
    // Whole weeks of 604800000 ms plus the time in the week, in 64 bits since week 2000 alone
    // exceeds 32. The fixture's first time belongs to clock 1000, hence 20000 and not 21000.
    EXPECT_EQ(derived[200].gpsTimeMs, 2000ull * 604800000ull + gpsfix::kItow0 + 20000);
    // The derived table keeps the position accuracy in centimetres, while the channel gives
    // metres; the speed accuracy is in metres per second in both.
    EXPECT_NEAR(derived[200].positionAccuracy, 150.0f, 1e-3f);
    EXPECT_EQ(derived[200].positionAccuracy2, derived[200].positionAccuracy);
    EXPECT_NEAR(derived[200].speedAccuracy, 0.4f, 1e-6f);
    EXPECT_EQ(derived[200].heading2, derived[200].heading);
    EXPECT_EQ(derived[200].satellites, 9);
}

// The radius is speed over yaw rate, so it needs a ceiling for a yaw of 0 and a floor for very
// tight turns.
TEST(GpsResample, RadiusLimits)
{
    // Straight: yaw 0 gives 10000 in both the table and the grid.
    auto trace = TraceOf(gpsfix::Trace(1000, 100, 5.0, gpsfix::Straight(10)));
    std::vector<SGpsDerivedSample> derived;
    trace->GetDerivedSamples(derived);
    for (const SGpsDerivedSample& d : derived)
        EXPECT_EQ(d.radius, 10000.0f);
    Lists straight;
    trace->ResampleChannels(100000, 0, 0, straight.floats, straight.doubles, straight.axis);
    for (float r : straight.floats[kGpsRadius].values)
        EXPECT_EQ(r, 10000.0f);

    // 10 m/s at about 57.3 deg/s is a 10 m turn; a turn tighter than 1 m is held at 1 m.
    struct Case
    {
        double radius, speed, expected, tolerance;
    };
    // 1.2 m/s on 0.8 m turns at 1.5 rad/s and would give 0.8, so the result is the floor of 1
    // exactly and the tolerance can be 0.
    for (const Case& c : {Case{10, 10, 10, 0.3}, Case{0.8, 1.2, 1, 0}})
    {
        auto turning = TraceOf(gpsfix::Trace(1000, 100, 30.0, gpsfix::Circle(c.radius, c.speed, false)));
        Lists l;
        turning->ResampleChannels(100000, 0, 0, l.floats, l.doubles, l.axis);
        const auto& radius = l.floats[kGpsRadius].values;
        ASSERT_GT(radius.size(), 250u);
        for (size_t k = 20; k + 20 < radius.size(); ++k)
            EXPECT_NEAR(radius[k], c.expected, c.tolerance) << c.radius << " " << k;
    }
}

// Raw records are not interpolated: each grid point repeats the latest sample at or before it
// under the grid's own time.
TEST(GpsResample, RawSamplesHeld)
{
    auto trace = TraceOf({Blank(1000, 5000), Blank(1200, 5200), Blank(1400, 5400), Blank(1600, 5600)});
    std::vector<SGpsRawSample> out;
    trace->ResampleRawSamples(100000, 800000, 1600000, out);
    // 800 and 900 before the first sample (zero records), then held samples while two remain after.
    ASSERT_EQ(out.size(), 6u);
    EXPECT_EQ(out[0].timeMs, 800u);
    EXPECT_EQ(GpsItow(out[0]), 0u);
    EXPECT_EQ(out[2].timeMs, 1000u);
    EXPECT_EQ(GpsItow(out[2]), 5000u);
    EXPECT_EQ(out[3].timeMs, 1100u);
    EXPECT_EQ(GpsItow(out[3]), 5000u);
    // The point at 1300 ms still holds the sample of 1200 ms.
    EXPECT_EQ(GpsItow(out[5]), 5200u);
    // A period of 0 and an empty trace give nothing.
    std::vector<SGpsRawSample> none;
    trace->ResampleRawSamples(0, 800000, 1600000, none);
    CNavSolSamples empty;
    // Uses the same output as the call before, so one check covers both refusals.
    empty.ResampleRawSamples(100000, 0, 1000000, none);
    EXPECT_TRUE(none.empty());
}
