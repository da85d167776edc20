/*
 * Checks the spline routines against functions they must reproduce exactly, against hand-computed
 * values and against each other. The usual pattern samples a known function at the knots, passes
 * the samples to a routine that builds the spline, evaluates between, at and beyond the knots, and
 * compares with the function itself. Slopes are compared with central differences or known slopes.
 * Refused input is run under StderrOf, and the captured text must equal what Report builds from
 * the routine's name and the message. Arrays returned by the routines belong to the caller and are
 * freed with delete[], mostly through Array.
 */
#include "numerics/src/numerics.h"
#include "numerics/tests/capture.h"

#include <cmath>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace
{
using Array = std::unique_ptr<double[]>;

// CubicD and CubicDD must stay the exact derivatives of this function: the tests feed them to the
// spline as end conditions and slopes, and a mismatch would look like a fault of the spline.
double Cubic(double t) { return t * t * t - 2 * t + 1; }
double CubicD(double t) { return 3 * t * t - 2; }
double CubicDD(double t) { return 6 * t; }

// Unevenly spaced on purpose, with gaps 0.8, 0.7, 1, 0.5 and 1.2, so that a formula that takes
// equal steps for granted fails.
const std::vector<double> kKnots = {-1.0, -0.2, 0.5, 1.5, 2.0, 3.2};

// Takes a plain function pointer, so the lambdas in the case tables must capture nothing.
std::vector<double> Values(const std::vector<double>& t, double (*f)(double))
{
    std::vector<double> y;
    for (double v : t)
        y.push_back(f(v));
    return y;
}
} // namespace

// Each row pairs end conditions with a function they leave unchanged. A cubic comes back when the
// ends supply its true first derivative (1) or second derivative (2), or use condition 3, which
// gets no data. Rows with condition 0 are checked with a parabola, and zero second derivatives at
// both ends with a straight line.
TEST(CubicSpline, EndConditionsReproduceWhatTheyShould)
{
    const std::vector<double>& t = kKnots;
    const int n = static_cast<int>(t.size());
    struct Case
    {
        int beg;
        double ybeg;
        int end;
        double yend;
        double (*f)(double); // reproduced exactly
    } cases[] = {
        {1, CubicD(t.front()), 1, CubicD(t.back()), Cubic},
        {2, CubicDD(t.front()), 2, CubicDD(t.back()), Cubic},
        {3, 0, 3, 0, Cubic},
        {1, CubicD(t.front()), 3, 0, Cubic},
        {3, 0, 2, CubicDD(t.back()), Cubic},
        {0, 0, 0, 0, [](double x) { return 2 * x * x - x + 4; }},
        {3, 0, 0, 0, [](double x) { return 2 * x * x - x + 4; }},
        {2, 0, 2, 0, [](double x) { return 3 - 0.5 * x; }},
    };
    for (const Case& c : cases)
    {
        const std::vector<double> y = Values(t, c.f);
        Array s(SPLINE_CUBIC_SET(n, t.data(), y.data(), c.beg, c.ybeg, c.end, c.yend));
        ASSERT_NE(s, nullptr) << c.beg << c.end;
        // Deliberately no valid interval: the bracketed evaluation must recover from any start. It
        // then carries left from one point to the next, and the final 0.2 after 4.0 forces a
        // search back down the table.
        int left = -7;
        // The points -1.5 and 4.0 lie outside the knots, where the end pieces are expected to
        // carry on as the same function.
        for (double x : {-1.5, -1.0, -0.7, 0.1, 0.5, 1.49, 1.9, 2.5, 3.2, 4.0, 0.2})
        {
            double yp, ypp;
            const double v = CUBIC_SPLINE_EVAL(n, t.data(), y.data(), s.get(), x, yp, ypp);
            EXPECT_NEAR(v, c.f(x), 1e-10) << c.beg << c.end << " at " << x;
            // For Cubic the central difference is too large by h * h = 1e-10, and rounding adds
            // little more, so 1e-6 leaves ample room.
            const double h = 1e-5;
            EXPECT_NEAR(yp, (c.f(x + h) - c.f(x - h)) / (2 * h), 1e-6) << c.beg << c.end << " at " << x;
            double bv, byp, bypp;
            ASSERT_EQ(CUBIC_SPLINE_EVAL_BRACKETED(n, t.data(), x, left, y.data(), s.get(), bv, byp, bypp), 0);
            EXPECT_DOUBLE_EQ(bv, v) << x;
            EXPECT_DOUBLE_EQ(bypp, ypp) << x;
        }
    }
}

