#pragma once
// Helpers shared by the spline routines.

namespace numerics_detail
{
// Column `column` of a 4 x 4 basis matrix (by columns, highest power first) evaluated at u.
double CubicColumn(const double m[16], int column, double u);

// The 1-based interval of tval by linear search: the first i from 2 to n - 1 with
// tval < t[i - 1] gives i - 1, otherwise n - 1.
inline int ScanInterval(int n, const double t[], double tval)
{
    for (int i = 2; i <= n - 1; ++i)
        if (tval < t[i - 1])
            return i - 1;
    return n - 1;
}
} // namespace numerics_detail
