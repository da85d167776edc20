#pragma once
// The walk that places a point on a route: each segment from the start index with the segment
// after it (the last one with the closing segment or the straight continuation), keeping only
// strictly nearer placements, so among equal distances the earliest segment wins.
#include "kel-lib-util-func/src/geometry/geometry-utilities/geometry-types.h"

#include <cfloat>
#include <cstddef>

// take(segment index i, placement, segment after i) runs for every placement taken; the caller
// guarantees at least 2 route points. With wrap, a route whose last point is not its first also
// tries the segment from its last point back to its first, as index n - 1.
template <class Take>
void WalkRoute(const Route& route, size_t startIndex, const SPto& point, Take take, bool wrap = false)
{
    const size_t n = route.size();
    double best = DBL_MAX;
    const auto visit = [&](size_t i, const SSegment& s, const SSegment& next) {
        SPto placement;
        double d = DBL_MAX;
        if (SSegment::SnapPointToRoute(s, next, point, placement, d) && d < best)
        {
            best = d;
            take(i, placement, next);
        }
    };
    // Bounded by n - 2, not i + 2 < n: a start index near the type's limit would wrap i + 2.
    for (size_t i = startIndex; i < n - 2; ++i)
        visit(i, SSegment(route[i], route[i + 1]), SSegment(route[i + 1], route[i + 2]));
    const SPto& first = route[0];
    const SPto& last = route[n - 1];
    const SPto& beforeLast = route[n - 2];
    const SSegment lastSegment(beforeLast, last);
    if (last.Equals(first))
        visit(n - 2, lastSegment, SSegment(first, route[1]));
    else if (wrap && n > 2)
    {
        visit(n - 2, lastSegment, SSegment(last, first));
        visit(n - 1, SSegment(last, first), SSegment(first, route[1]));
    }
    else
        visit(n - 2, lastSegment,
              SSegment(last, SPto(last.x + (last.x - beforeLast.x), last.y + (last.y - beforeLast.y))));
}
