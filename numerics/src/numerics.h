#pragma once
// Numeric routines for interpolation and fitting over plain arrays of doubles: Bernstein and
// Bezier forms, spline basis matrices, cubic, Hermite, linear, quadratic, step, B-, beta- and
// Overhauser splines, monotone piecewise cubic Hermite interpolation, orthogonal-polynomial
// least squares, divided differences, and the small linear-algebra, vector and random-number
// routines they need.
//
// Conventions: arrays are zero-based in memory; interval numbers ("left") are 1-based, interval
// left lying between the abscissas left - 1 and left. General n x n matrices are stored by
// columns, a[i + j*n]; tridiagonal matrices in a 3 x n array by columns, element (i, j) at
// a[(i - j + 1) + 3*j]; vector data of dimension ndim by columns, y[c + j*ndim]. A routine that
// returns a new array allocates it with new[]; the caller releases it with delete[].
//
// Bad input is reported on the standard error stream (an empty line, "NAME - Fatal error!",
// then the detail lines) and the routine returns a failure the caller can test: no array
// (null), NaN, or a status other than 0. Nothing ends the process.
#include <cstddef>

// ---- Bernstein polynomials and Bezier forms ----
double* BERNSTEIN_UNIT_INTERVAL(int n, double x);
double* BPAB(int n, double a, double b, double x);
double BERNSTEIN_APPROX_EVAL(int n, double a, double b, const double y[], double x);
double BEZ_VAL(int n, double x, double a, double b, const double y[]);
void BEZIER_CURVE_EVAL(int n, double t, const double xc[], const double yc[], double& x, double& y);

// ---- spline basis functions, basis matrices and segment evaluation ----
double B_SPLINE_BASIS_EVAL(const double t[5], double tval);
double BETA_SPLINE_BASIS_EVAL(double beta1, double beta2, const double t[5], double tval);
double* B_SPLINE_UNIFORM_MATRIX();
double* BETA_SPLINE_UNIFORM_MATRIX(double beta1, double beta2);
double* BEZIER_MATRIX();
double* HERMITE_MATRIX();
double* OVERHAUSER_UNIFORM_MATRIX();
double* OVERHAUSER_UNIFORM_LEFT_MATRIX();
double* OVERHAUSER_NONUNIFORM_MATRIX(double alpha, double beta);
double* OVERHAUSER_NONUNIFORM_LEFT_MATRIX(double alpha);
double BASIS_MATRIX_EVAL(int left, int k, const double mbasis[], int ndata, const double tdata[], const double ydata[],
                         double tval);

// ---- splines ----
// Second derivatives of the interpolating cubic spline; end conditions 0 to 3 (3 needs n >= 3).
double* SPLINE_CUBIC_SET(int n, const double t[], const double y[], int ibcbeg, double ybcbeg, int ibcend,
                         double ybcend);
double CUBIC_SPLINE_EVAL(int n, const double t[], const double y[], const double s[], double tval, double& yp,
                         double& ypp);
// 0, or 1 (nothing computed) when n < 2.
int CUBIC_SPLINE_EVAL_BRACKETED(int n, const double t[], double tval, int& left, const double y[], const double s[],
                                double& value, double& yp, double& ypp);
double* HERMITE_SPLINE_COEFFS(int n, const double t[], const double y[], const double yp[]);
void HERMITE_SPLINE_EVAL(int n, const double t[], const double c[], double tval, double& value, double& slope);
void LINEAR_SPLINE_EVAL(int n, const double t[], const double y[], double tval, double& value, double& slope);
double LINEAR_SPLINE_INTEGRAL(int n, const double t[], const double y[], double a, double b);
// false, dx and dy unchanged, when n < 1 or the system has a zero pivot (an interval of zero
// width, or two interval middles on one abscissa).
bool LINEAR_SPLINE_FROM_INTEGRALS(int n, const double ix[], const double iv[], double dx[], double dy[]);
double STEP_SPLINE_EVAL(int n, const double t[], const double y[], double tval);
// 0 for odd n, 1 for even n; -1 for n < 4, -2 when the piece's abscissas are not increasing.
int QUADRATIC_SPLINE_EVAL(int n, const double t[], const double y[], double tval, double& value, double& slope);
double B_SPLINE_EVAL(int n, const double t[], const double y[], double tval);
double BETA_SPLINE_EVAL(double beta1, double beta2, int n, const double t[], const double y[], double tval);
double SPLINE_OVERHAUSER_UNI_VAL(int n, const double t[], const double y[], double tval);
double SPLINE_OVERHAUSER_NONUNI_VAL(int n, const double t[], const double y[], double tval);
// 0, or 1 (yval unchanged) on bad input.
int PARABOLA_VAL2(int ndim, int n, const double t[], const double y[], int left, double tval, double yval[]);
int SPLINE_OVERHAUSER_VAL(int ndim, int n, const double t[], const double y[], double tval, double yval[]);
// 0, -1 (n < 2) or -3 (x not strictly increasing).
int SPLINE_PCHIP_SET(int n, const double x[], const double f[], double d[]);
// The number of points evaluated outside [x[0], x[n-1]] (0 or more), or -1 (n < 2), -3 (x not
// strictly increasing), -4 (ne < 1), -5 (an evaluation failed).
int SPLINE_PCHIP_VAL(int n, const double x[], const double f[], const double d[], int ne, const double xe[],
                     double fe[]);
