// Least-squares polynomials in the polynomials orthogonal over the data (Forsythe), and Newton
// divided differences.
#include "numerics/src/failure-report.h"
#include "numerics/src/numerics.h"

#include <cmath>
#include <vector>

using numerics_detail::FailureReport;

namespace
{
// p(k + 1)(x) = (x - b[k])·p(k)(x) - c[k]·p(k - 1)(x), p(0) = 1: b, c (c[0] = 0) and the
// expansion coefficients d of the weighted fit with nterms terms. Empty weights weigh 1.
void Forsythe(int ntab, const double x[], const double y[], const double* w, int nterms, double b[], double c[],
              double d[])
{
    // Start values of the recurrence at the data points: p(-1) = 0 and p(0) = 1.
    std::vector<double> prev(ntab, 0.0), cur(ntab, 1.0);
    double lastNorm = 1.0;
    for (int k = 0; k < nterms; ++k)
    {
        double norm = 0.0, dy = 0.0, dx = 0.0;
        for (int i = 0; i < ntab; ++i)
        {
            const double wi = w != nullptr ? w[i] : 1.0;
            norm += wi * cur[i] * cur[i];
            dy += wi * y[i] * cur[i];
            dx += wi * x[i] * cur[i] * cur[i];
        }
        // norm is zero once the polynomial vanishes at every data point, which happens when there
        // are fewer distinct x than terms. Both callers check for that first.
        d[k] = dy / norm;
        b[k] = dx / norm;
        c[k] = k == 0 ? 0.0 : norm / lastNorm;
        lastNorm = norm;
        for (int i = 0; i < ntab; ++i)
        {
            // next needs both older values, so they are shifted after it. For x = 0, 1, 2 and y =
            // 1, 3, 5 the first round gives d[0] = 3, b[0] = 1 and the new values -1, 0, 1; the
            // second gives d[1] = 2, so the fit is 3 + 2(x - 1).
            const double next = (x[i] - b[k]) * cur[i] - c[k] * prev[i];
            prev[i] = cur[i];
            cur[i] = next;
        }
    }
}
} // namespace

int LEAST_SET(int ntab, const double x[], const double y[], const double w[], int nterms, double b[], double c[],
              double d[])
{
    // Repeated x values are allowed as long as enough distinct ones remain; the tolerance 0.0 is
    // passed for the comparison.
    const int distinct = R8VEC_COUNT_UNEQUAL(ntab, x, 0.0);
    if (distinct < nterms)
    {
        FailureReport("LEAST_SET")
            .Line("  The number of distinct X values must be")
            .Line("  at least NTERMS = ", nterms)
            .Line("  but the input data has only ", distinct)
            .Line("  distinct entries.");
        return 1;
    }
    // The negated test also rejects a NaN weight. The index in the report counts from 0.
    for (int i = 0; i < ntab; ++i)
        if (!(w[i] > 0.0))
        {
            FailureReport("LEAST_SET")
                .Line("  All weights W must be positive,")
                .Line("  but weight ", i)
                .Line("  is ", w[i]);
            return 1;
        }
    Forsythe(ntab, x, y, w, nterms, b, c, d);
    return 0;
}

double LEAST_EVAL(int nterms, const double b[], const double c[], const double d[], double x)
{
    double value = 0.0, prev = 0.0, prev2 = 0.0;
    // Sums the series from the highest term down, without computing the polynomials themselves.
    // With d = 3, 2, b[0] = 1 and x = 3 it goes from 2 to 3 + 2 · 2 = 7. No terms give 0.
    for (int i = nterms - 1; i >= 0; --i)
    {
        prev2 = prev;
        prev = value;
        // The top term stands apart because c[i + 1] would lie past the end of c there.
        value = i == nterms - 1 ? d[i] : d[i] + (x - b[i]) * prev - c[i + 1] * prev2;
    }
    return value;
}

void LEAST_EVAL_WITH_DERIVATIVE(int nterms, const double b[], const double c[], const double d[], double x,
                                double& value, double& derivative)
{
    double p = 1.0, pPrev = 0.0, dp = 0.0, dpPrev = 0.0;
    value = derivative = 0.0;
    for (int k = 0; k < nterms; ++k)
    {
        value += d[k] * p;
        derivative += d[k] * dp;
        // Works upwards, unlike LEAST_EVAL, as the derivative needs the polynomials themselves.
        // The line below differentiates this one by the product rule and uses the current p, so
        // both come before the shift.
        const double pNext = (x - b[k]) * p - c[k] * pPrev;
        const double dpNext = p + (x - b[k]) * dp - c[k] * dpPrev;
        pPrev = p;
        p = pNext;
        dpPrev = dp;
        dp = dpNext;
    }
}

