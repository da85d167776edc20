/*
 * Measures and combines axis-aligned rectangles, and tests points against a corridor around a
 * line. The rectangle methods read the two corners as given, with y growing upward, so containment
 * needs left <= right and bottom <= top, whereas the sizes take absolute values. The corridor's
 * setters end in Compute, because Contains divides by the length it stores.
 */
#include "kel-lib-util-func/src/geometry/geometry-utilities/rect-sleeve.h"

#include <cfloat>
#include <cmath>

double SRect::Width() const { return std::fabs(Right() - Left()); }
double SRect::Height() const { return std::fabs(Top() - Bottom()); }
double SRect::Area() const { return std::fabs((Bottom() - Top()) * (Right() - Left())); }
double SRect::Diagonal() const { return first.DistanceTo(second); }

bool SRect::Contains(const SPto& p) const { return Bottom() <= p.y && p.y <= Top() && Left() <= p.x && p.x <= Right(); }

bool SRect::ContainsRect(const SRect& r) const
{
    return Contains(r.TopLeft()) && Contains(r.TopRight()) && Contains(r.BottomLeft()) && Contains(r.BottomRight());
}

SRect SRect::Intersection(const SRect& r) const
{
    return SRect(std::fmin(Top(), r.Top()), std::fmax(Bottom(), r.Bottom()), std::fmax(Left(), r.Left()),
                 std::fmin(Right(), r.Right()));
}

SRect SRect::Union(const SRect& r) const
{
    return SRect(std::fmax(Top(), r.Top()), std::fmin(Bottom(), r.Bottom()), std::fmin(Left(), r.Left()),
                 std::fmax(Right(), r.Right()));
}

bool SRect::Overlaps(const SRect& r) const
{
    return std::fmin(Right(), r.Right()) >= std::fmax(Left(), r.Left()) &&
           std::fmin(Top(), r.Top()) >= std::fmax(Bottom(), r.Bottom());
}

double SRect::OverlapRatio(const SRect& r) const
{
    const double u = Union(r).Diagonal();
    return u == 0 ? 0.0 : Intersection(r).Diagonal() / u;
}

void SRect::Transpose()
{
    // Swapping x and y turns a top-left corner into a bottom-right one, so the corners also change
    // places: (1, 5) and (4, 2) become (2, 4) and (5, 1), again left-top and right-bottom.
    const SPto oldFirst = first;
    first = SPto(second.y, second.x);
    second = SPto(oldFirst.y, oldFirst.x);
}

// The corners as the two ends of a segment: the same running extents.
void SRect::UpdateMax(double& maxX, double& maxY) const { SSegment(first, second).UpdateMax(maxX, maxY); }
void SRect::UpdateMin(double& minX, double& minY) const { SSegment(first, second).UpdateMin(minX, minY); }

SSleeve::SSleeve(const SPto& a, const SPto& b, double halfWidth) { Set(a, b, halfWidth); }
SSleeve::SSleeve(const SSegment& s, double halfWidth) { Set(s.start, s.end, halfWidth); }
double SSleeve::Set(const SSegment& s, double halfWidth) { return Set(s.start, s.end, halfWidth); }

double SSleeve::Set(const SPto& a, const SPto& b, double halfWidth)
{
    first = a;
    second = b;
    this->halfWidth = halfWidth;
    return Compute();
}

double SSleeve::Compute()
{
    double dx = second.x - first.x;
    const double dy = second.y - first.y;
    length = std::sqrt(dx * dx + dy * dy);
    // Avoids a division by zero on a vertical line; the length is already taken from the true dx.
    if (dx == 0)
        dx = DBL_MAX;
    slope = dy / dx;
    intercept = first.y - slope * first.x;
    return length;
}

bool SSleeve::Contains(const SPto& p) const
{
    const SPto& a = first;
    const SPto& b = second;
    // The cross product over the length is the distance to the line: for the ends (0, 0) and (10,
    // 0), the point (4, 3) gives 30 / 10 = 3. Equal ends give 0 / 0, and NaN fails the comparison.
    return halfWidth >= std::fabs((b.y - a.y) * p.x - (b.x - a.x) * p.y + b.x * a.y - b.y * a.x) / length;
}
