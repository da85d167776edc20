#pragma once
// Least-squares polynomial fit through the normal equations, solved by Gauss-Jordan elimination
// with full pivoting. c[0] is the constant term: the fit at x is c[0] + c[1] x + ... + c[d] x^d.
#include "kel-lib-streams-db/src/formats/DataStream.h"
#include "kel-lib-streams-db/src/formats/DataStreamSlice.h"

#include <cstdint>
#include <vector>

class CPolyFit
{
public:
    CPolyFit() = default;
    CPolyFit(const CPolyFit&) = delete;
    CPolyFit& operator=(const CPolyFit&) = delete;
    virtual ~CPolyFit() = default;

    // Outputs per point: fitted, residual = fitted - y, scaled = residual / 1000 x 100. With
    // count <= degree + 1 only `failed` is written (true). A fit is failed when the tracked
    // determinant is below 1e-7, the system is exactly singular, or it is not a number.
    void PolyFitSolve(const double* x, const double* y, int32_t count, int32_t degree, double* coefficients,
                      double* fitted, double* residuals, double* scaled, bool& failed);

    // powers: per point x^1 .. x^degree (degree values per point).
    void SolveNormalEquations(const double* powers, const double* y, int32_t degree, int32_t count,
                              double* coefficients, double* fitted, double* residuals, double* scaled, bool& failed);

    // Solves A x = b (n x n, row-major). A is read only; inverse ends as its inverse; b is worked
    // in place. The determinant is the product of the pivots, signed by the row swaps and capped at
    // 1e20; it is 0 when at some step no free element is above 0 in magnitude (then x is 0).
    void GaussJordanSolve(const double* a, double* b, int32_t n, double* x, double* inverse, double& determinant);

    // design: count x n rows (1, x, x^2, ...).
    static void ComputeResiduals(const double* design, const double* y, const double* coefficients, int32_t count,
                                 int32_t n, double* fitted, double* residuals, double* scaled);

private:
    // Working storage kept between solves so a run of solves allocates once; nothing in it is
    // carried from one solve to the next.
    std::vector<double> powers_;
    std::vector<double> design_;
    std::vector<double> normal_;
    std::vector<double> inverse_;
    std::vector<double> rhs_;
    std::vector<unsigned char> used_;
    std::vector<int32_t> pivotRows_;
    std::vector<int32_t> pivotCols_;
};

// The fitted values of PolyFitSolve for a caller that needs only them. The determinant test of
// PolyFitSolve depends on the scale of x (seven points 0.1 apart already fall below it) while the
// fitted values do not, so a fit reported as failed is solved again over x mapped onto [0, 1]
// before it is given up. True when the fitted values are usable: the fit succeeded and they are
// all finite. scratch holds count doubles; the coefficients may belong to the mapped x.
bool PolyFitValues(CPolyFit& fit, const double* x, const double* y, int32_t count, int32_t degree, double* coefficients,
                   double* fitted, double* residuals, double* scaled, double* scratch);

// Replaces out by y smoothed with a moving polynomial fit of windowSize points: the first window
// gives the head, one fitted value per sliding window, the last window the tail. Nothing happens
// when x, y and out differ in length; out stays a copy of y when the window is too small or too
// large. Windows are taken from y, which may be the same vector as out. A window whose fit gives
// no usable values (PolyFitValues) writes nothing, so its positions keep their input values.
void PolyFitSmoothVectors(const std::vector<double>& x, const std::vector<double>& y, std::vector<double>& out,
                          uint64_t windowSize, uint64_t degree);

// The float polynomial-fit transform applied once, with its parameters and transform as locals.
void PolyFitTransformFloatSlice(const DataStreamSlice<float>& slice, DataStream<float>& out, uint32_t windowSize,
                                uint32_t degree);