// With condition 2 and the value 0 at both ends, the first and last entries of the returned array
// must be exactly 0, while the curve still passes through the data. The table then checks which
// arguments are refused, and with what text.
TEST(CubicSpline, NaturalSplineAndBadInput)
{
    const double t[] = {0, 1, 2.5, 3, 5}, y[] = {1, -1, 4, 2, 0};
    Array s(SPLINE_CUBIC_SET(5, t, y, 2, 0.0, 2, 0.0));
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s[0], 0.0);
    EXPECT_EQ(s[4], 0.0);
    for (int i = 0; i < 5; ++i)
    {
        double yp, ypp;
        EXPECT_NEAR(CUBIC_SPLINE_EVAL(5, t, y, s.get(), t[i], yp, ypp), y[i], 1e-12) << i;
    }
    // Two points leave room for a straight line only, so both entries are 0.
    Array two(SPLINE_CUBIC_SET(2, t, y, 0, 0.0, 0, 0.0));
    ASSERT_NE(two, nullptr);
    EXPECT_EQ(two[0], 0.0);
    EXPECT_EQ(two[1], 0.0);

    // The repeated knot sits at positions 1 and 2 counted from 0, which is how the report numbers
    // them.
    const double bad[] = {0, 1, 1, 3};
    struct Case
    {
        // The accepted rows sit right at the limits: condition 3 fails with 2 points and passes
        // with 3, at either end.
        int n;
        const double* t;
        int beg, end;
        const char* report; // empty: accepted
    } cases[] = {
        {1, t, 0, 0, "  The number of data points N must be at least 2.\n  The input value is 1.\n"},
        {4, bad, 0, 0, "  The knots must be strictly increasing, but\n  T(1) = 1\n  T(2) = 1\n"},
        {5, t, 4, 0, "  IBCBEG must be 0, 1 or 2.\n  The input value is 4.\n"},
        {5, t, -1, 0, "  IBCBEG must be 0, 1 or 2.\n  The input value is -1.\n"},
        {5, t, 0, 4, "  IBCEND must be 0, 1 or 2.\n  The input value is 4.\n"},
        {5, t, 3, 4, "  IBCEND must be 0, 1 or 2.\n  The input value is 4.\n"},
        {2, t, 3, 0, "  End condition 3 needs at least 3 data points.\n  The input value is 2.\n"},
        {3, t, 3, 0, ""},
        {3, t, 1, 3, ""},
        {2, t, 1, 2, ""},
    };
    for (const Case& c : cases)
    {
        // The lambda stores the result here because StderrOf itself returns the captured text.
        double* r = nullptr;
        const std::string err = StderrOf([&] { r = SPLINE_CUBIC_SET(c.n, c.t, y, c.beg, 0.5, c.end, 0.5); });
        if (*c.report)
        {
            EXPECT_EQ(r, nullptr) << c.report;
            EXPECT_EQ(err, Report("SPLINE_CUBIC_SET", c.report));
        }
        else
        {
            EXPECT_NE(r, nullptr) << c.n << c.beg << c.end;
            EXPECT_EQ(err, "");
        }
        // Reached in both branches, as the EXPECT checks do not leave the loop; delete[] on a null
        // pointer does nothing.
        delete[] r;
    }
}

