// Cubic, Hermite, linear, step, quadratic, B-, beta- and Overhauser splines.
#include "numerics/src/failure-report.h"
#include "numerics/src/numerics.h"
#include "numerics/src/spline-support.h"

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

using numerics_detail::FailureReport;
using numerics_detail::ScanInterval;

namespace
{
// Builds and evaluates piecewise polynomial curves through, or guided by, tabulated points. An
// evaluator first finds the interval that holds tval, then applies a local formula to the few data
// values around it. The cubic and Hermite splines take two steps: a setup routine returns an array
// of second derivatives or coefficients, which must be passed to the evaluator with the same
// knots. The linear evaluator also serves the integral, and the vector Overhauser routine blends
// two calls of the parabola routine. Outside the table, the polynomial evaluators extend the end
// piece instead of rejecting tval.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The cubic of interval i (zero-based) of the second-derivative form.
double CubicPiece(const double t[], const double y[], const double s[], int i, double tval, double& yp, double& ypp)
{
    const double h = t[i + 1] - t[i];
    const double d = tval - t[i];
    // This is the slope of the cubic at the left knot, not the plain chord slope: the second
    // derivatives correct the chord. For y = x * x on [0, 1], s is 2 at both ends and the result
    // is 1 - (2/6 + 2/3) = 0.
    const double secant = (y[i + 1] - y[i]) / h - (s[i + 1] / 6.0 + s[i] / 3.0) * h;
    yp = secant + d * (s[i] + d * (s[i + 1] - s[i]) / (2.0 * h));
    ypp = s[i] + d * (s[i + 1] - s[i]) / h;
    return y[i] + d * (secant + d * (s[i] / 2.0 + d * (s[i + 1] - s[i]) / (6.0 * h)));
}

// The control value j of a uniform B- or beta-spline, with the mirrored phantom values.
double Control(int n, const double y[], int j)
{
    // The phantom value mirrors y[1] through y[0], so that y[0] is the mean of the two; y = 3, 5
    // gives 1. Both ends need n of at least 2.
    if (j < 0)
        return 2.0 * y[0] - y[1];
    if (j >= n)
        return 2.0 * y[n - 1] - y[n - 2];
    return y[j];
}

// Sum of the four control values around the segment, weighted by the columns of m at u.
double UniformSegment(const double m[16], int n, const double t[], const double y[], double tval)
{
    // Here left is the 1-based number of the knot at the right end of the segment, 2 to n, one
    // more than ScanInterval would return. The control indices therefore run from -1 to n at the
    // extremes, which is what Control allows for.
    int left = n;
    for (int i = 2; i <= n - 1; ++i)
        if (tval < t[i - 1])
        {
            left = i;
            break;
        }
    const double u = (tval - t[left - 2]) / (t[left - 1] - t[left - 2]);
    double value = 0.0;
    for (int c = 0; c < 4; ++c)
        value += numerics_detail::CubicColumn(m, c, u) * Control(n, y, left - 3 + c);
    return value;
}

// The parabola through the points (t1, y1), (t2, y2), (t3, y3) in Newton form.
double Parabola(double t1, double t2, double t3, double y1, double y2, double y3, double tval)
{
    // d1 and d2 are the first and second divided differences, so the three abscissas must be
    // distinct.
    const double d1 = (y2 - y1) / (t2 - t1);
    const double d2 = ((y3 - y1) / (t3 - t1) - d1) / (t3 - t2);
    return y1 + (tval - t1) * (d1 + (tval - t2) * d2);
}

// The negated comparison also rejects NaN, and tables of zero or one point pass, so callers must
// check the size themselves.
bool StrictlyIncreasing(int n, const double t[])
{
    for (int i = 0; i + 1 < n; ++i)
        if (!(t[i] < t[i + 1]))
            return false;
    return true;
}
} // namespace

