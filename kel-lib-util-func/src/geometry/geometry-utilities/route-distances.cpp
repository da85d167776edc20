/*
 * Converts between points and distances along a route, restarts closed routes at another place and
 * evaluates two curves for corners. Both conversions work on a cumulative table owned by the
 * caller, so one table can serve many queries on the same route. It is rebuilt only when its size
 * differs from the route's, so a caller that moves points without changing their number has to
 * clear it first.
 */
#include "kel-lib-util-func/src/geometry/geometry-utilities/route-distances.h"

#include "kel-lib-util-func/src/geometry/geometry-utilities/route-walk.h"

#include <cfloat>
#include <cmath>
#include <utility>

void ComputeRouteDistances(const Route& route, double total, std::vector<double>& table)
{
    table.clear();
    if (route.size() < 2)
        return;
    table.reserve(route.size());
    table.push_back(0.0);
    for (size_t i = 1; i < route.size(); ++i)
        table.push_back(table.back() + route[i - 1].DistanceTo(route[i]));
    // A route whose points all coincide has no length to stretch: it keeps its zeros.
    if (total > 0 && table.back() > 0)
    {
        // With entries 0, 40, 100 and a total of 200 the scale is 2, giving 0, 80, 200.
        const double scale = total / table.back();
        for (double& d : table)
            d *= scale;
    }
}

namespace
{
void EnsureTable(const Route& route, std::vector<double>& table)
{
    if (table.size() != route.size())
        ComputeRouteDistances(route, -1, table);
}
} // namespace

SPto PointAtRouteDistance(const Route& route, std::vector<double>& table, double distance)
{
    EnsureTable(route, table);
    if (table.empty())
        return SPto();
    // NaN fails every comparison in the loop below and would otherwise end up at the last point.
    if (std::isnan(distance))
        return route.front();
    for (size_t i = 0; i + 1 < route.size(); ++i)
    {
        // The first entry beyond the distance picks the segment: with 0, 40, 100, a distance of 70
        // lies halfway along the second. For distances from 0 up, repeated points are passed over,
        // so the divisor is not 0.
        if (distance < table[i + 1])
            return SSegment(route[i], route[i + 1]).PointAtFraction((distance - table[i]) / (table[i + 1] - table[i]));
    }
    return route.back();
}

double RouteDistanceOfPoint(const Route& route, std::vector<double>& table, const SPto& point)
{
    if (route.size() < 2)
        return -1.0;
    EnsureTable(route, table);
    double result = -1.0;
    WalkRoute(route, 0, point, [&](size_t i, const SPto& placement, const SSegment&) {
        // The fraction comes from plane lengths but is applied to the table's entries, so a scaled
        // table gives a scaled result.
        const double along = placement.DistanceTo(route[i]) / route[i + 1].DistanceTo(route[i]);
        result = table[i] + along * (table[i + 1] - table[i]);
    });
    return result;
}

void RotateClosedRouteToPoint(Route& route, const SPto& point)
{
    const size_t n = route.size();
    if (n < 2 || route[0].Equals(point))
        return;
    double best = DBL_MAX;
    SPto place;
    size_t startIndex = 0;
    bool projected = false;
    for (size_t i = 0; i + 1 < n; ++i)
    {
        const SSegment s(route[i], route[i + 1]);
        const bool inside = s.ProjectsInside(point);
        // A point that projects outside the side is measured to the side's start only; the side's
        // end is tested as the start of the next one.
        const double d = inside ? s.SquaredDistanceToLine(point) : point.SquaredDistanceTo(route[i]);
        if (d < best)
        {
            best = d;
            projected = inside;
            place = inside ? s.ProjectPoint(point) : route[i];
            startIndex = inside ? i + 1 : i;
        }
    }
    Route rotated;
    rotated.reserve(n + 2);
    if (projected)
        rotated.push_back(place);
    // One full turn with repeats dropped. For A B C A and a place P on A-B, it starts at B and
    // gives P B C A, and the closing P follows.
    for (size_t k = 0; k < n; ++k)
    {
        const SPto& p = route[(startIndex + k) % n];
        if (rotated.empty() || p.Differs(rotated.back()))
            rotated.push_back(p);
    }
    if (projected)
        rotated.push_back(place);
    route = std::move(rotated);
}

double CatmullRomKnotStep(double t, const SPto& p, const SPto& q) { return t + std::sqrt(p.DistanceTo(q)); }

namespace
{
// (wa·a + wb·b) / den, coordinate by coordinate.
SPto Blend(double wa, const SPto& a, double wb, const SPto& b, double den)
{
    return SPto((wa * a.x + wb * b.x) / den, (wa * a.y + wb * b.y) / den);
}
} // namespace

SPto CatmullRomPoint(const SPto& p0, const SPto& p1, const SPto& p2, const SPto& p3, double fraction)
{
    const double t0 = 0.0;
    const double t1 = CatmullRomKnotStep(t0, p0, p1);
    const double t2 = CatmullRomKnotStep(t1, p1, p2);
    const double t3 = CatmullRomKnotStep(t2, p2, p3);
    const double t = t1 + (t2 - t1) * fraction;
    // Three rounds of linear blending between knots. Neighbouring control points must differ, or a
    // knot interval of 0 becomes a divisor.
    const SPto a1 = Blend(t1 - t, p0, t - t0, p1, t1 - t0);
    const SPto a2 = Blend(t2 - t, p1, t - t1, p2, t2 - t1);
    const SPto a3 = Blend(t3 - t, p2, t - t2, p3, t3 - t2);
    const SPto b1 = Blend(t2 - t, a1, t - t0, a2, t2 - t0);
    const SPto b2 = Blend(t3 - t, a2, t - t1, a3, t3 - t1);
    return Blend(t2 - t, b1, t - t1, b2, t2 - t1);
}

SPto CornerCurvePoint(const SPto& p0, const SPto& p1, const SPto& p2, const SPto& p3, double parameter)
{
    const SPto x = SSegment(p0, p1).IntersectionPoint(SSegment(p2, p3));
    // With p1 (0, 0), x (10, 0), p2 (10, 10) and parameter 0.5, q1 is (5, 0), q2 is (10, 5) and
    // the result (7.5, 2.5).
    const SPto q1 = SSegment(p1, x).PointAtFraction(parameter);
    const SPto q2 = SSegment(x, p2).PointAtFraction(parameter);
    return SSegment(q1, q2).PointAtFraction(parameter);
}
