/*
 * Keeps the gate positions in degrees and derives from them, and from the outline, what is drawn
 * or suggested: names, lines across the track, automatic gates and a start candidate. Geometry
 * runs in the outline's local plane, so a position is projected with the outline's origin first
 * and results meant as coordinates are converted back with the same origin. The place of a gate in
 * the list is its meaning, which makes appending, removing and switching between open and closed
 * change names as well as positions. KeepSelectedLap is the heaviest step, since it replaces
 * outline, laps and gates together.
 */
#include "kel-lib-tkk/src/tkk/attributi-pista/track-gates.h"

#include "kel-lib-gettext-2/src/Engine.h"
#include "kel-lib-util-func/src/geometry/geometry-utilities/gates.h"
#include "kel-lib-util-func/src/geometry/geometry-utilities/route-directions.h"
#include "kel-lib-util-func/src/geometry/geometry-utilities/route-distances.h"
#include "kel-lib-util-func/src/geometry/geometry-utilities/route-simplify.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

void CTrackGates::ResetGates(double minLatitude, double minLongitude, double maxLatitude, double maxLongitude)
{
    outline_.ResetOutline(minLatitude, minLongitude, maxLatitude, maxLongitude);
    laps_.ClearOutline();
    gates_.assign(1, SLatLon());
    gateGroupKindRead_ = 4;
    gateGroupKindToWrite_ = 4;
}

// The same index names different gates by circuit kind: index 1 is the finish on an open circuit
// and the first split on a closed one. An index of 6 or more gives an empty name.
void CTrackGates::GetGateName(std::wstring& out, uint64_t index) const
{
    static const wchar_t* const kClosed[kMaxGates] = {L"Start/Finish", L"Split 1", L"Split 2",
                                                      L"Split 3",      L"Split 4", L"Split 5"};
    static const wchar_t* const kOpen[kMaxGates] = {L"Start",   L"Finish",  L"Split 1",
                                                    L"Split 2", L"Split 3", L"Split 4"};
    out.clear();
    if (index < kMaxGates)
        out = gettext(outline_.IsOpenCircuit() ? kOpen[index] : kClosed[index]);
}

void CTrackGates::GetGateShortName(std::wstring& out, uint64_t index) const
{
    out = GateShortLabel(outline_.IsOpenCircuit(), index);
}

// Coordinates are compared exactly, so a gate a tiny distance away does not count as taken.
bool CTrackGates::IsTakenByAnotherGate(uint64_t index, const SLatLon& position) const
{
    for (size_t i = 0; i < gates_.size(); ++i)
        if (i != index && gates_[i].latitude == position.latitude && gates_[i].longitude == position.longitude)
            return true;
    return false;
}

// A position inside the current extent changes nothing. One outside makes the extent be rebuilt
// from the placed gates in the list, not just stretched, so the position has to be stored in the
// list beforehand to have an effect.
void CTrackGates::UpdateExtentFromGate(const SLatLon& position, bool exemptZero)
{
    const bool latitudeOutside =
        (!exemptZero || position.latitude != 0) &&
        (position.latitude < outline_.GetMinLatitude() || position.latitude > outline_.GetMaxLatitude());
    const bool longitudeOutside =
        (!exemptZero || position.longitude != 0) &&
        (position.longitude < outline_.GetMinLongitude() || position.longitude > outline_.GetMaxLongitude());
    if (!latitudeOutside && !longitudeOutside)
        return;
    double minLat = DBL_MAX, maxLat = -DBL_MAX, minLon = DBL_MAX, maxLon = -DBL_MAX;
    for (const SLatLon& g : gates_)
    {
        if (!CTrackOutline::IsPlaced(g))
            continue;
        minLat = std::min(minLat, g.latitude);
        maxLat = std::max(maxLat, g.latitude);
        minLon = std::min(minLon, g.longitude);
        maxLon = std::max(maxLon, g.longitude);
    }
    // Only unplaced gates: nothing to take an extent from.
    if (minLat > maxLat)
        return;
    outline_.SetExtentAndCentre(minLat, maxLat, minLon, maxLon);
    extentFromGates_ = 1;
}

// With two gates in the list, index 1 succeeds without moving the existing gate, index 2 appends,
// and index 3 fails as a gap. The position passed for an existing index is ignored, and `added`
// tells the two successes apart.
bool CTrackGates::AppendGate(uint64_t index, double latitude, double longitude, bool& added)
{
    added = false;
    if (index >= kMaxGates)
        return false;
    if (index == 0 || index < gates_.size())
        return true;
    // Gates are added in index order; a gap would leave positions no gate index names.
    if (index > gates_.size())
        return false;
    // Stored before the extent update, which scans the list and would otherwise miss the new gate.
    gates_.push_back(SLatLon{latitude, longitude});
    if (!outline_.HasOutline())
        UpdateExtentFromGate(gates_.back(), true);
    added = true;
    return true;
}

