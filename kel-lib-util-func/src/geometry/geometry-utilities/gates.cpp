/*
 * Spreads gates evenly along a route and finds where another route crosses them or where a point
 * lies beside it. Anchors are placed at equal distances, each a start point plus a direction, and
 * each becomes a gate square to that direction. The searches walk a route piece by piece from a
 * start index and stop at the first hit, leaving the geometry to the SSegment tests. Those tests
 * look at a piece together with its successor, so a point in the gap outside a bend is still
 * caught.
 */
#include "kel-lib-util-func/src/geometry/geometry-utilities/gates.h"

#include "kel-lib-util-func/src/geometry/geometry-utilities/geometry-log.h"
#include "kel-lib-util-func/src/geometry/geometry-utilities/route-distances.h"

#include <cfloat>
#include <cmath>

namespace
{
constexpr double kNear = 225.0;   // squared metres: 15 m
constexpr double kAligned = 25.0; // degrees

// Where q projects along a segment: before its start when fromStart < 0, beyond its end when
// fromEnd > 0. A degenerate segment gives the pair the caller names.
struct SProjection
{
    double fromStart;
    double fromEnd;
};

// The values are dot products not divided by length, so only their signs carry meaning. For a
// segment from (0,0) to (10,0), q = (12,3) gives 120 and 20, beyond the end; q = (4,3) gives 40
// and -60, inside.
SProjection ProjectionOf(const SPto& q, const SSegment& s, SProjection degenerate)
{
    if (s.IsDegenerate())
        return degenerate;
    const double dx = s.GetDx();
    const double dy = s.GetDy();
    return {(q.x - s.start.x) * dx + (q.y - s.start.y) * dy, (q.x - s.end.x) * dx + (q.y - s.end.y) * dy};
}

// The joint of s1 and s2: q beyond s1's end and before s2's start, or projecting into both.
bool AtJoint(double l, double v, double w) { return (l >= 0 && v <= 0 && w <= 0) || (l <= 0 && v >= 0 && w <= 0); }
// Along s1: q projects into s1 and before s2's start.
bool AlongFirst(double l, double v, double w) { return l <= 0 && v <= 0 && w <= 0; }
} // namespace

// Centres the gate on s.start, relying on SetLength to keep the start and move the end. With w =
// 20 the first call reaches 10 to one side, Reverse makes that far point the start, and the second
// call runs 20 back through s.start.
void SSegment::MakePerpendicularGate(const SSegment& s, double w, SSegment& gate)
{
    const SSegment normal = s.UnitNormalAt(s.start);
    double ux = normal.GetDx();
    double uy = normal.GetDy();
    // Fixes which side the normal points to, so gates along a route all run the same way across
    // it, as the signed angle test in CrossesGate requires.
    if (s.AngleTo(normal) > 0)
    {
        ux = -ux;
        uy = -uy;
    }
    gate.SetEnds(s.start, SPto(s.start.x + ux, s.start.y + uy));
    gate.SetLength(w / 2);
    gate.Reverse();
    gate.SetLength(w);
}

// Note that out is written before the containment tests, so its value means something only when
// the result is true.
bool SSegment::CrossesGate(const SSegment& s, const SSegment& gate, SPto& out)
{
    if (s.IsDegenerate() || gate.IsDegenerate())
        return false;
    out = s.IntersectionPoint(gate);
    if (!s.ContainsPoint(out) || !gate.ContainsPoint(out))
        return false;
    // The limits allow 40 degrees either side of a square crossing. The angle is signed, so
    // passing the gate in the opposite direction, near -90, is refused.
    const double angle = s.AngleTo(gate);
    return angle >= 50 && angle <= 130;
}

