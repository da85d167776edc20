/*
 * Checks the arithmetic of points and segments, chiefly where it is easy to break: rounding
 * limits, vertical, horizontal and zero-length segments, angles across the half turn, and
 * tolerances. Segments keep computed values in fields where NaN means not yet computed, so several
 * tests fill these fields first and then look at whether an operation clears, copies or completes
 * them. The weighted types go through the same operations with two extra values per point.
 * Comparisons are exact where a result must not be rounded and use a small tolerance elsewhere.
 */
#include "kel-lib-util-func/src/geometry/geometry-utilities/geometry-types.h"

#include <cfloat>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <numbers>
#include <string>

namespace
{
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

std::string Text(const SPto& p) { return "(" + std::to_string(p.x) + ", " + std::to_string(p.y) + ")"; }
std::string Text(const SSegment& s) { return Text(s.start) + "->" + Text(s.end); }

// The default tolerance of 1e-12 suits coordinates of a few units; tests whose results pass
// through square roots or weights ask for 1e-9.
void ExpectPoint(const SPto& p, double x, double y, double tolerance = 1e-12)
{
    EXPECT_NEAR(p.x, x, tolerance) << Text(p);
    EXPECT_NEAR(p.y, y, tolerance) << Text(p);
}

// Uses isnan because NaN compares unequal to everything, itself included. A new cached field has
// to be added here too, or a move that forgets to clear it would go unnoticed.
bool CacheUnknown(const SSegment& s)
{
    return std::isnan(s.length) && std::isnan(s.heading) && std::isnan(s.slope) && std::isnan(s.intercept) &&
           std::isnan(s.A) && std::isnan(s.B) && std::isnan(s.C);
}

// Takes a const segment: the getters store their results even through a const reference. The slope
// has no call of its own here, yet it is expected to be filled afterwards.
void FillCache(const SSegment& s)
{
    s.GetLength();
    s.GetAngle();
    s.GetIntercept();
    s.ComputeLineCoefficients();
}
} // namespace

TEST(GeometryPoints, RoundingIsHalfAwayFromZeroAndSaturates)
{
    struct Case
    {
        double v;
        int32_t rounded;
    };
    // Converting a double outside the range of int32_t is undefined in C++, so huge and infinite
    // values must be limited first. 2147483646.4 still rounds normally to one below the maximum,
    // and NaN, which has no nearest integer, becomes 0.
    const Case cases[] = {
        {2.5, 3},
        {-2.5, -3},
        {-2.4, -2},
        {2.49, 2},
        {0.0, 0},
        {2147483646.4, 2147483646},
        {2147483647.0, std::numeric_limits<int32_t>::max()},
        {1e300, std::numeric_limits<int32_t>::max()},
        {kInf, std::numeric_limits<int32_t>::max()},
        {-2147483648.4, std::numeric_limits<int32_t>::min()},
        {-kInf, std::numeric_limits<int32_t>::min()},
        {kNaN, 0},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(SPto(c.v, 0).RoundX(), c.rounded) << c.v;
        EXPECT_EQ(SPto(0, c.v).RoundY(), c.rounded) << c.v;
    }
}

TEST(GeometryPoints, DistancesComparisonsAndExtents)
{
    // The differences are 3 and -4, which gives 5 and 25; the distances per axis come without a
    // sign.
    const SPto a(1, 2), b(4, -2);
    EXPECT_EQ(a.DistanceTo(b), 5);
    EXPECT_EQ(a.SquaredDistanceTo(b), 25);
    EXPECT_EQ(a.DistanceX(b), 3);
    EXPECT_EQ(a.DistanceY(b), 4);
    EXPECT_TRUE(a.Equals(SPto(1, 2)));
    // NaN differs even from itself, so two such points are never taken for a repeat.
    EXPECT_TRUE(SPto(kNaN, 0).Differs(SPto(kNaN, 0)));
    SPto s(1, 2);
    s.SwapXY();
    ExpectPoint(s, 2, 1);

    // Strict comparisons: NaN never enters a running extent.
    double maxX = -DBL_MAX, maxY = -DBL_MAX, minX = DBL_MAX, minY = DBL_MAX;
    for (const SPto& p : {SPto(1, 5), SPto(kNaN, kNaN), SPto(-3, 2)})
    {
        p.UpdateMax(maxX, maxY);
        p.UpdateMin(minX, minY);
    }
    EXPECT_EQ(maxX, 1);
    EXPECT_EQ(maxY, 5);
    EXPECT_EQ(minX, -3);
    EXPECT_EQ(minY, 2);
    // Both ends count: the new x maximum comes from the start, the new y maximum from the end.
    SSegment(SPto(7, -9), SPto(-8, 6)).UpdateMax(maxX, maxY);
    EXPECT_EQ(maxX, 7);
    EXPECT_EQ(maxY, 6);
}

