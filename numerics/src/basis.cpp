// Spline basis functions, basis matrices and the evaluation of one segment through a matrix.
#include "numerics/src/numerics.h"
#include "numerics/src/spline-support.h"

#include <cmath>
#include <initializer_list>

namespace
{
// A new k x k matrix from its rows (powers, highest first), stored by columns.
double* FromRows(int k, std::initializer_list<double> rows, double scale = 1.0)
{
    // The caller owns the array and frees it with delete[]. rows must hold exactly k * k values:
    // fewer would leave entries unset and more would be written past the end.
    double* m = new double[k * k];
    int at = 0;
    for (double v : rows)
    {
        // Turns the reading order of the rows into storage by columns. For k = 4 the second value,
        // at = 1, is row 0 and column 1 and goes to m[4].
        const int i = at / k, j = at % k;
        m[i + j * k] = v * scale;
        ++at;
    }
    return m;
}

// The knot interval j of tval among t[0..4] and its local parameter; false outside (t[0], t[4]).
bool KnotInterval(const double t[5], double tval, int& j, double& u)
{
    // Written as a negation so that a NaN for tval also counts as outside.
    if (!(t[0] < tval && tval < t[4]))
        return false;
    j = 0;
    // A value on a knot belongs to the interval that starts there, and intervals of zero length
    // are stepped over. The loop thus ends with t[j] <= tval < t[j + 1], which keeps the divisor
    // below positive. With knots 0, 1, 2, 3, 4 and tval = 2.5 it gives j = 2 and u = 0.5.
    while (j < 3 && tval >= t[j + 1])
        ++j;
    u = (tval - t[j]) / (t[j + 1] - t[j]);
    return true;
}
} // namespace

// Horner's rule down one column of a 4 x 4 matrix, whose row 0 belongs to the cube and row 3 to
// the constant.
double numerics_detail::CubicColumn(const double m[16], int column, double u)
{
    return ((m[0 + column * 4] * u + m[1 + column * 4]) * u + m[2 + column * 4]) * u + m[3 + column * 4];
}

double B_SPLINE_BASIS_EVAL(const double t[5], double tval)
{
    int j;
    double u;
    if (!KnotInterval(t, tval, j, u))
        return 0.0;
    // Neighbouring pieces agree where they meet: the first ends at 1/6, the second runs from 1/6
    // to 4/6, the third goes back to 1/6 and the last falls to 0.
    switch (j)
    {
    case 0: return u * u * u / 6.0;
    case 1: return (((-3.0 * u + 3.0) * u + 3.0) * u + 1.0) / 6.0;
    case 2: return ((3.0 * u - 6.0) * u * u + 4.0) / 6.0;
    default: return (1.0 - u) * (1.0 - u) * (1.0 - u) / 6.0;
    }
}

double BETA_SPLINE_BASIS_EVAL(double beta1, double beta2, const double t[5], double tval)
{
    int j;
    double u;
    if (!KnotInterval(t, tval, j, u))
        return 0.0;
    // Knot interval j is the weight of control value 3 - j in a segment.
    double* m = BETA_SPLINE_UNIFORM_MATRIX(beta1, beta2);
    // In the first interval, j = 0, this picks column 3, whose one non-zero entry is 2 / delta for
    // the cube, so the function rises from 0 as 2u³ / delta.
    const double v = numerics_detail::CubicColumn(m, 3 - j, u);
    delete[] m;
    return v;
}

double* B_SPLINE_UNIFORM_MATRIX()
{
    return FromRows(4, {-1, 3, -3, 1, 3, -6, 3, 0, -3, 0, 3, 0, 1, 4, 1, 0}, 1.0 / 6.0);
}

double* BETA_SPLINE_UNIFORM_MATRIX(double beta1, double beta2)
{
    // With beta1 = 1 and beta2 = 0, delta is 12 and the result equals the uniform B-spline matrix.
    // The parameters must not make delta zero, as it divides every entry.
    const double b1 = beta1, b2 = beta2, b1_2 = b1 * b1, b1_3 = b1_2 * b1;
    const double delta = 2.0 * b1_3 + 4.0 * b1_2 + 4.0 * b1 + b2 + 2.0;
    return FromRows(4,
                    {-2.0 * b1_3, 2.0 * (b2 + b1_3 + b1_2 + b1), -2.0 * (b2 + b1_2 + b1 + 1.0), 2.0,  //
                     6.0 * b1_3, -3.0 * (b2 + 2.0 * b1_3 + 2.0 * b1_2), 3.0 * (b2 + 2.0 * b1_2), 0.0, //
                     -6.0 * b1_3, 6.0 * (b1_3 - b1), 6.0 * b1, 0.0,                                   //
                     2.0 * b1_3, b2 + 4.0 * b1_2 + 4.0 * b1, 2.0, 0.0},
                    1.0 / delta);
}

