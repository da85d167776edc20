#include "kel-lib-util-func/src/geometry/geometry-utilities/route-sections.h"

#include "kel-lib-util-func/src/geometry/tests/test-helpers.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <vector>

using geotest::ExpectPoint;
using geotest::ExpectRoute;

namespace
{
struct SResult
{
    std::vector<SPto> points;
    std::vector<int32_t> kinds;
};

// Appends `steps` steps of 10 m, each turned by `turn` radians from the heading h before it.
void AddSteps(Route& route, double& h, double turn, int steps)
{
    for (int k = 0; k < steps; ++k)
    {
        h += turn;
        route.push_back(SPto(route.back().x + 10 * std::cos(h), route.back().y + 10 * std::sin(h)));
    }
}

SResult Sections(const Route& route, double length)
{
    SResult r{{SPto(9, 9)}, {9}};
    SplitRouteIntoSections(route, length, r.points, r.kinds);
    return r;
}
} // namespace

TEST(GeometrySections, OpenRouteOfAStraightATurnAndAStraight)
{
    const Route route = {SPto(0, 0),   SPto(250, 0),  SPto(500, 0),   SPto(510, 2),
                         SPto(518, 8), SPto(522, 18), SPto(522, 268), SPto(522, 518)};
    const SResult r = Sections(route, 1000);
    ASSERT_EQ(r.kinds, (std::vector<int32_t>{0, 1, 0}));
    ExpectRoute(r.points, {SPto(505, 1), SPto(520, 13), SPto(522, 518)});

    // Without the points (250, 0) and (522, 268) the last straight has no sample of its own.
    const Route shorter = {SPto(0, 0), SPto(500, 0), SPto(510, 2), SPto(518, 8), SPto(522, 18), SPto(522, 518)};
    const SResult s = Sections(shorter, 1000);
    ASSERT_EQ(s.kinds, (std::vector<int32_t>{0, 1}));
    ExpectPoint(s.points.back(), SPto(522, 518));
}

