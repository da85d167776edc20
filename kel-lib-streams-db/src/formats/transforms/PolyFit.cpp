/*
 * Fits a polynomial by least squares and uses it to smooth a series with a moving window.
 * PolyFitSolve expands x into powers, SolveNormalEquations turns them into a small square system,
 * GaussJordanSolve solves that, and ComputeResiduals evaluates the result at the input points.
 * PolyFitValues wraps this chain with a second attempt on rescaled x, and PolyFitSmoothVectors
 * calls it once per window position. The member buffers are overwritten by each solve, so one
 * CPolyFit must not run two solves at the same time.
 */
#include "kel-lib-streams-db/src/formats/transforms/PolyFit.h"

#include "kel-lib-streams-db/src/formats/transforms/PolyFitTransform.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace
{
constexpr double kMinDeterminant = 1e-7;
// The cap is applied after each pivot, so a later pivot below 1 can bring the tracked value down
// again. Once capped, it serves the threshold test and is no longer the true determinant.
constexpr double kDeterminantCap = 1e20;
} // namespace

void CPolyFit::PolyFitSolve(const double* x, const double* y, int32_t count, int32_t degree, double* coefficients,
                            double* fitted, double* residuals, double* scaled, bool& failed)
{
    // A fit needs at least degree + 2 points.
    if (degree < 0 || count <= 0 || static_cast<int64_t>(degree) + 1 >= count)
    {
        // Returns before an output array is touched, so the caller's arrays keep their old
        // contents. The sum above is widened because degree + 1 would overflow 32 bits at the
        // largest degree.
        failed = true;
        return;
    }
    const size_t stride = static_cast<size_t>(degree);
    // Degree 0 has no power columns. The buffer still gets one element per point, and the fill
    // below is skipped.
    powers_.assign(static_cast<size_t>(count) * std::max<size_t>(stride, 1), 0.0);
    if (degree >= 1)
    {
        for (int32_t i = 0; i < count; ++i)
        {
            double* row = powers_.data() + static_cast<size_t>(i) * stride;
            row[0] = x[i];
            for (int32_t k = 1; k < degree; ++k)
                row[k] = row[k - 1] * x[i];
        }
    }
    SolveNormalEquations(powers_.data(), y, degree, count, coefficients, fitted, residuals, scaled, failed);
}

void CPolyFit::SolveNormalEquations(const double* powers, const double* y, int32_t degree, int32_t count,
                                    double* coefficients, double* fitted, double* residuals, double* scaled,
                                    bool& failed)
{
    const int32_t n = degree + 1;
    const size_t un = static_cast<size_t>(n);
    const size_t stride = static_cast<size_t>(degree);
    design_.assign(static_cast<size_t>(count) * un, 0.0);
    for (int32_t i = 0; i < count; ++i)
    {
        // The leading 1 is the column of the constant term, so for degree 2 and x = 3 the row is
        // 1, 3, 9.
        double* row = design_.data() + static_cast<size_t>(i) * un;
        row[0] = 1.0;
        for (int32_t k = 0; k < degree; ++k)
            row[1 + k] = powers[static_cast<size_t>(i) * stride + k];
    }
    normal_.assign(un * un, 0.0);
    rhs_.assign(un, 0.0);
    // Forms the transposed design times itself, and times y. For the points (0, 1), (1, 3), (2, 5)
    // and degree 1 this gives the matrix 3, 3 / 3, 5 and the right side 9, 13.
    for (int32_t j = 0; j < n; ++j)
    {
        for (int32_t k = 0; k < n; ++k)
        {
            double sum = 0.0;
            for (int32_t i = 0; i < count; ++i)
                sum += design_[static_cast<size_t>(i) * un + j] * design_[static_cast<size_t>(i) * un + k];
            normal_[static_cast<size_t>(j) * un + k] = sum;
        }
        double sum = 0.0;
        for (int32_t i = 0; i < count; ++i)
            sum += design_[static_cast<size_t>(i) * un + j] * y[i];
        rhs_[static_cast<size_t>(j)] = sum;
    }
    inverse_.assign(un * un, 0.0);
    double determinant = 0.0;
    GaussJordanSolve(normal_.data(), rhs_.data(), n, coefficients, inverse_.data(), determinant);
    // Runs even when the solve found no pivot. The coefficients are then 0, so fitted is 0 and the
    // residuals are -y; callers must look at failed before using the outputs.
    ComputeResiduals(design_.data(), y, coefficients, count, n, fitted, residuals, scaled);
    // Written so that a determinant that is not a number also fails.
    failed = !(determinant >= kMinDeterminant);
}

