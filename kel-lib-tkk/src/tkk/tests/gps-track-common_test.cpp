#include "kel-lib-tkk/src/tkk/gps-track-common/gps-track-common.h"

#include "kel-lib-funzioni/src/geodesy.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
std::vector<int32_t> Keys(const CodeNames& map)
{
    std::vector<int32_t> keys;
    for (const auto& [code, name] : map)
    {
        EXPECT_FALSE(name.empty()) << code;
        keys.push_back(code);
    }
    return keys;
}

// A straight route east along y = 0, a point every `spacing` metres, one second apart.
struct Timed
{
    Route route;
    std::vector<uint64_t> times;
};
Timed Straight(size_t points, double spacing)
{
    Timed t;
    for (size_t i = 0; i < points; ++i)
    {
        t.route.emplace_back(static_cast<double>(i) * spacing, 0.0);
        t.times.push_back(i * 1'000'000);
    }
    return t;
}

std::vector<uint64_t> PassagesAt(const Timed& t, SPto point)
{
    std::vector<uint64_t> out;
    PassageTimesOnRoute(t.route, t.times, point, out);
    return out;
}

// A 20 m by 30 m loop driven twice anticlockwise, crossing x = 0 eastwards on its south side at
// 11 s, and again half way along a segment timed from `second` seconds on.
Timed LoopTwice(uint64_t second)
{
    Timed t;
    t.route = {{-10, 0}, {10, 0}, {10, 30}, {-10, 30}, {-10, 0}, {10, 0}};
    t.times = {10'000'000, 12'000'000, 13'000'000, 14'000'000, second * 1'000'000, (second + 2) * 1'000'000};
    return t;
}
const SSegment kGate({0, -5}, {0, 5});

SGpsRawSample SampleAt(uint32_t timeMs, double latitude, double longitude, uint8_t fixKind)
{
    SGpsRawSample s{};
    s.timeMs = timeMs;
    s.fixKind = fixKind;
    GeodeticToEcefCm(latitude, longitude, 0.0, s.ecefX, s.ecefY, s.ecefZ);
    return s;
}
} // namespace

TEST(GpsTracksDatiComuni, MapsHoldEveryNamedCodeOnce)
{
    const IGpsTracksDatiComuni& common = GetGpsTracksDatiComuni();
    EXPECT_EQ(&common, &GetGpsTracksDatiComuni());
    EXPECT_EQ(Keys(common.GetSurfaceNames()), (std::vector<int32_t>{1, 2, 4, 8, 16}));
    EXPECT_EQ(Keys(common.GetTrackTypeNames()), (std::vector<int32_t>{1, 2, 3, 5, 6, 7, 8, 9, 10, 11, 12}))
        << "type 4 has no name";
    EXPECT_EQ(common.GetSourceNames(), (CodeNames{{1, L"Scr"}, {2, L"Mag"}}));
    EXPECT_EQ(Keys(common.GetOvalLengthNames()).size(), 23u);
    EXPECT_EQ(Keys(common.GetDragStripLengthNames()),
              (std::vector<int32_t>{1005840, 1524000, 2011680, 3048000, 4023361}));
    for (const CodeNames* lengths : {&common.GetOvalLengthNames(), &common.GetDragStripLengthNames()})
    {
        EXPECT_EQ(lengths->at(2011680), L"1/8 mi");
        EXPECT_EQ(lengths->at(4023361), L"1/4 mi");
    }
    EXPECT_EQ(common.GetOvalLengthNames().count(1005840), 0u) << "a drag-strip length only";
}