// The last row is the curve at 0, which is the first control value; the sums of the columns, 0, 0,
// 0 and 1, are the curve at 1, the last control value.
double* BEZIER_MATRIX() { return FromRows(4, {-1, 3, -3, 1, 3, -6, 3, 0, -3, 3, 0, 0, 1, 0, 0, 0}); }

// The columns go with the start value, end value, start slope and end slope, in this order.
double* HERMITE_MATRIX() { return FromRows(4, {2, -2, 1, 1, -3, 3, -2, -1, 0, 0, 1, 0, 1, 0, 0, 0}); }

// The segment runs from the second of its four values at 0 to the third at 1; the outer two only
// shape the slopes.
double* OVERHAUSER_UNIFORM_MATRIX()
{
    return FromRows(4, {-0.5, 1.5, -1.5, 0.5, 1.0, -2.5, 2.0, -0.5, -0.5, 0.0, 0.5, 0.0, 0.0, 1.0, 0.0, 0.0});
}

// A parabola through three values at 0, 0.5 and 1, so an end segment covers just half of the
// parameter range.
double* OVERHAUSER_UNIFORM_LEFT_MATRIX() { return FromRows(3, {2, -4, 2, -3, 4, -1, 1, 0, 0}); }

// alpha must not be 0 and beta must not be 1, since both alpha and 1 - beta are divisors. With
// both at 0.5 the result is the uniform matrix.
double* OVERHAUSER_NONUNIFORM_MATRIX(double alpha, double beta)
{
    const double a = 1.0 - alpha, b = 1.0 - beta;
    double* m = new double[16];
    const double columns[4][4] = {
        {-a * a / alpha, 2.0 * a * a / alpha, -a * a / alpha, 0.0},
        {a / alpha + beta, (-2.0 * a - alpha * beta) / alpha, (1.0 - 2.0 * alpha) / alpha, 1.0},
        {alpha - 1.0 / b, (2.0 * a - (1.0 - 2.0 * alpha) * beta) / b, alpha, 0.0},
        {beta * beta / b, -beta * beta / b, 0.0, 0.0},
    };
    for (int j = 0; j < 4; ++j)
        for (int i = 0; i < 4; ++i)
            m[i + j * 4] = columns[j][i];
    return m;
}

// The parabola meets its middle value at the parameter alpha, which must be neither 0 nor 1. With
// 0.5 this is the uniform left matrix.
double* OVERHAUSER_NONUNIFORM_LEFT_MATRIX(double alpha)
{
    const double r = alpha * (1.0 - alpha);
    double* m = new double[9];
    const double columns[3][3] = {
        {1.0 / alpha, -(1.0 + alpha) / alpha, 1.0},
        {-1.0 / r, 1.0 / r, 0.0},
        {1.0 / (1.0 - alpha), -alpha / (1.0 - alpha), 0.0},
    };
    for (int j = 0; j < 3; ++j)
        for (int i = 0; i < 3; ++i)
            m[i + j * 3] = columns[j][i];
    return m;
}

double BASIS_MATRIX_EVAL(int left, int k, const double mbasis[], int ndata, const double tdata[], const double ydata[],
                         double tval)
{
    double s;
    int first;
    // left counts segments from 1, and first is the 1-based index of the first value used. The end
    // segments have a neighbour on one side only and take three values, so they need a matrix with
    // k = 3; with k = 4 the last segment would read past ydata. The halving maps data of spacing 1
    // to 0..0.5 in the first segment and to 0.5..1 in the last.
    if (left == 1)
    {
        s = 0.5 * (tval - tdata[0]);
        first = 1;
    }
    else if (left < ndata - 1)
    {
        s = tval - tdata[left - 1];
        first = left - 1;
    }
    else
    {
        s = 0.5 * (1.0 + tval - tdata[left - 1]);
        first = left - 1;
    }
    double value = 0.0;
    for (int j = 0; j < k; ++j)
    {
        double weight = 0.0;
        // The row index falls as the power rises, and pow gives 1 for the power 0 even at s = 0,
        // so the constant row counts at the left end too.
        for (int i = 0; i < k; ++i)
            weight += std::pow(s, k - 1 - i) * mbasis[i + j * k];
        value += weight * ydata[first - 1 + j];
    }
    return value;
}
