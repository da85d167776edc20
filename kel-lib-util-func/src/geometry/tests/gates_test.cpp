/*
 * Checks how gates are built across a route and how positions are matched to it. The first tests
 * cover construction: a perpendicular gate from a segment, evenly spread anchor vectors, and gates
 * made from those anchors. The later ones cover the searches for a crossed gate, a matching
 * segment and a snapped point, with limits tested on both sides of the boundary. Most are tables
 * of cases whose outputs start with marker values such as 99 or -7, so that an output left alone
 * can be told from one that was written.
 */
#include "kel-lib-util-func/src/geometry/geometry-utilities/gates.h"

#include "kel-lib-util-func/src/geometry/tests/test-helpers.h"

#include <cfloat>
#include <cmath>
#include <gtest/gtest.h>
#include <string>
#include <vector>

using geotest::ExpectPoint;

// The gate stands at the start of the segment, half the width to each side. Driving east with
// width 20 it runs from (0, -10) to (0, 10); driving west from (10, 0) both ends change sides.
TEST(GeometryGates, PerpendicularGateRunsFromRightToLeft)
{
    struct Case
    {
        SSegment s;
        double width;
        SPto from, to;
    };
    const Case cases[] = {
        {{SPto(0, 0), SPto(10, 0)}, 20, SPto(0, -10), SPto(0, 10)},
        {{SPto(10, 0), SPto(0, 0)}, 20, SPto(10, 10), SPto(10, -10)},
        {{SPto(5, 5), SPto(5, 15)}, 4, SPto(7, 5), SPto(3, 5)},
        {{SPto(0, 0), SPto(3, 3)}, 2 * std::sqrt(2.0), SPto(1, -1), SPto(-1, 1)},
        {{SPto(2, 2), SPto(2, 2)}, 4, SPto(2, 0), SPto(2, 4)}, // degenerate: from the south
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(geotest::Text(c.s));
        // Unrelated ends and an already computed length, so the call has to replace the contents
        // of a used segment.
        SSegment gate(SPto(99, 99), SPto(98, 98));
        gate.GetLength();
        SSegment::MakePerpendicularGate(c.s, c.width, gate);
        ExpectPoint(gate.start, c.from);
        ExpectPoint(gate.end, c.to);
        // NaN marks a heading not yet computed; a number here would belong to some other position
        // of the gate.
        EXPECT_TRUE(std::isnan(gate.heading));
    }
}

