/*
 * Builds the coefficients of a one-dimensional spline and evaluates it. ComputeSplineCoefficients
 * copies the knots, derives the step widths h and hands both to the linear, cubic or Hermite
 * routine. The cubic one solves a band system for c and derives b and d from it; the Hermite one
 * estimates the slopes b first and derives c and d from them. SplineValueAt then needs nothing but
 * the stored coefficients, with the last knot's b and c and the separate c0 serving values outside
 * the knots.
 */
#include "kel-lib-streams-db/src/formats/spline.h"

#include <algorithm>

// Discards the old contents and fills with zeros, so callers set just the non-zero elements.
// Negative sizes count as 0, and band 0 exists on both sides whatever the bandwidths.
void BandMatrix::Resize(int n, int upperBandwidth, int lowerBandwidth)
{
    n = std::max(n, 0);
    upper_.assign(static_cast<size_t>(std::max(upperBandwidth, 0)) + 1, std::vector<double>(n, 0.0));
    lower_.assign(static_cast<size_t>(std::max(lowerBandwidth, 0)) + 1, std::vector<double>(n, 0.0));
}

// Both band sets are indexed by the matrix row i, so (3, 1) is lower_[2][3] and (1, 3) is
// upper_[2][1]. Nothing checks the range: the caller must stay within the bands.
double& BandMatrix::Element(int i, int j) { return j >= i ? upper_[j - i][i] : lower_[i - j][i]; }

double BandMatrix::Element(int i, int j) const { return j >= i ? upper_[j - i][i] : lower_[i - j][i]; }

// Overwrites the matrix with its factors: the upper bands hold U with its diagonal, and the lower
// bands hold the multipliers of L, whose diagonal of ones is not stored. Rows are never exchanged,
// which keeps the result within the bands but requires non-zero pivots.
void BandMatrix::Factorize()
{
    const int n = Dimension();
    const int up = UpperBandwidth();
    const int lo = LowerBandwidth();
    std::vector<double>& scale = lower_[0];
    for (int i = 0; i < n; ++i)
    {
        // The factor is kept because SolveForward must apply the same scaling to the right-hand
        // side.
        scale[i] = 1.0 / Element(i, i);
        const int jFirst = std::max(0, i - lo);
        const int jLast = std::min(n - 1, i + up);
        for (int j = jFirst; j <= jLast; ++j)
            Element(i, j) *= scale[i];
        // Set exactly, since a value times its rounded reciprocal may differ slightly from 1.
        Element(i, i) = 1.0;
    }
    for (int k = 0; k < n; ++k)
    {
        const int iLast = std::min(n - 1, k + lo);
        for (int i = k + 1; i <= iLast; ++i)
        {
            const double f = -Element(i, k) / Element(k, k);
            // The eliminated element would be zero, so its place stores the multiplier for
            // SolveForward.
            Element(i, k) = -f;
            const int jLast = std::min(n - 1, k + up);
            for (int j = k + 1; j <= jLast; ++j)
                Element(i, j) = Element(i, j) + f * Element(k, j);
        }
    }
}

// Solves L z = scaled r from the top row down. Entries missing from a short r count as 0. Requires
// a factorised matrix.
std::vector<double> BandMatrix::SolveForward(const std::vector<double>& r) const
{
    const int n = Dimension();
    const int lo = LowerBandwidth();
    const std::vector<double>& scale = lower_[0];
    std::vector<double> z(n, 0.0);
    for (int i = 0; i < n; ++i)
    {
        double sum = 0.0;
        for (int j = std::max(0, i - lo); j < i; ++j)
            sum += Element(i, j) * z[j];
        const double ri = static_cast<size_t>(i) < r.size() ? r[i] : 0.0;
        z[i] = scale[i] * ri - sum;
    }
    return z;
}

