// Monotone piecewise cubic Hermite interpolation: Fritsch-Carlson slopes with the Fritsch-Butland
// formula, and the evaluation interval by interval.
#include "numerics/src/failure-report.h"
#include "numerics/src/numerics.h"

#include <algorithm>
#include <cmath>

using numerics_detail::FailureReport;

namespace
{
// The input checks shared by the two routines; 0 when they pass.
int CheckData(const char* routine, int n, const double x[])
{
    if (n < 2)
    {
        FailureReport(routine).Line("  Number of data points less than 2.");
        return -1;
    }
    for (int i = 1; i < n; ++i)
        if (!(x[i] > x[i - 1]))
        {
            FailureReport(routine).Line("  X array not strictly increasing.");
            return -3;
        }
    return 0;
}

} // namespace

int SPLINE_PCHIP_SET(int n, const double x[], const double f[], double d[])
{
    if (const int status = CheckData("SPLINE_PCHIP_SET", n, x); status != 0)
        return status;
    double h1 = x[1] - x[0];
    double del1 = (f[1] - f[0]) / h1;
    if (n == 2)
    {
        d[0] = d[1] = del1;
        return 0;
    }
    double h2 = x[2] - x[1];
    double del2 = (f[2] - f[1]) / h2;
    double hsum = h1 + h2;

    // A three-point end slope kept monotone: 0 against the sign of its secant `del`, and at most
    // three times it where the data change direction.
    auto limit = [](double slope, double del, double a, double b) {
        if (SIGN_AGREEMENT(slope, del) <= 0)
            return 0.0;
        if (SIGN_AGREEMENT(a, b) < 0 && std::fabs(slope) > std::fabs(3.0 * del))
            return 3.0 * del;
        return slope;
    };
    d[0] = limit(((hsum + h1) / hsum) * del1 - (h1 / hsum) * del2, del1, del1, del2);

    for (int i = 1; i <= n - 2; ++i)
    {
        if (i > 1)
        {
            h1 = h2;
            h2 = x[i + 1] - x[i];
            hsum = h1 + h2;
            del1 = del2;
            del2 = (f[i + 1] - f[i]) / h2;
        }
        d[i] = 0.0;
        if (SIGN_AGREEMENT(del1, del2) > 0)
        {
            const double dmax = std::max(std::fabs(del1), std::fabs(del2));
            const double dmin = std::min(std::fabs(del1), std::fabs(del2));
            const double w1 = (hsum + h1) / (3.0 * hsum);
            const double w2 = (hsum + h2) / (3.0 * hsum);
            d[i] = dmin / (w1 * (del1 / dmax) + w2 * (del2 / dmax));
        }
    }
    d[n - 1] = limit(((hsum + h2) / hsum) * del2 - (h2 / hsum) * del1, del2, del1, del2);
    return 0;
}

int CHFEV(double x1, double x2, double f1, double f2, double d1, double d2, int ne, const double xe[], double fe[],
          int next[2])
{
    if (ne < 1)
    {
        FailureReport("CHFEV").Line("  Number of evaluation points is less than 1.").Line("  NE = ", ne);
        return -1;
    }
    const double h = x2 - x1;
    if (h == 0.0)
    {
        FailureReport("CHFEV").Line("  The interval [X1,X2] is of zero length.");
        return -2;
    }
    next[0] = next[1] = 0;
    const double xmi = std::min(0.0, h), xma = std::max(0.0, h);
    const double delta = (f2 - f1) / h;
    const double del1 = (d1 - delta) / h, del2 = (d2 - delta) / h;
    const double c2 = -(del1 + del1 + del2), c3 = (del1 + del2) / h;
    for (int i = 0; i < ne; ++i)
    {
        const double u = xe[i] - x1;
        fe[i] = f1 + u * (d1 + u * (c2 + u * c3));
        if (u < xmi)
            ++next[0];
        if (u > xma)
            ++next[1];
    }
    return 0;
}

int SPLINE_PCHIP_VAL(int n, const double x[], const double f[], const double d[], int ne, const double xe[],
                     double fe[])
{
    if (const int status = CheckData("SPLINE_PCHIP_VAL", n, x); status != 0)
        return status;
    if (ne < 1)
    {
        FailureReport("SPLINE_PCHIP_VAL").Line("  Number of evaluation points less than 1.");
        return -4;
    }
    auto fail = [](const char* why) {
        FailureReport("SPLINE_PCHIP_VAL").Line(why);
        return -5;
    };
    int outside = 0;
    int first = 0; // the first evaluation point not yet done
    // ir: the data interval [x[ir - 1], x[ir]] (zero-based ends), 1 .. n - 1.
    for (int ir = 1; ir <= n - 1 && first < ne; ++ir)
    {
        int j = ne;
        for (int k = first; k < ne; ++k)
            if (xe[k] >= x[ir])
            {
                j = ir == n - 1 ? ne : k;
                break;
            }
        const int count = j - first;
        if (count == 0)
            continue;
        int next[2];
        if (CHFEV(x[ir - 1], x[ir], f[ir - 1], f[ir], d[ir - 1], d[ir], count, xe + first, fe + first, next) < 0)
            return fail("  Error return from CHFEV.");
        if (next[1] > 0)
        {
            if (ir < n - 1)
                return fail("  IR < N.");
            outside += next[1];
        }
        if (next[0] > 0)
        {
            if (ir == 1)
                outside += next[0];
            else
            {
                // The points were not increasing: back up to the interval of the first point left
                // of this one, and go on from there.
                int k = first;
                while (k < j && !(xe[k] < x[ir - 1]))
                    ++k;
                if (k == j)
                    return fail("  Could not bracket the data point.");
                j = k;
                int i = 0;
                while (i < ir - 1 && !(xe[j] < x[i]))
                    ++i;
                ir = std::max(0, i - 1); // the loop's increment makes it i, at least 1
            }
        }
        first = j;
    }
    return outside;
}
