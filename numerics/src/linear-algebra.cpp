// General, tridiagonal and pentadiagonal systems, and the tridiagonal band's printing.
#include "numerics/src/failure-report.h"
#include "numerics/src/numerics.h"

#include <algorithm>
#include <cmath>
#include <iomanip>
#include <iostream>
#include <utility>
#include <vector>

using numerics_detail::FailureReport;

// Solves dense, tridiagonal and five-band linear systems by elimination and back substitution, and
// multiplies, generates and prints tridiagonal matrices. The solvers return the solution in a new
// array but overwrite part or all of the caller's matrix, so copy it first if it is needed
// afterwards. Only the dense solver exchanges rows; the banded ones take the pivots in the order
// given.
double* R8GE_FS_NEW(int n, double a[], const double b[])
{
    double* x = new double[n];
    std::copy(b, b + n, x);
    for (int jcol = 0; jcol < n; ++jcol)
    {
        double piv = std::fabs(a[jcol + jcol * n]);
        int ipiv = jcol;
        for (int i = jcol + 1; i < n; ++i)
            if (piv < std::fabs(a[i + jcol * n]))
            {
                piv = std::fabs(a[i + jcol * n]);
                ipiv = i;
            }
        // The search kept the largest magnitude left in this column, so 0 means that no row can
        // serve as pivot. Earlier steps have already changed a by then.
        if (piv == 0.0)
        {
            FailureReport("R8GE_FS_NEW").Line("  Zero pivot on step ", jcol + 1);
            delete[] x;
            return nullptr;
        }
        if (ipiv != jcol)
        {
            for (int j = 0; j < n; ++j)
                std::swap(a[jcol + j * n], a[ipiv + j * n]);
            std::swap(x[jcol], x[ipiv]);
        }
        const double t = a[jcol + jcol * n];
        // The pivot row is scaled to a unit diagonal, which is why the back substitution subtracts
        // without dividing. t keeps the old pivot for the rest of the row and x[jcol].
        a[jcol + jcol * n] = 1.0;
        for (int j = jcol + 1; j < n; ++j)
            a[jcol + j * n] /= t;
        x[jcol] /= t;
        for (int i = jcol + 1; i < n; ++i)
            if (a[i + jcol * n] != 0.0)
            {
                const double m = -a[i + jcol * n];
                a[i + jcol * n] = 0.0;
                for (int j = jcol + 1; j < n; ++j)
                    a[i + j * n] += m * a[jcol + j * n];
                x[i] += m * x[jcol];
            }
    }
    for (int jcol = n - 1; jcol >= 1; --jcol)
        for (int i = 0; i < jcol; ++i)
            x[i] -= a[i + jcol * n] * x[jcol];
    return x;
}

double* TRIDIAG_MATVEC(int n, const double a[], const double x[])
{
    double* b = new double[n];
    for (int i = 0; i < n; ++i)
    {
        b[i] = a[1 + i * 3] * x[i];
        if (i > 0)
            b[i] += a[2 + (i - 1) * 3] * x[i - 1];
        if (i < n - 1)
            b[i] += a[0 + (i + 1) * 3] * x[i + 1];
    }
    return b;
}

double* TRIDIAG_SOLVE(int n, double a[], const double b[])
{
    if (n < 1)
        return nullptr; // no system to solve, and no last row to start the back substitution
    // Factors into a copy, so that a zero pivot leaves the caller's matrix as it was.
    std::vector<double> diag(n);
    for (int i = 0; i < n; ++i)
        diag[i] = a[1 + i * 3];
    double* x = new double[n];
    std::copy(b, b + n, x);
    for (int i = 0; i < n; ++i)
    {
        if (diag[i] == 0.0)
        {
            delete[] x;
            return nullptr;
        }
        if (i + 1 < n)
        {
            // a[2 + i * 3] lies below the diagonal in column i, and m clears it from row i + 1.
            // With diagonal 2, 2 and off-diagonals 1, the second pivot becomes 2 - 0.5 * 1 = 1.5.
            const double m = a[2 + i * 3] / diag[i];
            diag[i + 1] -= m * a[0 + (i + 1) * 3];
            x[i + 1] -= m * x[i];
        }
    }
    x[n - 1] /= diag[n - 1];
    for (int i = n - 2; i >= 0; --i)
        x[i] = (x[i] - a[0 + (i + 1) * 3] * x[i + 1]) / diag[i];
    // Only a completed solve gets here. The pivots replace the original diagonal, so a no longer
    // describes the system that was solved.
    for (int i = 0; i < n; ++i)
        a[1 + i * 3] = diag[i];
    return x;
}