// Solves U v = z from the last row up, so each row needs just the values already found to its
// right.
std::vector<double> BandMatrix::SolveBackward(const std::vector<double>& z) const
{
    const int n = Dimension();
    const int up = UpperBandwidth();
    std::vector<double> v(n, 0.0);
    for (int i = n - 1; i >= 0; --i)
    {
        double sum = 0.0;
        const int jLast = std::min(n - 1, i + up);
        for (int j = i + 1; j <= jLast; ++j)
            sum += Element(i, j) * v[j];
        const double zi = static_cast<size_t>(i) < z.size() ? z[i] : 0.0;
        v[i] = (zi - sum) / Element(i, i);
    }
    return v;
}

// Factorising replaces the matrix, so further right-hand sides for the same matrix must pass true;
// with false the factors themselves would be factorised again.
std::vector<double> BandMatrix::Solve(const std::vector<double>& r, bool alreadyFactorised)
{
    if (!alreadyFactorised)
        Factorize();
    return SolveBackward(SolveForward(r));
}

namespace
{
void LinearCoefficients(CubicSpline& s, const std::vector<double>& h)
{
    const size_t n = s.x.size();
    s.b.assign(n, 0.0);
    s.c.assign(n, 0.0);
    s.d.assign(n, 0.0);
    for (size_t i = 0; i + 1 < n; ++i)
        s.b[i] = (s.y[i + 1] - s.y[i]) / h[i];
    // The last knot starts no interval. Repeating the slope lets the line continue to the right:
    // knots 0, 1, 3 with values 0, 2, 3 give the slopes 2, 0.5, 0.5.
    s.b[n - 1] = s.b[n - 2];
}

// The unknowns are the c[i], half the second derivative at each knot; each inner row demands equal
// slopes on both sides of its knot. Example: knots 0, 1, 2 with values 0, 1, 0 and zero second
// derivatives at the ends give 4/3 c[1] = -2, so c[1] = -1.5, b[0] = 1.5 and d[0] = -0.5, and the
// first piece reaches 1.5 - 0.5 = 1 at the middle knot.
void CubicCoefficients(CubicSpline& s, const std::vector<double>& h)
{
    const std::vector<double>& x = s.x;
    const std::vector<double>& y = s.y;
    const int n = static_cast<int>(x.size());
    BandMatrix a;
    // A not-a-knot end ties three neighbouring c together, so its row needs a second band on that
    // side; the other ends need one.
    a.Resize(n, s.leftBoundaryKind == kSplineBoundaryNotAKnot ? 2 : 1,
             s.rightBoundaryKind == kSplineBoundaryNotAKnot ? 2 : 1);
    std::vector<double> r(n, 0.0);
    for (int i = 1; i < n - 1; ++i)
    {
        a.Element(i, i - 1) = h[i - 1] / 3.0;
        a.Element(i, i) = 2.0 * (x[i + 1] - x[i - 1]) / 3.0;
        a.Element(i, i + 1) = h[i] / 3.0;
        r[i] = (y[i + 1] - y[i]) / h[i] - (y[i] - y[i - 1]) / h[i - 1];
    }
    switch (s.leftBoundaryKind)
    {
    // The second derivative at a knot is 2 c, hence the 2 on the diagonal.
    case kSplineBoundarySecondDerivative:
        a.Element(0, 0) = 2.0;
        a.Element(0, 1) = 0.0;
        r[0] = s.leftValue;
        break;
    // The formula for b[0] further down, set equal to the wanted slope and multiplied by 3.
    case kSplineBoundaryFirstDerivative:
        a.Element(0, 0) = 2.0 * h[0];
        a.Element(0, 1) = h[0];
        r[0] = 3.0 * ((y[1] - y[0]) / h[0] - s.leftValue);
        break;
    // Demands d[0] = d[1], so the first two intervals share one cubic. Multiplied out, this is
    // -h[1] c[0] + (h[0] + h[1]) c[1] - h[0] c[2] = 0.
    case kSplineBoundaryNotAKnot:
        a.Element(0, 0) = -h[1];
        a.Element(0, 1) = x[2] - x[0];
        a.Element(0, 2) = -h[0];
        r[0] = 0.0;
        break;
    default: break;
    }
    switch (s.rightBoundaryKind)
    {
    case kSplineBoundarySecondDerivative:
        a.Element(n - 1, n - 1) = 2.0;
        a.Element(n - 1, n - 2) = 0.0;
        r[n - 1] = s.rightValue;
        break;
    case kSplineBoundaryFirstDerivative:
        a.Element(n - 1, n - 1) = 2.0 * h[n - 2];
        a.Element(n - 1, n - 2) = h[n - 2];
        r[n - 1] = 3.0 * (s.rightValue - (y[n - 1] - y[n - 2]) / h[n - 2]);
        break;
    case kSplineBoundaryNotAKnot:
        a.Element(n - 1, n - 3) = -h[n - 2];
        a.Element(n - 1, n - 2) = x[n - 1] - x[n - 3];
        a.Element(n - 1, n - 1) = -h[n - 3];
        r[n - 1] = 0.0;
        break;
    default: break;
    }
    s.c = a.Solve(r, false);
    s.b.assign(n, 0.0);
    s.d.assign(n, 0.0);
    for (int i = 0; i < n - 1; ++i)
    {
        s.d[i] = (s.c[i + 1] - s.c[i]) / (3.0 * h[i]);
        s.b[i] = (y[i + 1] - y[i]) / h[i] - (2.0 * s.c[i] + s.c[i + 1]) * h[i] / 3.0;
    }
    const double hl = h[n - 2];
    s.d[n - 1] = 0.0;
    // The slope of the last piece at its right end, from which SplineValueAt continues beyond the
    // last knot.
    s.b[n - 1] = 3.0 * s.d[n - 2] * hl * hl + 2.0 * s.c[n - 2] * hl + s.b[n - 2];
    // With a prescribed slope the spline continues as a straight line. This must come after the
    // loop above, which still needs the solved c[n - 1].
    if (s.rightBoundaryKind == kSplineBoundaryFirstDerivative)
        s.c[n - 1] = 0.0;
}

// Derives c and d so that each piece meets the values and slopes at both its ends. All slopes must
// be final. Resizing keeps a c[n - 1] that the caller has set, and the loop does not touch it.
void IntervalPolynomials(CubicSpline& s, const std::vector<double>& h)
{
    const size_t n = s.b.size();
    s.c.resize(n, 0.0);
    s.d.resize(n, 0.0);
    for (size_t i = 0; i + 1 < n; ++i)
    {
        s.c[i] = (3.0 * (s.y[i + 1] - s.y[i]) / h[i] - (2.0 * s.b[i] + s.b[i + 1])) / h[i];
        s.d[i] = ((s.b[i + 1] - s.b[i]) / (3.0 * h[i]) - (2.0 / 3.0) * s.c[i]) / h[i];
    }
}

void HermiteCoefficients(CubicSpline& s, const std::vector<double>& h)
{
    const std::vector<double>& y = s.y;
    const size_t n = s.x.size();
    s.b.assign(n, 0.0);
    s.c.assign(n, 0.0);
    s.d.assign(n, 0.0);
    std::vector<double>& b = s.b;
    for (size_t i = 1; i + 1 < n; ++i)
    {
        const double h0 = h[i - 1];
        const double h1 = h[i];
        // The slope at the middle of the parabola through three neighbouring knots, also for
        // uneven steps: x = 0, 1, 3 with y = 0, 1, 9 gives 0.5 - 0 + 1.5 = 2, the slope of x^2 at
        // 1.
        b[i] = ((h1 - h0) / (h0 * h1)) * y[i] - (h1 / ((h0 + h1) * h0)) * y[i - 1] + (h0 / ((h0 + h1) * h1)) * y[i + 1];
    }
    // Ends read only the steps they use, so two knots work with derivative ends.
    switch (s.leftBoundaryKind)
    {
    case kSplineBoundaryFirstDerivative: b[0] = s.leftValue; break;
    case kSplineBoundarySecondDerivative:
    {
        const double h0 = h[0];
        b[0] = (-b[1] - 0.5 * s.leftValue * h0 + 3.0 * (y[1] - y[0]) / h0) / 2.0;
        break;
    }
    case kSplineBoundaryNotAKnot:
    {
        const double h0 = h[0];
        const double h1 = h[1];
        // Solves d[0] = d[1] for b[0], where d[i] is (b[i] + b[i + 1] - 2 * chord slope) / h[i]^2.
        b[0] = ((b[1] + b[2]) - 2.0 * (y[2] - y[1]) / h1) * (h0 * h0 / (h1 * h1)) + 2.0 * (y[1] - y[0]) / h0 - b[1];
        break;
    }
    default: break;
    }
    switch (s.rightBoundaryKind)
    {
    case kSplineBoundaryFirstDerivative: b[n - 1] = s.rightValue; break;
    case kSplineBoundarySecondDerivative:
    {
        const double h1 = h[n - 2];
        b[n - 1] = (3.0 * (y[n - 1] - y[n - 2]) / h1 + 0.5 * s.rightValue * h1 - b[n - 2]) / 2.0;
        s.c[n - 1] = s.rightValue / 2.0;
        break;
    }
    case kSplineBoundaryNotAKnot:
    {
        const double h0 = h[n - 3];
        const double h1 = h[n - 2];
        b[n - 1] = ((b[n - 2] + b[n - 3]) - 2.0 * (y[n - 2] - y[n - 3]) / h0) * (h1 * h1 / (h0 * h0)) +
                   2.0 * (y[n - 1] - y[n - 2]) / h1 - b[n - 2];
        // Half the second derivative of the last piece at its right end, so the curvature carries
        // on beyond the last knot.
        s.c[n - 1] = (2.0 * b[n - 1] + b[n - 2]) / h1 - 3.0 * (y[n - 1] - y[n - 2]) / (h1 * h1);
        break;
    }
    default: break;
    }
    IntervalPolynomials(s, h);
}
} // namespace

