/*
 * Checks two least-squares fitters and the divided-difference interpolant on data whose answers
 * are known. Each fit fills coefficient arrays that the matching evaluator then reads, so a set
 * call must succeed before its evaluation means anything; the ASSERT on its status stops the test
 * otherwise. Exact polynomials and a line fitted by hand supply the expected values. Faulty input
 * must give status 1 and an exact report on standard error.
 */
#include "numerics/src/numerics.h"
#include "numerics/tests/capture.h"

#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <vector>

TEST(LeastSquares, WeightedFitsReproducePolynomialsOfTheirDegree)
{
    const std::vector<double> x = {-1, -0.5, 0, 0.4, 1, 1.7, 2.2, 3};
    const std::vector<double> w = {1, 2, 0.5, 1, 3, 1, 1, 0.25};
    auto p = [](double t) { return 2 - t + 0.5 * t * t * t; };
    auto dp = [](double t) { return -1 + 1.5 * t * t; };
    std::vector<double> y;
    for (double t : x)
        y.push_back(p(t));
    // A cubic needs 4 terms. With 5 the extra term must vanish, and 8 is the limit for 8 distinct
    // points.
    for (int nterms : {4, 5, 8})
    {
        std::vector<double> b(nterms), c(nterms), d(nterms);
        ASSERT_EQ(LEAST_SET(8, x.data(), y.data(), w.data(), nterms, b.data(), c.data(), d.data()), 0);
        EXPECT_EQ(c[0], 0.0);
        // The points -2 and 4 lie outside the data range of -1 to 3, so the fitted polynomial
        // itself is tested there, not just its closeness to the data.
        for (double t : {-2.0, 0.1, 1.0, 2.5, 4.0})
        {
            EXPECT_NEAR(LEAST_EVAL(nterms, b.data(), c.data(), d.data(), t), p(t), 1e-9) << nterms << " " << t;
            double v, dv;
            LEAST_EVAL_WITH_DERIVATIVE(nterms, b.data(), c.data(), d.data(), t, v, dv);
            EXPECT_NEAR(v, p(t), 1e-9);
            EXPECT_NEAR(dv, dp(t), 1e-8) << nterms << " " << t;
        }
    }
}

TEST(LeastSquares, StraightLineFitMatchesTheNormalEquations)
{
    // Ordinary least squares by hand: slope 0.9, intercept -0.1; residuals -0.1, -0.2, 0.7, -0.4.
    const double x[] = {0, 1, 2, 3}, y[] = {0, 1, 1, 3}, w[] = {1, 1, 1, 1};
    double b[2], c[2], d[2];
    ASSERT_EQ(LEAST_SET(4, x, y, w, 2, b, c, d), 0);
    // 0.9·10 - 0.1 = 8.9, far outside the data.
    EXPECT_NEAR(LEAST_EVAL(2, b, c, d, 10), 8.9, 1e-12);
    // For degree ndeg the three coefficient arrays passed here have ndeg, ndeg + 1 and ndeg
    // entries; the cubic below uses 3, 4 and 3.
    double fitted[4], ob[1], coef[2], oc[1], rms = -1;
    int ierror = -1;
    ASSERT_EQ(LEAST_SET_OLD(4, x, y, 1, fitted, ob, coef, oc, rms, ierror), 0);
    EXPECT_EQ(ierror, 0);
    const double expected[] = {-0.1, 0.8, 1.7, 2.6};
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(fitted[i], expected[i], 1e-12) << i;
    // The squared residuals 0.01 + 0.04 + 0.49 + 0.16 sum to 0.7, and the mean is over the 4
    // points, not over the degrees of freedom.
    EXPECT_NEAR(rms, std::sqrt(0.7 / 4), 1e-12);
    EXPECT_NEAR(LEAST_OLD_EVAL(10, 1, ob, coef, oc), 8.9, 1e-12);
    // Degree 3 through 5 points of a cubic: the old form reproduces it.
    const double x5[] = {0, 1, 2, 4, 5};
    double y5[5], f5[5], b5[3], k5[4], c5[3];
    for (int i = 0; i < 5; ++i)
        y5[i] = x5[i] * x5[i] * x5[i] - 4 * x5[i];
    ASSERT_EQ(LEAST_SET_OLD(5, x5, y5, 3, f5, b5, k5, c5, rms, ierror), 0);
    EXPECT_NEAR(rms, 0.0, 1e-10);
    // 3 is not among the abscissas; the cubic gives 27 - 12 = 15 there.
    EXPECT_NEAR(LEAST_OLD_EVAL(3, 3, b5, k5, c5), 15.0, 1e-10);
    // With degree 0 only the constant coefficient counts.
    EXPECT_EQ(LEAST_OLD_EVAL(3, 0, b5, k5, c5), k5[0]);
}