double* PENTADIAG_SOLVE(int n, double a1[], double a2[], double a3[], double a4[], double a5[], double b[])
{
    double* x = new double[n];
    if (n == 1)
    {
        x[0] = b[0] / a3[0];
        return x;
    }
    // Row i - 1 clears both elements below its pivot, in rows i and i + 1. a2[i + 1] must be
    // updated now because the next pass forms its multiplier from it.
    for (int i = 1; i < n - 1; ++i)
    {
        double m = a2[i] / a3[i - 1];
        a3[i] -= m * a4[i - 1];
        a4[i] -= m * a5[i - 1];
        b[i] -= m * b[i - 1];
        m = a1[i + 1] / a3[i - 1];
        a2[i + 1] -= m * a4[i - 1];
        a3[i + 1] -= m * a5[i - 1];
        b[i + 1] -= m * b[i - 1];
    }
    // The last row has one element left to clear; for n = 2 the loop did not run and this is the
    // whole elimination.
    const double m = a2[n - 1] / a3[n - 2];
    a3[n - 1] -= m * a4[n - 2];
    x[n - 1] = (b[n - 1] - m * b[n - 2]) / a3[n - 1];
    x[n - 2] = (b[n - 2] - a4[n - 2] * x[n - 1]) / a3[n - 2];
    for (int i = n - 3; i >= 0; --i)
        x[i] = (b[i] - a4[i] * x[i + 1] - a5[i] * x[i + 2]) / a3[i];
    return x;
}

double* TRIDIAG_RANDOM(int n, int& seed)
{
    // The draws advance seed in the order super-diagonal, diagonal, sub-diagonal; another order
    // would give a different matrix for the same seed.
    double* super = R8VEC_UNIFORM_NEW(n - 1, 0.0, 1.0, seed);
    if (super == nullptr)
        return nullptr;
    double* diag = R8VEC_UNIFORM_NEW(n, 0.0, 1.0, seed);
    double* sub = R8VEC_UNIFORM_NEW(n - 1, 0.0, 1.0, seed);
    double* a = new double[3 * n];
    a[0] = 0.0;
    a[3 * n - 1] = 0.0;
    for (int j = 0; j < n; ++j)
    {
        if (j > 0)
            a[0 + j * 3] = super[j - 1];
        a[1 + j * 3] = diag[j];
        if (j < n - 1)
            a[2 + j * 3] = sub[j];
    }
    delete[] super;
    delete[] diag;
    delete[] sub;
    return a;
}

void TRIDIAG_PRINT(int n, const double a[], const char* title)
{
    std::cout << "\n" << title << "\n\n";
    TRIDIAG_PRINT_PART(n, a, 1, 1, n, n);
}

void TRIDIAG_PRINT_PART(int n, const double a[], int ilo, int jlo, int ihi, int jhi)
{
    constexpr int kStrip = 5;
    for (int j2lo = jlo; j2lo <= jhi; j2lo += kStrip)
    {
        const int j2hi = std::min({j2lo + kStrip - 1, n, jhi});
        std::cout << "\n  Col: ";
        for (int j = j2lo; j <= j2hi; ++j)
            std::cout << std::setw(7) << j << "       ";
        std::cout << "\n\n  Row\n  ---\n";
        // Keeps only rows that the band crosses in this strip: columns 6 to 10 of a 10 x 10 matrix
        // meet rows 5 to 10.
        const int i2lo = std::max({ilo, 1, j2lo - 1});
        const int i2hi = std::min({ihi, n, j2hi + 1});
        for (int i = i2lo; i <= i2hi; ++i)
        {
            std::cout << std::setw(6) << i << "  ";
            for (int j = j2lo; j <= j2hi; ++j)
            {
                if (i - j > 1 || j - i > 1)
                    std::cout << "              ";
                else
                    std::cout << std::setw(12) << a[i - j + 1 + (j - 1) * 3] << "  ";
            }
            std::cout << "\n";
        }
    }
}