void ComputeSplineCoefficients(CubicSpline& spline, const std::vector<double>& x, const std::vector<double>& y,
                               int32_t kind)
{
    spline.x = x;
    spline.y = y;
    spline.kind = kind;
    // Cleared before the checks, so a rejected input leaves no coefficients of an earlier curve
    // and SplineValueAt returns 0. The boundary kinds and values are read, not set, here: the
    // caller fills them in first.
    spline.b.clear();
    spline.c.clear();
    spline.d.clear();
    spline.c0 = 0.0;
    const size_t n = x.size();
    const bool notAKnot =
        spline.leftBoundaryKind == kSplineBoundaryNotAKnot || spline.rightBoundaryKind == kSplineBoundaryNotAKnot;
    if (y.size() != n || n < 2 || (notAKnot && n < 3))
        return;
    std::vector<double> h(n - 1);
    for (size_t i = 0; i + 1 < n; ++i)
        h[i] = x[i + 1] - x[i];
    switch (kind)
    {
    case kSplineLinear: LinearCoefficients(spline, h); break;
    case kSplineCubic: CubicCoefficients(spline, h); break;
    case kSplineHermite: HermiteCoefficients(spline, h); break;
    default: return;
    }
    // Left of the first knot a prescribed slope continues as a straight line, other ends as a
    // parabola with the first piece's c.
    spline.c0 = spline.leftBoundaryKind == kSplineBoundaryFirstDerivative ? 0.0 : spline.c[0];
}

double SplineValueAt(const CubicSpline& s, double t)
{
    const size_t n = s.x.size();
    if (n == 0 || s.y.size() < n || s.b.size() < n || s.c.size() < n || s.d.size() < n)
        return 0.0;
    // Finds the first knot above t, so the one before it starts the interval. With knots 0, 1, 2
    // and t = 1, above is 2 and idx is 1, which gives h = 0 and exactly y[1]. Left of the first
    // knot idx stays 0 and h is negative.
    const size_t above = static_cast<size_t>(std::upper_bound(s.x.begin(), s.x.end(), t) - s.x.begin());
    const size_t idx = above > 0 ? above - 1 : 0;
    const double h = t - s.x[idx];
    if (t < s.x[0])
        return (s.c0 * h + s.b[0]) * h + s.y[0];
    if (t > s.x[n - 1])
        return (s.c[n - 1] * h + s.b[n - 1]) * h + s.y[n - 1];
    return ((s.d[idx] * h + s.c[idx]) * h + s.b[idx]) * h + s.y[idx];
}