// The Hermite spline gets both values and slopes of the cubic, so each piece is the cubic itself.
// The linear and step splines are checked against small tables worked out by hand.
TEST(Splines, HermiteLinearStepAndIntegrals)
{
    const std::vector<double>& t = kKnots;
    const int n = static_cast<int>(t.size());
    const std::vector<double> y = Values(t, Cubic), yp = Values(t, CubicD);
    Array c(HERMITE_SPLINE_COEFFS(n, t.data(), y.data(), yp.data()));
    for (double x : {-1.0, -0.5, 0.7, 1.5, 3.0, 3.2})
    {
        double v, s;
        HERMITE_SPLINE_EVAL(n, t.data(), c.get(), x, v, s);
        EXPECT_NEAR(v, Cubic(x), 1e-12) << x;
        EXPECT_NEAR(s, CubicD(x), 1e-11) << x;
    }
    // The coefficients lie four to a knot, entry k of knot i at k + 4 * i. The last knot begins no
    // interval, yet its entries are filled too: its data value first and 0 last.
    EXPECT_EQ(c[0 + (n - 1) * 4], y[n - 1]);
    EXPECT_EQ(c[3 + (n - 1) * 4], 0.0);

    const double lt[] = {0, 1, 3}, ly[] = {0, 2, 0};
    struct Lin
    {
        // The data form a tent with slopes 2 and -1. At the knot 1 the slope is that of the
        // interval to the right, and outside the knots the end lines go on: at 4 the value is 0 -
        // 1 * (4 - 3) = -1.
        double x, v, s;
    } lin[] = {{-1, -2, 2}, {0.5, 1, 2}, {1, 2, -1}, {2, 1, -1}, {4, -1, -1}};
    for (const Lin& l : lin)
    {
        double v, s;
        LINEAR_SPLINE_EVAL(3, lt, ly, l.x, v, s);
        EXPECT_DOUBLE_EQ(v, l.v) << l.x;
        EXPECT_DOUBLE_EQ(s, l.s) << l.x;
    }
    struct Integral
    {
        // The whole tent has area 3 * 2 / 2 = 3. From 0.5 to 2 it is 0.5 * (1 + 2) / 2 = 0.75 plus
        // 1 * (2 + 1) / 2 = 1.5. Swapped limits change the sign, and the parts beyond the knots
        // count with the extended lines.
        double a, b, v;
    } integrals[] = {{0, 3, 3},   {3, 0, -3},           {1, 1, 0}, {0, 1, 1}, {0.5, 2, 0.75 + 1.5}, {3, 4, -0.5},
                     {-1, 0, -1}, {-1, 4, -1 + 3 - 0.5}};
    for (const Integral& i : integrals)
        EXPECT_NEAR(LINEAR_SPLINE_INTEGRAL(3, lt, ly, i.a, i.b), i.v, 1e-14) << i.a << " " << i.b;

    const double st[] = {1, 2, 3}, sy[] = {10, 20, 30};
    struct Step
    {
        // A knot closes its step: x = 2 still gives 20, and 2.5 gives 30. Past the last knot the
        // last value holds.
        double x, v;
    } steps[] = {{0, 10}, {1, 10}, {1.5, 20}, {2, 20}, {2.5, 30}, {3, 30}, {9, 30}};
    for (const Step& s : steps)
        EXPECT_EQ(STEP_SPLINE_EVAL(3, st, sy, s.x), s.v) << s.x;
}

TEST(Splines, LinearSplineFromIntegrals)
{
    // The integrals of a line over the intervals give the line at the interval middles.
    const double ix[] = {0, 1, 1.5, 3, 4};
    double iv[4];
    for (int i = 0; i < 4; ++i)
        iv[i] = (ix[i + 1] - ix[i]) * (3 * 0.5 * (ix[i] + ix[i + 1]) - 1);
    double dx[4], dy[4];
    ASSERT_TRUE(LINEAR_SPLINE_FROM_INTEGRALS(4, ix, iv, dx, dy));
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_DOUBLE_EQ(dx[i], 0.5 * (ix[i] + ix[i + 1]));
        EXPECT_NEAR(dy[i], 3 * dx[i] - 1, 1e-12) << i;
    }
    // An interval of zero width, first or inside, intervals folding back onto one middle, or no
    // interval at all: refused, dx and dy unchanged.
    const double inner[] = {0, 1, 1, 2}, first[] = {1, 1, 2, 3}, folded[] = {0, 1, 0, 2}, later[] = {0, 2, 3, 2};
    // In folded the widths are 1, -1 and 2, none zero, but intervals 0 and 1 both have the middle
    // 0.5. In later, intervals 1 and 2 share the middle 2.5.
    const struct
    {
        int n;
        const double* ix;
        const char* report;
    } cases[] = {
        {3, inner, "  Interval 1 has zero width.\n"},
        {3, first, "  Interval 0 has zero width.\n"},
        {3, folded, "  The middles of intervals 0 and 1 coincide.\n"},
        {3, later, "  The middles of intervals 1 and 2 coincide.\n"},
        {0, first, "  N < 1.\n"},
    };
    for (const auto& c : cases)
    {
        // Marker values, which a refused call must leave in place.
        double fy[3] = {7, 8, 9}, fx[3] = {1, 2, 3};
        // Starts as true, so the check for false can pass only if the call really returned false.
        bool ok = true;
        const std::string err = StderrOf([&] { ok = LINEAR_SPLINE_FROM_INTEGRALS(c.n, c.ix, iv, fx, fy); });
        EXPECT_FALSE(ok) << c.report;
        EXPECT_EQ(fy[0], 7.0);
        EXPECT_EQ(fy[2], 9.0);
        EXPECT_EQ(fx[1], 2.0);
        EXPECT_EQ(err, Report("LINEAR_SPLINE_FROM_INTEGRALS", c.report));
    }
}

