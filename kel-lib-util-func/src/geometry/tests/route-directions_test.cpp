#include "kel-lib-util-func/src/geometry/geometry-utilities/route-directions.h"

#include "kel-lib-util-func/src/geometry/tests/test-helpers.h"

#include <cmath>
#include <cstdint>
#include <gtest/gtest.h>
#include <vector>

using geotest::ExpectPoint;
using geotest::ExpectRoute;

namespace
{
const Route kStraight = {SPto(0, 0), SPto(10, 0), SPto(20, 0)};
}

TEST(GeometryRouteDirections, DirectionAtPoint)
{
    struct Case
    {
        const char* name;
        Route route;
        SPto point;
        uint64_t start;
        SSegment direction;
    };
    const Case cases[] = {
        {"on the first segment", kStraight, SPto(4, 3), 0, {SPto(4, 0), SPto(5, 0)}},
        // The vertex is nearer than 0.01: towards the end of the next segment.
        {"just before a vertex", kStraight, SPto(9.995, 1), 0, {SPto(9.995, 0), SPto(10.995, 0)}},
        {"on the last segment", kStraight, SPto(15, -2), 0, {SPto(15, 0), SPto(16, 0)}},
        {"20 m away", kStraight, SPto(4, 20), 0, {}},
        {"two points", {SPto(0, 0), SPto(10, 0)}, SPto(4, 0), 0, {}},
        {"past the start index", kStraight, SPto(4, 3), 1, {}},
        // A start index at the type's limit does not wrap round to the route's first segments;
        // the last segment is still visited.
        {"start index at the limit", kStraight, SPto(4, 3), UINT64_MAX, {}},
        {"start index at the limit, last segment", kStraight, SPto(15, -2), UINT64_MAX, {SPto(15, 0), SPto(16, 0)}},
        {"bend", {SPto(0, 0), SPto(10, 0), SPto(10, 10)}, SPto(11, 5), 0, {SPto(10, 5), SPto(10, 6)}},
        // Within 15 m of the next segment's line but not of the corner: along the first segment.
        {"far before a bend", {SPto(0, 0), SPto(100, 0), SPto(100, 100)}, SPto(40, 3), 0, {SPto(40, 0), SPto(41, 0)}},
        {"outside a bend", {SPto(0, 0), SPto(100, 0), SPto(100, 100)}, SPto(104, -3), 0, {SPto(100, 0), SPto(100, 1)}},
        // The last segment of a closed route continues into its first.
        {"closing segment",
         {SPto(0, 0), SPto(10, 0), SPto(10, 10), SPto(0, 10), SPto(0, 0)},
         SPto(-1, 0.005),
         0,
         {SPto(0, 0.005), SPto(10 / std::hypot(10, 0.005), 0.005 - 0.005 / std::hypot(10, 0.005))}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        SSegment d(SPto(7, 7), SPto(8, 8));
        RouteDirectionAtPoint(d, c.route, c.point, c.start);
        ExpectPoint(d.start, c.direction.start);
        ExpectPoint(d.end, c.direction.end, 1e-6);
    }
    std::vector<double> table;
    SSegment d;
    RouteDirectionAtDistance(d, kStraight, table, 14);
    ExpectPoint(d.start, SPto(14, 0));
    ExpectPoint(d.end, SPto(15, 0));
}

TEST(GeometryRouteDirections, CrossingSegmentOfPoint)
{
    const Route square = {SPto(0, 0), SPto(10, 0), SPto(10, 10), SPto(0, 10), SPto(0, 0)};
    const Route wideSquare = {SPto(0, 0), SPto(100, 0), SPto(100, 100), SPto(0, 100), SPto(0, 0)};
    // Stops short of its start: its way back is the long segment from (90, 100) to (0, 0).
    const Route hook = {SPto(0, 0), SPto(100, 0), SPto(100, 100), SPto(90, 100)};
    struct Case
    {
        const char* name;
        Route route;
        SPto point;
        uint64_t start;
        SSegment segment;
    };
    const Case cases[] = {
        {"on the first segment", kStraight, SPto(4, 3), 0, {SPto(0, 0), SPto(10, 0)}},
        {"on the last segment", kStraight, SPto(15, -2), 0, {SPto(10, 0), SPto(20, 0)}},
        // Unlike a direction, a segment needs no point after it.
        {"two points", {SPto(0, 0), SPto(10, 0)}, SPto(4, 1), 0, {SPto(0, 0), SPto(10, 0)}},
        {"one point", {SPto(4, 1)}, SPto(4, 1), 0, {}},
        {"empty route", {}, SPto(4, 1), 0, {}},
        {"20 m away", kStraight, SPto(4, 20), 0, {}},
        // Beyond 15 m of every side from the start index on (the small square is within 15 m of all).
        {"past the start index", wideSquare, SPto(50, -1), 2, {}},
        // An open route goes back from its end to its start, over its own first segment here.
        {"before the start index, on the way back", kStraight, SPto(4, 3), 1, {SPto(20, 0), SPto(0, 0)}},
        {"start index at the limit, last segment", kStraight, SPto(15, -2), UINT64_MAX, {SPto(10, 0), SPto(20, 0)}},
        {"on a later side", square, SPto(5, 11), 0, {SPto(10, 10), SPto(0, 10)}},
        {"closing side of a closed route", square, SPto(-1, 0.005), 0, {SPto(0, 10), SPto(0, 0)}},
        {"way back of an open route", hook, SPto(46, 49), 0, {SPto(90, 100), SPto(0, 0)}},
        {"way back past the start index", hook, SPto(46, 49), 3, {SPto(90, 100), SPto(0, 0)}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        SSegment s(SPto(7, 7), SPto(8, 8));
        FindRouteCrossingSegment(s, c.route, c.point, c.start);
        ExpectPoint(s.start, c.segment.start);
        ExpectPoint(s.end, c.segment.end);
    }
}

TEST(GeometryRouteDirections, GatesAndDirectionLists)
{
    const SSegment gate(kStraight, SPto(4, 3), 10, 0);
    ExpectPoint(gate.start, SPto(4, -5));
    ExpectPoint(gate.end, SPto(4, 5));
    const SSegment none(kStraight, SPto(4, 30), 10, 0);
    EXPECT_TRUE(none.IsDegenerate());
    ExpectPoint(none.start, SPto(0, 0));

    std::vector<SSegment> out = {SSegment()};
    RouteDirectionsAtPoints(kStraight, {SPto(4, 3), SPto(15, 1)}, out);
    ASSERT_EQ(out.size(), 2u);
    ExpectPoint(out[1].start, SPto(15, 0));
    RouteDirectionsAtPoints(kStraight, {SPto(4, 3), SPto(15, 30)}, out);
    EXPECT_TRUE(out.empty());
}

TEST(GeometryRouteDirections, SplitRouteAtPoints)
{
    const Route line = {SPto(0, 0), SPto(10, 0), SPto(20, 0), SPto(30, 0), SPto(40, 0), SPto(50, 0)};
    struct Case
    {
        const char* name;
        Route route;
        std::vector<SPto> points;
        bool ok;
        std::vector<Route> pieces;
    };
    const Case cases[] = {
        // The last piece keeps the route points after the last split, (40, 0) among them.
        {"two splits",
         line,
         {SPto(15, 1), SPto(35, 1)},
         true,
         {{SPto(0, 0), SPto(10, 0), SPto(15, 0)},
          {SPto(15, 0), SPto(20, 0), SPto(30, 0), SPto(35, 0), SPto(40, 0), SPto(50, 0)}}},
        {"a bend after the last split",
         {SPto(0, 0), SPto(10, 0), SPto(20, 0), SPto(20, 10), SPto(20, 20)},
         {SPto(5, -1), SPto(15, -1)},
         true,
         {{SPto(0, 0), SPto(5, 0)}, {SPto(5, 0), SPto(10, 0), SPto(15, 0), SPto(20, 0), SPto(20, 10), SPto(20, 20)}}},
        // Two points on one segment: the second is found where the first was.
        {"two splits on one segment",
         line,
         {SPto(12, 1), SPto(17, 1), SPto(35, 1)},
         true,
         {{SPto(0, 0), SPto(10, 0), SPto(12, 0)},
          {SPto(12, 0), SPto(17, 0)},
          {SPto(17, 0), SPto(20, 0), SPto(30, 0), SPto(35, 0), SPto(40, 0), SPto(50, 0)}}},
        // Out of route order: the second point matches nowhere after the first. The last piece
        // still runs to the route's end, and the split is no success.
        {"points out of route order",
         line,
         {SPto(35, 1), SPto(15, 1)},
         false,
         {{SPto(0, 0), SPto(10, 0), SPto(20, 0), SPto(30, 0), SPto(35, 0)}, {SPto(35, 0), SPto(40, 0), SPto(50, 0)}}},
        {"one point", line, {SPto(15, 1)}, true, {line}},
        {"one point off the route", line, {SPto(15, 40)}, true, {line}},
        {"no points", line, {}, false, {{SPto(0, 0)}}},
        {"a point off the route", line, {SPto(15, 1), SPto(35, 40)}, false, {{SPto(0, 0)}}},
        {"one route point", {SPto(1, 1)}, {SPto(1, 1)}, false, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::vector<Route> pieces = {{SPto(9, 9)}};
        EXPECT_EQ(SplitRouteAtPoints(c.route, c.points, pieces), c.ok);
        ASSERT_EQ(pieces.size(), c.pieces.size());
        for (size_t i = 0; i < pieces.size(); ++i)
            ExpectRoute(pieces[i], c.pieces[i]);
    }
}