// Sets up one equation per knot for the unknown second derivatives: interior rows make the first
// derivative continuous, and the first and last rows carry the end conditions. The caller owns the
// returned array; bad input gives null before any equation is built.
double* SPLINE_CUBIC_SET(int n, const double t[], const double y[], int ibcbeg, double ybcbeg, int ibcend,
                         double ybcend)
{
    if (n < 2)
    {
        FailureReport("SPLINE_CUBIC_SET")
            .Line("  The number of data points N must be at least 2.")
            .Line("  The input value is ", n, ".");
        return nullptr;
    }
    for (int i = 0; i < n - 1; ++i)
        if (!(t[i] < t[i + 1]))
        {
            FailureReport("SPLINE_CUBIC_SET")
                .Line("  The knots must be strictly increasing, but")
                .Line("  T(", i, ") = ", t[i])
                .Line("  T(", i + 1, ") = ", t[i + 1]);
            return nullptr;
        }
    if (ibcbeg < 0 || ibcbeg > 3)
    {
        FailureReport("SPLINE_CUBIC_SET")
            .Line("  IBCBEG must be 0, 1 or 2.")
            .Line("  The input value is ", ibcbeg, ".");
        return nullptr;
    }
    if (ibcend < 0 || ibcend > 3)
    {
        FailureReport("SPLINE_CUBIC_SET")
            .Line("  IBCEND must be 0, 1 or 2.")
            .Line("  The input value is ", ibcend, ".");
        return nullptr;
    }
    // Condition 3 reads a third knot; two knots do not have one.
    if (n < 3 && (ibcbeg == 3 || ibcend == 3))
    {
        FailureReport("SPLINE_CUBIC_SET")
            .Line("  End condition 3 needs at least 3 data points.")
            .Line("  The input value is ", n, ".");
        return nullptr;
    }
    // With two knots both end rows say s[0] = s[1], which has no unique solution. Zero is chosen,
    // giving the straight line.
    if (n == 2 && ibcbeg == 0 && ibcend == 0)
        return new double[2]{0.0, 0.0};

    // The zeros matter: the cases below set only the nonzero elements of their rows, and the
    // elimination reads the others.
    std::vector<double> a1(n, 0.0), a2(n, 0.0), a3(n, 0.0), a4(n, 0.0), a5(n, 0.0), b(n, 0.0);
    switch (ibcbeg)
    {
    // Condition 0 demands s[0] = s[1], so the first piece is a quadratic. ybcbeg is ignored.
    case 0:
        a3[0] = 1.0;
        a4[0] = -1.0;
        break;
    // Condition 1 prescribes the first derivative: this is the left-knot slope formula of
    // CubicPiece set equal to ybcbeg, with the s terms moved to the left side.
    case 1:
        a3[0] = (t[1] - t[0]) / 3.0;
        a4[0] = (t[1] - t[0]) / 6.0;
        b[0] = (y[1] - y[0]) / (t[1] - t[0]) - ybcbeg;
        break;
    case 2:
        a3[0] = 1.0;
        b[0] = ybcbeg;
        break;
    // Condition 3 equates the third derivatives on both sides of t[1], (s[1] - s[0]) / (t[1] -
    // t[0]) = (s[2] - s[1]) / (t[2] - t[1]), multiplied out to avoid division. The first two
    // pieces become one cubic.
    default:
        a3[0] = -(t[2] - t[1]);
        a4[0] = t[2] - t[0];
        a5[0] = -(t[1] - t[0]);
        break;
    }
    // The right side is the change of chord slope at knot i. Unit spacing with y = 0, 1, 0 gives
    // s[0]/6 + 2*s[1]/3 + s[2]/6 = -2.
    for (int i = 1; i < n - 1; ++i)
    {
        a2[i] = (t[i] - t[i - 1]) / 6.0;
        a3[i] = (t[i + 1] - t[i - 1]) / 3.0;
        a4[i] = (t[i + 1] - t[i]) / 6.0;
        b[i] = (y[i + 1] - y[i]) / (t[i + 1] - t[i]) - (y[i] - y[i - 1]) / (t[i] - t[i - 1]);
    }
    const int l = n - 1;
    // The same four conditions seen from the right end. In case 1 the signs of the right side are
    // reversed because the slope there adds the s terms to the chord slope.
    switch (ibcend)
    {
    case 0:
        a2[l] = -1.0;
        a3[l] = 1.0;
        break;
    case 1:
        a2[l] = (t[l] - t[l - 1]) / 6.0;
        a3[l] = (t[l] - t[l - 1]) / 3.0;
        b[l] = ybcend - (y[l] - y[l - 1]) / (t[l] - t[l - 1]);
        break;
    case 2:
        a3[l] = 1.0;
        b[l] = ybcend;
        break;
    default:
        a1[l] = -(t[l] - t[l - 1]);
        a2[l] = t[l] - t[l - 2];
        a3[l] = -(t[l - 1] - t[l - 2]);
        break;
    }
    // The solver overwrites the bands and b, which are local here, so t and y stay untouched.
    return PENTADIAG_SOLVE(n, a1.data(), a2.data(), a3.data(), a4.data(), a5.data(), b.data());
}