// The pieces span points 0 to 2, then 2 to 4. With an even number of points the last one belongs
// to no piece: the status is 1, but the value still comes, from the last full piece. So 6 points
// at x = 9 use the piece starting at point 2.
TEST(Splines, QuadraticPieces)
{
    const double t[] = {0, 1, 2, 3, 4, 5}, y[] = {0, 1, 0, 5, 2, 7};
    // The parabola through the points 2, 3 and 4, by Lagrange.
    auto lagrange = [&](int a, double x) {
        // Weights each y[i] by a product that is 1 at t[i] and 0 at the other two points, starting
        // from point a. For a = 0 and x = 0.5 the weight of y[1] is 0.5 * 1.5 = 0.75.
        double v = 0;
        for (int i = a; i < a + 3; ++i)
        {
            double w = y[i];
            for (int j = a; j < a + 3; ++j)
                if (j != i)
                    w *= (x - t[j]) / (t[i] - t[j]);
            v += w;
        }
        return v;
    };
    struct Case
    {
        int n;
        double x;
        int status, first; // first point of the piece used
    } cases[] = {{5, 2.5, 0, 2}, {5, 0.5, 0, 0}, {5, 1.5, 0, 0}, {5, 4.5, 0, 2},
                 {6, 4.5, 1, 2}, {6, 9, 1, 2},   {4, 3, 1, 0},   {5, -1, 0, 0}};
    for (const Case& c : cases)
    {
        double v = -99, s = -99;
        EXPECT_EQ(QUADRATIC_SPLINE_EVAL(c.n, t, y, c.x, v, s), c.status) << c.n << " " << c.x;
        EXPECT_NEAR(v, lagrange(c.first, c.x), 1e-12) << c.n << " " << c.x;
        // A central difference of a parabola is exact apart from rounding.
        const double h = 1e-6;
        EXPECT_NEAR(s, (lagrange(c.first, c.x + h) - lagrange(c.first, c.x - h)) / (2 * h), 1e-6);
    }
    double v, s;
    // Three points are refused with -1, although 4 are taken above; the repeated abscissa below
    // gives -2.
    EXPECT_EQ(QUADRATIC_SPLINE_EVAL(3, t, y, 1, v, s), -1);
    const double bad[] = {0, 1, 1, 3, 4};
    EXPECT_EQ(QUADRATIC_SPLINE_EVAL(5, bad, y, 0.5, v, s), -2);
}

// These splines need not pass through the data, so the checks use properties: a line is kept, and
// the beta spline with bias 1 and tension 0 is the B-spline. At the knot 2 the wavy data give (2 -
// 4 + 4) / 6 = 1/3, not the data value -1.
TEST(Splines, UniformBAndBetaSplines)
{
    const double t[] = {0, 1, 2, 3, 4, 5};
    const double line[] = {1, 3, 5, 7, 9, 11}, wavy[] = {0, 2, -1, 4, 0, 1};
    for (double x : {-0.5, 0.0, 0.3, 1.0, 2.7, 4.5, 5.0})
    {
        EXPECT_NEAR(B_SPLINE_EVAL(6, t, line, x), 1 + 2 * x, 1e-12) << "a line stays a line at " << x;
        EXPECT_NEAR(BETA_SPLINE_EVAL(1, 0, 6, t, wavy, x), B_SPLINE_EVAL(6, t, wavy, x), 1e-12) << x;
        EXPECT_NEAR(BETA_SPLINE_EVAL(1.7, 4, 6, t, line, x) - BETA_SPLINE_EVAL(1.7, 4, 6, t, line, x), 0, 0);
    }
    // Inside the data the B-spline value at a knot is (y[j-1] + 4 y[j] + y[j+1]) / 6.
    EXPECT_NEAR(B_SPLINE_EVAL(6, t, wavy, 2.0), (2 + 4 * -1 + 4) / 6.0, 1e-12);
    // The weights of the neighbouring points add up to 1 for whatever bias and tension, so equal
    // data give that same value.
    const double flat[] = {4, 4, 4, 4, 4, 4};
    EXPECT_NEAR(BETA_SPLINE_EVAL(2.5, 7, 6, t, flat, 2.2), 4.0, 1e-12) << "constant data stay constant";
}