// The gates behind the removed one move down by one index and take the names that belong there.
bool CTrackGates::RemoveGate(uint64_t index)
{
    if (index == 0 || index >= gates_.size())
        return false;
    gates_.erase(gates_.begin() + static_cast<std::ptrdiff_t>(index));
    return true;
}

void CTrackGates::SetOpenCircuit(bool open)
{
    outline_.SetOpen(open);
    if (open)
    {
        if (gates_.size() < 2)
            gates_.push_back(SLatLon());
    }
    else if (gates_.size() >= 2)
    {
        // One placed gate after the first is enough to keep the whole list. Otherwise the last
        // entry goes, so a start with an unplaced finish becomes a start alone.
        bool laterPlaced = false;
        for (size_t i = 1; i < gates_.size(); ++i)
            laterPlaced = laterPlaced || CTrackOutline::IsPlaced(gates_[i]);
        if (!laterPlaced)
            gates_.pop_back();
    }
}

// A gate for which no usable route segment is found yields no line, so the result can be shorter
// than the gate list and its indices need not match the gate indices.
void CTrackGates::GetGateLines(std::vector<SSegment>& out, double width) const
{
    out.clear();
    for (const SLatLon& g : gates_)
    {
        SPto point;
        ProjectLatLonToLocal(outline_.GetOrigin(), g, point);
        SSegment segment;
        FindRouteCrossingSegment(segment, outline_.GetLocalOutline(), point, 0);
        if (!segment.IsNonDegenerate())
            continue;
        SSegment line;
        SSegment::MakePerpendicularGate(segment, width, line);
        out.push_back(line);
    }
}

SSegment& CTrackGates::MakeGateAt(SSegment& out, const SPto& point, double width) const
{
    out = SSegment(outline_.GetLocalOutline(), point, width, 0);
    return out;
}

const std::vector<SSegment>& CTrackGates::GetAnchorGates(uint64_t count, double width)
{
    const Route& route = outline_.GetLocalOutline();
    // Rebuilt for another outline too, not only for another count, so the lines match the outline.
    if (anchorGates_.size() != count || !CTrackOutline::SameRoute(anchorGatesOutline_, route))
    {
        IGeometryUtilities::BuildGatesFromAnchors(route, count, width, anchorGates_);
        // This copy is what the next call compares the route with; without it a changed outline
        // would go unnoticed.
        anchorGatesOutline_ = route;
    }
    return anchorGates_;
}

// Each entry holds two points, the start and then the end of one line. The origin has to be the
// one the outline was projected with, or the lines would be displaced.
void CTrackGates::GetAnchorGatePoints(uint64_t count, double width, std::vector<std::vector<SLatLon>>& out)
{
    const SLatLon& origin = outline_.GetOrigin();
    const std::vector<SSegment>& lines = GetAnchorGates(count, width);
    out.clear();
    for (const SSegment& line : lines)
    {
        std::vector<SLatLon> ends(2);
        UnprojectLocalPoint(origin, line.start, ends[0]);
        UnprojectLocalPoint(origin, line.end, ends[1]);
        out.push_back(std::move(ends));
    }
}

// Lays three short lines across the outline, at about a quarter, half and three quarters of its
// points, and looks for other segments that cross one of them in nearly the same direction, as a
// second lap does.
bool CTrackGates::FindStartCandidate(SLatLon& out) const
{
    const Route& route = outline_.GetLocalOutline();
    const std::vector<SLatLon>& degrees = outline_.GetOutline();
    out = SLatLon();
    const size_t n = route.size();
    if (n < 2)
        return false;
    // With 101 points, q is 25 and the probes sit on segments 25, 50 and 75. Rounding down keeps k
    // + 1 inside the route even for two points, where all three probes fall on segment 0.
    const size_t q = (n - 1) / 4;
    struct Probe
    {
        SSegment along;
        SSegment across;
    };
    std::vector<Probe> probes;
    for (size_t k : {q, 2 * q, 3 * q})
    {
        const SSegment along(route[k], route[k + 1]);
        probes.push_back({along, along.MidpointGate(16.0)});
    }
    // The bound on `degrees` protects the parallel lookup of the result. The inner break leaves
    // just the probe loop, so a later match overwrites an earlier one and the last match along the
    // outline is returned.
    for (size_t i = 1; i + 1 < n && i < degrees.size(); ++i)
    {
        const SSegment t(route[i], route[i + 1]);
        for (const Probe& p : probes)
        {
            // The probe's own segment would match itself and is excluded; the angle limit rejects
            // places where the track merely crosses itself.
            if (t.Differs(p.along) && t.IntersectsSegment(p.across) && p.across.IntersectsSegment(t) &&
                std::fabs(t.AngleTo(p.along)) < 15.0)
            {
                out = degrees[i];
                break;
            }
        }
    }
    return CTrackOutline::IsPlaced(out);
}