void CPolyFit::GaussJordanSolve(const double* a, double* b, int32_t n, double* x, double* inverse, double& determinant)
{
    if (n <= 0)
    {
        determinant = 0.0;
        return;
    }
    const size_t un = static_cast<size_t>(n);
    // The elimination runs inside this copy, which gradually turns into the inverse, so no
    // separate identity matrix is needed.
    std::copy(a, a + un * un, inverse);
    determinant = 1.0;
    used_.assign(un, 0);
    pivotRows_.assign(un, 0);
    pivotCols_.assign(un, 0);
    auto at = [inverse, un](int32_t r, int32_t c) -> double& { return inverse[static_cast<size_t>(r) * un + c]; };
    for (int32_t s = 0; s < n; ++s)
    {
        // Searches the rows and columns not yet used for the element largest in magnitude. A
        // not-a-number element never compares greater, so it is never picked. For 3, 3 / 3, 5 the
        // first pivot is 5 and the second is 3 - 3 x 3 / 5 = 1.2, giving the determinant 6 and the
        // solution 1, 2.
        double best = 0.0;
        int32_t row = -1;
        int32_t col = -1;
        for (int32_t j = 0; j < n; ++j)
        {
            if (used_[j])
                continue;
            for (int32_t k = 0; k < n; ++k)
            {
                if (used_[k])
                    continue;
                const double m = std::fabs(at(j, k));
                if (m > best)
                {
                    best = m;
                    row = j;
                    col = k;
                }
            }
        }
        if (row < 0)
        {
            // Exactly singular (or not-a-number elements): no pivot is left, so there is no
            // solution to give.
            determinant = 0.0;
            std::fill(x, x + un, 0.0);
            return;
        }
        used_[col] = 1;
        pivotRows_[s] = row;
        pivotCols_[s] = col;
        // Moves the pivot onto the diagonal. One flag array can then stand for both rows and
        // columns, because row col is finished together with column col. Each swap flips the
        // determinant's sign, and b must follow its row.
        if (row != col)
        {
            determinant = -determinant;
            for (int32_t l = 0; l < n; ++l)
                std::swap(at(row, l), at(col, l));
            std::swap(b[row], b[col]);
        }
        const double p = at(col, col);
        determinant = std::min(kDeterminantCap, determinant * p);
        // Writing 1 before the division leaves 1 / p here, which is the inverse's entry. The pivot
        // therefore has to be saved in p first.
        at(col, col) = 1.0;
        for (int32_t l = 0; l < n; ++l)
            at(col, l) /= p;
        b[col] /= p;
        for (int32_t r = 0; r < n; ++r)
        {
            if (r == col)
                continue;
            // The factor is saved before its cell is zeroed; the subtraction then leaves -f / p
            // there, again as part of the inverse.
            const double f = at(r, col);
            at(r, col) = 0.0;
            for (int32_t l = 0; l < n; ++l)
                at(r, l) -= f * at(col, l);
            b[r] -= f * b[col];
        }
    }
    // Row swaps made on the way in become column swaps of the inverse, undone last to first. The
    // solution in b needs no such reordering.
    for (int32_t s = n - 1; s >= 0; --s)
    {
        if (pivotRows_[s] != pivotCols_[s])
        {
            for (int32_t r = 0; r < n; ++r)
                std::swap(at(r, pivotRows_[s]), at(r, pivotCols_[s]));
        }
    }
    std::copy(b, b + un, x);
}

void CPolyFit::ComputeResiduals(const double* design, const double* y, const double* coefficients, int32_t count,
                                int32_t n, double* fitted, double* residuals, double* scaled)
{
    const size_t un = static_cast<size_t>(n);
    for (int32_t i = 0; i < count; ++i)
    {
        double sum = 0.0;
        for (int32_t j = 0; j < n; ++j)
            sum += design[static_cast<size_t>(i) * un + j] * coefficients[j];
        fitted[i] = sum;
        residuals[i] = sum - y[i];
    }
    for (int32_t i = 0; i < count; ++i)
        scaled[i] = residuals[i] / 1000.0 * 100.0;
}