double CUBIC_SPLINE_EVAL(int n, const double t[], const double y[], const double s[], double tval, double& yp,
                         double& ypp)
{
    // The last piece is the default, so tval at or beyond the last knot uses it, and tval before
    // t[0] falls into piece 0. A value exactly on an interior knot belongs to the piece on its
    // right.
    int i = n - 2;
    for (int k = 0; k <= n - 2; ++k)
        if (tval < t[k + 1])
        {
            i = k;
            break;
        }
    return CubicPiece(t, y, s, i, tval, yp, ypp);
}

int CUBIC_SPLINE_EVAL_BRACKETED(int n, const double t[], double tval, int& left, const double y[], const double s[],
                                double& value, double& yp, double& ypp)
{
    if (R8VEC_BRACKET3(n, t, tval, left) != 0)
        return 1;
    // left is 1-based, while CubicPiece counts intervals from zero.
    value = CubicPiece(t, y, s, left - 1, tval, yp, ypp);
    return 0;
}

double* HERMITE_SPLINE_COEFFS(int n, const double t[], const double y[], const double yp[])
{
    double* c = new double[4 * n];
    for (int i = 0; i < n - 1; ++i)
    {
        // The coefficients are powers of the distance from the left knot. For x cubed on [0, 2],
        // d1 = 4 and d3 = 0 + 12 - 8 = 4, so the quadratic term is (4 - 0 - 4) / 2 = 0 and the
        // cubic one 4 / 4 = 1.
        const double h = t[i + 1] - t[i];
        const double d1 = (y[i + 1] - y[i]) / h;
        const double d3 = yp[i] + yp[i + 1] - 2.0 * d1;
        c[0 + i * 4] = y[i];
        c[1 + i * 4] = yp[i];
        c[2 + i * 4] = (d1 - yp[i] - d3) / h;
        c[3 + i * 4] = d3 / (h * h);
    }
    // The last knot starts no interval; its block just records value and slope, and
    // HERMITE_SPLINE_EVAL does not read it.
    c[0 + (n - 1) * 4] = y[n - 1];
    c[1 + (n - 1) * 4] = yp[n - 1];
    c[2 + (n - 1) * 4] = 0.0;
    c[3 + (n - 1) * 4] = 0.0;
    return c;
}

void HERMITE_SPLINE_EVAL(int n, const double t[], const double c[], double tval, double& value, double& slope)
{
    const int left = ScanInterval(n, t, tval);
    const double d = tval - t[left - 1];
    const double* k = c + (left - 1) * 4;
    value = k[0] + d * (k[1] + d * (k[2] + d * k[3]));
    slope = k[1] + d * (2.0 * k[2] + 3.0 * k[3] * d);
}

void LINEAR_SPLINE_EVAL(int n, const double t[], const double y[], double tval, double& value, double& slope)
{
    // Needs n of at least 2; the interval found runs from t[left - 1] to t[left].
    const int left = ScanInterval(n, t, tval);
    slope = (y[left] - y[left - 1]) / (t[left] - t[left - 1]);
    value = y[left - 1] + (tval - t[left - 1]) * slope;
}