TEST(GeometrySegments, EveryMoveOfAnEndPointClearsTheCacheAndCopiesKeepIt)
{
    SSegment s(SPto(0, 0), SPto(3, 4));
    EXPECT_TRUE(CacheUnknown(s));
    // Every field is filled before the moves, since clearing an empty cache would prove nothing.
    FillCache(s);
    EXPECT_EQ(s.length, 5);
    EXPECT_EQ(s.slope, 4.0 / 3);
    // A is the start's y minus the end's y, 0 - 4; C is 0 because the line passes through the
    // origin.
    EXPECT_EQ(s.A, -4);
    const SSegment copy = s;
    EXPECT_EQ(copy.length, 5);
    EXPECT_EQ(copy.C, 0);

    struct Move
    {
        const char* name;
        void (*apply)(SSegment&);
    };
    const Move moves[] = {
        {"SetStart", [](SSegment& x) { x.SetStart(SPto(1, 1)); }},
        {"SetEnd", [](SSegment& x) { x.SetEnd(SPto(1, 1)); }},
        {"SetEnds", [](SSegment& x) { x.SetEnds(SPto(1, 1), SPto(2, 2)); }},
        {"SetLength", [](SSegment& x) { x.SetLength(10); }},
        {"Reverse", [](SSegment& x) { x.Reverse(); }},
        {"SwapXY", [](SSegment& x) { x.SwapXY(); }},
        {"ClearCache", [](SSegment& x) { x.ClearCache(); }},
    };
    for (const Move& m : moves)
    {
        // Each move works on its own copy, which carries the full cache of s, so no move profits
        // from an earlier one.
        SSegment x = s;
        m.apply(x);
        EXPECT_TRUE(CacheUnknown(x)) << m.name;
    }
    EXPECT_TRUE(CacheUnknown(s.Translated(1, 1)));
    SWeightedSegment w;
    FillCache(w);
    // The weighted setter has to update the plain start point and the weighted one together, as
    // well as clear the cache.
    w.SetStart(SWeightedPto(1, 2, 3, 4));
    EXPECT_TRUE(CacheUnknown(w));
    ExpectPoint(w.start, 1, 2);
    EXPECT_EQ(w.weightedStart.w2, 4);

    // A value that computes to NaN is computed again at every use.
    SSegment n(SPto(kNaN, 0), SPto(1, 1));
    EXPECT_TRUE(std::isnan(n.GetLength()));
    n.start.x = 0; // written directly: the cache of NaN does not go stale
    EXPECT_EQ(n.GetLength(), std::sqrt(2.0));
}

