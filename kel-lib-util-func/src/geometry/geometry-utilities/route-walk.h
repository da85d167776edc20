#pragma once
// The walk that places a point on a route: each segment from the start index with the segment
// after it (the last one with the closing segment or the straight continuation), keeping only
// strictly nearer placements, so among equal distances the earliest segment wins.
#include "kel-lib-util-func/src/geometry/geometry-utilities/geometry-types.h"

#include <cfloat>
#include <cstddef>

// take(segment index i, placement, segment after i) runs for every placement taken; the caller
// guarantees at least 2 route points.
template <class Take>
void WalkRoute(const Route& route, size_t startIndex, const SPto& point, Take take)
{
    const size_t n = route.size();
    double best = DBL_MAX;
    const auto visit = [&](size_t i, const SSegment& next) {
        const SSegment s(route[i], route[i + 1]);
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
        visit(i, SSegment(route[i + 1], route[i + 2]));
    const SPto& last = route[n - 1];
    const SPto& beforeLast = route[n - 2];
    if (last.Equals(route[0]))
        visit(n - 2, SSegment(route[0], route[1]));
    else
        visit(n - 2, SSegment(last, SPto(last.x + (last.x - beforeLast.x), last.y + (last.y - beforeLast.y))));
}