double LINEAR_SPLINE_INTEGRAL(int n, const double t[], const double y[], double a, double b)
{
    if (a == b)
        return 0.0;
    if (a > b)
        return -LINEAR_SPLINE_INTEGRAL(n, t, y, b, a);
    // Between consecutive break points the interpolant is one line: its integral is the width
    // times the value at the middle.
    auto piece = [&](double from, double to) {
        double value, slope;
        // The midpoint lies strictly inside the piece, so the interval search cannot pick the line
        // of a neighbour, as it could at a break point.
        LINEAR_SPLINE_EVAL(n, t, y, 0.5 * (from + to), value, slope);
        return (to - from) * value;
    };
    double sum = 0.0, from = a;
    // Only interior knots split the range, since the end lines continue beyond the table. For t =
    // 0, 1, 2 and y = 0, 1, 0 over [0, 2] the pieces give 0.5 + 0.5 = 1.
    for (int i = 1; i <= n - 2; ++i)
        if (t[i] > from && t[i] < b)
        {
            sum += piece(from, t[i]);
            from = t[i];
        }
    return sum + piece(from, b);
}

// Finds the values at the interval middles for which the piecewise line through them has the
// integrals iv. ix holds n + 1 interval ends; dx and dy receive n points.
bool LINEAR_SPLINE_FROM_INTEGRALS(int n, const double ix[], const double iv[], double dx[], double dy[])
{
    if (n < 1)
    {
        FailureReport("LINEAR_SPLINE_FROM_INTEGRALS").Line("  N < 1.");
        return false;
    }
    // An interval of zero width has no mean value: its equation divides by the width.
    for (int i = 0; i < n; ++i)
        if (ix[i + 1] == ix[i])
        {
            FailureReport("LINEAR_SPLINE_FROM_INTEGRALS").Line("  Interval ", i, " has zero width.");
            return false;
        }
    std::vector<double> mid(n), a(3 * n, 0.0), rhs(n);
    for (int i = 0; i < n; ++i)
        mid[i] = 0.5 * (ix[i] + ix[i + 1]);
    // Row i: sub-diagonal at a[2 + 3(i - 1)], diagonal at a[1 + 3i], super-diagonal at a[3(i + 1)].
    a[1] = ix[1] - ix[0];
    rhs[0] = iv[0];
    for (int i = 1; i < n - 1; ++i)
    {
        // The line bends at mid[i], so each half is integrated by its own middle, ql or qr, and
        // the two values must sum to 2 * iv / width. With unit intervals the row is 0.25, 1.5,
        // 0.25.
        const double ql = 0.5 * (ix[i] + mid[i]);
        const double qr = 0.5 * (mid[i] + ix[i + 1]);
        const double wl = mid[i] - mid[i - 1], wr = mid[i + 1] - mid[i];
        // Intervals that fold back can put two middles on one abscissa: the line through them
        // has no slope.
        if (wl == 0.0 || wr == 0.0)
        {
            FailureReport("LINEAR_SPLINE_FROM_INTEGRALS")
                .Line("  The middles of intervals ", wl == 0.0 ? i - 1 : i, " and ", wl == 0.0 ? i : i + 1,
                      " coincide.");
            return false;
        }
        a[2 + 3 * (i - 1)] = (mid[i] - ql) / wl;
        a[1 + 3 * i] = (ql - mid[i - 1]) / wl + (mid[i + 1] - qr) / wr;
        a[3 * (i + 1)] = (qr - mid[i]) / wr;
        rhs[i] = 2.0 * iv[i] / (ix[i + 1] - ix[i]);
    }
    if (n > 1)
    {
        a[1 + 3 * (n - 1)] = ix[n] - ix[n - 1];
        rhs[n - 1] = iv[n - 1];
    }
    const std::unique_ptr<double[]> solved(TRIDIAG_SOLVE(n, a.data(), rhs.data()));
    if (!solved)
    {
        FailureReport("LINEAR_SPLINE_FROM_INTEGRALS").Line("  Zero pivot in the linear system.");
        return false;
    }
    // The outputs are written only after the solve succeeded, so a failure leaves them alone.
    for (int i = 0; i < n; ++i)
    {
        dx[i] = mid[i];
        dy[i] = solved[i];
    }
    return true;
}

