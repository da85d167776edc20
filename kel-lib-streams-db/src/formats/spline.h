#pragma once
// One-dimensional interpolating spline through knots with strictly increasing x, evaluated
// anywhere on the real line: piecewise linear, cubic spline or cubic Hermite with estimated
// slopes, with first-derivative, second-derivative or not-a-knot ends.
#include <cstdint>
#include <vector>

constexpr int32_t kSplineLinear = 10;
constexpr int32_t kSplineCubic = 30;
constexpr int32_t kSplineHermite = 31;

constexpr int32_t kSplineBoundaryFirstDerivative = 1;
constexpr int32_t kSplineBoundarySecondDerivative = 2;
constexpr int32_t kSplineBoundaryNotAKnot = 3;

// On [x[i], x[i+1]] the spline is y[i] + b[i] h + c[i] h^2 + d[i] h^3 with h = t - x[i].
struct CubicSpline
{
    std::vector<double> x;
    std::vector<double> y;
    std::vector<double> b;
    std::vector<double> c;
    std::vector<double> d;
    double c0 = 0.0; // second-order coefficient left of the first knot
    int32_t kind = kSplineCubic;
    int32_t leftBoundaryKind = kSplineBoundarySecondDerivative;
    int32_t rightBoundaryKind = kSplineBoundarySecondDerivative;
    double leftValue = 0.0;
    double rightValue = 0.0;
};

// Copies the knots, stores the kind and computes b, c, d and c0. Needs x and y of the same
// length, at least 2 knots and at least 3 with a not-a-knot end; otherwise (and for an unknown
// kind) no coefficient is computed and the spline evaluates to 0.
void ComputeSplineCoefficients(CubicSpline& spline, const std::vector<double>& x, const std::vector<double>& y,
                               int32_t kind);
double SplineValueAt(const CubicSpline& spline, double t);

// Square n x n matrix stored by bands: upper bands 0 (the diagonal) to the upper bandwidth and
// lower bands 1 to the lower bandwidth, each a row of n doubles indexed by the matrix row; lower
// band 0 holds the row scale factors of the factorisation.
class BandMatrix
{
public:
    void Resize(int n, int upperBandwidth, int lowerBandwidth);
    int Dimension() const { return upper_.empty() ? 0 : static_cast<int>(upper_[0].size()); }
    // Element (i, j); it must lie within the bands.
    double& Element(int i, int j);
    double Element(int i, int j) const;
    // LU factorisation without pivoting, in place, after scaling each row by its diagonal.
    void Factorize();
    std::vector<double> SolveForward(const std::vector<double>& r) const;
    std::vector<double> SolveBackward(const std::vector<double>& z) const;
    std::vector<double> Solve(const std::vector<double>& r, bool alreadyFactorised);

private:
    int UpperBandwidth() const { return static_cast<int>(upper_.size()) - 1; }
    int LowerBandwidth() const { return static_cast<int>(lower_.size()) - 1; }
    std::vector<std::vector<double>> upper_;
    std::vector<std::vector<double>> lower_;
};
