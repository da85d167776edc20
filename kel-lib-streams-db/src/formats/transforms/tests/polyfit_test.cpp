#include "kel-lib-streams-db/src/formats/transforms/ChannelTransform.h"
#include "kel-lib-streams-db/src/formats/transforms/PolyFit.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <vector>

namespace
{
struct FitResult
{
    std::vector<double> c;
    std::vector<double> fitted;
    std::vector<double> residuals;
    std::vector<double> scaled;
    bool failed = false;
};

// Outputs start at a marker so an untouched array is visible.
FitResult Fit(const std::vector<double>& x, const std::vector<double>& y, int degree)
{
    FitResult r;
    r.c.assign(static_cast<size_t>(degree) + 1, -99.0);
    r.fitted.assign(x.size(), -99.0);
    r.residuals.assign(x.size(), -99.0);
    r.scaled.assign(x.size(), -99.0);
    CPolyFit fit;
    fit.PolyFitSolve(x.data(), y.data(), static_cast<int32_t>(x.size()), degree, r.c.data(), r.fitted.data(),
                     r.residuals.data(), r.scaled.data(), r.failed);
    return r;
}

// Normal matrix of a polynomial fit, built independently of the fitter.
std::vector<double> NormalMatrix(const std::vector<double>& x, int degree)
{
    const int n = degree + 1;
    std::vector<double> design;
    for (double xi : x)
        for (int k = 0; k < n; ++k)
            design.push_back(std::pow(xi, k));
    std::vector<double> out(static_cast<size_t>(n * n));
    NormalMatrixProduct(design.data(), static_cast<int32_t>(x.size()), n, out.data());
    return out;
}
} // namespace

TEST(PolyFit, ExactFitsAndCoefficientOrder)
{
    // Degree 1 through three collinear points: y = 2 + 3x.
    FitResult r = Fit({0, 1, 2}, {2, 5, 8}, 1);
    EXPECT_FALSE(r.failed);
    EXPECT_NEAR(r.c[0], 2.0, 1e-12);
    EXPECT_NEAR(r.c[1], 3.0, 1e-12);
    for (double e : r.residuals)
        EXPECT_NEAR(e, 0.0, 1e-12);

    // y = x^2 at 1..5.
    r = Fit({1, 2, 3, 4, 5}, {1, 4, 9, 16, 25}, 2);
    EXPECT_FALSE(r.failed);
    EXPECT_NEAR(r.c[0], 0.0, 1e-9);
    EXPECT_NEAR(r.c[1], 0.0, 1e-9);
    EXPECT_NEAR(r.c[2], 1.0, 1e-10);

    // Degree 0: the mean.
    r = Fit({0, 1, 2, 3}, {1, 2, 4, 9}, 0);
    EXPECT_FALSE(r.failed);
    EXPECT_NEAR(r.c[0], 4.0, 1e-12);
}

TEST(PolyFit, TooFewPointsTouchNothing)
{
    // Two points for a line, four for a cubic: refused.
    for (const auto& [x, y, degree] : std::vector<std::tuple<std::vector<double>, std::vector<double>, int>>{
             {{0, 1}, {2, 5}, 1}, {{0, 1, 2, 3}, {0, 1, 8, 27}, 3}})
    {
        const FitResult r = Fit(x, y, degree);
        EXPECT_TRUE(r.failed) << degree;
        for (double v : r.c)
            EXPECT_EQ(v, -99.0);
        for (double v : r.fitted)
            EXPECT_EQ(v, -99.0);
        for (double v : r.residuals)
            EXPECT_EQ(v, -99.0);
    }
}

TEST(PolyFit, ResidualSignsAndScaling)
{
    // Mean of 0, 0, 3 is 1; the point above the fit has a negative residual.
    const FitResult r = Fit({0, 1, 2}, {0, 0, 3}, 0);
    ASSERT_FALSE(r.failed);
    EXPECT_NEAR(r.residuals[2], -2.0, 1e-12);
    EXPECT_NEAR(r.residuals[0], 1.0, 1e-12);
    EXPECT_NEAR(r.scaled[2], -0.2, 1e-12);
    EXPECT_NEAR(r.scaled[0], 0.1, 1e-12);
}