TEST(GeometrySegments, SlopesAndProjectionsOfDegenerateVerticalAndHorizontalSegments)
{
    struct Case
    {
        SSegment s;
        double slope, perpendicular, length, heading;
        SPto probe, foot;
    };
    // DBL_MAX stands in for an infinite slope and takes its sign from the direction: a segment
    // going up gives DBL_MAX, one going down -DBL_MAX. The perpendicular slope is -1 / slope where
    // that can be divided, and a horizontal segment gets DBL_MAX or -DBL_MAX by direction. The
    // foot does not depend on direction: (0, 2) falls on (1, 1) of the diagonal.
    const Case cases[] = {
        {{SPto(1, 1), SPto(1, 1)}, 0, -DBL_MAX, 0, 0, SPto(7, -3), SPto(1, 1)},
        {{SPto(0, 0), SPto(0, 5)}, DBL_MAX, -1 / DBL_MAX, 5, std::numbers::pi / 2, SPto(3, 2), SPto(0, 2)},
        {{SPto(0, 5), SPto(0, 0)}, -DBL_MAX, 1 / DBL_MAX, 5, -std::numbers::pi / 2, SPto(3, 2), SPto(0, 2)},
        {{SPto(0, 0), SPto(5, 0)}, 0, DBL_MAX, 5, 0, SPto(2, 3), SPto(2, 0)},
        {{SPto(5, 0), SPto(0, 0)}, 0, -DBL_MAX, 5, std::numbers::pi, SPto(2, 3), SPto(2, 0)},
        {{SPto(0, 0), SPto(2, 2)}, 1, -1, std::sqrt(8.0), std::numbers::pi / 4, SPto(0, 2), SPto(1, 1)},
        {{SPto(0, 0), SPto(2, 2)}, 1, -1, std::sqrt(8.0), std::numbers::pi / 4, SPto(2, 2), SPto(2, 2)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(Text(c.s));
        EXPECT_EQ(c.s.GetSlope(), c.slope);
        // An equality check cannot see this, because -0.0 == 0.0 holds.
        EXPECT_FALSE(std::signbit(c.s.GetSlope()) && c.slope == 0); // exactly 0, never -0
        EXPECT_EQ(c.s.GetPerpendicularSlope(), c.perpendicular);
        EXPECT_DOUBLE_EQ(c.s.GetLength(), c.length);
        EXPECT_DOUBLE_EQ(c.s.GetAngle(), c.heading);
        ExpectPoint(c.s.ProjectPoint(c.probe), c.foot.x, c.foot.y);
    }
    // A horizontal segment drawn leftwards still has slope exactly 0.
    EXPECT_FALSE(std::signbit(SSegment(SPto(5, 1), SPto(0, 1)).GetSlope()));
}

// Zero length means no direction: every probe counts as projecting inside, the unit direction is
// the segment itself, and SetLength has nothing to stretch, so the end stays.
TEST(GeometrySegments, DegenerateSegment)
{
    SSegment d(SPto(1, 1), SPto(1, 1));
    for (const SPto& p : {SPto(1, 1), SPto(-5, 9), SPto(100, 0)})
        EXPECT_TRUE(d.ProjectsInside(p)) << Text(p);
    const SSegment u = d.UnitDirection();
    EXPECT_TRUE(u.Equals(d));
    EXPECT_EQ(u.length, 0); // the copy carries the cache
    d.SetLength(4);
    ExpectPoint(d.end, 1, 1);
    EXPECT_EQ(d.SquaredDistanceToLine(SPto(1, 1)), 0);
    // Away from its single point no line is defined. NaN makes every ordered comparison false, so
    // a check such as distance < limit refuses the point.
    EXPECT_TRUE(std::isnan(d.SquaredDistanceToLine(SPto(2, 1))));
}

TEST(GeometrySegments, DistancesToTheLineAndContainment)
{
    const SSegment h(SPto(0, 0), SPto(10, 0));
    // The line is unbounded: x = 50 lies far past the end, and still only the 3 m across count.
    EXPECT_EQ(h.SquaredDistanceToLine(SPto(50, -3)), 9);
    EXPECT_EQ(h.DistanceToLine(SPto(5, 4)), 4);
    // The end itself is included, however far to the side the point lies.
    EXPECT_TRUE(h.ProjectsInside(SPto(10, 7)));
    EXPECT_FALSE(h.ProjectsInside(SPto(10.1, 0)));

    struct Case
    {
        SPto p;
        bool inside;
    };
    // The line value is the offset times the length: 5e-11 * 10 = 5e-10 passes and 1e-8 * 10 =
    // 1e-7 fails. The permitted offset therefore shrinks as segments get longer. Along the segment
    // a tiny excess of 5e-10 is accepted too.
    const Case cases[] = {
        {SPto(5, 5e-11), true}, // line value 5e-10
        {SPto(5, 1e-8), false}, // line value 1e-7
        {SPto(10.1, 0), false}, // beyond the end
        {SPto(10 + 5e-10, 0), true}, {SPto(0, 0), true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(h.ContainsPoint(c.p), c.inside) << Text(c.p);
}

TEST(GeometrySegments, AnglesWrapOnce)
{
    const auto at = [](double degrees) {
        const double r = degrees / kGeoRadToDeg;
        return SSegment(SPto(0, 0), SPto(std::cos(r), std::sin(r)));
    };
    struct Case
    {
        double from, to, angle;
    };
    // Headings lie between -180 and 180, so a difference stays within 360 and one correction is
    // enough: from 170 to -170 is -340, plus 360 gives 20.
    const Case cases[] = {
        {170, -170, 20}, {-170, 170, -20}, {0, 90, 90}, {90, 0, -90}, {10, 10, 0},
    };
    for (const Case& c : cases)
    {
        EXPECT_NEAR(at(c.from).AngleTo(at(c.to)), c.angle, 1e-9) << c.from << " -> " << c.to;
        EXPECT_NEAR(at(c.from).AngleToRad(at(c.to)), c.angle / kGeoRadToDeg, 1e-11);
    }
    // Exactly pi apart: +180 one way, -180 the other.
    const SSegment east(SPto(0, 0), SPto(1, 0)), west(SPto(0, 0), SPto(-1, 0));
    // A half turn is not wrapped, so the sign depends on the order of the segments. Code that
    // tests for opposite directions has to accept both.
    EXPECT_DOUBLE_EQ(east.AngleTo(west), 180);
    EXPECT_DOUBLE_EQ(west.AngleTo(east), -180);
    EXPECT_FALSE(std::isnan(east.heading)); // filled in both segments
    EXPECT_FALSE(std::isnan(west.heading));
    // The vectors are not normalised: (1, 0) and (3, 4) give 3, not the cosine 0.6.
    EXPECT_EQ(east.DirectionDot(SSegment(SPto(0, 0), SPto(3, 4))), 3);
}

TEST(GeometrySegments, IntersectsSegmentTakesOnlyTrueParallelsAsParallel)
{
    struct Case
    {
        SSegment a, b;
        bool cut;
    };
    // The test solves for t, the position along this segment. In the miss, the line x = 3 meets
    // the diagonal at (3, 3), where t = 1.5. In the last case the other segment ends above y = 0,
    // but its line crosses at t = 0.5. Swapping the two segments can therefore change the answer.
    const Case cases[] = {
        // Crossing diagonals: slopes of equal magnitude, yet they cross.
        {{SPto(0, 0), SPto(2, 2)}, {SPto(0, 2), SPto(2, 0)}, true},
        {{SPto(0, 0), SPto(2, 2)}, {SPto(0, 2), SPto(3, -1)}, true},
        {{SPto(0, 0), SPto(2, 2)}, {SPto(1, -5), SPto(1, 5)}, true},
        // Parallel: the same or the opposite direction, vertical in both directions.
        {{SPto(0, 0), SPto(2, 2)}, {SPto(0, 1), SPto(2, 3)}, false},
        {{SPto(0, 0), SPto(2, 2)}, {SPto(2, 3), SPto(0, 1)}, false},
        {{SPto(0, 0), SPto(0, 5)}, {SPto(1, 5), SPto(1, 0)}, false},
        // The other's line misses this segment (t outside [0, 1]).
        {{SPto(0, 0), SPto(2, 2)}, {SPto(3, 0), SPto(3, 1)}, false},
        // Only this segment's extent is tested: the other's line is unbounded.
        {{SPto(0, 0), SPto(10, 0)}, {SPto(5, 1), SPto(5, 2)}, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.a.IntersectsSegment(c.b), c.cut) << Text(c.a) << " x " << Text(c.b);
}

TEST(GeometrySegments, IntersectionPointsOfLines)
{
    // The crossing at (20, 0) lies beyond the ends of both segments: extents play no part here.
    ExpectPoint(SSegment(SPto(0, 0), SPto(10, 0)).IntersectionPoint(SSegment(SPto(20, 10), SPto(20, 20))), 20, 0);
    ExpectPoint(SSegment(SPto(0, 0), SPto(2, 2)).IntersectionPoint(SSegment(SPto(0, 2), SPto(2, 0))), 1, 1);
    // Equal slopes give this segment's start; so do opposite vertical directions, which have no
    // crossing to divide out.
    ExpectPoint(SSegment(SPto(1, 1), SPto(2, 2)).IntersectionPoint(SSegment(SPto(0, 1), SPto(1, 2))), 1, 1);
    // The start also could be a genuine crossing, so the result alone does not tell a caller that
    // the lines are parallel.
    ExpectPoint(SSegment(SPto(0, 0), SPto(0, 5)).IntersectionPoint(SSegment(SPto(1, 5), SPto(1, 0))), 0, 0);
}

TEST(GeometrySegments, PointsAlongTheSegment)
{
    SSegment s(SPto(2, 2), SPto(6, 5));
    // A fraction outside 0 to 1 gives the midpoint; it is not limited to the nearer end.
    for (const double t : {1.5, -0.1, 0.5})
        ExpectPoint(s.PointAtFraction(t), 4, 3.5);
    ExpectPoint(s.PointAtFraction(0), 2, 2);
    ExpectPoint(s.PointAtFraction(1), 6, 5);
    ExpectPoint(s.Midpoint(), 4, 3.5);

    const SSegment u = s.UnitDirection();
    // The segment is (4, 3) long, 5 in all, so one unit adds (0.8, 0.6) to the start.
    ExpectPoint(u.end, 2.8, 2.6);
    EXPECT_DOUBLE_EQ(u.length, 1); // computed into the new segment's cache
    // Length 10 doubles the vector to (8, 6) and moves only the end.
    s.SetLength(10);
    ExpectPoint(s.start, 2, 2);
    ExpectPoint(s.end, 10, 8);
}

TEST(GeometrySegments, NormalsAndPerpendiculars)
{
    struct Case
    {
        SSegment s;
        SPto at, unitEnd;
    };
    const double r = std::sqrt(0.5);
    // The target switches near the axis so that it never coincides with the point, which would
    // leave no direction. For the diagonal at (1, 1) the normal line meets x = 2 at (2, 0), and
    // one unit that way ends at (1 + r, 1 - r).
    const Case cases[] = {
        // Horizontal (A = 0): towards y = 2 near the axis, else towards y = 0.
        {{SPto(0, 0), SPto(10, 0)}, SPto(3, 0), SPto(3, 1)},
        {{SPto(0, 5), SPto(10, 5)}, SPto(3, 5), SPto(3, 4)},
        // Otherwise towards x = 2 when |p.x| <= 1, else towards x = 0.
        {{SPto(0, 0), SPto(0, 10)}, SPto(0, 4), SPto(1, 4)},
        {{SPto(5, 0), SPto(5, 10)}, SPto(5, 4), SPto(4, 4)},
        {{SPto(0, 0), SPto(2, 2)}, SPto(1, 1), SPto(1 + r, 1 - r)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(Text(c.s));
        const SSegment n = c.s.UnitNormalAt(c.at);
        ExpectPoint(n.start, c.at.x, c.at.y);
        ExpectPoint(n.end, c.unitEnd.x, c.unitEnd.y);
    }

    const SSegment diagonal(SPto(0, 0), SPto(2, 2));
    const SSegment p = diagonal.PerpendicularFromPoint(SPto(0, 2));
    ExpectPoint(p.start, 0, 2);
    ExpectPoint(p.end, 1, 1);
    EXPECT_TRUE(CacheUnknown(p));
    // A point on the line: the perpendicular runs to where it meets x = 0.
    ExpectPoint(diagonal.PerpendicularFromPoint(SPto(1, 1)).end, 0, 2);

    // The flag selects the left side of the direction of travel, which is positive y for a segment
    // running east.
    const SSegment left = SSegment(SPto(0, 0), SPto(10, 0)).MidpointNormal(3, true);
    ExpectPoint(left.start, 5, 0);
    ExpectPoint(left.end, 5, 3);
    ExpectPoint(SSegment(SPto(0, 0), SPto(10, 0)).MidpointNormal(3, false).end, 5, -3);
    SWeightedSegment w;
    w.SetStart(SWeightedPto(0, 0, 0, 1));
    w.SetEnd(SWeightedPto(10, 0, 4, 3));
    const SWeightedPto m = w.WeightedMidpoint();
    EXPECT_EQ(m.w1, 2);
    EXPECT_EQ(m.w2, 2);
    // The second weights 1 and 3 average to 2, and 3 * 2 = 6.
    ExpectPoint(w.MidpointNormal(3, true).end, 5, 6); // length times the second weight
}

TEST(GeometrySegments, Gates)
{
    const double r = 2 * std::sqrt(0.5);
    struct Case
    {
        const char* name;
        SSegment gate;
        SPto from, to;
    };
    const SSegment east(SPto(0, 0), SPto(10, 0));
    // Midpoint gates run from left to right with the full length given, so 4 puts 2 on each side.
    // The bisector takes its length per side: with x = 2 at a right angle each end is 2 *
    // sqrt(0.5) away in x and in y. Where no gate can be built, both ends stay at (0, 0).
    const Case cases[] = {
        {"midpoint, horizontal", east.MidpointGate(4), SPto(5, 2), SPto(5, -2)},
        {"midpoint, diagonal", SSegment(SPto(0, 0), SPto(10, 10)).MidpointGate(4),
         SPto(5 - std::sqrt(2.0), 5 + std::sqrt(2.0)), SPto(5 + std::sqrt(2.0), 5 - std::sqrt(2.0))},
        // Along the bisector, outer side to inner side, x on each side: 2x long.
        {"bisector, left turn", east.BisectorGate(SSegment(SPto(10, 0), SPto(10, 10)), 2), SPto(10 + r, -r),
         SPto(10 - r, r)},
        // A straight joint: the midpoint gate of length x across it.
        {"bisector, straight", east.BisectorGate(SSegment(SPto(10, 0), SPto(20, 0)), 2), SPto(10, 1), SPto(10, -1)},
        {"bisector, not joined", east.BisectorGate(SSegment(SPto(11, 0), SPto(20, 0)), 2), SPto(0, 0), SPto(0, 0)},
        // No direction on one side of the joint: no gate, not one of NaN ends.
        {"bisector, degenerate first",
         SSegment(SPto(10, 0), SPto(10, 0)).BisectorGate(SSegment(SPto(10, 0), SPto(20, 0)), 2), SPto(0, 0),
         SPto(0, 0)},
        {"bisector, degenerate next", east.BisectorGate(SSegment(SPto(10, 0), SPto(10, 0)), 2), SPto(0, 0), SPto(0, 0)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ExpectPoint(c.gate.start, c.from.x, c.from.y, 1e-9);
        ExpectPoint(c.gate.end, c.to.x, c.to.y, 1e-9);
        EXPECT_TRUE(CacheUnknown(c.gate));
    }
    // Index 2 is the left turn, with 2 on each side of the joint. It is measured after the loop
    // because GetLength fills the cache that the loop expects to be empty.
    EXPECT_DOUBLE_EQ(cases[2].gate.GetLength(), 4);
}

TEST(GeometrySegments, WeightedProjectionInterpolatesTheWeights)
{
    struct Case
    {
        SWeightedPto a, b;
        SPto p;
        SWeightedPto expected;
    };
    // The weights follow the position of the foot: 2.5 of 10 is a quarter, so 10 to 20 gives 12.5
    // and 20 to 40 gives 25. The vertical case has no extent in x to divide by and must use y,
    // where 5 of 10 gives 15 and 30.
    const Case cases[] = {
        {{0, 0, 10, 20}, {10, 0, 20, 40}, SPto(2.5, 3), {2.5, 0, 12.5, 25}}, // by x, horizontal
        {{0, 0, 10, 20}, {10, 0, 20, 40}, SPto(7.5, -3), {7.5, 0, 17.5, 35}},
        {{0, 0, 10, 20}, {0, 10, 20, 40}, SPto(3, 5), {0, 5, 15, 30}}, // vertical: by y
        {{0, 0, 0, 0}, {10, 10, 10, 10}, SPto(0, 10), {5, 5, 5, 5}},   // diagonal
    };
    for (const Case& c : cases)
    {
        SWeightedSegment w;
        w.SetStart(c.a);
        w.SetEnd(c.b);
        const SWeightedPto r = w.ProjectWeighted(c.p);
        ExpectPoint(r, c.expected.x, c.expected.y, 1e-9);
        EXPECT_NEAR(r.w1, c.expected.w1, 1e-9);
        EXPECT_NEAR(r.w2, c.expected.w2, 1e-9);
    }
}