TEST(LeastSquares, BadInputIsReported)
{
    // x repeats 1 and so has 3 distinct values, and w has a zero at index 2. y is strictly
    // increasing, so it serves as valid abscissas where another argument is the faulty one.
    const double x[] = {0, 1, 1, 3}, y[] = {0, 1, 2, 3}, w[] = {1, 1, 0, 1}, ones[] = {1, 1, 1, 1};
    double b[4], c[4], d[4], fitted[4], rms = 0;
    int ierror = 0;
    struct Case
    {
        const char* routine;
        const char* report;
        std::function<int()> call;
    } cases[] = {
        {"LEAST_SET",
         "  The number of distinct X values must be\n  at least NTERMS = 4\n  but the input data has only 3\n  "
         "distinct "
         "entries.\n",
         [&] { return LEAST_SET(4, x, y, ones, 4, b, c, d); }},
        {"LEAST_SET", "  All weights W must be positive,\n  but weight 2\n  is 0\n",
         [&] { return LEAST_SET(4, x, y, w, 2, b, c, d); }},
        {"LEAST_SET_OLD", "  NDEG < 1.\n", [&] { return LEAST_SET_OLD(4, y, y, 0, fitted, b, d, c, rms, ierror); }},
        {"LEAST_SET_OLD", "  NTAB <= NDEG.\n", [&] { return LEAST_SET_OLD(3, y, y, 3, fitted, b, d, c, rms, ierror); }},
        {"LEAST_SET_OLD", "  XTAB must be strictly increasing, but\n  XTAB(1) = 1\n  XTAB(2) = 1\n",
         [&] { return LEAST_SET_OLD(4, x, y, 1, fitted, b, d, c, rms, ierror); }},
        {"DATA_TO_DIF", "  Two entries of XTAB are equal!\n  XTAB[1] = 1\n  XTAB[2] = 1\n",
         [&] { return DATA_TO_DIF(4, x, y, d); }},
    };
    for (const Case& c : cases)
    {
        // Starts at 0, the success value, so that the 1 expected below must come from the call.
        int status = 0;
        EXPECT_EQ(StderrOf([&] { status = c.call(); }), Report(c.routine, c.report)) << c.report;
        EXPECT_EQ(status, 1) << c.report;
    }
    // Only the LEAST_SET_OLD cases receive ierror, so the 1 comes from them.
    EXPECT_EQ(ierror, 1);
}

TEST(DividedDifferences, NewtonFormInterpolates)
{
    const double x[] = {0, 1, 2}, y[] = {1, 3, 7};
    double dif[3];
    // The first differences are (3 - 1) / 1 = 2 and (7 - 3) / 1 = 4, the second is (4 - 2) / (2 -
    // 0) = 1.
    ASSERT_EQ(DATA_TO_DIF(3, x, y, dif), 0);
    // y = 1 + 2x + x(x - 1)
    EXPECT_DOUBLE_EQ(dif[0], 1);
    EXPECT_DOUBLE_EQ(dif[1], 2);
    EXPECT_DOUBLE_EQ(dif[2], 1);
    const double xs[] = {-1, 0.5, 2, 3.5, 4};
    double ys[5], ds[5];
    for (int i = 0; i < 5; ++i)
        ys[i] = std::exp(xs[i]);
    ASSERT_EQ(DATA_TO_DIF(5, xs, ys, ds), 0);
    for (int i = 0; i < 5; ++i)
        EXPECT_NEAR(NEWTON_FORM_EVAL(5, xs, ds, xs[i]), ys[i], 1e-12) << i;
    EXPECT_NEAR(NEWTON_FORM_EVAL(3, x, dif, 5.0), 1 + 10 + 20, 1e-12);
}