TEST(PolyFit, DeterminantTrackedAndCapped)
{
    CPolyFit fit;
    // The normal matrix of x = 1..5, degree 2 has determinant 700.
    std::vector<double> a = NormalMatrix({1, 2, 3, 4, 5}, 2);
    std::vector<double> b = {55, 225, 979};
    std::vector<double> x(3), inverse(9);
    double det = 0;
    fit.GaussJordanSolve(a.data(), b.data(), 3, x.data(), inverse.data(), det);
    EXPECT_NEAR(det, 700.0, 1e-7);
    EXPECT_NEAR(x[2], 1.0, 1e-10);
    // inverse * a = identity.
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
        {
            double s = 0;
            for (int k = 0; k < 3; ++k)
                s += inverse[i * 3 + k] * a[k * 3 + j];
            EXPECT_NEAR(s, i == j ? 1.0 : 0.0, 1e-9) << i << "," << j;
        }

    // A product of pivots beyond 1e20 reports 1e20.
    a = {1e15, 0, 0, 1e15};
    b = {1e15, 2e15};
    std::vector<double> x2(2), inv2(4);
    fit.GaussJordanSolve(a.data(), b.data(), 2, x2.data(), inv2.data(), det);
    EXPECT_EQ(det, 1e20);
    EXPECT_NEAR(x2[1], 2.0, 1e-12);

    // Widely spread abscissae give a determinant far above the cap and the fit does not fail.
    const FitResult r = Fit({0, 1000, 2000, 3000, 4000}, {1, 2, 3, 5, 8}, 2);
    EXPECT_FALSE(r.failed);
}

TEST(PolyFit, SingularSystemsFailWithFiniteOutputs)
{
    // All x equal: exactly singular. The fit fails and leaves nothing that is not a number.
    FitResult r = Fit({2, 2, 2, 2}, {1, 2, 3, 4}, 1);
    EXPECT_TRUE(r.failed);
    for (double v : r.c)
        EXPECT_TRUE(std::isfinite(v));
    for (double v : r.fitted)
        EXPECT_TRUE(std::isfinite(v));

    // A singular matrix straight into the solver: determinant 0.
    CPolyFit fit;
    const std::vector<double> a = {1, 2, 2, 4};
    std::vector<double> b = {1, 2};
    std::vector<double> x(2, -1), inverse(4);
    double det = 5;
    fit.GaussJordanSolve(a.data(), b.data(), 2, x.data(), inverse.data(), det);
    EXPECT_EQ(det, 0.0);
    EXPECT_EQ(x[0], 0.0);

    // Not-a-number abscissae also fail.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    r = Fit({nan, nan, nan, nan}, {1, 2, 3, 4}, 1);
    EXPECT_TRUE(r.failed);
}

TEST(PolyFit, NormalProducts)
{
    // m = [[1, 2], [3, 4], [5, 6]]
    const std::vector<double> m = {1, 2, 3, 4, 5, 6};
    std::vector<double> out(4, -1);
    NormalMatrixProduct(m.data(), 3, 2, out.data());
    EXPECT_EQ(out, (std::vector<double>{35, 44, 44, 56}));
    NormalMatrixProduct(m.data(), 0, 2, out.data());
    EXPECT_EQ(out, (std::vector<double>{0, 0, 0, 0}));
    const std::vector<double> y = {1, 1, 2};
    std::vector<double> v(2, -1);
    NormalVectorProduct(y.data(), m.data(), 3, 2, v.data());
    EXPECT_EQ(v, (std::vector<double>{14, 18}));
}