double STEP_SPLINE_EVAL(int n, const double t[], const double y[], double tval)
{
    // A break point belongs to the step on its left. Only t[0] to t[n - 2] are read: with n = 3
    // and breaks 1, 2, tval = 2 gives y[1] and 2.5 gives y[2].
    for (int i = 0; i <= n - 2; ++i)
        if (tval <= t[i])
            return y[i];
    return y[n - 1];
}

int QUADRATIC_SPLINE_EVAL(int n, const double t[], const double y[], double tval, double& value, double& slope)
{
    if (n < 4)
        return -1;
    // Parabolas cover pairs of intervals, so an even n leaves the last point unused. For n = 6,
    // last is 4 and the final parabola uses t[2] to t[4].
    const int last = n % 2 == 1 ? n - 1 : n - 2;
    int j = last;
    for (int i = 2; i <= last; ++i)
        if (tval < t[i - 1])
        {
            j = i - 1;
            break;
        }
    // Rounds the interval down to an odd number, the first of its pair; this is also the
    // zero-based index of the middle point. Intervals 3 and 4 both give 3.
    const int middle = j % 2 == 1 ? j : j - 1;
    const double t1 = t[middle - 1], t2 = t[middle], t3 = t[middle + 1];
    if (!(t1 < t2 && t2 < t3))
        return -2;
    const double y1 = y[middle - 1], y2 = y[middle], y3 = y[middle + 1];
    const double d1 = (y2 - y1) / (t2 - t1);
    const double d2 = ((y3 - y1) / (t3 - t1) - d1) / (t3 - t2);
    value = y1 + (tval - t1) * (d1 + (tval - t2) * d2);
    slope = d1 + (2.0 * tval - t1 - t2) * d2;
    return n % 2 == 1 ? 0 : 1;
}

double B_SPLINE_EVAL(int n, const double t[], const double y[], double tval)
{
    const std::unique_ptr<double[]> m(B_SPLINE_UNIFORM_MATRIX());
    return UniformSegment(m.get(), n, t, y, tval);
}

double BETA_SPLINE_EVAL(double beta1, double beta2, int n, const double t[], const double y[], double tval)
{
    const std::unique_ptr<double[]> m(BETA_SPLINE_UNIFORM_MATRIX(beta1, beta2));
    return UniformSegment(m.get(), n, t, y, tval);
}

double SPLINE_OVERHAUSER_UNI_VAL(int n, const double t[], const double y[], double tval)
{
    if (n < 3)
    {
        FailureReport("SPLINE_OVERHAUSER_UNI_VAL").Line("  NDATA < 3.");
        return kNaN;
    }
    const int left = ScanInterval(n, t, tval);
    // The first and last intervals lack a neighbour on one side, so they use the three-point
    // matrix; n = 3 has only such intervals.
    const bool end = left == 1 || left == n - 1;
    const std::unique_ptr<double[]> m(end ? OVERHAUSER_UNIFORM_LEFT_MATRIX() : OVERHAUSER_UNIFORM_MATRIX());
    return BASIS_MATRIX_EVAL(left, end ? 3 : 4, m.get(), n, t, y, tval);
}

