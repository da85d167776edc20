/*
 * Checks linear, cubic and Hermite interpolation against curves whose values can be worked out by
 * hand. Make sets the end conditions, runs ComputeSplineCoefficients and returns the finished
 * spline, which the tests read through SplineValueAt or straight from its coefficient arrays. Data
 * taken from a polynomial that the method can represent must come back within rounding error,
 * between the knots as well as on them. The last test uses BandMatrix on its own and relies on the
 * factorisation staying in the object between two solves.
 */
#include "kel-lib-streams-db/src/formats/spline.h"

#include <cmath>
#include <gtest/gtest.h>
#include <vector>

namespace
{
// The default end kind 2 with value 0 sets the second derivative to zero at that end, which makes
// a natural spline.
CubicSpline Make(const std::vector<double>& x, const std::vector<double>& y, int32_t kind, int32_t left = 2,
                 double leftValue = 0, int32_t right = 2, double rightValue = 0)
{
    CubicSpline s;
    s.leftBoundaryKind = left;
    s.leftValue = leftValue;
    s.rightBoundaryKind = right;
    s.rightValue = rightValue;
    ComputeSplineCoefficients(s, x, y, kind);
    return s;
}

double Cubic(double x) { return 2 - x + 0.5 * x * x + 0.25 * x * x * x; }
double CubicSlope(double x) { return -1 + x + 0.75 * x * x; }
// The gaps are uneven (0.5, 1.2, 0.3, 1.1, 0.9), so a formula that assumes equal spacing would
// fail.
const std::vector<double> kKnots = {0, 0.5, 1.7, 2, 3.1, 4};
} // namespace

TEST(Spline, ThreeKnotNaturalSpline)
{
    const CubicSpline s = Make({0, 1, 2}, {0, 1, 0}, kSplineCubic);
    // With h measured from the left knot, a piece is y + b*h + c*h^2 + d*h^3: at 0.5 that is 0 +
    // 0.75 + 0 - 0.0625 = 0.6875.
    const std::vector<double> c = {0, -1.5, 0}, b = {1.5, 0, -1.5}, d = {-0.5, 0.5, 0};
    for (size_t i = 0; i < 3; ++i)
    {
        EXPECT_NEAR(s.c[i], c[i], 1e-15) << i;
        EXPECT_NEAR(s.b[i], b[i], 1e-15) << i;
        EXPECT_NEAR(s.d[i], d[i], 1e-15) << i;
    }
    EXPECT_EQ(s.c0, 0);
    EXPECT_NEAR(SplineValueAt(s, 0.5), 0.6875, 1e-15);
    EXPECT_NEAR(SplineValueAt(s, 1.5), 0.6875, 1e-15);
    // Outside the knots the curve goes on as a straight line: 0 + 1.5 * (-1) = -1.5, without the
    // cubic term.
    EXPECT_NEAR(SplineValueAt(s, -1), -1.5, 1e-15);
    EXPECT_NEAR(SplineValueAt(s, 3), -1.5, 1e-15);
}

TEST(Spline, PiecewiseLinear)
{
    const CubicSpline s = Make({0, 1, 2}, {0, 1, 0}, kSplineLinear);
    EXPECT_EQ(SplineValueAt(s, 0.5), 0.5);
    EXPECT_EQ(SplineValueAt(s, 1.25), 0.75);
    EXPECT_EQ(SplineValueAt(s, -1), -1);
    EXPECT_EQ(SplineValueAt(s, -3), -3);
    EXPECT_EQ(SplineValueAt(s, 3), -1);
    EXPECT_EQ(SplineValueAt(s, 4), -2);
}

TEST(Spline, KnotsAreInterpolatedByEveryKind)
{
    std::vector<double> y;
    for (double x : kKnots)
        y.push_back(std::sin(x) * 3 + x);
    for (int32_t kind : {kSplineLinear, kSplineCubic, kSplineHermite})
        for (int32_t left : {1, 2, 3})
            for (int32_t right : {1, 2, 3})
            {
                // The nonzero end values may bend the curve between the knots but must not move it
                // off them.
                const CubicSpline s = Make(kKnots, y, kind, left, 0.3, right, -0.7);
                for (size_t i = 0; i < kKnots.size(); ++i)
                    EXPECT_NEAR(SplineValueAt(s, kKnots[i]), y[i], 1e-12)
                        << "kind " << kind << " ends " << left << right << " knot " << i;
            }
}

TEST(Spline, CubicDataIsReproducedByNotAKnotAndClampedEnds)
{
    std::vector<double> y;
    for (double x : kKnots)
        y.push_back(Cubic(x));
    const CubicSpline notAKnot = Make(kKnots, y, kSplineCubic, 3, 0, 3, 0);
    // The end slopes are the polynomial's own, -1 at 0 and 15 at 4; with other slopes the clamped
    // spline would be a different curve.
    const CubicSpline clamped = Make(kKnots, y, kSplineCubic, 1, CubicSlope(0), 1, CubicSlope(4));
    for (double t = 0; t <= 4; t += 0.125)
    {
        EXPECT_NEAR(SplineValueAt(notAKnot, t), Cubic(t), 1e-12) << t;
        EXPECT_NEAR(SplineValueAt(clamped, t), Cubic(t), 1e-12) << t;
    }
    EXPECT_NEAR(clamped.b[0], CubicSlope(0), 1e-12);
    EXPECT_NEAR(clamped.b[5], CubicSlope(4), 1e-12);
    EXPECT_EQ(clamped.c[5], 0); // a first-derivative right end clears the last second-order coefficient
}