// 0, -1 (ne < 1) or -2 (x1 = x2).
int CHFEV(double x1, double x2, double f1, double f2, double d1, double d2, int ne, const double xe[], double fe[],
          int next[2]);

// ---- least squares and divided differences ----
// 0, or 1 (no results) on bad input.
int LEAST_SET(int ntab, const double x[], const double y[], const double w[], int nterms, double b[], double c[],
              double d[]);
double LEAST_EVAL(int nterms, const double b[], const double c[], const double d[], double x);
void LEAST_EVAL_WITH_DERIVATIVE(int nterms, const double b[], const double c[], const double d[], double x,
                                double& value, double& derivative);
// b[ndeg], coef[ndeg + 1], c[ndeg]; ierror 0, or 1 (no results) on bad input; returns ierror.
int LEAST_SET_OLD(int ntab, const double x[], const double y[], int ndeg, double fitted[], double b[], double coef[],
                  double c[], double& rms, int& ierror);
double LEAST_OLD_EVAL(double x, int ndeg, const double b[], const double coef[], const double c[]);
// 0, or 1 (dif unchanged) when two abscissas are equal.
int DATA_TO_DIF(int ntab, const double x[], const double y[], double dif[]);
double NEWTON_FORM_EVAL(int ntab, const double x[], const double dif[], double xval);

// ---- linear algebra ----
double* R8GE_FS_NEW(int n, double a[], const double b[]);
double* TRIDIAG_MATVEC(int n, const double a[], const double x[]);
// Null, a unchanged, when a pivot is 0 or n < 1.
double* TRIDIAG_SOLVE(int n, double a[], const double b[]);
double* PENTADIAG_SOLVE(int n, double a1[], double a2[], double a3[], double a4[], double a5[], double b[]);
double* TRIDIAG_RANDOM(int n, int& seed);
void TRIDIAG_PRINT(int n, const double a[], const char* title);
void TRIDIAG_PRINT_PART(int n, const double a[], int ilo, int jlo, int ihi, int jhi);

// ---- vectors, scalars and random numbers ----
int SIGN_AGREEMENT(double a, double b);
double R8_LARGER(double a, double b);
double R8_SMALLER(double a, double b);
double R8_UNIFORM_UNIT(int& seed);
double* R8VEC_UNIFORM_NEW(int n, double a, double b, int& seed);
double* R8VEC_EVENLY_SPACED(int n, double lo, double hi);
double* R8VEC_ONE_TO_N(int n);
void R8VEC_CLEAR(int n, double a[]);
void R8VEC_SORT_ASCENDING(int n, double a[]);
int R8VEC_MONOTONY(int n, const double a[]);
int R8VEC_COUNT_UNEQUAL(int n, const double a[], double tol);
void R8VEC_BRACKET_SCAN(int n, const double t[], double tval, int& left, int& right);
// 0, or 1 (left unchanged) when n < 2.
int R8VEC_BRACKET3(int n, const double t[], double tval, int& left);
void R8VEC_PRINT_TITLED(int n, const double a[], const char* title);

// ---- C-string utilities ----
char* TrimLeftCString(char* text, size_t capacity);
char* TrimRightCString(char* text);
char* TrimCString(char* text, size_t capacity);
