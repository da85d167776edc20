#pragma once
// An axis-aligned rectangle kept as its two corners exactly as given, and the corridor that route
// simplification lays along a chord.
#include "kel-lib-util-func/src/geometry/geometry-utilities/geometry-types.h"

struct SRect
{
    SPto first;  // (left, top)
    SPto second; // (right, bottom)

    SRect() = default;
    SRect(const SPto& first, const SPto& second) : first(first), second(second) {}
    SRect(double top, double bottom, double left, double right) : first(left, top), second(right, bottom) {}

    double Left() const { return first.x; }
    double Top() const { return first.y; }
    double Right() const { return second.x; }
    double Bottom() const { return second.y; }
    SPto TopLeft() const { return first; }
    SPto TopRight() const { return SPto(second.x, first.y); }
    SPto BottomLeft() const { return SPto(first.x, second.y); }
    SPto BottomRight() const { return second; }
    double Width() const;
    double Height() const;
    double Area() const;
    double Diagonal() const;
    // Borders inside.
    bool Contains(const SPto& p) const;
    bool ContainsRect(const SRect& r) const;
    // Not normalised: rectangles apart give an inverted intersection.
    SRect Intersection(const SRect& r) const;
    SRect Union(const SRect& r) const;
    // Touching counts.
    bool Overlaps(const SRect& r) const;
    double OverlapRatio(const SRect& r) const;
    void Transpose();
    void UpdateMax(double& maxX, double& maxY) const;
    void UpdateMin(double& minX, double& minY) const;
};

struct SSleeve
{
    double slope = 0.0;
    double intercept = 0.0;
    double halfWidth = 0.0;
    double length = 0.0;
    SPto first;
    SPto second;

    SSleeve(const SPto& a, const SPto& b, double halfWidth);
    SSleeve(const SSegment& s, double halfWidth);
    double Set(const SPto& a, const SPto& b, double halfWidth);
    double Set(const SSegment& s, double halfWidth);
    double Compute();
    // Within the half-width of the unbounded line, the boundary included; a sleeve of length 0
    // contains nothing.
    bool Contains(const SPto& p) const;
};