TEST(GeometrySections, StraightRoutesAndMinimumStraightLengths)
{
    Route straight;
    for (int i = 0; i < 10; ++i)
        straight.push_back(SPto(100.0 * i, 0));
    const SResult r = Sections(straight, 900);
    ASSERT_EQ(r.kinds, std::vector<int32_t>{0});
    ExpectRoute(r.points, {SPto(900, 0)});

    // 50 m of straight, four left turns, 60 m of straight, four left turns, 100 m of straight,
    // all in 10 m steps. The minimum straight follows the route length: a straight of 50 m stands
    // at 800 m (minimum 40), and at 1000 m (55) joins the turn after it; the one of 60 m falls at
    // 3000 m (85), halved between the turns.
    Route route = {SPto(0, 0)};
    double h = 0;
    const auto add = [&route, &h](double turn, int steps) { AddSteps(route, h, turn, steps); };
    add(0, 5);
    add(0.3, 4);
    add(0, 6);
    add(0.3, 4);
    add(0, 10);
    struct Case
    {
        double length;
        std::vector<int32_t> kinds;
    };
    const Case cases[] = {
        {800, {0, 1, 0, 1, 0}},
        {1000, {1, 0, 1, 0}},
        {3000, {1, 0}},
        {6000, {1, 0}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Sections(route, c.length).kinds, c.kinds) << c.length;
}

TEST(GeometrySections, ShortStraightBetweenLeftTurnsJoinsThem)
{
    // A left turn, a straight, a left turn, in 10 m steps (minimum 40): a 20 m straight is halved
    // into the turns, which make one left section; a 60 m one stands between two.
    struct Case
    {
        int straightSteps;
        std::vector<int32_t> kinds;
    };
    const Case cases[] = {{2, {0, 1, 0}}, {6, {1, 0, 1, 0}}};
    for (const Case& c : cases)
    {
        Route route = {SPto(0, 0), SPto(100, 0)};
        double h = 0;
        const auto add = [&route, &h](double turn, int steps) { AddSteps(route, h, turn, steps); };
        add(0.3, 4);
        add(0, c.straightSteps);
        add(0.3, 4);
        add(0, 10);
        EXPECT_EQ(Sections(route, 800).kinds, c.kinds) << c.straightSteps;
    }
}

TEST(GeometrySections, ClosedRoutesGiveSectionStartsAndTheEnd)
{
    // A square with rounded corners: straights and four left turns.
    Route route;
    const double r = 10;
    for (int side = 0; side < 4; ++side)
    {
        const double h = side * 3.141592653589793 / 2;
        const SPto c(side == 0 || side == 3 ? 0 : 200, side < 2 ? 0 : 200);
        for (int k = 0; k <= 4; ++k)
        {
            const double a = h - 3.141592653589793 / 2 + k * 3.141592653589793 / 8;
            route.push_back(SPto(c.x + r * std::cos(a), c.y + r * std::sin(a)));
        }
    }
    route.push_back(route.front());
    const SResult res = Sections(route, 1000);
    ASSERT_FALSE(res.kinds.empty());
    ASSERT_EQ(res.points.size(), res.kinds.size() + 1);
    EXPECT_NE(std::count(res.kinds.begin(), res.kinds.end(), 1), 0);
    EXPECT_EQ(std::count(res.kinds.begin(), res.kinds.end(), 2), 0);
    ExpectPoint(res.points.back(), route.back());
    // The first section begins where the first sample begins: the route's start.
    ExpectPoint(res.points.front(), route.front());
}

TEST(GeometrySections, DegenerateRoutes)
{
    struct Case
    {
        const char* name;
        Route route;
        std::vector<int32_t> kinds;
    };
    const Case cases[] = {
        {"one point", {SPto(0, 0)}, {9}},
        {"one segment", {SPto(0, 0), SPto(10, 0), SPto(10, 0)}, {9}},
        // One curvature sample: one section of the kind its state gives, not a reach past the list.
        {"one sample", {SPto(0, 0), SPto(10, 0), SPto(10, 10)}, {0}},
        {"only a short straight", {SPto(0, 0), SPto(5, 0), SPto(10, 0), SPto(15, 0)}, {0}},
    };
    for (const Case& c : cases)
    {
        const SResult r = Sections(c.route, 1000);
        EXPECT_EQ(r.kinds, c.kinds) << c.name;
    }
    const SResult one = Sections({SPto(0, 0), SPto(10, 0), SPto(10, 10)}, 1000);
    ExpectRoute(one.points, {SPto(10, 5)});
}

TEST(GeometrySections, HalvingASection)
{
    // Samples along the x axis, given by the x of their start, vertex and end.
    struct SSampleX
    {
        double a, m, b;
    };
    struct Case
    {
        const char* name;
        std::vector<SSampleX> samples;
        std::vector<SSampleX> first, second;
    };
    const Case cases[] = {
        // Half of 60 m falls on the vertex of the second sample: its halves are split in two.
        {"on a vertex",
         {{0, 10, 20}, {20, 30, 40}, {40, 50, 60}},
         {{0, 10, 20}, {20, 25, 30}},
         {{30, 35, 40}, {40, 50, 60}}},
        {"inside a second half", {{0, 10, 30}, {30, 40, 50}}, {{0, 10, 25}}, {{25, 27.5, 30}, {30, 40, 50}}},
        // Each side gets exactly its 35 m.
        {"inside a first half", {{0, 40, 50}, {50, 60, 70}}, {{0, 17.5, 35}}, {{35, 40, 50}, {50, 60, 70}}},
        {"on a sample boundary", {{0, 10, 20}, {20, 30, 40}}, {{0, 10, 20}}, {{20, 30, 40}}},
    };
    const auto make = [](const std::vector<SSampleX>& xs) {
        SRouteSection s;
        s.kind = SRouteSection::kLeft;
        for (const SSampleX& x : xs)
        {
            SCurvatureSample c;
            c.firstHalf = SSegment(SPto(x.a, 0), SPto(x.m, 0));
            c.secondHalf = SSegment(SPto(x.m, 0), SPto(x.b, 0));
            c.value = 0.5;
            s.Append(c);
        }
        return s;
    };
    const auto expectSamples = [](const SRouteSection& s, const std::vector<SSampleX>& xs) {
        ASSERT_EQ(s.samples.size(), xs.size());
        for (size_t i = 0; i < xs.size(); ++i)
        {
            ExpectPoint(s.samples[i].firstHalf.start, SPto(xs[i].a, 0));
            ExpectPoint(s.samples[i].firstHalf.end, SPto(xs[i].m, 0));
            ExpectPoint(s.samples[i].secondHalf.start, SPto(xs[i].m, 0));
            ExpectPoint(s.samples[i].secondHalf.end, SPto(xs[i].b, 0));
        }
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const SRouteSection s = make(c.samples);
        SRouteSection first, second;
        SRouteSection::SplitInHalves(s, first, second);
        EXPECT_EQ(first.kind, SRouteSection::kLeft);
        EXPECT_EQ(second.kind, SRouteSection::kLeft);
        expectSamples(first, c.first);
        expectSamples(second, c.second);
        EXPECT_DOUBLE_EQ(first.length, s.length / 2);
        EXPECT_DOUBLE_EQ(second.length, s.length / 2);
    }
}

TEST(GeometrySections, SixEvenParts)
{
    Route route;
    for (int i = 0; i <= 12; ++i)
        route.push_back(SPto(10.0 * i, 0));
    std::vector<SPto> points;
    std::vector<int32_t> kinds = {7};
    SplitRouteEvenly(route, points, kinds);
    ExpectRoute(points, {SPto(0, 0), SPto(10, 0), SPto(30, 0), SPto(50, 0), SPto(70, 0), SPto(90, 0), SPto(110, 0),
                         SPto(120, 0)});
    EXPECT_EQ(kinds, (std::vector<int32_t>{0, 1, 2, 0, 1, 2, 0}));

    // Long steps: a division further along the same step falls on the next step's midpoint.
    SplitRouteEvenly({SPto(0, 0), SPto(120, 0), SPto(240, 0)}, points, kinds);
    ExpectRoute(points, {SPto(0, 0), SPto(20, 0), SPto(180, 0)});
    EXPECT_EQ(kinds, (std::vector<int32_t>{0, 1}));

    points = {SPto(5, 5)};
    SplitRouteEvenly({SPto(1, 1)}, points, kinds);
    ExpectRoute(points, {SPto(5, 5)});
}