// Places r.start on s1 or on its joint with s2, provided it is nearer than 15 m and r runs within
// 25 degrees of s1. Unlike SnapPointToRoute it checks direction, which tells apart pieces that lie
// close together but run differently.
bool SSegment::ClassifyPointAgainst(const SSegment& s1, const SSegment& s2, const SSegment& r, SPto& out)
{
    if (s1.IsDegenerate())
        return false;
    const SPto& q = r.start;
    const SProjection p1 = ProjectionOf(q, s1, {-1, -1});
    const SProjection p2 = ProjectionOf(q, s2, {-1, 1});
    const double m = p1.fromStart, l = p1.fromEnd, v = p2.fromStart, w = p2.fromEnd;
    const bool aligned = std::fabs(s1.AngleTo(r)) < kAligned;
    // Without a next piece there is no joint, so the point has to project into s1 itself.
    if (s2.IsDegenerate())
    {
        if (m >= 0 && l <= 0 && s1.SquaredDistanceToLine(q) < kNear && aligned)
        {
            out = s1.ProjectPoint(q);
            return true;
        }
        return false;
    }
    if (m < 0)
        return false;
    bool found = false;
    if (AtJoint(l, v, w) && q.SquaredDistanceTo(s1.end) < kNear && aligned)
    {
        out = s1.end;
        found = true;
    }
    if (l > 0 && !found)
        return false;
    // Checked after the joint because both can hold when a projection falls exactly on an end; the
    // projection onto s1 then wins.
    if (AlongFirst(l, v, w) && s1.SquaredDistanceToLine(q) < kNear && aligned)
    {
        out = s1.ProjectPoint(q);
        return true;
    }
    return found;
}

bool SSegment::SnapPointToRoute(const SSegment& s1, const SSegment& s2, const SPto& q, SPto& out,
                                double& squaredDistance)
{
    // Set before any return, so a caller comparing distances sees DBL_MAX when there is no
    // candidate. A false result can also carry the real distance of a place that was too far away.
    squaredDistance = DBL_MAX;
    if (s1.IsDegenerate())
        return false;
    const SProjection p1 = ProjectionOf(q, s1, {-1, -1});
    // With a degenerate s2 the last value is 1, which fails AtJoint, so a point past the end of
    // the final piece is refused.
    const SProjection p2 = ProjectionOf(q, s2, {-1, 1});
    const double m = p1.fromStart, l = p1.fromEnd, v = p2.fromStart, w = p2.fromEnd;
    if (m < 0)
        return false;
    // The joint is measured to the joint itself, not to either line: a point beside s1 far from
    // its end belongs to s1, and one beside the next segment is placed there by the route walk.
    SPto place;
    if (l <= 0)
    {
        squaredDistance = s1.SquaredDistanceToLine(q);
        place = s1.ProjectPoint(q);
    }
    // Mostly serves points past s1's end. With s1 from (0,0) to (100,0) and s2 going on to
    // (100,100), q = (105,-5) lies beyond s1 and before s2, and snaps to (100,0) at squared
    // distance 50.
    if (AtJoint(l, v, w) && q.SquaredDistanceTo(s1.end) < squaredDistance)
    {
        squaredDistance = q.SquaredDistanceTo(s1.end);
        place = s1.end;
    }
    if (squaredDistance >= kNear)
        return false;
    out = place;
    return true;
}

