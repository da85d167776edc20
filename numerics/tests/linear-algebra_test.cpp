/*
 * Checks the dense, tridiagonal and pentadiagonal solvers by choosing a solution x, forming b =
 * A·x and demanding x back. Dense matrices are stored by columns. A tridiagonal one is a 3 x n
 * array whose column j holds the superdiagonal, diagonal and subdiagonal entries of matrix column
 * j. Singular systems must return null, and the remaining tests fix the order of the random draws
 * and the exact layout of the printed band.
 */
#include "numerics/src/numerics.h"
#include "numerics/tests/capture.h"

#include <cmath>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace
{
using Array = std::unique_ptr<double[]>;
}

TEST(LinearAlgebra, GeneralSystems)
{
    struct Case
    {
        int n;
        std::vector<double> a; // by columns
        std::vector<double> x;
    } cases[] = {
        {2, {0, 1, 1, 0}, {3, -2}}, // needs a row exchange
        {3, {2, 1, -1, -3, -1, 2, -2, 1, 2}, {1, -2, 0.5}},
        {4, {4, 1, 0, 2, 1, 5, 1, 0, 0, 2, 6, 1, 3, 0, 1, 7}, {1, 2, 3, 4}},
    };
    for (const Case& c : cases)
    {
        std::vector<double> b(c.n, 0.0);
        for (int i = 0; i < c.n; ++i)
            for (int j = 0; j < c.n; ++j)
                b[i] += c.a[i + j * c.n] * c.x[j];
        // The solver gets a copy, so the matrix of the case stays as written.
        std::vector<double> a = c.a;
        Array x(R8GE_FS_NEW(c.n, a.data(), b.data()));
        ASSERT_NE(x, nullptr);
        for (int i = 0; i < c.n; ++i)
            EXPECT_NEAR(x[i], c.x[i], 1e-12) << c.n << " " << i;
    }
    // The second row is twice the first, so eliminating the first column leaves 0 as the second
    // pivot, with or without a row exchange.
    double singular[] = {1, 2, 2, 4}, b[] = {1, 1};
    double* x = reinterpret_cast<double*>(1);
    EXPECT_EQ(StderrOf([&] { x = R8GE_FS_NEW(2, singular, b); }), Report("R8GE_FS_NEW", "  Zero pivot on step 2\n"));
    EXPECT_EQ(x, nullptr);
}

TEST(LinearAlgebra, TridiagonalAndPentadiagonalSystems)
{
    for (int n : {1, 2, 5, 9})
    {
        int seed = 123456789;
        Array a(TRIDIAG_RANDOM(n, seed));
        ASSERT_NE(a, nullptr);
        // The first and last cells of the band array lie outside the matrix and must be 0.
        EXPECT_EQ(a[0], 0.0);
        EXPECT_EQ(a[3 * n - 1], 0.0);
        // The random entries lie between 0 and 1, so the off-diagonal entries of a row sum to less
        // than 2 while the diagonal exceeds 3. No pivot can then become zero.
        for (int j = 0; j < n; ++j)
            a[1 + 3 * j] += 3.0; // dominant diagonal
        std::vector<double> x(n);
        for (int i = 0; i < n; ++i)
            x[i] = 1.5 - i;
        Array b(TRIDIAG_MATVEC(n, a.get(), x.data()));
        // The product by hand, row by row.
        for (int i = 0; i < n; ++i)
        {
            // Storage goes by matrix column, so the left neighbour's coefficient sits in column i
            // - 1 at offset 2, and the right neighbour's in column i + 1 at offset 0.
            double v = a[1 + 3 * i] * x[i];
            if (i > 0)
                v += a[2 + 3 * (i - 1)] * x[i - 1];
            if (i < n - 1)
                v += a[3 * (i + 1)] * x[i + 1];
            EXPECT_DOUBLE_EQ(b[i], v);
        }
        Array solved(TRIDIAG_SOLVE(n, a.get(), b.get()));
        ASSERT_NE(solved, nullptr);
        for (int i = 0; i < n; ++i)
            EXPECT_NEAR(solved[i], x[i], 1e-12) << n << " " << i;
    }
    // A zero pivot, on the diagonal or arising in the elimination: no array, the matrix unchanged.
    for (std::vector<double> a : {std::vector<double>{0, 0, 1, 1, 2, 0}, std::vector<double>{0, 1, 1, 1, 1, 0}})
    {
        // The first matrix has 0 as its first diagonal entry. The second has 1 in all four cells,
        // so its second pivot is 1 - 1·1 = 0.
        const std::vector<double> before = a, b = {1, 2};
        std::string err = StderrOf([&] { EXPECT_EQ(TRIDIAG_SOLVE(2, a.data(), b.data()), nullptr); });
        EXPECT_EQ(a, before);
        // Unlike the dense solver, this one reports nothing; the null result is the only sign of
        // failure.
        EXPECT_EQ(err, "");
    }
    double none[3] = {1, 2, 3};
    EXPECT_EQ(TRIDIAG_SOLVE(0, none, none), nullptr) << "no rows, nothing to solve";

    const int n = 6;
    std::vector<double> a1(n), a2(n), a3(n), a4(n), a5(n), x(n), b(n, 0.0);
    for (int i = 0; i < n; ++i)
    {
        // These arrays are indexed by row, unlike the tridiagonal storage, and entries that would
        // fall outside the matrix are 0.
        a1[i] = i >= 2 ? 0.5 + i : 0;
        a2[i] = i >= 1 ? -1.0 - 0.1 * i : 0;
        // Outweighs the rest of its row: in row i = 3 the others have magnitudes 3.5 + 1.3 + 2 +
        // 1.5 = 8.3 against 13.
        a3[i] = 10 + i;
        a4[i] = i < n - 1 ? 2.0 : 0;
        a5[i] = i < n - 2 ? -0.5 * i : 0;
        x[i] = std::sin(i + 1.0);
    }
    // The offset k picks the diagonal, from a1 at -2 to a5 at 2, whose entry i multiplies x[i +
    // k].
    for (int i = 0; i < n; ++i)
        for (int k = -2; k <= 2; ++k)
            if (i + k >= 0 && i + k < n)
                b[i] += (k == -2 ? a1 : k == -1 ? a2 : k == 0 ? a3 : k == 1 ? a4 : a5)[i] * x[i + k];
    Array s(PENTADIAG_SOLVE(n, a1.data(), a2.data(), a3.data(), a4.data(), a5.data(), b.data()));
    for (int i = 0; i < n; ++i)
        EXPECT_NEAR(s[i], x[i], 1e-12) << i;

    int seed = 0;
    double* r = reinterpret_cast<double*>(1);
    // The report names the vector generator, and its null result must come through TRIDIAG_RANDOM.
    EXPECT_EQ(StderrOf([&] { r = TRIDIAG_RANDOM(3, seed); }),
              Report("R8VEC_UNIFORM_NEW", "  Input value of SEED = 0.\n"));
    EXPECT_EQ(r, nullptr);
}

