#include "kel-lib-util-func/src/geometry/geometry-utilities/route-simplify.h"

#include "kel-lib-util-func/src/geometry/tests/test-helpers.h"

#include <cmath>
#include <gtest/gtest.h>
#include <string>
#include <vector>

using geotest::ExpectPoint;
using geotest::ExpectRoute;

namespace
{
const Route kSquare = {SPto(0, 0), SPto(10, 0), SPto(10, 10), SPto(0, 10), SPto(0, 0)};

void ExpectNoRepeats(const Route& r)
{
    for (size_t i = 1; i < r.size(); ++i)
        EXPECT_TRUE(r[i].Differs(r[i - 1])) << i << ": " << geotest::Text(r);
}
} // namespace

TEST(GeometrySimplify, ShortAndDegenerateRoutes)
{
    struct Case
    {
        const char* name;
        Route in, out;
    };
    const Case cases[] = {
        {"one point", {SPto(1, 1)}, {SPto(1, 1)}},
        {"two equal points, as given", {SPto(1, 1), SPto(1, 1)}, {SPto(1, 1), SPto(1, 1)}},
        {"all equal", {SPto(2, 2), SPto(2, 2), SPto(2, 2), SPto(2, 2)}, {SPto(2, 2)}},
        {"collinear", {SPto(0, 0), SPto(1, 0), SPto(2, 0)}, {SPto(0, 0), SPto(2, 0)}},
        {"a corner", {SPto(0, 0), SPto(10, 0), SPto(10, 10)}, {SPto(0, 0), SPto(10, 0), SPto(10, 10)}},
        {"repeats dropped", {SPto(0, 0), SPto(0, 0), SPto(1, 0), SPto(1, 0), SPto(2, 0)}, {SPto(0, 0), SPto(2, 0)}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Route out = {SPto(9, 9)};
        IGeometryUtilities::SimplifyRoute(c.in, out);
        ExpectRoute(out, c.out);
    }
}

TEST(GeometrySimplify, ClosedSquareIsKeptAndRounded)
{
    Route simplified;
    IGeometryUtilities::Simplify(0, kSquare, simplified);
    ExpectRoute(simplified, kSquare);

    Route out;
    IGeometryUtilities::SimplifyRoute(kSquare, out);
    ASSERT_EQ(out.size(), 41u); // 9 spline points on each side: (90 + 90) / 20
    for (size_t side = 0; side < 4; ++side)
        ExpectPoint(out[side * 10], kSquare[side]);
    ExpectPoint(out[40], kSquare[4]);
    // The points of the first side lie between its corners, rounding it outward of neither end.
    for (size_t i = 1; i < 10; ++i)
    {
        EXPECT_GT(out[i].x, out[i - 1].x) << i;
        EXPECT_LT(out[i].y, 0.5) << i;
    }
    ExpectNoRepeats(out);
}

TEST(GeometrySimplify, OpenRoutesGetNoPointsOnTheirEndSegments)
{
    const Route zigzag = {SPto(0, 0), SPto(10, 0), SPto(10, 10), SPto(20, 10), SPto(20, 20)};
    Route out;
    IGeometryUtilities::SmoothRoute(zigzag, out);
    // Turns of 90 degrees at every inner vertex: the first and last segments keep their ends only.
    ASSERT_GT(out.size(), zigzag.size());
    ExpectPoint(out[0], zigzag[0]);
    ExpectPoint(out[1], zigzag[1]);
    ExpectPoint(out[out.size() - 2], zigzag[3]);
    ExpectPoint(out.back(), zigzag[4]);
    EXPECT_EQ(out.size(), 5u + 9u + 9u); // the two middle segments: (90 + 90) / 20 each
    ExpectNoRepeats(out);

    Route few = {SPto(0, 0), SPto(0, 0), SPto(5, 0)};
    IGeometryUtilities::SmoothRoute(few, out);
    ExpectRoute(out, {SPto(0, 0), SPto(5, 0)});
}

TEST(GeometrySimplify, AdaptiveHalfWidthFollowsTheSignedTurn)
{
    // P0 (0, 0), P1 (100, 0), then P2 about 1 m on, turned exactly theta at P1: the step lays the
    // sleeve P0 -> P2 with the half-width of theta. P3 lies 100 m further along that sleeve, off
    // its line by the half-width plus or minus 1 cm; the next step lays a sleeve to P3 only when
    // P3 is inside, which its log line shows.
    struct Case
    {
        double theta; // degrees, positive left
        double halfWidth;
    };
    const Case cases[] = {
        {1, 0.4}, {1.5, 1.5}, {2, 1.5},  {3, 1.0},    {5, 1.0},  {6, 0.75}, {7.49, 0.75}, {7.51, 0.5},
        {9, 0.5}, {10, 0.5},  {12, 0.4}, {-1.5, 0.4}, {-5, 0.4}, {-9, 0.4}, {-12, 0.4},
    };
    const SSegment first(SPto(0, 0), SPto(100, 0));
    for (const Case& c : cases)
    {
        const SSegment turn = geotest::SegmentAtExactAngle(first, first.end, c.theta);
        // The bounds of the bands are met exactly (7.5 has no double turn that gives it).
        if (c.theta == 1 || c.theta == 2 || c.theta == 5 || c.theta == 10)
            ASSERT_EQ(first.AngleTo(turn), c.theta);
        else
            ASSERT_NEAR(first.AngleTo(turn), c.theta, 1e-9);
        const SPto p2 = turn.end;
        const double len = std::hypot(p2.x, p2.y);
        const double ux = p2.x / len, uy = p2.y / len;
        for (const double margin : {-0.01, 0.01})
        {
            SCOPED_TRACE(std::to_string(c.theta) + " " + std::to_string(margin));
            const double off = c.halfWidth + margin;
            const Route in = {SPto(0, 0), first.end, p2, SPto(p2.x + 100 * ux - off * uy, p2.y + 100 * uy + off * ux)};
            Route out;
            const std::vector<std::string> lines =
                geotest::LogLinesOf([&] { IGeometryUtilities::Simplify(0, in, out); });
            bool checked = false, laid = false;
            for (const std::string& line : lines)
            {
                checked = checked || line.find("Checking Point 3 is in current Sleeve") != std::string::npos;
                laid = laid || line.find("Initialize Sleeve between points 0 and 3") != std::string::npos;
            }
            EXPECT_TRUE(checked);
            EXPECT_EQ(laid, margin < 0);
        }
    }
}

TEST(GeometrySimplify, FixedHalfWidthAndItsLogLines)
{
    const Route in = {SPto(0, 0), SPto(10, 0.2), SPto(20, 0), SPto(20, 10)};
    Route out;
    const std::vector<std::string> lines = geotest::LogLinesOf([&] { IGeometryUtilities::Simplify(0.5, in, out); });
    ExpectRoute(out, {SPto(0, 0), SPto(20, 0), SPto(20, 10)});
    const std::vector<std::string> messages =
        geotest::MessagesOf(lines, "geometry-utilities.cpp@IGeometryUtilities::Simplify:", "[11:debug]");
    const std::vector<std::string> expected = {
        "Initialize Sleeve between points 0 and 1", "-2.291526",
        "Checking Point 2 is in current Sleeve",    "Initialize Sleeve between points 0 and 2",
        "Checking Point 1 is in current Sleeve",    "90.000000",
        "Checking Point 3 is in current Sleeve", // outside, one point before the last: both kept unlogged
    };
    EXPECT_EQ(messages, expected);
}