TEST(PassageTimes, AcceptedOnceEnoughRouteLiesBehind)
{
    struct Case
    {
        double spacing, x;
        std::vector<uint64_t> times;
    };
    const Case cases[] = {
        // 1 m apart: 99 segments behind are too few, 100 are enough.
        {1.0, 99.5, {}},
        {1.0, 100.25, {100'250'000}},
        // 2 m apart: 4 m² a segment, so 25 segments suffice.
        {2.0, 49.0, {}},
        {2.0, 51.0, {25'500'000}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PassagesAt(Straight(300, c.spacing), {c.x, 0.5}), c.times) << c.spacing << " m at " << c.x;
}

TEST(PassageTimes, EachLapPassesOnce)
{
    // A circle of radius 50 m, about 1 m between points, driven three times from angle 0; the
    // point lies half way round.
    Timed t;
    const double r = 50.0, step = 1.0 / r;
    const size_t perLap = static_cast<size_t>(2 * 3.141592653589793 / step);
    for (size_t i = 0; i < 3 * perLap; ++i)
    {
        const double a = static_cast<double>(i) * step;
        t.route.emplace_back(r * std::cos(a), r * std::sin(a));
        t.times.push_back(i * 100'000);
    }
    const std::vector<uint64_t> times = PassagesAt(t, {-r, 0.0});
    ASSERT_EQ(times.size(), 3u);
    for (size_t lap = 0; lap < 3; ++lap)
        EXPECT_NEAR(static_cast<double>(times[lap]), (static_cast<double>(lap) + 0.5) * 2 * 3.141592653589793 * r * 1e5,
                    2e5)
            << lap;
}

TEST(PassageTimes, ADecreasingPairGivesATimeBetweenItsTwo)
{
    Timed t = Straight(300, 1.0);
    t.times[151] = 100'000'000;
    EXPECT_EQ(PassagesAt(t, {150.25, 0.0}), (std::vector<uint64_t>{137'500'000}));

    // Times missing for the end of the route: the points without one are left out.
    Timed shortTimes = Straight(300, 1.0);
    shortTimes.times.resize(150);
    EXPECT_TRUE(PassagesAt(shortTimes, {200.5, 0.0}).empty());
    EXPECT_EQ(PassagesAt(shortTimes, {120.5, 0.0}), (std::vector<uint64_t>{120'500'000}));
}

TEST(PassageTimes, FromGpsSamplesWithAFix)
{
    // 1 m apart eastwards from 45 N 9 E, 100 ms apart; a sample without a fix far off in between.
    std::vector<SGpsRawSample> samples;
    for (uint32_t i = 0; i < 300; ++i)
    {
        double latitude = 0, longitude = 0;
        LocalXYToLatLon(static_cast<double>(i), 0.0, 45.0, 9.0, latitude, longitude);
        samples.push_back(SampleAt(i * 100, latitude, longitude, 3));
        if (i == 50)
            samples.push_back(SampleAt(i * 100 + 50, 46.0, 10.0, 0));
    }
    double latitude = 0, longitude = 0;
    LocalXYToLatLon(150.4, 0.0, 45.0, 9.0, latitude, longitude);
    std::vector<uint64_t> times{7};
    PassageTimesAtPoint(samples, latitude, longitude, times);
    ASSERT_EQ(times.size(), 2u) << "appended to what the list held";
    EXPECT_NEAR(static_cast<double>(times[1]), 15'040'000, 5'000);

    for (size_t withFix : {0, 1, 2})
    {
        std::vector<SGpsRawSample> few(samples.begin() + 150,
                                       samples.begin() + 150 + static_cast<std::ptrdiff_t>(withFix));
        few.push_back(SampleAt(0, latitude, longitude, 0));
        std::vector<uint64_t> none;
        PassageTimesAtPoint(few, latitude, longitude, none);
        EXPECT_TRUE(none.empty()) << withFix << " samples with a fix";
    }
}

TEST(GateCrossings, TheFiveSecondRule)
{
    struct Case
    {
        uint64_t second;
        std::vector<uint64_t> times;
    };
    const Case cases[] = {
        {14, {11'000'000}},             // 4 s after the first
        {15, {11'000'000}},             // exactly 5 s is not more
        {16, {11'000'000, 17'000'000}}, // 6 s after
        {0, {11'000'000, 1'000'000}},   // earlier than the last one: an unsigned difference exceeds
    };
    for (const Case& c : cases)
    {
        std::vector<uint64_t> times;
        const Timed t = LoopTwice(c.second);
        GateCrossingTimes(t.route, t.times, kGate, times);
        EXPECT_EQ(times, c.times) << c.second;
    }
    std::vector<uint64_t> none;
    GateCrossingTimes({}, {}, kGate, none);
    EXPECT_TRUE(none.empty());
}

TEST(GateCrossings, FirstCrossingFromAnIndex)
{
    const Timed t = LoopTwice(20);
    struct Case
    {
        uint64_t start, time;
    };
    for (const Case c : {Case{0, 11'000'000}, Case{1, 21'000'000}, Case{5, 0}, Case{99, 0}})
    {
        uint64_t time = 42;
        FirstGateCrossingTime(t.route, t.times, kGate, c.start, time);
        EXPECT_EQ(time, c.time) << c.start;
    }
    uint64_t time = 42;
    FirstGateCrossingTime(t.route, t.times, SSegment({0, 100}, {0, 110}), 0, time);
    EXPECT_EQ(time, 0u) << "a gate the route never crosses";
    time = 42;
    FirstGateCrossingTime({}, {}, kGate, 0, time);
    EXPECT_EQ(time, 0u);
}
