// Bernstein polynomials and Bezier forms.
#include "numerics/src/failure-report.h"
#include "numerics/src/numerics.h"

#include <limits>
#include <memory>

using numerics_detail::FailureReport;

namespace
{
// The n + 1 polynomials of degree n at the weights p (of the right end) and q = 1 - p.
double* Bernstein(int n, double p, double q)
{
    // The caller owns the n + 1 values. For n = 0 the single value is 1, whatever the weights.
    double* bern = new double[n + 1];
    bern[0] = 1.0;
    if (n > 0)
    {
        bern[0] = q;
        bern[1] = p;
    }
    // Each round raises the degree by one in place. With p = q = 0.5 the pair 0.5, 0.5 becomes
    // 0.25, 0.5, 0.25.
    for (int i = 2; i <= n; ++i)
    {
        bern[i] = p * bern[i - 1];
        // Runs downwards because bern[j - 1] must still belong to the lower degree; for the same
        // reason bern[0] is updated last.
        for (int j = i - 1; j >= 1; --j)
            bern[j] = p * bern[j - 1] + q * bern[j];
        bern[0] = q * bern[0];
    }
    return bern;
}

double Weighted(int n, const double* basis, const double y[])
{
    double sum = 0.0;
    for (int i = 0; i <= n; ++i)
        sum += y[i] * basis[i];
    return sum;
}
} // namespace

double* BERNSTEIN_UNIT_INTERVAL(int n, double x) { return Bernstein(n, x, 1.0 - x); }

double* BPAB(int n, double a, double b, double x)
{
    // Exact equality is tested, as it makes the divisor zero. An interval with a > b is accepted.
    if (a == b)
    {
        FailureReport("BPAB").Line("  A = B = ", a);
        return nullptr;
    }
    return Bernstein(n, (x - a) / (b - a), (b - x) / (b - a));
}

double BERNSTEIN_APPROX_EVAL(int n, double a, double b, const double y[], double x)
{
    const std::unique_ptr<double[]> basis(BPAB(n, a, b, x));
    // BPAB has already reported a null interval, so here it just becomes a NaN.
    return basis ? Weighted(n, basis.get(), y) : std::numeric_limits<double>::quiet_NaN();
}

double BEZ_VAL(int n, double x, double a, double b, const double y[])
{
    // Checked before the division below, so the report carries this routine's name.
    if (a == b)
    {
        FailureReport("BEZ_VAL").Line("  Null interval, A = B = ", a);
        return std::numeric_limits<double>::quiet_NaN();
    }
    const std::unique_ptr<double[]> basis(BERNSTEIN_UNIT_INTERVAL(n, (x - a) / (b - a)));
    return Weighted(n, basis.get(), y);
}

void BEZIER_CURVE_EVAL(int n, double t, const double xc[], const double yc[], double& x, double& y)
{
    // One set of weights serves both coordinates.
    const std::unique_ptr<double[]> basis(BERNSTEIN_UNIT_INTERVAL(n, t));
    x = Weighted(n, basis.get(), xc);
    y = Weighted(n, basis.get(), yc);
}