// With n anchors on a route of length L, anchor i lies at i * L / (n + 1), so neither end of the
// route gets one. The second case is 120 m long, which puts its two anchors at 40 m and 80 m. Each
// vector runs from the anchor to the end of its route segment.
TEST(GeometryGates, AnchorVectorsSpreadEvenly)
{
    struct Case
    {
        const char* name;
        Route route;
        uint64_t n;
        std::vector<SSegment> anchors;
    };
    const Case cases[] = {
        {"straight",
         {SPto(0, 0), SPto(100, 0)},
         3,
         {{SPto(25, 0), SPto(100, 0)}, {SPto(50, 0), SPto(100, 0)}, {SPto(75, 0), SPto(100, 0)}}},
        {"across vertices",
         {SPto(0, 0), SPto(40, 0), SPto(40, 20), SPto(40, 80)},
         2,
         {{SPto(40, 0), SPto(40, 20)}, {SPto(40, 40), SPto(40, 80)}}},
        // Within 0.71 m of the piece's start: the route segment before it.
        {"near the piece's start", {SPto(0, 0), SPto(50, 0), SPto(50, 50.6)}, 1, {{SPto(50, 0), SPto(50, 50.6)}}},
        {"none asked", {SPto(0, 0), SPto(100, 0)}, 0, {}},
        {"one point", {SPto(0, 0)}, 3, {}},
        {"no length", {SPto(4, 4), SPto(4, 4), SPto(4, 4)}, 3, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Holds one entry beforehand, so the cases that expect no anchors also prove that old
        // contents are removed.
        std::vector<SSegment> anchors = {SSegment()};
        IGeometryUtilities::PickAnchorVectors(c.route, c.n, anchors);
        ASSERT_EQ(anchors.size(), c.anchors.size());
        for (size_t i = 0; i < anchors.size(); ++i)
        {
            ExpectPoint(anchors[i].start, c.anchors[i].start);
            ExpectPoint(anchors[i].end, c.anchors[i].end);
        }
    }
}

TEST(GeometryGates, AnchorNearThePieceEndPointsOnAlongTheRoute)
{
    // Total 100.6 m, one anchor at 50.3 m: 0.3 m before the vertex (50.6, 0).
    const Route open = {SPto(0, 0), SPto(50.6, 0), SPto(50.6, 50)};
    std::vector<SSegment> anchors;
    IGeometryUtilities::PickAnchorVectors(open, 1, anchors);
    ASSERT_EQ(anchors.size(), 1u);
    ExpectPoint(anchors[0].start, SPto(50.3, 0));
    ExpectPoint(anchors[0].end, SPto(50.6, 50));

    std::vector<SSegment> gates;
    // Width 8 puts 4 m on each side, and travel to the east makes the negative y side the right
    // one, where each gate starts.
    IGeometryUtilities::BuildGatesFromAnchors({SPto(0, 0), SPto(100, 0)}, 3, 8, gates);
    ASSERT_EQ(gates.size(), 3u);
    for (size_t i = 0; i < 3; ++i)
    {
        ExpectPoint(gates[i].start, SPto(25.0 * (i + 1), -4));
        ExpectPoint(gates[i].end, SPto(25.0 * (i + 1), 4));
    }
}

TEST(GeometryGates, CrossingWindowIsFiftyToOneHundredThirtyDegreesInclusive)
{
    // A gate pointing north, 20 m long across (0, 0); the route's segment 1 runs through (0, 0)
    // so that the gate lies exactly the given angle counter-clockwise from it, its neighbours on
    // the same line without reaching the gate.
    const SSegment gate(SPto(0, -10), SPto(0, 10));
    struct Case
    {
        double angle;
        bool found;
    };
    // The angle is measured from the route to the gate: 90 is a route running east, -90 one
    // running west, which meets the same gate from its other side and must not count.
    const Case cases[] = {{49, false}, {50, true}, {90, true}, {130, true}, {131, false}, {-90, false}};
    for (const Case& c : cases)
    {
        const SSegment s = geotest::SegmentAtExactAngle(gate, SPto(0, 0), c.angle, true, 0.5);
        const double dx = s.GetDx() / s.GetLength(), dy = s.GetDy() / s.GetLength();
        // The outer points lie 50 m further along the unit direction, so the search starts on a
        // segment that does not cross and has to report index 1, not the start index.
        const Route r = {SPto(s.start.x - 50 * dx, s.start.y - 50 * dy), s.start, s.end,
                         SPto(s.end.x + 50 * dx, s.end.y + 50 * dy)};
        SCOPED_TRACE(c.angle);
        // The two limits need exact equality: an angle of 49.999999 degrees would pass a tolerance
        // check and yet fall outside the window.
        if (c.angle == 50 || c.angle == 130)
            ASSERT_EQ(SSegment(r[1], r[2]).AngleTo(gate), c.angle); // on the boundary itself
        else
            ASSERT_NEAR(SSegment(r[1], r[2]).AngleTo(gate), c.angle, 1e-9);
        // The markers show what a search that finds nothing does to its outputs; the index must
        // still be 99 afterwards.
        SPto point(7, 7);
        uint64_t index = 99;
        EXPECT_EQ(IGeometryUtilities::SearchCrossingGate(r, 0, gate, point, index), c.found);
        if (c.found)
        {
            EXPECT_EQ(index, 1u);
            ExpectPoint(point, SPto(0, 0));
        }
        else
            EXPECT_EQ(index, 99u);
    }
}

TEST(GeometryGates, CrossingSearchBoundsAndSkips)
{
    const SSegment gate(SPto(5, -1), SPto(5, 1));
    // The repeated first point makes segment 0 degenerate. The gate at x = 5 is crossed by segment
    // 1, from (0, 0) to (10, 0), and by no other.
    const Route r = {SPto(0, 0), SPto(0, 0), SPto(10, 0), SPto(20, 0)};
    struct Case
    {
        uint64_t start;
        SSegment gate;
        bool found;
    };
    // Start 3 is the last point of the route and 99 lies far beyond it; both must end the search
    // without a result rather than read past the points.
    const Case cases[] = {
        {0, gate, true}, // the degenerate first segment is skipped
        {1, gate, true},
        {2, gate, false}, // past the crossing segment
        {3, gate, false}, // at the last point: no segment left
        {99, gate, false},
        {0, SSegment(SPto(5, 0), SPto(5, 0)), false},  // degenerate gate
        {0, SSegment(SPto(5, 1), SPto(5, -1)), false}, // driven against the gate
    };
    for (const Case& c : cases)
    {
        SPto point;
        uint64_t index = 99;
        EXPECT_EQ(IGeometryUtilities::SearchCrossingGate(r, c.start, c.gate, point, index), c.found)
            << c.start << " " << geotest::Text(c.gate);
        if (c.found)
        {
            EXPECT_EQ(index, 1u);
        }
    }
    SPto point;
    uint64_t index = 0;
    // A single point forms no segment, so there is nothing to cross.
    EXPECT_FALSE(IGeometryUtilities::SearchCrossingGate({SPto(0, 0)}, 0, gate, point, index));
    EXPECT_TRUE(SSegment::CrossesGate(SSegment(SPto(0, 0), SPto(10, 0)), gate, point));
    EXPECT_FALSE(SSegment::CrossesGate(SSegment(SPto(6, 0), SPto(10, 0)), gate, point)); // misses it
}

TEST(GeometryGates, ClassifyPointAgainstNeedsNearAndAligned)
{
    // s1 east, then a right turn south: points north of s1 lie before the next segment's start.
    const SSegment s1(SPto(0, 0), SPto(100, 0));
    const SSegment s2(SPto(100, 0), SPto(100, -100));
    const SSegment none;
    struct Case
    {
        const char* name;
        SSegment next;
        SPto q;
        double heading;
        bool found;
        SPto place;
    };
    // Both limits are exclusive: the heading may differ by less than 25 degrees and the distance
    // must be below 15 m. The point (105, 5) lies past the end of s1 and before the start of s2,
    // so it goes to the joint, about 7.1 m away; (112, 10) is sqrt(244) = 15.6 m from it and is
    // refused. Without a next segment there is no joint to fall back on.
    const Case cases[] = {
        {"along", s2, SPto(40, 5), 0, true, SPto(40, 0)},
        {"24 degrees", s2, SPto(40, 5), 24, true, SPto(40, 0)},
        {"-24 degrees", s2, SPto(40, 5), -24, true, SPto(40, 0)},
        {"25 degrees", s2, SPto(40, 5), 25, false, {}},
        {"-25 degrees", s2, SPto(40, 5), -25, false, {}},
        {"15 m away", s2, SPto(40, 15), 0, false, {}},
        {"14.9 m away", s2, SPto(40, 14.9), 0, true, SPto(40, 0)},
        {"before the start", s2, SPto(-1, 0), 0, false, {}},
        {"beyond the end, before the next", s2, SPto(105, 5), 0, true, SPto(100, 0)},
        {"beyond the end, 15.6 m from the joint", s2, SPto(112, 10), 0, false, {}},
        {"last segment", none, SPto(60, 3), 0, true, SPto(60, 0)},
        {"last segment, beyond its end", none, SPto(101, 0), 0, false, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const SSegment r = geotest::SegmentAtExactAngle(s1, c.q, c.heading);
        // Exact equality makes sure the 25 degree cases stand on the limit and not slightly to one
        // side.
        ASSERT_EQ(s1.AngleTo(r), c.heading);
        SPto place(-7, -7);
        EXPECT_EQ(SSegment::ClassifyPointAgainst(s1, c.next, r, place), c.found);
        if (c.found)
            ExpectPoint(place, c.place);
    }
    SPto place;
    // A segment without length has no direction to align with, so even its own point is refused.
    EXPECT_FALSE(
        SSegment::ClassifyPointAgainst(SSegment(SPto(1, 1), SPto(1, 1)), s2, SSegment(SPto(1, 1), SPto(2, 1)), place));

    const Route route = {SPto(0, 0), SPto(100, 0), SPto(100, 100)};
    uint64_t index = 9;
    // The position lies on the northbound second segment and heads north, which gives index 1.
    // From start index 2, the last point, no segment is left to try.
    EXPECT_EQ(IGeometryUtilities::SearchMatchingSegment(route, 0, SSegment(SPto(100, 40), SPto(100, 41)), place, index),
              1);
    EXPECT_EQ(index, 1u);
    ExpectPoint(place, SPto(100, 40));
    EXPECT_EQ(IGeometryUtilities::SearchMatchingSegment(route, 2, SSegment(SPto(100, 40), SPto(100, 41)), place, index),
              0);
}

TEST(GeometryGates, SnapPointToRoute)
{
    const SSegment s1(SPto(0, 0), SPto(100, 0));
    const SSegment straight(SPto(100, 0), SPto(200, 0));
    const SSegment left(SPto(100, 0), SPto(100, 100));
    struct Case
    {
        const char* name;
        SSegment next;
        SPto q;
        bool found;
        SPto place;
        double squared;
    };
    // The distance is squared, with 225 as the exclusive limit. A refused point still reports its
    // distance when it could be placed (225), and DBL_MAX when it has no place on this segment or
    // its joint. The point (95, 10) is only 5 m from the next segment yet gets the foot on s1: one
    // call judges one segment, and WalkRoute picks the nearest among them.
    const Case cases[] = {
        {"beside s1", straight, SPto(30, 4), true, SPto(30, 0), 16},
        {"15 m beside s1", straight, SPto(30, 15), false, {}, 225},
        {"before s1", straight, SPto(-1, 0), false, {}, DBL_MAX},
        {"at the joint of a straight", straight, SPto(100, 3), true, SPto(100, 0), 9},
        // Projecting into both segments, far from the corner: the foot on s1, not the joint.
        {"beside s1 before a bend", left, SPto(40, 3), true, SPto(40, 0), 9},
        {"inside a bend", left, SPto(95, 10), true, SPto(95, 0), 100},
        // Beyond s1's end and before the next start: the joint, measured to it.
        {"outside a bend", left, SPto(104, -3), true, SPto(100, 0), 25},
        {"outside a bend, 15 m from the joint", left, SPto(109, -12), false, {}, 225},
        {"beyond s1, beside the next", left, SPto(103, 10), false, {}, DBL_MAX},
        // A degenerate next segment leaves the foot on s1.
        {"no next segment", SSegment(), SPto(30, 4), true, SPto(30, 0), 16},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        SPto place(-7, -7);
        double squared = 0;
        EXPECT_EQ(SSegment::SnapPointToRoute(s1, c.next, c.q, place, squared), c.found);
        EXPECT_EQ(squared, c.squared);
        // A refusal must leave the placement alone, so the marker is expected there.
        ExpectPoint(place, c.found ? c.place : SPto(-7, -7));
    }
    SPto place;
    double squared = 0;
    // The distance has to be written even when s1 is degenerate, so that a caller comparing
    // distances never reads an old value.
    EXPECT_FALSE(SSegment::SnapPointToRoute(SSegment(SPto(1, 1), SPto(1, 1)), left, SPto(1, 1), place, squared));
    EXPECT_EQ(squared, DBL_MAX);
}

TEST(GeometryGates, AnchorsAndCrossingsLogTheirSteps)
{
    std::vector<SSegment> anchors;
    SPto point;
    uint64_t index = 0;
    const std::vector<std::string> lines = geotest::LogLinesOf([&] {
        IGeometryUtilities::PickAnchorVectors({SPto(0, 0), SPto(100, 0)}, 1, anchors);
        IGeometryUtilities::SearchCrossingGate({SPto(0, 0), SPto(10, 0)}, 0, SSegment(SPto(5, -1), SPto(5, 1)), point,
                                               index);
    });
    const std::vector<std::string> messages =
        geotest::MessagesOf(lines, "geometry-utilities.cpp@IGeometryUtilities::", "[11:debug]");
    // One anchor on 100 m lies at 100 / 2 = 50 m. The order matters as well: the anchor is
    // reported before the end points of its segment, and the vector built from them comes last.
    // The crossing message belongs to the second call.
    const std::vector<std::string> expected = {
        "Current Segment Length : 100.000000",
        "ANCHOR POINT 50.000000\t0.000000",
        "Inserted Gate at distance 50.000000",
        "TRACK POINTS 0.000000\t0.000000",
        "TRACK POINTS 100.000000\t0.000000",
        "ANCHOR VECTOR: 50.000000\t0.000000\t100.000000\t0.000000",
        "crossing found",
    };
    EXPECT_EQ(messages, expected);
    // The messages were filtered by source and level; equal counts prove that no line outside the
    // filter was logged.
    ASSERT_EQ(lines.size(), expected.size());
    EXPECT_NE(lines.back().find("IGeometryUtilities::SearchCrossingGate"), std::string::npos);
}
