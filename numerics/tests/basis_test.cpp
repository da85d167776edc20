#include "numerics/src/numerics.h"

#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace
{
using Array = std::unique_ptr<double[]>;

// Weight of control value j of a k x k matrix (by columns, highest power first) at s.
double Weight(const double* m, int k, int j, double s)
{
    double w = 0;
    for (int i = 0; i < k; ++i)
        w += std::pow(s, k - 1 - i) * m[i + j * k];
    return w;
}
} // namespace

TEST(SplineBasis, BasisFunctionValues)
{
    const double knots[5] = {0, 1, 2, 3, 4};
    struct Case
    {
        double t, b;
    } cases[] = {{2.0, 2.0 / 3.0}, {1.0, 1.0 / 6.0},   {3.0, 1.0 / 6.0},   {0.0, 0.0},        {4.0, 0.0},
                 {-1.0, 0.0},      {0.5, 0.125 / 6.0}, {3.5, 0.125 / 6.0}, {1.5, 23.0 / 48.0}};
    for (const Case& c : cases)
    {
        EXPECT_NEAR(B_SPLINE_BASIS_EVAL(knots, c.t), c.b, 1e-15) << c.t;
        // Bias 1 and tension 0 make the beta-spline the cubic B-spline.
        EXPECT_NEAR(BETA_SPLINE_BASIS_EVAL(1.0, 0.0, knots, c.t), c.b, 1e-15) << c.t;
    }
    // A beta-spline basis function is continuous across its knots and 0 at both ends.
    for (double b1 : {0.5, 2.0})
        for (double b2 : {0.0, 3.0})
        {
            for (double k : {1.0, 2.0, 3.0})
                EXPECT_NEAR(BETA_SPLINE_BASIS_EVAL(b1, b2, knots, k - 1e-9), BETA_SPLINE_BASIS_EVAL(b1, b2, knots, k),
                            1e-7)
                    << b1 << " " << b2 << " " << k;
            EXPECT_NEAR(BETA_SPLINE_BASIS_EVAL(b1, b2, knots, 1e-9), 0.0, 1e-9);
        }
}

TEST(SplineBasis, MatricesInterpolateAndPartitionUnity)
{
    struct Case
    {
        const char* name;
        std::function<double*()> make;
        int k;
        bool unity; // the weights sum to 1 at every parameter
    } cases[] = {
        {"B-spline", B_SPLINE_UNIFORM_MATRIX, 4, true},
        {"beta 1 0", [] { return BETA_SPLINE_UNIFORM_MATRIX(1, 0); }, 4, true},
        {"beta 2 5", [] { return BETA_SPLINE_UNIFORM_MATRIX(2, 5); }, 4, true},
        {"Bezier", BEZIER_MATRIX, 4, true},
        {"Catmull-Rom", OVERHAUSER_UNIFORM_MATRIX, 4, true},
        {"Overhauser left", OVERHAUSER_UNIFORM_LEFT_MATRIX, 3, true},
        {"nonuniform 0.3 0.6", [] { return OVERHAUSER_NONUNIFORM_MATRIX(0.3, 0.6); }, 4, true},
        {"nonuniform left 0.3", [] { return OVERHAUSER_NONUNIFORM_LEFT_MATRIX(0.3); }, 3, true},
    };
    for (const Case& c : cases)
    {
        Array m(c.make());
        for (double s : {0.0, 0.2, 0.5, 1.0})
        {
            double sum = 0;
            for (int j = 0; j < c.k; ++j)
                sum += Weight(m.get(), c.k, j, s);
            EXPECT_NEAR(sum, 1.0, 1e-14) << c.name << " " << s;
        }
    }
    Array beta(BETA_SPLINE_UNIFORM_MATRIX(1, 0)), b(B_SPLINE_UNIFORM_MATRIX());
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(beta[i], b[i], 1e-15) << i;
    // Equal chords make the nonuniform matrices the uniform ones.
    Array non(OVERHAUSER_NONUNIFORM_MATRIX(0.5, 0.5)), uni(OVERHAUSER_UNIFORM_MATRIX());
    for (int i = 0; i < 16; ++i)
        EXPECT_DOUBLE_EQ(non[i], uni[i]) << i;
    Array nonl(OVERHAUSER_NONUNIFORM_LEFT_MATRIX(0.5)), unil(OVERHAUSER_UNIFORM_LEFT_MATRIX());
    for (int i = 0; i < 9; ++i)
        EXPECT_DOUBLE_EQ(nonl[i], unil[i]) << i;
    // The Catmull-Rom segment passes through its two middle control values; the nonuniform end
    // matrix through its three at 0, alpha and 1; Bezier through its end points; Hermite
    // through its two values with its two slopes.
    const struct
    {
        const double* m;
        int k;
        double s;
        int j; // the weight that is 1, all others 0
    } nodes[] = {{uni.get(), 4, 0.0, 1}, {uni.get(), 4, 1.0, 2}, {unil.get(), 3, 0.5, 1}};
    for (const auto& n : nodes)
        for (int j = 0; j < n.k; ++j)
            EXPECT_NEAR(Weight(n.m, n.k, j, n.s), j == n.j ? 1.0 : 0.0, 1e-15) << n.s << " " << j;
    Array left(OVERHAUSER_NONUNIFORM_LEFT_MATRIX(0.3));
    EXPECT_NEAR(Weight(left.get(), 3, 1, 0.3), 1.0, 1e-14);
    EXPECT_NEAR(Weight(left.get(), 3, 0, 0.3), 0.0, 1e-14);
    Array bez(BEZIER_MATRIX());
    EXPECT_EQ(Weight(bez.get(), 4, 0, 0.0), 1.0);
    EXPECT_EQ(Weight(bez.get(), 4, 3, 1.0), 1.0);
    Array her(HERMITE_MATRIX());
    // value 2 at 0, 5 at 1, slope 1 at 0 and -1 at 1
    auto h = [&](double s) {
        const double cv[] = {2, 5, 1, -1};
        double v = 0;
        for (int j = 0; j < 4; ++j)
            v += Weight(her.get(), 4, j, s) * cv[j];
        return v;
    };
    EXPECT_NEAR(h(0), 2, 1e-15);
    EXPECT_NEAR(h(1), 5, 1e-15);
    EXPECT_NEAR((h(1e-6) - h(0)) / 1e-6, 1.0, 1e-4);
    EXPECT_NEAR((h(1) - h(1 - 1e-6)) / 1e-6, -1.0, 1e-4);
}