TEST(LinearAlgebra, TridiagonalDrawOrder)
{
    int seed = 1;
    Array a(TRIDIAG_RANDOM(3, seed));
    // A second seed with the same start replays the sequence. The band has 2 + 3 + 2 = 7 cells
    // inside the matrix.
    int check = 1;
    Array draws(R8VEC_UNIFORM_NEW(7, 0, 1, check));
    // Superdiagonal (0,1), (1,2); diagonal; subdiagonal (1,0), (2,1).
    const int cells[] = {0 + 3 * 1, 0 + 3 * 2, 1, 1 + 3, 1 + 6, 2, 2 + 3};
    for (int k = 0; k < 7; ++k)
        EXPECT_EQ(a[cells[k]], draws[k]) << k;
    // Equal seeds show that exactly 7 draws were used and none was spent on the two corner cells.
    EXPECT_EQ(seed, check);
}

TEST(LinearAlgebra, BandPrinting)
{
    // The rows are 1 2 _, 4 5 3 and _ 7 6; the two corner zeros must not be printed.
    const double a[] = {0, 1, 4, 2, 5, 7, 3, 6, 0};
    const std::string out = StdoutOf([&] { TRIDIAG_PRINT(3, a, "  Band:"); });
    const std::string expected = "\n  Band:\n\n"
                                 "\n  Col:       1             2             3       \n\n"
                                 "  Row\n  ---\n"
                                 "     1             1             2                "
                                 "\n"
                                 "     2             4             5             3  \n"
                                 "     3                           7             6  \n";
    EXPECT_EQ(out, expected);
    // Strips of five columns; only the rows that meet the band.
    double big[3 * 7];
    // Each cell holds its own storage index, so a printed number tells where it was read: column 6
    // holds 15, 16, 17 for rows 5 to 7.
    for (int i = 0; i < 21; ++i)
        big[i] = i;
    const std::string part = StdoutOf([&] { TRIDIAG_PRINT_PART(7, big, 1, 1, 7, 7); });
    EXPECT_NE(part.find("  Col:       6             7       \n"), std::string::npos) << part;
    // The search starts at the second strip, because row 1 rightly appears in the first.
    EXPECT_EQ(part.find("\n     1  ", part.find("Col:       6")), std::string::npos) << "row 1 is outside the band\n"
                                                                                     << part;
    EXPECT_NE(part.find("\n     5            15                \n     6            16            18  \n"),
              std::string::npos)
        << part;
}