namespace IGeometryUtilities
{
// Walks the route once, with piece as the unused rest of the current segment, route[i] as its end
// and covered as the distance at its start. These three must move together, or the fraction below
// is wrong.
void PickAnchorVectors(const Route& route, uint64_t n, std::vector<SSegment>& anchors)
{
    static constexpr const char* kFn = "IGeometryUtilities::PickAnchorVectors";
    anchors.clear();
    const size_t count = route.size();
    if (count < 2 || n == 0)
        return;
    std::vector<double> table;
    ComputeRouteDistances(route, -1, table);
    const double total = table.back();
    // A route without length (or without a finite one) has no places to spread anchors over.
    if (!(total > 0) || !std::isfinite(total))
        return;
    // Dividing by n + 1 keeps anchors off both route ends: 100 m with n = 4 gives 20, 40, 60 and
    // 80.
    const double step = total / (static_cast<double>(n) + 1);
    double target = step;
    SSegment piece(route[0], route[1]);
    double covered = 0.0;
    size_t i = 1;
    const auto nextPiece = [&] {
        covered += piece.GetLength();
        geolog::Debug({geolog::kSourceFile, kFn}, L"Distance Covered %f", covered);
        // At the last point there is no further segment; i still advances, which ends the loop.
        if (i + 1 < count)
            piece.SetEnds(route[i], route[i + 1]);
        ++i;
    };
    while (i < count)
    {
        geolog::Debug({geolog::kSourceFile, kFn}, L"Current Segment Length : %f", piece.GetLength());
        if (target > table[i])
        {
            nextPiece();
            continue;
        }
        // For points at 0, 50 and 100 m with step 20, the second anchor has covered = 20 and
        // target = 40, giving 20/30 of the remaining piece.
        const SPto x = piece.PointAtFraction((target - covered) / (table[i] - covered));
        SSegment anchor(x, route[i]);
        // Close to a route point the rest of the piece may be too short to give a direction, so
        // the whole segment or the following point is used. Past the last point that is route[1],
        // as on a closed route.
        if (x.SquaredDistanceTo(piece.start) < 0.5)
            anchor = SSegment(route[i - 1], route[i]);
        else if (x.SquaredDistanceTo(route[i]) < 0.5)
            anchor = SSegment(x, i + 1 < count ? route[i + 1] : route[1]);
        geolog::Debug({geolog::kSourceFile, kFn}, L"ANCHOR POINT %f\t%f", x.x, x.y);
        anchors.push_back(anchor);
        geolog::Debug({geolog::kSourceFile, kFn}, L"Inserted Gate at distance %f", target);
        if (anchors.size() == n)
            break;
        target += step;
        const double oldLength = piece.GetLength();
        piece.SetEnds(x, route[i]);
        covered += oldLength - piece.GetLength();
        geolog::Debug({geolog::kSourceFile, kFn}, L"Distance Covered %f", covered);
        // The next target lies beyond this rest, so move on at once.
        if (piece.GetLength() < step)
            nextPiece();
    }
    for (const SPto& p : route)
        geolog::Debug({geolog::kSourceFile, kFn}, L"TRACK POINTS %f\t%f", p.x, p.y);
    for (const SSegment& a : anchors)
        geolog::Debug({geolog::kSourceFile, kFn}, L"ANCHOR VECTOR: %f\t%f\t%f\t%f", a.start.x, a.start.y, a.end.x,
                      a.end.y);
}

// Yields one gate per anchor in route order, and none when the route is too short or has no usable
// length.
void BuildGatesFromAnchors(const Route& route, uint64_t n, double w, std::vector<SSegment>& gates)
{
    gates.clear();
    std::vector<SSegment> anchors;
    PickAnchorVectors(route, n, anchors);
    gates.reserve(anchors.size());
    for (const SSegment& a : anchors)
    {
        SSegment gate;
        SSegment::MakePerpendicularGate(a, w, gate);
        gates.push_back(gate);
    }
}

bool SearchCrossingGate(const Route& route, uint64_t startIndex, const SSegment& gate, SPto& point, uint64_t& index)
{
    const size_t count = route.size();
    // The size test comes first because count - 1 would wrap around on an empty route.
    if (count < 2 || startIndex >= count - 1)
        return false;
    for (size_t k = startIndex; k + 1 < count; ++k)
    {
        // A failed test may still overwrite point, while index changes only on a hit.
        if (SSegment::CrossesGate(SSegment(route[k], route[k + 1]), gate, point))
        {
            geolog::Debug({geolog::kSourceFile, "IGeometryUtilities::SearchCrossingGate"}, L"crossing found");
            index = k;
            return true;
        }
    }
    return false;
}

int SearchMatchingSegment(const Route& route, uint64_t startIndex, const SSegment& reference, SPto& point,
                          uint64_t& index)
{
    const size_t count = route.size();
    if (count < 2 || startIndex >= count - 1)
        return 0;
    for (size_t k = startIndex; k + 1 < count; ++k)
    {
        const SSegment s1(route[k], route[k + 1]);
        // The last piece has no successor; a default segment stands in and must count as
        // degenerate for ClassifyPointAgainst to take its branch without a joint.
        const SSegment s2 = k + 2 < count ? SSegment(route[k + 1], route[k + 2]) : SSegment();
        if (SSegment::ClassifyPointAgainst(s1, s2, reference, point))
        {
            index = k;
            return 1;
        }
    }
    return 0;
}
} // namespace IGeometryUtilities
