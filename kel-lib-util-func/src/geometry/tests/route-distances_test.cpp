/*
 * Checks how a route is measured and walked: the table of cumulative distances, the point at a
 * distance, the distance of a point, turning a closed route to a new start, and two curve
 * formulas. The lookups by distance take the table as an in-out argument. The tests pass an empty
 * one to get real lengths, and a filled one of the route's size to show that its own scale is
 * used.
 */
#include "kel-lib-util-func/src/geometry/geometry-utilities/route-distances.h"

#include "kel-lib-util-func/src/geometry/tests/test-helpers.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <vector>

using geotest::ExpectPoint;
using geotest::ExpectRoute;

namespace
{
// Sides of 10, so the perimeter is 40; the first point is repeated at the end, which makes the
// route closed.
const Route kSquare = {SPto(0, 0), SPto(10, 0), SPto(10, 10), SPto(0, 10), SPto(0, 0)};
}

TEST(GeometryRouteDistances, CumulativeTable)
{
    // The segments measure 5 (a 3-4-5 triangle) and 6. Whole numbers keep the sums exact, so the
    // tables can be compared with EXPECT_EQ.
    const Route r = {SPto(0, 0), SPto(3, 4), SPto(3, 10)};
    struct Case
    {
        Route route;
        double total;
        std::vector<double> table;
    };
    // A positive total scales the table to end there: 22 / 11 = 2 turns 5 and 11 into 10 and 22. A
    // total of 0 or -1 keeps the measured lengths, and a route of fewer than two points gives an
    // empty table.
    const Case cases[] = {
        {r, -1, {0, 5, 11}},
        {r, 0, {0, 5, 11}},
        {r, 22, {0, 10, 22}},
        {{SPto(1, 1)}, 22, {}},
        {{}, -1, {}},
        // Coincident points have no length to stretch: they stay 0 rather than 0 * 22 / 0.
        {{SPto(2, 2), SPto(2, 2), SPto(2, 2)}, 22, {0, 0, 0}},
    };
    for (const Case& c : cases)
    {
        // Starts with stale values, and more of them than the routes have points, to show that old
        // content is replaced and not appended to.
        std::vector<double> table = {7, 7, 7, 7};
        ComputeRouteDistances(c.route, c.total, table);
        EXPECT_EQ(table, c.table) << geotest::Text(c.route) << " total " << c.total;
    }
}

TEST(GeometryRouteDistances, PointAtDistance)
{
    const Route r = {SPto(0, 0), SPto(10, 0), SPto(10, 10)};
    struct Case
    {
        double distance;
        SPto point;
    };
    // The route is 20 long. Distance 15 uses up the first 10 and goes 5 into the second segment;
    // 25 stops at the last point, and NaN gives the first.
    const Case cases[] = {
        {15, SPto(10, 5)},
        {25, SPto(10, 10)},
        {20, SPto(10, 10)},
        {0, SPto(0, 0)},
        {10, SPto(10, 0)},
        {-3, SPto(5, 0)}, // a fraction below 0 acts as the midpoint of the first segment
        {std::numeric_limits<double>::quiet_NaN(), SPto(0, 0)},
    };
    for (const Case& c : cases)
    {
        std::vector<double> table; // rebuilt: its size differs from the route's
        ExpectPoint(PointAtRouteDistance(r, table, c.distance), c.point);
        EXPECT_EQ(table.size(), r.size());
    }
    std::vector<double> table;
    // Fewer than two points give (0, 0), even where the single point is (3, 3).
    ExpectPoint(PointAtRouteDistance({}, table, 4), SPto(0, 0));
    ExpectPoint(PointAtRouteDistance({SPto(3, 3)}, table, 4), SPto(0, 0));
    // A table of the right size is the caller's, scaled or not.
    table = {0, 20, 40};
    // In this table the first segment spans 20, so distance 10 is half of it: x = 5, not 10.
    ExpectPoint(PointAtRouteDistance(r, table, 10), SPto(5, 0));
}

TEST(GeometryRouteDistances, DistanceOfPoint)
{
    const Route straight = {SPto(0, 0), SPto(10, 0), SPto(20, 0)};
    struct Case
    {
        Route route;
        SPto point;
        double distance;
    };
    // The result is the distance along the route to the point's projection, or -1 when there is
    // none. For (-1, 5) the square's last side begins at 30 and is met 5 further on, giving 35.
    const Case cases[] = {
        {straight, SPto(4, 3), 4},
        {straight, SPto(15, -14), 15},
        {straight, SPto(4, 20), -1}, // beyond 15 m
        {straight, SPto(10.5, 1), 10.5},
        {{SPto(1, 1)}, SPto(1, 1), -1},
        {{}, SPto(0, 0), -1},
        // The closing segment of a closed route follows its last segment.
        {kSquare, SPto(-1, 5), 35},
    };
    for (const Case& c : cases)
    {
        std::vector<double> table;
        EXPECT_NEAR(RouteDistanceOfPoint(c.route, table, c.point), c.distance, 1e-9)
            << geotest::Text(c.route) << geotest::Text(c.point);
    }
    // The table's own scale is used.
    std::vector<double> table = {0, 100, 200};
    // The point projects 4 / 10 along a segment that spans 0 to 100 in the table, hence 40.
    EXPECT_NEAR(RouteDistanceOfPoint(straight, table, SPto(4, 3)), 40, 1e-9);
}