double SPLINE_OVERHAUSER_NONUNI_VAL(int n, const double t[], const double y[], double tval)
{
    if (n < 3)
    {
        FailureReport("SPLINE_OVERHAUSER_NONUNI_VAL").Line("  NDATA < 3.");
        return kNaN;
    }
    const int left = ScanInterval(n, t, tval);
    if (left < 1 || left > n - 1)
    {
        FailureReport("SPLINE_OVERHAUSER_NONUNI_VAL")
            .Line("  Nonsensical value of LEFT = ", left)
            .Line("  but 0 < LEFT < NDATA = ", n)
            .Line("  is required.");
        return kNaN;
    }
    // chord(j) is the straight-line distance in the (t, y) plane between points j and j + 1. Since
    // left is 1-based, chord(left - 1) spans the current interval.
    auto chord = [&](int j) { return std::hypot(t[j + 1] - t[j], y[j + 1] - y[j]); };
    std::unique_ptr<double[]> m;
    int k = 3;
    if (left == 1)
        m.reset(OVERHAUSER_NONUNIFORM_LEFT_MATRIX(chord(0) / (chord(0) + chord(1))));
    else if (left == n - 1)
        m.reset(OVERHAUSER_NONUNIFORM_LEFT_MATRIX(chord(n - 3) / (chord(n - 3) + chord(n - 2))));
    else
    {
        // alpha and beta are the shares of the earlier chord at the two ends of the interval;
        // equal chords give 0.5 for both.
        const double alpha = chord(left - 2) / (chord(left - 2) + chord(left - 1));
        const double beta = chord(left - 1) / (chord(left - 1) + chord(left));
        m.reset(OVERHAUSER_NONUNIFORM_MATRIX(alpha, beta));
        k = 4;
    }
    return BASIS_MATRIX_EVAL(left, k, m.get(), n, t, y, tval);
}

int PARABOLA_VAL2(int ndim, int n, const double t[], const double y[], int left, double tval, double yval[])
{
    const char* failure = nullptr;
    // These tests must precede the reads of t: the parabola needs points left - 1 to left + 1,
    // zero-based. With n below 3 no left passes.
    if (left < 1)
        failure = "  LEFT < 0.";
    else if (left > n - 2)
        failure = " NDATA-2 < LEFT.";
    else if (ndim < 1)
        failure = " NDIM < 1.";
    if (failure != nullptr)
    {
        FailureReport("PARABOLA_VAL2").Line(failure);
        return 1;
    }
    const double t1 = t[left - 1], t2 = t[left], t3 = t[left + 1];
    if (!(t1 < t2 && t2 < t3))
    {
        FailureReport("PARABOLA_VAL2")
            .Line("  T2 <= T1 or T3 <= T2.")
            .Line("  T1 = ", t1)
            .Line("  T2 = ", t2)
            .Line("  T3 = ", t3);
        return 1;
    }
    for (int c = 0; c < ndim; ++c)
        yval[c] = Parabola(t1, t2, t3, y[c + (left - 1) * ndim], y[c + left * ndim], y[c + (left + 1) * ndim], tval);
    return 0;
}

int SPLINE_OVERHAUSER_VAL(int ndim, int n, const double t[], const double y[], double tval, double yval[])
{
    if (!StrictlyIncreasing(n, t))
    {
        FailureReport("SPLINE_OVERHAUSER_VAL").Line("  The data abscissas are not strictly ascending.");
        return 1;
    }
    if (n < 3)
    {
        FailureReport("SPLINE_OVERHAUSER_VAL").Line("  NDATA < 3.");
        return 1;
    }
    const int left = ScanInterval(n, t, tval);
    // The size is kept at least 1 because a negative ndim would turn into a huge length;
    // PARABOLA_VAL2 then rejects such an ndim. At least one of the two calls runs, since n >= 3
    // keeps left from being both 1 and n - 1.
    std::vector<double> yl(ndim > 0 ? ndim : 1), yr(ndim > 0 ? ndim : 1);
    if (left > 1 && PARABOLA_VAL2(ndim, n, t, y, left - 1, tval, yl.data()) != 0)
        return 1;
    if (left < n - 1 && PARABOLA_VAL2(ndim, n, t, y, left, tval, yr.data()) != 0)
        return 1;
    // Inside the table the weight moves linearly from the left parabola to the right one. Both
    // pass through the two ends of the interval, so the blend does too, and its slope at each end
    // is that of the parabola centred there, which keeps the slope continuous across knots.
    for (int c = 0; c < ndim; ++c)
    {
        if (left == 1)
            yval[c] = yr[c];
        else if (left == n - 1)
            yval[c] = yl[c];
        else
            yval[c] = ((t[left] - tval) * yl[c] + (tval - t[left - 1]) * yr[c]) / (t[left] - t[left - 1]);
    }
    return 0;
}