bool PolyFitValues(CPolyFit& fit, const double* x, const double* y, int32_t count, int32_t degree, double* coefficients,
                   double* fitted, double* residuals, double* scaled, double* scratch)
{
    bool failed = false;
    fit.PolyFitSolve(x, y, count, degree, coefficients, fitted, residuals, scaled, failed);
    if (failed)
    {
        // Rescaling x cannot help when there are too few points, and this check also guards the
        // read of x[0] below.
        if (count <= 0 || static_cast<int64_t>(degree) + 1 >= count)
            return false;
        double lo = x[0];
        double hi = x[0];
        for (int32_t i = 1; i < count; ++i)
        {
            lo = std::min(lo, x[i]);
            hi = std::max(hi, x[i]);
        }
        // Equal x values give a span of 0 and cannot be mapped. The negated comparison also
        // rejects a span that is not a number.
        const double span = hi - lo;
        if (!(span > 0.0) || !std::isfinite(span))
            return false;
        // Shifting and scaling x leaves the set of polynomials of this degree unchanged, so the
        // fitted values still belong to the original points. For example, x = 2, 3, 6 becomes 0,
        // 0.25, 1.
        for (int32_t i = 0; i < count; ++i)
            scratch[i] = (x[i] - lo) / span;
        fit.PolyFitSolve(scratch, y, count, degree, coefficients, fitted, residuals, scaled, failed);
        if (failed)
            return false;
    }
    for (int32_t i = 0; i < count; ++i)
    {
        if (!std::isfinite(fitted[i]))
            return false;
    }
    return true;
}

void PolyFitSmoothVectors(const std::vector<double>& x, const std::vector<double>& y, std::vector<double>& out,
                          uint64_t windowSize, uint64_t degree)
{
    const uint64_t count = x.size();
    if (y.size() != count || out.size() != count)
        return;
    if (&out != &y)
        out = y;
    const uint64_t w = windowSize;
    // The fitter counts in 32 bits.
    if (count <= w || degree + 1 >= w || w > static_cast<uint64_t>(INT32_MAX))
        return;
    const size_t uw = static_cast<size_t>(w);
    std::vector<double> xw(uw);
    std::vector<double> yw(uw);
    std::vector<double> fitted(uw, 0.0);
    std::vector<double> residuals(uw, 0.0);
    std::vector<double> scaled(uw, 0.0);
    std::vector<double> scratch(uw, 0.0);
    std::vector<double> coefficients(static_cast<size_t>(degree) + 1, 0.0);
    // A zero-based index into the window: w = 5 gives 3 and w = 4 gives 2.
    const uint64_t f = (w + 1) / 2;
    CPolyFit fit;
    // y may be out itself: each window is read from it as it stands, before the write.
    auto solve = [&](uint64_t start) {
        // When out is y, later windows contain values already smoothed by earlier ones, so the
        // result can differ from a call with separate vectors.
        std::copy(x.begin() + static_cast<ptrdiff_t>(start), x.begin() + static_cast<ptrdiff_t>(start + w), xw.begin());
        std::copy(y.begin() + static_cast<ptrdiff_t>(start), y.begin() + static_cast<ptrdiff_t>(start + w), yw.begin());
        return PolyFitValues(fit, xw.data(), yw.data(), static_cast<int32_t>(w), static_cast<int32_t>(degree),
                             coefficients.data(), fitted.data(), residuals.data(), scaled.data(), scratch.data());
    };
    if (solve(0))
    {
        for (uint64_t k = 0; k < f; ++k)
            out[k] = fitted[k];
    }
    // The unsigned bound cannot wrap because count > w was checked above.
    for (uint64_t i = 1; i < count - w - 1; ++i)
    {
        if (solve(i))
            out[i + f] = fitted[f];
    }
    // The start is at least 1. With count = w + 1 the expression gives 0, and start 1 still fits
    // because 1 + w equals count.
    const uint64_t last = count - w - 1 > 1 ? count - w - 1 : 1;
    if (solve(last))
    {
        for (uint64_t k = f; k < w; ++k)
            out[last + k] = fitted[k];
    }
}

void PolyFitTransformFloatSlice(const DataStreamSlice<float>& slice, DataStream<float>& out, uint32_t windowSize,
                                uint32_t degree)
{
    const CPolyFitParameters params(windowSize, degree);
    const CPolyFitTransform transform(params);
    transform.TransformFloat(slice, out);
}
