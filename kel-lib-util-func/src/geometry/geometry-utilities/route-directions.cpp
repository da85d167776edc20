#include "kel-lib-util-func/src/geometry/geometry-utilities/route-directions.h"

#include "kel-lib-util-func/src/geometry/geometry-utilities/gates.h"
#include "kel-lib-util-func/src/geometry/geometry-utilities/route-distances.h"
#include "kel-lib-util-func/src/geometry/geometry-utilities/route-walk.h"

void RouteDirectionAtPoint(SSegment& out, const Route& route, const SPto& point, uint64_t startIndex)
{
    out = SSegment();
    if (route.size() <= 2)
        return;
    WalkRoute(route, startIndex, point, [&](size_t, const SPto& placement, const SSegment& next) {
        SSegment along(placement, next.start);
        if (along.GetLength() < 0.01)
            along.SetEnd(next.end);
        out = along.UnitDirection();
    });
}

void FindRouteCrossingSegment(SSegment& out, const Route& route, const SPto& point, uint64_t startIndex)
{
    out = SSegment();
    if (route.size() < 2)
        return;
    const size_t n = route.size();
    WalkRoute(
        route, startIndex, point,
        [&](size_t i, const SPto&, const SSegment&) { out = SSegment(route[i], route[(i + 1) % n]); }, true);
}

void RouteDirectionAtDistance(SSegment& out, const Route& route, std::vector<double>& table, double distance)
{
    RouteDirectionAtPoint(out, route, PointAtRouteDistance(route, table, distance), 0);
}

SSegment::SSegment(const Route& route, const SPto& point, double width, uint64_t startIndex)
{
    SSegment direction;
    RouteDirectionAtPoint(direction, route, point, startIndex);
    if (direction.start.Differs(direction.end))
        MakePerpendicularGate(direction, width, *this);
}

void RouteDirectionsAtPoints(const Route& route, const std::vector<SPto>& points, std::vector<SSegment>& out)
{
    out.clear();
    for (const SPto& p : points)
    {
        SSegment d;
        RouteDirectionAtPoint(d, route, p, 0);
        if (d.start.Differs(d.end))
            out.push_back(d);
    }
    if (out.size() < points.size())
        out.clear();
}

namespace
{
void AppendDistinct(Route& piece, const SPto& p)
{
    if (piece.empty() || p.Differs(piece.back()))
        piece.push_back(p);
}

// The route points from `from` to the end, each when it differs from the piece's last point, so
// the last piece keeps every bend after the last split.
void AppendTail(Route& piece, const Route& route, size_t from)
{
    for (size_t j = from; j < route.size(); ++j)
        AppendDistinct(piece, route[j]);
}
} // namespace

bool SplitRouteAtPoints(const Route& route, const std::vector<SPto>& points, std::vector<Route>& pieces)
{
    pieces.clear();
    const size_t n = route.size();
    if (n < 2)
        return false;
    std::vector<SSegment> references;
    RouteDirectionsAtPoints(route, points, references);
    pieces.push_back({route[0]});
    if (points.size() == 1)
    {
        pieces.back().insert(pieces.back().end(), route.begin() + 1, route.end());
        return true;
    }
    size_t i = 0;
    size_t placed = 0;
    bool lastSkipped = false;
    for (size_t g = 0; g < references.size(); ++g)
    {
        const bool last = g + 1 == references.size();
        SPto matched;
        uint64_t k = 0;
        if (IGeometryUtilities::SearchMatchingSegment(route, i, references[g], matched, k))
        {
            for (size_t j = i; j <= k; ++j)
                AppendDistinct(pieces.back(), route[j]);
            pieces.back().push_back(matched);
            i = k + 1;
            if (last)
                AppendTail(pieces.back(), route, i);
            else
                pieces.push_back({matched});
            ++placed;
        }
        // Two points on one route segment: the second matches where the previous match lay. A
        // reference that matches nowhere has no point to add and is skipped.
        else if (i > 0 && IGeometryUtilities::SearchMatchingSegment(route, i - 1, references[g], matched, k))
        {
            pieces.back().push_back(matched);
            if (i != n - 1)
            {
                if (last)
                    AppendTail(pieces.back(), route, i);
                else
                    pieces.push_back({matched});
            }
            ++placed;
        }
        else
            lastSkipped = last;
    }
    // A skipped last point would leave the last piece short of the route's end, and a split that
    // placed fewer points than asked is no success even when the piece count comes out right.
    if (lastSkipped && placed > 0)
        AppendTail(pieces.back(), route, i);
    return placed == references.size() && pieces.size() == points.size();
}