// Needs a selected lap and a placed first gate; otherwise nothing changes. Lap points and gate
// positions are worked out against the old outline, before AssignLocal replaces it.
void CTrackGates::KeepSelectedLap()
{
    const std::vector<SLatLon>& degrees = outline_.GetOutline();
    const SLatLon& origin = outline_.GetOrigin();
    if (!laps_.IsLapSelected() || gates_.empty() || !CTrackOutline::IsPlaced(gates_[0]))
        return;
    std::vector<SLatLon> lap;
    laps_.GetLapPoints(laps_.GetSelectedLap(), gates_, lap);

    std::vector<SLatLon> gates = gates_;
    Route projectedGates;
    for (SLatLon& g : gates)
    {
        if (!CTrackOutline::IsPlaced(g))
            continue;
        SPto q;
        ProjectLatLonToLocal(origin, g, q);
        // Holds the position before the gate is moved onto the route. Unplaced gates are left out,
        // so indices here count placed gates; the check at the top guarantees that the first gate
        // is present.
        projectedGates.push_back(q);
        SSegment segment;
        FindRouteCrossingSegment(segment, outline_.GetLocalOutline(), q, 0);
        // A gate no route segment holds stays where it is.
        if (segment.IsNonDegenerate())
            UnprojectLocalPoint(origin, segment.start, g);
    }

    laps_.ClearOutline();
    Route points;
    ProjectLatLonsToLocal(origin, lap, points);
    const SPto q0 = projectedGates.front();
    const size_t n = points.size();
    if (!outline_.IsOpenCircuit() && n > 0)
    {
        // Blend both ends of the lap towards the start/finish, then restart the list at its middle
        // so that the simplification sees no joint at the gate.
        const size_t m = n / 10;
        // Both offsets are taken before the loops, which move the very end points they are
        // measured from.
        const double dx0 = q0.x - points[0].x, dy0 = q0.y - points[0].y;
        const double dxN = q0.x - points[n - 1].x, dyN = q0.y - points[n - 1].y;
        // With 200 points, m is 20: point 0 moves by the full offset, point 10 by half and point
        // 19 by a twentieth. Below 10 points m is 0 and neither loop runs, so there is no division
        // by zero.
        for (size_t i = 0; i < m; ++i)
        {
            const double w = 1.0 - static_cast<double>(i) / static_cast<double>(m);
            points[i].x += w * dx0;
            points[i].y += w * dy0;
        }
        // The mirror image at the other end: the last point moves fully onto the start/finish, and
        // the shift fades towards the middle of the lap.
        for (size_t j = n - m; j < n; ++j)
        {
            const double w = 1.0 - static_cast<double>(n - 1 - j) / static_cast<double>(m);
            points[j].x += w * dxN;
            points[j].y += w * dyN;
        }
        Route rotated(points.begin() + static_cast<std::ptrdiff_t>(n / 2), points.end());
        rotated.insert(rotated.end(), points.begin(), points.begin() + static_cast<std::ptrdiff_t>(n / 2));
        points = std::move(rotated);
    }
    Route simplified;
    IGeometryUtilities::SimplifyRoute(points, simplified);
    gates_ = std::move(gates);
    if (outline_.IsOpenCircuit())
    {
        // The end positions are added after the simplification so that it cannot drop or shift
        // them. A closed lap is instead turned back to begin at the start/finish, undoing the
        // restart at its middle.
        simplified.insert(simplified.begin(), q0);
        if (projectedGates.size() >= 2)
            simplified.push_back(projectedGates[1]);
    }
    else if (!simplified.empty())
        RotateClosedRouteToPoint(simplified, q0);
    outline_.AssignLocal(std::move(simplified));
    // Read after AssignLocal, so that the first gate takes the first point of the new outline.
    if (!degrees.empty())
        gates_[0] = degrees.front();
}

bool CTrackGates::IsLastGateNear(const std::vector<SLatLon>& other, double limit) const
{
    if (gates_.empty() || other.empty())
        return false;
    return gates_.back().DistanceTo(other.back()) <= limit;
}