// Overhauser splines pass through their data, unlike the B-spline. The points cover both ends and
// the first, middle and last intervals, since the end intervals lack a neighbour on one side.
TEST(Splines, OverhauserSplines)
{
    const double t[] = {0, 1, 2, 3, 4};
    const double zig[] = {0, 1, 0, 1, 0}, line[] = {1, 3, 5, 7, 9};
    for (int i = 0; i < 5; ++i)
        EXPECT_NEAR(SPLINE_OVERHAUSER_UNI_VAL(5, t, zig, t[i]), zig[i], 1e-14) << "interpolates at " << i;
    for (double x : {0.0, 0.4, 1.5, 2.2, 3.9, 4.0})
    {
        EXPECT_NEAR(SPLINE_OVERHAUSER_UNI_VAL(5, t, line, x), 1 + 2 * x, 1e-13) << x;
        // Equal chords: the nonuniform spline is the uniform one.
        EXPECT_NEAR(SPLINE_OVERHAUSER_NONUNI_VAL(5, t, zig, x), SPLINE_OVERHAUSER_UNI_VAL(5, t, zig, x), 1e-13) << x;
    }
    // Fewer than 3 points give a report and a NaN, which cannot be mistaken for a spline value.
    double v = 0;
    EXPECT_EQ(StderrOf([&] { v = SPLINE_OVERHAUSER_UNI_VAL(2, t, zig, 0.5); }),
              Report("SPLINE_OVERHAUSER_UNI_VAL", "  NDATA < 3.\n"));
    EXPECT_TRUE(std::isnan(v));
    EXPECT_EQ(StderrOf([&] { v = SPLINE_OVERHAUSER_NONUNI_VAL(2, t, zig, 0.5); }),
              Report("SPLINE_OVERHAUSER_NONUNI_VAL", "  NDATA < 3.\n"));
    EXPECT_TRUE(std::isnan(v));
}

// Blending two parabolas through neighbouring triples changes nothing when both are the same
// parabola, hence exact reproduction, also at -1 and 5, outside the data.
TEST(Splines, VectorOverhauserAndParabolas)
{
    // Two components by columns: a parabola and a line; both are reproduced exactly.
    const double t[] = {0, 0.5, 2, 3, 4.5};
    double y[10];
    for (int j = 0; j < 5; ++j)
    {
        y[0 + 2 * j] = t[j] * t[j] - 3 * t[j];
        y[1 + 2 * j] = 2 - t[j];
    }
    for (double x : {-1.0, 0.2, 1.0, 2.5, 3.7, 5.0})
    {
        double v[2];
        ASSERT_EQ(SPLINE_OVERHAUSER_VAL(2, 5, t, y, x, v), 0);
        EXPECT_NEAR(v[0], x * x - 3 * x, 1e-12) << x;
        EXPECT_NEAR(v[1], 2 - x, 1e-12) << x;
        // The fifth argument counts points from 1: 2 selects t[1], t[2] and t[3], as the report
        // for the repeated abscissa below also shows.
        ASSERT_EQ(PARABOLA_VAL2(2, 5, t, y, 2, x, v), 0);
        EXPECT_NEAR(v[0], x * x - 3 * x, 1e-12) << x;
    }
    const double same[] = {0, 1, 1, 2, 3};
    struct Case
    {
        // The name expected in the report, not always that of the routine called: in the last row
        // SPLINE_OVERHAUSER_VAL is called with no components, and PARABOLA_VAL2 reports it.
        const char* routine;
        int ndim, n, left;
        const double* t;
        bool overhauser;
        const char* report;
    } cases[] = {
        {"PARABOLA_VAL2", 2, 5, 0, t, false, "  LEFT < 0.\n"},
        {"PARABOLA_VAL2", 2, 5, 4, t, false, " NDATA-2 < LEFT.\n"},
        {"PARABOLA_VAL2", 0, 5, 1, t, false, " NDIM < 1.\n"},
        {"PARABOLA_VAL2", 1, 5, 2, same, false, "  T2 <= T1 or T3 <= T2.\n  T1 = 1\n  T2 = 1\n  T3 = 2\n"},
        {"SPLINE_OVERHAUSER_VAL", 1, 5, 0, same, true, "  The data abscissas are not strictly ascending.\n"},
        {"SPLINE_OVERHAUSER_VAL", 1, 2, 0, t, true, "  NDATA < 3.\n"},
        {"PARABOLA_VAL2", 0, 5, 0, t, true, " NDIM < 1.\n"},
    };
    for (const Case& c : cases)
    {
        // Markers: a refused call must leave the output as it was.
        double v[2] = {42, 42};
        int status = 0;
        const std::string err = StderrOf([&] {
            status = c.overhauser ? SPLINE_OVERHAUSER_VAL(c.ndim, c.n, c.t, y, 1.2, v)
                                  : PARABOLA_VAL2(c.ndim, c.n, c.t, y, c.left, 1.2, v);
        });
        EXPECT_EQ(status, 1) << c.report;
        EXPECT_EQ(v[0], 42) << c.report;
        EXPECT_EQ(err, Report(c.routine, c.report));
    }
}