TEST(GeometryRouteDistances, DistanceOfPointNearACorner)
{
    const Route bend = {SPto(0, 0), SPto(100, 0), SPto(100, 100)};
    struct Case
    {
        const char* name;
        SPto point;
        double distance;
    };
    // Near the corner the closer segment decides: (95, 10) is 5 from the second and 10 from the
    // first, so it gives 100 + 10. The point (104, -3) projects beyond the end of the first
    // segment and is held at the corner, 100.
    const Case cases[] = {
        // Within 15 m of both lines but 60 m from the corner: it belongs where it stands.
        {"beside the first segment", SPto(40, 3), 40},
        {"just outside the corner", SPto(104, -3), 100},
        {"inside the corner, nearer the second segment", SPto(95, 10), 110},
        {"inside the corner, nearer the first segment", SPto(90, 5), 90},
        {"beside the second segment", SPto(97, 60), 160},
    };
    for (const Case& c : cases)
    {
        std::vector<double> table;
        EXPECT_NEAR(RouteDistanceOfPoint(bend, table, c.point), c.distance, 1e-9) << c.name;
    }
}

TEST(GeometryRouteDistances, RotateClosedRouteToPoint)
{
    struct Case
    {
        SPto point;
        Route rotated;
    };
    const Case cases[] = {
        {SPto(12, -2), {SPto(10, 0), SPto(10, 10), SPto(0, 10), SPto(0, 0)}},
        {SPto(5, -1), {SPto(5, 0), SPto(10, 0), SPto(10, 10), SPto(0, 10), SPto(0, 0), SPto(5, 0)}},
        {SPto(10, 11), {SPto(10, 10), SPto(0, 10), SPto(0, 0), SPto(10, 0), SPto(10, 10), SPto(10, 10)}},
        {SPto(0, 0), kSquare}, // already its first point
    };
    for (const Case& c : cases)
    {
        // The rotation works in place, so each case needs a fresh copy.
        Route r = kSquare;
        RotateClosedRouteToPoint(r, c.point);
        SCOPED_TRACE(geotest::Text(c.point));
        ExpectRoute(r, c.rotated);
    }
    Route one = {SPto(1, 1)};
    // A single point has no segment to turn to, and the route stays as it was.
    RotateClosedRouteToPoint(one, SPto(5, 5));
    ExpectRoute(one, {SPto(1, 1)});
}

TEST(GeometryRouteDistances, CatmullRomAndCornerCurves)
{
    // The step adds the square root of the distance to the previous knot: the distance is 5, so 1
    // + sqrt(5).
    EXPECT_EQ(CatmullRomKnotStep(1, SPto(0, 0), SPto(3, 4)), 1 + std::sqrt(5.0));
    // Evenly spaced points on a line make the curve run evenly too, so parameter 0.5 falls midway
    // between p1 and p2.
    const SPto p0(0, 0), p1(1, 0), p2(2, 0), p3(3, 0);
    ExpectPoint(CatmullRomPoint(p0, p1, p2, p3, 0.5), SPto(1.5, 0));
    ExpectPoint(CatmullRomPoint(p0, p1, p2, p3, 0), p1);
    ExpectPoint(CatmullRomPoint(p0, p1, p2, p3, 1), p2);
    // A corner: the curve stays between its ends and bends towards the corner's inside.
    const SPto c = CatmullRomPoint(SPto(0, 0), SPto(10, 0), SPto(10, 10), SPto(0, 10), 0.5);
    EXPECT_GT(c.x, 10);
    // The four points mirror each other about y = 5, so the halfway point must lie on that line.
    EXPECT_NEAR(c.y, 5, 1e-9);

    struct Case
    {
        double parameter;
        SPto point;
    };
    // The end directions meet at (20, 0), which pulls the curve: at 0.5 the weights 1/4, 1/2, 1/4
    // on (10, 0), (20, 0), (20, 10) give (17.5, 2.5). A parameter of 2 gives the same point as
    // 0.5.
    const Case cases[] = {{0.5, SPto(17.5, 2.5)}, {0, SPto(10, 0)}, {1, SPto(20, 10)}, {2, SPto(17.5, 2.5)}};
    for (const Case& k : cases)
        ExpectPoint(CornerCurvePoint(SPto(0, 0), SPto(10, 0), SPto(20, 10), SPto(20, 20), k.parameter), k.point);
}