TEST(PolyFitSmoothVectors, WindowsHeadAndTail)
{
    // L = 12, w = 5, degree 1: F = 3. Head out[0..2], sliding out[4..9], tail out[9..10].
    std::vector<double> x, y;
    for (int i = 0; i < 12; ++i)
    {
        x.push_back(i);
        y.push_back(i % 2 == 0 ? 10.0 : 0.0);
    }
    std::vector<double> out(12, 0.0);
    PolyFitSmoothVectors(x, y, out, 5, 1);
    EXPECT_EQ(out[3], y[3]);
    EXPECT_EQ(out[11], y[11]);
    for (int i : {0, 1, 2, 4, 5, 6, 7, 8, 9, 10})
        EXPECT_NE(out[i], y[i]) << i;

    // Data on the polynomial come back unchanged.
    std::vector<double> line;
    for (double xi : x)
        line.push_back(3 - 2 * xi);
    PolyFitSmoothVectors(x, line, out, 5, 1);
    for (int i = 0; i < 12; ++i)
        EXPECT_NEAR(out[i], line[i], 1e-9) << i;

    // Mismatched sizes: nothing; window too large: a copy of y.
    std::vector<double> shortOut(3, 7.0);
    PolyFitSmoothVectors(x, y, shortOut, 5, 1);
    EXPECT_EQ(shortOut, (std::vector<double>(3, 7.0)));
    PolyFitSmoothVectors(x, y, out, 12, 1);
    EXPECT_EQ(out, y);
}

TEST(PolyFitSmoothVectors, TwoWindowsAndInPlace)
{
    // L = w + 1: windows at 0 and 1; out[F] keeps its value, out[w] is fitted.
    std::vector<double> x = {0, 1, 2, 3, 4, 5};
    std::vector<double> y = {0, 5, 1, 6, 2, 9};
    std::vector<double> out(6);
    PolyFitSmoothVectors(x, y, out, 5, 1);
    EXPECT_EQ(out[3], y[3]);
    EXPECT_NE(out[5], y[5]);

    // In place, later windows read values that earlier ones replaced.
    std::vector<double> x2, y2;
    for (int i = 0; i < 10; ++i)
    {
        x2.push_back(i);
        y2.push_back(i % 3 == 0 ? 6.0 : 0.0);
    }
    std::vector<double> separate(10);
    PolyFitSmoothVectors(x2, y2, separate, 5, 1);
    std::vector<double> inPlace = y2;
    PolyFitSmoothVectors(x2, inPlace, inPlace, 5, 1);
    EXPECT_NE(inPlace, separate);
    EXPECT_EQ(inPlace[3], y2[3]);
}

TEST(PolyFit, ValuesSurviveTheScaleOfX)
{
    // Seven points 0.1 apart, degree 4: a sound fit whose determinant is far below 1e-7.
    std::vector<double> x, xWide, y;
    for (int i = 0; i < 7; ++i)
    {
        x.push_back(0.1 * i);
        xWide.push_back(10.0 * i);
        y.push_back(std::sin(i * 1.3) * 5 + i);
    }
    const FitResult flagged = Fit(x, y, 4);
    EXPECT_TRUE(flagged.failed);
    const FitResult wide = Fit(xWide, y, 4);
    ASSERT_FALSE(wide.failed);

    CPolyFit fit;
    std::vector<double> c(5), fitted(7), residuals(7), scaled(7), scratch(7);
    ASSERT_TRUE(PolyFitValues(fit, x.data(), y.data(), 7, 4, c.data(), fitted.data(), residuals.data(), scaled.data(),
                              scratch.data()));
    for (int i = 0; i < 7; ++i)
        EXPECT_NEAR(fitted[i], wide.fitted[i], 1e-9) << i;

    // Equal abscissae give nothing usable.
    const std::vector<double> same(7, 0.3);
    EXPECT_FALSE(PolyFitValues(fit, same.data(), y.data(), 7, 4, c.data(), fitted.data(), residuals.data(),
                               scaled.data(), scratch.data()));
    // Too few points.
    EXPECT_FALSE(PolyFitValues(fit, x.data(), y.data(), 5, 4, c.data(), fitted.data(), residuals.data(), scaled.data(),
                               scratch.data()));
}