TEST(Spline, FirstDerivativeLeftEnd)
{
    const std::vector<double> x = {0, 1, 2.5, 3}, y = {1, 4, 2, 2.5};
    for (int32_t kind : {kSplineCubic, kSplineHermite})
    {
        for (int32_t right : {2, 3})
        {
            const CubicSpline s = Make(x, y, kind, 1, 2.0, right, 0);
            EXPECT_NEAR(s.b[0], 2.0, 1e-12) << kind << " " << right;
            EXPECT_EQ(s.c0, 0);
            // With c0 at zero only the slope counts left of the first knot: 1 + 2 * (-1.5) = -2.
            EXPECT_NEAR(SplineValueAt(s, -1.5), 1 - 3.0, 1e-12) << kind;
        }
    }
}

TEST(Spline, HermiteSlopesAreExactForQuadratics)
{
    std::vector<double> y;
    for (double x : kKnots)
        y.push_back(1 + 2 * x - 0.75 * x * x);
    const CubicSpline s = Make(kKnots, y, kSplineHermite, 3, 0, 3, 0);
    for (size_t i = 0; i < kKnots.size(); ++i)
        EXPECT_NEAR(s.b[i], 2 - 1.5 * kKnots[i], 1e-12) << i;
    for (double t = 0; t <= 4; t += 0.25)
        EXPECT_NEAR(SplineValueAt(s, t), 1 + 2 * t - 0.75 * t * t, 1e-12) << t;
    // Two knots work with derivative ends.
    const CubicSpline two = Make({0, 2}, {0, 4}, kSplineHermite, 1, 2, 1, 2);
    EXPECT_NEAR(SplineValueAt(two, 1), 2, 1e-12);
}

TEST(Spline, UnusableInputEvaluatesToZero)
{
    EXPECT_EQ(SplineValueAt(CubicSpline(), 1), 0);
    // The y values here are nonzero, so a result of zero shows that nothing was interpolated.
    EXPECT_EQ(SplineValueAt(Make({1}, {5}, kSplineCubic), 1), 0);
    EXPECT_EQ(SplineValueAt(Make({0, 1, 2}, {5, 6}, kSplineCubic), 1), 0);
    // End kind 3 cannot be met with only two knots.
    EXPECT_EQ(SplineValueAt(Make({0, 1}, {5, 6}, kSplineCubic, 3, 0, 2, 0), 0.5), 0);
    const CubicSpline unknown = Make({0, 1}, {5, 6}, 42);
    EXPECT_EQ(unknown.kind, 42);
    EXPECT_EQ(unknown.x.size(), 2u);
    EXPECT_EQ(SplineValueAt(unknown, 0.5), 0);
    // Repeated knots make meaningless values but the calls complete.
    const CubicSpline repeated = Make({0, 1, 1, 2}, {0, 1, 2, 3}, kSplineCubic);
    (void)SplineValueAt(repeated, 1.5);
    (void)SplineValueAt(repeated, std::nan(""));
}

TEST(Spline, BandMatrixSolve)
{
    // A tridiagonal system with the solution (1, -2, 3, 0.5).
    BandMatrix m;
    // One diagonal is held on either side of the main one, so the loop below writes only elements
    // with |i - j| <= 1.
    m.Resize(4, 1, 1);
    EXPECT_EQ(m.Dimension(), 4);
    const double a[4][4] = {{4, 1, 0, 0}, {2, 5, -1, 0}, {0, 1, 3, 2}, {0, 0, -2, 6}};
    const double x[4] = {1, -2, 3, 0.5};
    std::vector<double> r(4, 0.0);
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
        {
            if (std::abs(i - j) <= 1)
                m.Element(i, j) = a[i][j];
            // Builds r as a * x, which is (2, -11, 8, -3), so solving must give x back.
            r[i] += a[i][j] * x[j];
        }
    EXPECT_EQ(m.Element(2, 1), 1);
    const std::vector<double> v = m.Solve(r, false);
    ASSERT_EQ(v.size(), 4u);
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(v[i], x[i], 1e-12) << i;
    // The factorisation is kept: a second right-hand side reuses it.
    std::vector<double> r2 = {4, 2, 0, 0};
    // r2 is the first column of a, so the solution is (1, 0, 0, 0). Passing true is valid only
    // because the call above has already factorised this matrix.
    const std::vector<double> v2 = m.Solve(r2, true);
    EXPECT_NEAR(v2[0], 1, 1e-12);
    EXPECT_NEAR(v2[1], 0, 1e-12);

    BandMatrix empty;
    EXPECT_EQ(empty.Dimension(), 0);
}
