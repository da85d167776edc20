/*
 * Pins the arithmetic of rectangles and of sleeves, a sleeve being a line with a half width on
 * both sides. A rectangle is kept as two corners, first the top left and second the bottom right,
 * with y growing upwards; the expected corners, intersections and unions rely on that order.
 * Boundaries belong to both shapes.
 */
#include "kel-lib-util-func/src/geometry/geometry-utilities/rect-sleeve.h"

#include "kel-lib-util-func/src/geometry/tests/test-helpers.h"

#include <cfloat>
#include <cmath>
#include <gtest/gtest.h>

using geotest::ExpectPoint;

TEST(GeometryRect, CornersExtentsAndContainment)
{
    const SRect r(10, 0, 0, 20); // top, bottom, left, right
    ExpectPoint(r.TopLeft(), SPto(0, 10));
    ExpectPoint(r.BottomRight(), SPto(20, 0));
    ExpectPoint(r.TopRight(), SPto(20, 10));
    ExpectPoint(r.BottomLeft(), SPto(0, 0));
    EXPECT_EQ(r.Width(), 20);
    EXPECT_EQ(r.Height(), 10);
    EXPECT_EQ(r.Area(), 200);
    EXPECT_DOUBLE_EQ(r.Diagonal(), std::sqrt(500.0));
    struct Case
    {
        SPto p;
        bool inside;
    };
    const Case cases[] = {{SPto(20, 0), true},    {SPto(0, 10), true},    {SPto(10, 5), true},
                          {SPto(20.1, 5), false}, {SPto(5, -0.1), false}, {SPto(5, 10.1), false}};
    for (const Case& c : cases)
        EXPECT_EQ(r.Contains(c.p), c.inside) << geotest::Text(c.p);
    EXPECT_TRUE(r.ContainsRect(r));
    EXPECT_FALSE(r.ContainsRect(SRect(11, 0, 0, 20)));

    SRect t(SPto(1, 2), SPto(3, 4));
    // Swaps x and y in each corner and then exchanges the corners: (3, 4) becomes (4, 3) and moves
    // to first, (1, 2) becomes (2, 1) and moves to second.
    t.Transpose();
    ExpectPoint(t.first, SPto(4, 3));
    ExpectPoint(t.second, SPto(2, 1));
    // The limits start at the opposite extremes so that the first rectangle replaces them all;
    // further rectangles could then widen the same four values.
    double maxX = -DBL_MAX, maxY = -DBL_MAX, minX = DBL_MAX, minY = DBL_MAX;
    r.UpdateMax(maxX, maxY);
    r.UpdateMin(minX, minY);
    EXPECT_EQ(maxX, 20);
    EXPECT_EQ(maxY, 10);
    EXPECT_EQ(minX, 0);
    EXPECT_EQ(minY, 0);
}

TEST(GeometryRect, IntersectionUnionAndOverlap)
{
    struct Case
    {
        SRect a, b;
        SRect intersection, unionRect;
        bool overlaps;
        double ratio;
    };
    // The ratio divides the diagonal of the intersection by that of the union: sqrt(125) /
    // sqrt(1125) = 1 / 3 in the first row. The pair apart and the touching pair both come to about
    // 0.447, so the ratio cannot stand in for Overlaps.
    const Case cases[] = {
        {{10, 0, 0, 20}, {15, 5, 10, 30}, {10, 5, 10, 20}, {15, 0, 0, 30}, true, 1.0 / 3},
        // Apart: the intersection is inverted and its diagonal still counts.
        {{10, 0, 0, 10}, {10, 0, 20, 30}, {10, 0, 20, 10}, {10, 0, 0, 30}, false, std::sqrt(200.0 / 1000)},
        // Touching counts as overlapping.
        {{10, 0, 0, 10}, {10, 0, 10, 20}, {10, 0, 10, 10}, {10, 0, 0, 20}, true, 10 / std::sqrt(500.0)},
        // A union without extent gives ratio 0.
        {{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, true, 0},
    };
    for (const Case& c : cases)
    {
        const SRect i = c.a.Intersection(c.b);
        const SRect u = c.a.Union(c.b);
        ExpectPoint(i.first, c.intersection.first);
        ExpectPoint(i.second, c.intersection.second);
        ExpectPoint(u.first, c.unionRect.first);
        ExpectPoint(u.second, c.unionRect.second);
        EXPECT_EQ(c.a.Overlaps(c.b), c.overlaps);
        EXPECT_NEAR(c.a.OverlapRatio(c.b), c.ratio, 1e-12);
    }
}

TEST(GeometrySleeve, ContainsWithinTheHalfWidthOfTheUnboundedLine)
{
    struct Case
    {
        SPto a, b;
        double halfWidth;
        SPto p;
        bool inside;
    };
    // The ends of the segment do not limit the sleeve: (50, -1) is inside although the segment
    // stops at x = 10. With equal ends there is no direction to measure from, so even the point
    // itself is outside.
    const Case cases[] = {
        {SPto(0, 0), SPto(10, 0), 1, SPto(5, 1), true}, // on the boundary: inside
        {SPto(0, 0), SPto(10, 0), 1, SPto(50, -1), true}, {SPto(0, 0), SPto(10, 0), 1, SPto(5, 1.01), false},
        {SPto(0, 0), SPto(0, 10), 1, SPto(1, 5), true},   {SPto(0, 0), SPto(0, 10), 1, SPto(1.5, 5), false},
        {SPto(3, 3), SPto(3, 3), 1, SPto(3, 3), false}, // degenerate: nothing inside
        {SPto(3, 3), SPto(3, 3), 1, SPto(4, 3), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SSleeve(c.a, c.b, c.halfWidth).Contains(c.p), c.inside)
            << geotest::Text(c.a) << geotest::Text(c.b) << " " << geotest::Text(c.p);

    const SSleeve h(SSegment(SPto(0, 0), SPto(10, 0)), 1);
    EXPECT_EQ(h.length, 10);
    EXPECT_EQ(h.slope, 0);
    EXPECT_EQ(h.intercept, 0);
    const SSleeve v(SPto(0, 0), SPto(0, 10), 1);
    // A vertical line gets a tiny finite slope instead of a division by zero. Slope and intercept
    // then look almost like those of the horizontal line y = 0, so Contains cannot rely on them
    // alone: (1, 5) must be inside the vertical sleeve above.
    EXPECT_EQ(v.slope, 10 / DBL_MAX);
    EXPECT_EQ(v.intercept, 0);
    EXPECT_EQ(SSleeve(SPto(3, 3), SPto(3, 3), 1).length, 0);

    SSleeve s(SPto(0, 0), SPto(1, 1), 0.5);
    // Set replaces the whole state and returns the new length: 4 across and 3 up give length 5 and
    // slope 3 / 4.
    EXPECT_EQ(s.Set(SPto(0, 2), SPto(4, 5), 2), 5);
    EXPECT_EQ(s.halfWidth, 2);
    EXPECT_EQ(s.slope, 0.75);
    EXPECT_EQ(s.intercept, 2);
}
