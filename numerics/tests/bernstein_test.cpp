/*
 * Checks the Bernstein basis and the Bernstein and Bezier evaluators against results known by
 * other means. Basis values are compared with the binomial formula, then again on a mapped
 * interval, and the evaluators must reproduce a straight line and a hand-computed curve. The last
 * test captures standard error and expects an exact report together with a null pointer or NaN.
 */
#include "numerics/src/numerics.h"
#include "numerics/tests/capture.h"

#include <cmath>
#include <gtest/gtest.h>
#include <memory>

namespace
{
// Uses n! = tgamma(n + 1), so the reference shares no recurrence with the routine under test.
double Binomial(int n, int k) { return std::tgamma(n + 1.0) / (std::tgamma(k + 1.0) * std::tgamma(n - k + 1.0)); }
using Array = std::unique_ptr<double[]>;
} // namespace

TEST(Bernstein, BasisMatchesTheClosedFormAndSumsToOne)
{
    struct Case
    {
        int n;
        double x;
    } cases[] = {{0, 0.3}, {1, 0.25}, {3, 0.0}, {3, 1.0}, {5, 0.5}, {7, 0.9}, {10, 0.123}};
    for (const Case& c : cases)
    {
        Array b(BERNSTEIN_UNIT_INTERVAL(c.n, c.x));
        double sum = 0;
        for (int i = 0; i <= c.n; ++i)
        {
            // At x = 0 and x = 1 this relies on std::pow(0, 0) being 1.
            const double exact = Binomial(c.n, i) * std::pow(c.x, i) * std::pow(1 - c.x, c.n - i);
            EXPECT_NEAR(b[i], exact, 1e-14) << c.n << " " << c.x << " " << i;
            sum += b[i];
        }
        EXPECT_NEAR(sum, 1.0, 1e-14) << c.n;
        // On [a, b] at the mapped point the values are the same.
        const double a = -2.0, bb = 3.0;
        // For x = 0.25 the mapped point is -2 + 0.25·5 = -0.75.
        Array p(BPAB(c.n, a, bb, a + c.x * (bb - a)));
        for (int i = 0; i <= c.n; ++i)
            EXPECT_NEAR(p[i], b[i], 1e-13) << c.n << " " << i;
    }
    Array zero(BERNSTEIN_UNIT_INTERVAL(4, 0.0));
    EXPECT_EQ(zero[0], 1.0);
    for (int i = 1; i <= 4; ++i)
        EXPECT_EQ(zero[i], 0.0);
}

TEST(Bernstein, ApproximationAndBezierForms)
{
    // Bernstein approximation and Bezier functions reproduce a line from its values at the nodes.
    const int n = 4;
    const double a = 1.0, b = 3.0;
    double y[n + 1];
    // The nodes 1, 1.5, 2, 2.5, 3 get the values 3, 2, 1, 0, -1.
    for (int i = 0; i <= n; ++i)
        y[i] = 5.0 - 2.0 * (a + i * (b - a) / n);
    for (double x : {1.0, 1.3, 2.0, 2.9, 3.0})
    {
        EXPECT_NEAR(BERNSTEIN_APPROX_EVAL(n, a, b, y, x), 5.0 - 2.0 * x, 1e-13) << x;
        EXPECT_NEAR(BEZ_VAL(n, x, a, b, y), 5.0 - 2.0 * x, 1e-13) << x;
    }
    // A quadratic Bezier curve: the ends are its end points, the middle is (P0 + 2 P1 + P2) / 4.
    const double xc[] = {0.0, 1.0, 4.0}, yc[] = {0.0, 2.0, 0.0};
    // At t = 0.25 the weights are 0.5625, 0.375 and 0.0625, so x = 0.375·1 + 0.0625·4 = 0.625 and
    // y = 0.375·2 = 0.75.
    struct Case
    {
        double t, x, y;
    } cases[] = {{0.0, 0.0, 0.0}, {1.0, 4.0, 0.0}, {0.5, 1.5, 1.0}, {0.25, 0.625, 0.75}};
    for (const Case& c : cases)
    {
        double x, yy;
        BEZIER_CURVE_EVAL(2, c.t, xc, yc, x, yy);
        EXPECT_NEAR(x, c.x, 1e-15) << c.t;
        EXPECT_NEAR(yy, c.y, 1e-15) << c.t;
    }
}

TEST(Bernstein, NullIntervalsAreReported)
{
    const double y[] = {1, 2, 3};
    // A non-null start value, so that the null check below proves that the call assigned its
    // result.
    double* p = reinterpret_cast<double*>(1);
    EXPECT_EQ(StderrOf([&] { p = BPAB(2, 1.5, 1.5, 1.0); }), Report("BPAB", "  A = B = 1.5\n"));
    EXPECT_EQ(p, nullptr);
    double v = 0;
    // The report carries the name BPAB although the approximation was called: the null interval is
    // detected there and comes back as NaN.
    EXPECT_EQ(StderrOf([&] { v = BERNSTEIN_APPROX_EVAL(2, 2, 2, y, 1.0); }), Report("BPAB", "  A = B = 2\n"));
    EXPECT_TRUE(std::isnan(v));
    EXPECT_EQ(StderrOf([&] { v = BEZ_VAL(2, 1.0, -1, -1, y); }), Report("BEZ_VAL", "  Null interval, A = B = -1\n"));
    EXPECT_TRUE(std::isnan(v));
}