int LEAST_SET_OLD(int ntab, const double x[], const double y[], int ndeg, double fitted[], double b[], double coef[],
                  double c[], double& rms, int& ierror)
{
    // Set to failure first, so the early returns report it; the other outputs are untouched on
    // those paths.
    ierror = 1;
    if (ndeg < 1)
    {
        FailureReport("LEAST_SET_OLD").Line("  NDEG < 1.");
        return ierror;
    }
    // A polynomial of degree ndeg has ndeg + 1 coefficients and needs as many distinct points. The
    // strict order checked next ensures that the points are distinct.
    if (ntab <= ndeg)
    {
        FailureReport("LEAST_SET_OLD").Line("  NTAB <= NDEG.");
        return ierror;
    }
    for (int i = 1; i < ntab; ++i)
        if (!(x[i - 1] < x[i]))
        {
            FailureReport("LEAST_SET_OLD")
                .Line("  XTAB must be strictly increasing, but")
                .Line("  XTAB(", i - 1, ") = ", x[i - 1])
                .Line("  XTAB(", i, ") = ", x[i]);
            return ierror;
        }
    // The fit of ndeg + 1 terms yields one shift and one factor more than b and c are filled with,
    // hence the local arrays. coef receives all ndeg + 1 values directly.
    std::vector<double> shifts(ndeg + 1), factors(ndeg + 1);
    Forsythe(ntab, x, y, nullptr, ndeg + 1, shifts.data(), factors.data(), coef);
    for (int k = 0; k < ndeg; ++k)
    {
        b[k] = shifts[k];
        c[k] = factors[k];
    }
    double sum = 0.0;
    for (int i = 0; i < ntab; ++i)
    {
        // Uses b, c and coef, so it has to follow the copy above.
        fitted[i] = LEAST_OLD_EVAL(x[i], ndeg, b, coef, c);
        sum += (fitted[i] - y[i]) * (fitted[i] - y[i]);
    }
    // The mean is over the number of points, not over the degrees of freedom left by the fit.
    rms = std::sqrt(sum / ntab);
    ierror = 0;
    return ierror;
}

double LEAST_OLD_EVAL(double x, int ndeg, const double b[], const double coef[], const double c[])
{
    // Degrees 0 and 1 are handled apart because the start below already takes in the top two
    // terms.
    if (ndeg <= 0)
        return coef[0];
    if (ndeg == 1)
        return coef[0] + (x - b[0]) * coef[1];
    double sk2 = coef[ndeg];
    double sk1 = coef[ndeg - 1] + (x - b[ndeg - 1]) * sk2;
    double sk = sk1;
    for (int k = ndeg - 2; k >= 0; --k)
    {
        // The same downward recurrence as in LEAST_EVAL. The highest factor read is c[ndeg - 1],
        // and c[0] is never read.
        sk = coef[k] + (x - b[k]) * sk1 - c[k + 1] * sk2;
        sk2 = sk1;
        sk1 = sk;
    }
    return sk;
}

int DATA_TO_DIF(int ntab, const double x[], const double y[], double dif[])
{
    // Compares all pairs, so x may come in any order. Equal values would make a divisor zero
    // below.
    for (int i = 0; i < ntab; ++i)
        for (int j = i + 1; j < ntab; ++j)
            if (x[i] == x[j])
            {
                FailureReport("DATA_TO_DIF")
                    .Line("  Two entries of XTAB are equal!")
                    .Line("  XTAB[", i, "] = ", x[i])
                    .Line("  XTAB[", j, "] = ", x[j]);
                return 1;
            }
    for (int i = 0; i < ntab; ++i)
        dif[i] = y[i];
    // After round i the entries from i up hold differences of order i. Going down in j keeps dif[j
    // - 1] at the order before. For x = 0, 1, 2 and y = 1, 3, 7 the rounds give 1, 2, 4 and then
    // 1, 2, 1.
    for (int i = 1; i < ntab; ++i)
        for (int j = ntab - 1; j >= i; --j)
            dif[j] = (dif[j] - dif[j - 1]) / (x[j] - x[j - i]);
    return 0;
}

double NEWTON_FORM_EVAL(int ntab, const double x[], const double dif[], double xval)
{
    // Nested evaluation from the highest difference, so ntab must be at least 1. The differences
    // 1, 2, 1 at xval = 3 give 1, then 2 + 2 · 1 = 4, then 1 + 3 · 4 = 13.
    double v = dif[ntab - 1];
    for (int i = ntab - 2; i >= 0; --i)
        v = dif[i] + (xval - x[i]) * v;
    return v;
}
