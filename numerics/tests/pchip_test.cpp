#include "numerics/src/numerics.h"
#include "numerics/tests/capture.h"

#include <functional>
#include <gtest/gtest.h>
#include <vector>

TEST(Pchip, SlopesOfKnownData)
{
    struct Case
    {
        const char* what;
        std::vector<double> x, f, d;
    } cases[] = {
        // equal spacing: interior slopes are the harmonic means of the secants; the three-point end
        // formula is exact for a parabola; a first slope against its secant's sign becomes 0
        {"x squared", {0, 1, 2, 3}, {0, 1, 4, 9}, {0, 1.5, 3.75, 6}},
        {"a line", {0, 0.5, 2, 3.5}, {1, 2, 5, 8}, {2, 2, 2, 2}},
        {"two points", {1, 3}, {5, 1}, {-2, -2}},
        // an interior extremum or a flat secant gives slope 0
        {"extremum", {0, 1, 2, 3, 4}, {0, 2, 3, 1, 0}, {2.5, 4.0 / 3, 0, -4.0 / 3, -0.5}},
        {"flat", {0, 1, 2, 3}, {0, 1, 1, 2}, {1.5, 0, 0, 1.5}},
        // the end slope is limited to three times the secant where the data turn
        {"limited end", {0, 0.1, 1.1}, {0, 1, 0}, {11, 0, -3}},
    };
    for (const Case& c : cases)
    {
        const int n = static_cast<int>(c.x.size());
        std::vector<double> d(n, -99);
        ASSERT_EQ(SPLINE_PCHIP_SET(n, c.x.data(), c.f.data(), d.data()), 0) << c.what;
        for (int i = 0; i < n; ++i)
            EXPECT_NEAR(d[i], c.d[i], 1e-12) << c.what << " " << i;
    }
}

TEST(Pchip, MonotoneDataStayMonotone)
{
    const double x[] = {0, 0.3, 1, 1.2, 2.5, 4, 4.1}, f[] = {0, 0.1, 0.1, 3, 3.2, 9, 9};
    double d[7];
    ASSERT_EQ(SPLINE_PCHIP_SET(7, x, f, d), 0);
    for (double s : d)
        EXPECT_GE(s, 0.0);
    std::vector<double> xe, fe(400);
    for (int i = 0; i < 400; ++i)
        xe.push_back(4.1 * i / 399.0);
    ASSERT_EQ(SPLINE_PCHIP_VAL(7, x, f, d, 400, xe.data(), fe.data()), 0);
    for (int i = 1; i < 400; ++i)
        EXPECT_GE(fe[i], fe[i - 1] - 1e-12) << xe[i];
    // At the knots the values are the data.
    double fk[7];
    ASSERT_EQ(SPLINE_PCHIP_VAL(7, x, f, d, 7, x, fk), 0);
    for (int i = 0; i < 7; ++i)
        EXPECT_NEAR(fk[i], f[i], 1e-12) << i;
}

TEST(Pchip, EvaluationOrderAndExtrapolation)
{
    const double x[] = {0, 1, 2, 3}, f[] = {0, 1, 4, 9};
    double d[4];
    ASSERT_EQ(SPLINE_PCHIP_SET(4, x, f, d), 0);
    // Each point evaluated alone, on its own interval: the reference.
    auto single = [&](double p) {
        double v;
        EXPECT_GE(SPLINE_PCHIP_VAL(4, x, f, d, 1, &p, &v), 0);
        return v;
    };
    const std::vector<double> shuffled = {2.5, 0.2, 2.9, 1.5, 0.7, 3.0, 1.0, 0.0};
    std::vector<double> fe(shuffled.size());
    EXPECT_EQ(SPLINE_PCHIP_VAL(4, x, f, d, static_cast<int>(shuffled.size()), shuffled.data(), fe.data()), 0);
    for (size_t i = 0; i < shuffled.size(); ++i)
        EXPECT_NEAR(fe[i], single(shuffled[i]), 1e-14) << "points out of order are still evaluated: " << shuffled[i];
    const double outside[] = {-1, 4, 5};
    double fo[3];
    EXPECT_EQ(SPLINE_PCHIP_VAL(4, x, f, d, 3, outside, fo), 3) << "three extrapolated points";
    // Extrapolation uses the end intervals' cubics.
    int next[2];
    double ref;
    CHFEV(x[0], x[1], f[0], f[1], d[0], d[1], 1, outside, &ref, next);
    EXPECT_DOUBLE_EQ(fo[0], ref);
}

TEST(Pchip, CubicPieceAndBadInput)
{
    // The cubic with the values and slopes of t^3 on [1, 2] is t^3, also outside.
    const double xe[] = {0.5, 1, 1.5, 2, 3};
    double fe[5];
    int next[2] = {-1, -1};
    EXPECT_EQ(CHFEV(1, 2, 1, 8, 3, 12, 5, xe, fe, next), 0);
    for (int i = 0; i < 5; ++i)
        EXPECT_NEAR(fe[i], xe[i] * xe[i] * xe[i], 1e-12) << xe[i];
    EXPECT_EQ(next[0], 1);
    EXPECT_EQ(next[1], 1);

    const double x[] = {0, 1, 1, 3}, f[] = {0, 1, 2, 3};
    double d[4], out[2];
    struct Case
    {
        const char* routine;
        int status;
        const char* report;
        std::function<int()> call;
    } cases[] = {
        {"CHFEV", -1, "  Number of evaluation points is less than 1.\n  NE = 0\n",
         [&] { return CHFEV(0, 1, 0, 1, 1, 1, 0, xe, fe, next); }},
        {"CHFEV", -2, "  The interval [X1,X2] is of zero length.\n",
         [&] { return CHFEV(1, 1, 0, 1, 1, 1, 2, xe, fe, next); }},
        {"SPLINE_PCHIP_SET", -1, "  Number of data points less than 2.\n",
         [&] { return SPLINE_PCHIP_SET(1, x, f, d); }},
        {"SPLINE_PCHIP_SET", -3, "  X array not strictly increasing.\n", [&] { return SPLINE_PCHIP_SET(4, x, f, d); }},
        {"SPLINE_PCHIP_VAL", -1, "  Number of data points less than 2.\n",
         [&] { return SPLINE_PCHIP_VAL(1, x, f, d, 1, xe, out); }},
        {"SPLINE_PCHIP_VAL", -3, "  X array not strictly increasing.\n",
         [&] { return SPLINE_PCHIP_VAL(4, x, f, d, 1, xe, out); }},
        {"SPLINE_PCHIP_VAL", -4, "  Number of evaluation points less than 1.\n",
         [&] { return SPLINE_PCHIP_VAL(2, x, f, d, 0, xe, out); }},
    };
    for (const Case& c : cases)
    {
        int status = 0;
        EXPECT_EQ(StderrOf([&] { status = c.call(); }), Report(c.routine, c.report)) << c.report;
        EXPECT_EQ(status, c.status) << c.report;
    }
}
