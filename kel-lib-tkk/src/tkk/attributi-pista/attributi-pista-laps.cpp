// The laps of a recorded outline, distances along the outline, the current position and the
// outline fitted into a screen rectangle.
#include "kel-lib-tkk/src/tkk/attributi-pista/attributi-pista.h"

#include "kel-lib-util-func/src/geometry/geometry-utilities/gates.h"
#include "kel-lib-util-func/src/geometry/geometry-utilities/route-directions.h"
#include "kel-lib-util-func/src/geometry/geometry-utilities/route-distances.h"
#include "kel-lib-util-func/src/geometry/geometry-utilities/route-simplify.h"

#include <cfloat>
#include <cmath>
#include <cstdint>

namespace
{
// In plain metres: SetPositionNear holds the distance from NearestPointOnLap, which is already the
// root, against it. The two limits below are compared with squared distances instead.
constexpr double kNearLap = 50.0;
constexpr double kNearPlot = 100.0; // squared plot units
constexpr double kSamePoint = 1e-6; // squared metres

} // namespace

// Both splits return the number of boundaries, the leading 0 included, so this answers true even
// where no gate crossing was found. A lone boundary leaves no lap selected and the length as it
// was.
bool CAttributiPista::SplitLaps()
{
    uint64_t k = 0;
    if (openCircuit_)
    {
        if (gates_.size() < 2)
            return false;
        k = SplitOpenLaps(gates_[0], gates_[1]);
    }
    else if (!gates_.empty())
        k = SplitClosedLaps(gates_[0]);
    if (k == 0)
        return false;
    // The splits drop the old selection first, so with two or more boundaries lap 1 is taken here:
    // the stretch from the first crossing on, not lap 0, which is the run before it.
    if ((!IsLapSelected() || selectedLap_ >= k) && lapBoundaries_.size() >= 2)
    {
        selectedLap_ = k > 1 ? 1 : 0;
        modified_ = 1;
        ComputeLength();
    }
    // The open split selects its first lap itself; that lap is measured all the same.
    else if (IsLapSelected())
        ComputeLength();
    return true;
}

// Boundaries come out as 0, start, finish, start, finish and so on. With crossings at 12, 80, 95
// and 160 the list is {0, 12, 80, 95, 160}: laps 1 and 3 are the timed runs, laps 0, 2 and 4 the
// stretches outside them. This is why the lap selection moves by two on an open circuit.
uint64_t CAttributiPista::SplitOpenLaps(const SLatLon& start, const SLatLon& finish)
{
    selectedLap_ = kNoLap;
    lapBoundaries_.clear();
    const size_t n = localOutline_.size();
    if (n == 0 || !IsPlaced(start) || !IsPlaced(finish))
        return 0;
    SPto s, f;
    ProjectLatLonToLocal(origin_, start, s);
    ProjectLatLonToLocal(origin_, finish, f);
    const SSegment startGate(localOutline_, s, 20.0, 0);
    const SSegment finishGate(localOutline_, f, 20.0, 0);
    lapBoundaries_.push_back(0);
    if (n > 1)
    {
        uint64_t from = 0;
        uint64_t e = 0;
        do
        {
            SPto crossing;
            uint64_t c = 0;
            if (!IGeometryUtilities::SearchCrossingGate(localOutline_, from, startGate, crossing, c))
                break;
            lapBoundaries_.push_back(c);
            // The finish is searched only beyond the start just found, which keeps starts and
            // finishes alternating. If none follows, the start stays in the list as the last
            // boundary and SplitLaps makes the selection.
            if (!IGeometryUtilities::SearchCrossingGate(localOutline_, c + 1, finishGate, crossing, e))
                break;
            lapBoundaries_.push_back(e);
            if (!IsLapSelected())
                selectedLap_ = 1;
            // The next search begins behind this finish; the loop condition has to stop at the
            // last point so that the new start index remains inside the route.
            from = e + 1;
        } while (e < n - 1);
    }
    return lapBoundaries_.size();
}

// Rebuilds both outlines while it walks the segments, adding a point where the route passes the
// gate. The boundaries are indices into the rebuilt lists, so indices into the outline held before
// the call no longer apply.
uint64_t CAttributiPista::SplitClosedLaps(const SLatLon& position)
{
    selectedLap_ = kNoLap;
    lapBoundaries_.clear();
    const size_t n = localOutline_.size();
    if (n == 0)
        return 0;
    SPto p;
    ProjectLatLonToLocal(origin_, position, p);
    lapBoundaries_.push_back(0);
    SSegment direction;
    GateLineAt(position, direction);

    std::vector<SLatLon> outline;
    Route local;
    outline.reserve(n + 8);
    local.reserve(n + 8);
    // Both lists grow together, with a default position where outline_ is shorter. The boundaries
    // are applied to either list, so an index has to mean the same point in both.
    const auto copy = [&](size_t i) {
        local.push_back(localOutline_[i]);
        outline.push_back(i < outline_.size() ? outline_[i] : SLatLon());
    };
    size_t i = 0;
    while (i + 1 < n)
    {
        copy(i);
        const SSegment segment(localOutline_[i], localOutline_[i + 1]);
        // A passage counts when the gate projects onto the segment, lies less than 15 metres from
        // its line (225 is the square) and the segment runs within 15 of the gate's direction. The
        // angle test keeps out a neighbouring piece of track driven another way.
        if (segment.ProjectsInside(p) && segment.SquaredDistanceToLine(p) < 225.0 &&
            std::fabs(direction.AngleTo(segment)) < 15.0)
        {
            const SPto foot = segment.ProjectPoint(p);
            // A crossing inserted by an earlier split is a route point already: it becomes the
            // boundary itself, so splitting again adds no second point beside it.
            const bool atStart = foot.SquaredDistanceTo(localOutline_[i]) < kSamePoint;
            // The limit of 1e-6 squared metres is one millimetre. The start is tested first, so a
            // very short segment with both ends that close yields one boundary, not two.
            const bool atEnd = !atStart && foot.SquaredDistanceTo(localOutline_[i + 1]) < kSamePoint;
            // Point i was copied just above and is the last in the list, hence size minus one. If
            // the outline begins at the gate, 0 stands in the list twice and lap 0 is a single
            // point.
            if (atStart)
                lapBoundaries_.push_back(local.size() - 1);
            else if (!atEnd)
            {
                SLatLon footPosition;
                LocalXYToLatLon(foot.x, foot.y, origin_.latitude, origin_.longitude, footPosition.latitude,
                                footPosition.longitude);
                local.push_back(foot);
                outline.push_back(footPosition);
                lapBoundaries_.push_back(local.size() - 1);
            }
            copy(i + 1);
            // This has to wait until point i + 1 is copied, because only then is the last index
            // that of the crossing.
            if (atEnd)
                lapBoundaries_.push_back(local.size() - 1);
            // Both ends of the segment are copied, so the walk resumes at i + 2. The segment
            // between i + 1 and i + 2 is not tested, which keeps one passage from being counted on
            // two neighbouring segments.
            i += 2;
        }
        else
            ++i;
    }
    // The last point ends the outline; without it every split would shorten the outline by one.
    if (i + 1 == n)
        copy(i);
    outline_ = std::move(outline);
    localOutline_ = std::move(local);
    return lapBoundaries_.size();
}

void CAttributiPista::SelectLap(uint64_t lap)
{
    const size_t k = lapBoundaries_.size();
    if (k < 2)
        return;
    // A number past the end selects the last lap, which runs from the last boundary to the end of
    // the outline. With fewer than two boundaries the call changes nothing.
    selectedLap_ = std::min<uint64_t>(lap, k - 1);
    modified_ = 1;
    ComputeLength();
}

bool CAttributiPista::SelectPreviousLap()
{
    const size_t k = lapBoundaries_.size();
    const uint64_t step = openCircuit_ ? 2 : 1;
    // The test comes before the unsigned subtraction, which would wrap round. On an open circuit
    // lap 3 leads to lap 1, and from lap 1 there is nothing earlier.
    if (selectedLap_ < step)
        return false;
    if (k >= 2)
    {
        selectedLap_ = std::min<uint64_t>(selectedLap_ - step, k - 1);
        modified_ = 1;
    }
    ComputeLength();
    UpdateLengthText();
    return true;
}

bool CAttributiPista::SelectNextLap()
{
    const int64_t k = static_cast<int64_t>(lapBoundaries_.size());
    const int64_t step = openCircuit_ ? 2 : 1;
    // Signed, so that without boundaries there is no next lap either.
    if (static_cast<int64_t>(selectedLap_) >= k - step)
        return false;
    if (k >= 2)
    {
        selectedLap_ = std::min<uint64_t>(selectedLap_ + static_cast<uint64_t>(step), static_cast<uint64_t>(k - 1));
        modified_ = 1;
    }
    ComputeLength();
    UpdateLengthText();
    return true;
}

// Lap number `lap` runs from its own boundary to the next, or to the end of the outline for the
// last one. Without boundaries the whole outline is lap 0. An unknown lap leaves the output empty,
// which is the only sign of failure.
void CAttributiPista::GetLapPoints(uint64_t lap, std::vector<SLatLon>& out) const
{
    out.clear();
    const size_t k = lapBoundaries_.size();
    const size_t n = localOutline_.size();
    if ((k > 0 && lap > k - 1) || n == 0 || (k == 0 && lap > 0))
        return;
    uint64_t i = lap == 0 ? 0 : lapBoundaries_[lap];
    const uint64_t j = (k == 0 || lap == k - 1) ? n - 1 : lapBoundaries_[lap + 1];
    if (!openCircuit_)
    {
        if (j < i || j >= outline_.size())
            return;
        // The end index is included, so the boundary point belongs to both neighbouring laps and a
        // lap reaches the gate at either end.
        out.assign(outline_.begin() + static_cast<std::ptrdiff_t>(i),
                   outline_.begin() + static_cast<std::ptrdiff_t>(j) + 1);
        return;
    }
    const auto appendFoot = [&](const SSegment& segment, const SPto& q) {
        const SPto foot = segment.ProjectPoint(q);
        SLatLon p;
        LocalXYToLatLon(foot.x, foot.y, origin_.latitude, origin_.longitude, p.latitude, p.longitude);
        out.push_back(p);
    };
    // On an open circuit the lap should begin at the gate itself and not at a recorded point near
    // it. The search goes backwards from the boundary to a segment holding the gate's projection,
    // puts that foot first and continues with the segment's end point.
    if (i < n - 1 && !gates_.empty())
    {
        SPto start;
        ProjectLatLonToLocal(origin_, gates_[0], start);
        bool found = false;
        for (uint64_t m = i; m >= 1 && !found; --m)
        {
            const SSegment segment(localOutline_[m], localOutline_[m + 1]);
            if (segment.ProjectsInside(start))
            {
                appendFoot(segment, start);
                i = m + 1;
                found = true;
            }
        }
        if (!found)
            i = 0;
    }
    // The boundary point j is left out here, because the finish search below starts by adding it.
    for (uint64_t m = i; m < j && m < outline_.size(); ++m)
        out.push_back(outline_[m]);
    if (j < n - 1 && gates_.size() >= 2)
    {
        SPto finish;
        ProjectLatLonToLocal(origin_, gates_[1], finish);
        for (uint64_t m = j; m + 2 < n && m < outline_.size(); ++m)
        {
            out.push_back(outline_[m]);
            const SSegment segment(localOutline_[m], localOutline_[m + 1]);
            if (segment.ProjectsInside(finish))
            {
                appendFoot(segment, finish);
                break;
            }
        }
    }
}

std::vector<SLatLon>& CAttributiPista::GetLapBoundaryPoints(std::vector<SLatLon>& out) const
{
    out.clear();
    // Indices beyond the outline are skipped, so the result can be shorter than the boundary list
    // and its positions need not match lap numbers.
    for (uint64_t b : lapBoundaries_)
        if (b < outline_.size())
            out.push_back(outline_[b]);
    return out;
}

// Replaces the outline by the selected lap alone. The lap and the gate positions are worked out
// into locals first, since both depend on the outline that ClearOutline discards.
void CAttributiPista::KeepSelectedLap()
{
    if (!IsLapSelected() || gates_.empty() || !IsPlaced(gates_[0]))
        return;
    std::vector<SLatLon> lap;
    GetLapPoints(selectedLap_, lap);

    std::vector<SLatLon> gates = gates_;
    Route projectedGates;
    for (SLatLon& g : gates)
    {
        // Unplaced gates add nothing to projectedGates, so its indices can differ from those of
        // the gate list. Entry 0 is still the start/finish, which was checked on entry.
        if (!IsPlaced(g))
            continue;
        SPto q;
        ProjectLatLonToLocal(origin_, g, q);
        projectedGates.push_back(q);
        SSegment segment;
        FindRouteCrossingSegment(segment, localOutline_, q, 0);
        // A gate no route segment holds stays where it is.
        if (segment.IsNonDegenerate())
            UnprojectLocalPoint(origin_, segment.start, g);
    }

    ClearOutline();
    Route points;
    ProjectLatLonsToLocal(origin_, lap, points);
    const SPto q0 = projectedGates.front();
    const size_t n = points.size();
    if (!openCircuit_ && n > 0)
    {
        // Blend both ends of the lap towards the start/finish, then restart the list at its middle
        // so that the simplification sees no joint at the gate.
        const size_t m = n / 10;
        const double dx0 = q0.x - points[0].x, dy0 = q0.y - points[0].y;
        const double dxN = q0.x - points[n - 1].x, dyN = q0.y - points[n - 1].y;
        // The offset is fixed before the loop and fades over a tenth of the points. For 50 points
        // m is 5 and the weights are 1, 0.8, 0.6, 0.4 and 0.2, so the first point lands on the
        // gate. Below 10 points m is 0 and nothing moves.
        for (size_t i = 0; i < m; ++i)
        {
            const double w = 1.0 - static_cast<double>(i) / static_cast<double>(m);
            points[i].x += w * dx0;
            points[i].y += w * dy0;
        }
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
    IGeometryUtilities::SimplifyRoute(points, localOutline_);
    gates_ = std::move(gates);
    if (openCircuit_)
    {
        // The gates are added after the simplification so that it cannot drop or shift them: the
        // open outline begins and ends exactly there.
        localOutline_.insert(localOutline_.begin(), q0);
        if (projectedGates.size() >= 2)
            localOutline_.push_back(projectedGates[1]);
    }
    else if (!localOutline_.empty())
        RotateClosedRouteToPoint(localOutline_, q0);
    RebuildOutlineFromLocal();
    // The start/finish takes the position of the rebuilt first point, so gate and outline agree
    // after the projection to the plane and back.
    if (!outline_.empty())
        gates_[0] = outline_.front();
    RecomputeLocalExtent();
}

const std::vector<double>& CAttributiPista::GetRouteDistances()
{
    // Built again whenever the outline or the length differs from the ones it was built for.
    if (routeDistances_.empty() || routeDistancesLength_ != length_ ||
        !SameRoute(routeDistancesOutline_, localOutline_))
    {
        try
        {
            ComputeRouteDistances(localOutline_, length_, routeDistances_);
            routeDistancesOutline_ = localOutline_;
            routeDistancesLength_ = length_;
        }
        catch (...)
        {
            // An empty table is the mark for building again, so a failed attempt is repeated at
            // the next call. This caller gets the empty table.
            routeDistances_.clear();
            routeDistancesOutline_.clear();
        }
    }
    return routeDistances_;
}

double CAttributiPista::RouteDistanceOf(const SPto& point)
{
    // Called for its effect: it brings routeDistances_ up to date with the outline and length
    // before the table is used.
    GetRouteDistances();
    return RouteDistanceOfPoint(localOutline_, routeDistances_, point);
}

SPto& CAttributiPista::PointAtDistance(SPto& out, double distance)
{
    GetRouteDistances();
    out = PointAtRouteDistance(localOutline_, routeDistances_, distance);
    return out;
}

void CAttributiPista::GetCurrentPosition(double& latitude, double& longitude) const
{
    latitude = position_.latitude;
    longitude = position_.longitude;
}

SLatLon& CAttributiPista::CopyCurrentPosition(SLatLon& out) const
{
    out = position_;
    return out;
}

// Searches the selected lap's segments, comparing squared distances and taking one root at the
// end. Only segments onto which the point projects take part, so a point outside a sharp corner
// may match none.
double CAttributiPista::NearestPointOnLap(double latitude, double longitude, SPto& foot) const
{
    SPto q;
    ProjectLatLonToLocal(origin_, SLatLon{latitude, longitude}, q);
    const uint64_t start = LapStartIndex();
    const uint64_t end = LapEndIndex();
    const size_t n = localOutline_.size();
    double best = DBL_MAX;
    bool found = false;
    for (uint64_t m = start; m < end && m + 1 < n; ++m)
    {
        const SSegment segment(localOutline_[m], localOutline_[m + 1]);
        if (!segment.ProjectsInside(q))
            continue;
        const double d = segment.SquaredDistanceToLine(q);
        if (d < best)
        {
            best = d;
            foot = segment.ProjectPoint(q);
            found = true;
        }
    }
    // Without a match the foot is taken on the line of the lap's first segment, possibly beyond
    // its ends. The distance returned is then the root of DBL_MAX, far over any limit, so
    // SetPositionNear refuses the point.
    if (!found && start + 1 < n)
        foot = SSegment(localOutline_[start], localOutline_[start + 1]).ProjectPoint(q);
    return std::sqrt(best);
}

double CAttributiPista::NearestOutlinePoint(double latitude, double longitude, SLatLon& out) const
{
    SPto foot;
    const double d = NearestPointOnLap(latitude, longitude, foot);
    UnprojectLocalPoint(origin_, foot, out);
    return d;
}

// Without an outline the given position is taken as it is and `distance` is not written. With one,
// `distance` is set even on refusal, while the current position stays unchanged.
bool CAttributiPista::SetPositionNear(double latitude, double longitude, double& distance)
{
    const SLatLon given{latitude, longitude};
    if (!HasOutline())
        position_ = given;
    else
    {
        SPto foot;
        const double d = NearestPointOnLap(latitude, longitude, foot);
        distance = d;
        if (d > kNearLap)
            return false;
        // A point already on the lap keeps its exact coordinates and is spared the rounding of a
        // projection and back.
        if (d > 0)
            UnprojectLocalPoint(origin_, foot, position_);
        else
            position_ = given;
    }
    LatLonToLocalXY(position_.latitude, position_.longitude, origin_.latitude, origin_.longitude, localPosition_.x,
                    localPosition_.y);
    RunChecks();
    return true;
}

void CAttributiPista::MapToPlot(int32_t top, int32_t bottom, int32_t left, int32_t right, STrackPlot& plot) const
{
    plot.points.resize(outline_.size());
    plot.labels.clear();
    if (plot.points.size() < 2)
        return;
    // Widened before the subtraction, so that extreme rectangle edges cannot overflow 32 bits.
    const double width = static_cast<double>(right) - left;
    const double height = static_cast<double>(bottom) - top;
    const double sx = width / (localMaxX_ - localMinX_);
    const double sy = height / (localMaxY_ - localMinY_);
    // One scale for both directions keeps the shape; the direction with room left is centred. A
    // square outline of 1000 metres in a 400 by 200 rectangle gets scales 0.4 and 0.2: 0.2 is
    // used, and marginX is (400 - 200) / 2 = 100.
    double scale = std::min(sx, sy);
    double marginX = 0.0, marginY = 0.0;
    // An outline without extent in either direction shrinks to a point at the centre.
    if (!std::isfinite(scale))
    {
        scale = 0.0;
        marginX = width / 2;
        marginY = height / 2;
    }
    else if (scale == sx)
        marginY = (height - (localMaxY_ - localMinY_) * scale) / 2;
    else
        marginX = (width - (localMaxX_ - localMinX_) * scale) / 2;
    const auto map = [&](const SPto& p) {
        // Screen y grows downwards while plane y grows upwards, so y is counted from the bottom
        // edge.
        return SPto(left + (p.x - localMinX_) * scale + marginX, bottom - (p.y - localMinY_) * scale - marginY);
    };

    plot.minX = plot.minY = 100000.0;
    plot.maxX = plot.maxY = 0.0;
    for (size_t i = 0; i < plot.points.size() && i < localOutline_.size(); ++i)
    {
        const SPto m = map(localOutline_[i]);
        plot.points[i].x = m.x;
        plot.points[i].y = m.y;
        m.UpdateMin(plot.minX, plot.minY);
        m.UpdateMax(plot.maxX, plot.maxY);
    }
    uint64_t label = 0;
    for (const SLatLon& g : gates_)
    {
        if (!IsPlaced(g))
            continue;
        SPto q;
        ProjectLatLonToLocal(origin_, g, q);
        const SPto m = map(q);
        STrackPlotLabel l;
        // The counter advances only for placed gates, so the labels stay consecutive when some
        // gate is missing.
        l.text = GateShortLabel(openCircuit_ != 0, label++);
        l.position.x = m.x;
        l.position.y = m.y;
        plot.labels.push_back(std::move(l));
    }
    const SPto current = map(localPosition_);
    plot.positionX = current.x;
    plot.positionY = current.y;
}

// Returns a squared distance in plot units, with i and j as the ends of the nearest segment and
// `fraction` as the way from i to j. If no segment matches, DBL_MAX comes back together with the
// lap's first segment.
double CAttributiPista::NearestPlotSegment(uint64_t& i, uint64_t& j, double& fraction, const STrackPlot& plot, double x,
                                           double y) const
{
    const uint64_t start = LapStartIndex();
    const uint64_t end = LapEndIndex();
    const size_t n = plot.points.size();
    const SPto point(x, y);
    i = start;
    j = start + 1;
    fraction = 0.0;
    double best = DBL_MAX;
    for (uint64_t m = start; m + 1 < end && m + 1 < n; ++m)
    {
        const SSegment segment(plot.points[m], plot.points[m + 1]);
        if (!segment.ProjectsInside(point))
            continue;
        const double d = segment.SquaredDistanceToLine(point);
        if (d < best)
        {
            best = d;
            i = m;
            j = m + 1;
        }
    }
    if (j >= n)
        return best;
    const SPto& a = plot.points[i];
    const SPto& b = plot.points[j];
    const SPto foot = SSegment(a, b).ProjectPoint(point);
    // Along x where the segment has an x extent, else along y: a vertical segment has a fraction too.
    if (b.x != a.x)
        fraction = std::fabs(foot.x - a.x) / std::fabs(b.x - a.x);
    else if (b.y != a.y)
        fraction = std::fabs(foot.y - a.y) / std::fabs(b.y - a.y);
    return best;
}

bool CAttributiPista::SetPositionFromPlot(int32_t x, int32_t y, const STrackPlot& plot)
{
    uint64_t i = 0, j = 0;
    double f = 0.0;
    const double r = NearestPlotSegment(i, j, f, plot, x, y);
    // The limit of 100 is squared: a click 9 units away gives 81 and is taken, one 11 units away
    // gives 121 and is not. The index tests cover a plot made from a longer outline than the
    // present one.
    if (r > kNearPlot || j >= outline_.size() || j >= localOutline_.size())
        return false;
    // The same fraction is applied to both outlines, so the geographic and the plane position
    // describe one point without a new projection.
    position_.latitude = outline_[i].latitude + f * (outline_[j].latitude - outline_[i].latitude);
    position_.longitude = outline_[i].longitude + f * (outline_[j].longitude - outline_[i].longitude);
    localPosition_.x = localOutline_[i].x + f * (localOutline_[j].x - localOutline_[i].x);
    localPosition_.y = localOutline_[i].y + f * (localOutline_[j].y - localOutline_[i].y);
    RunChecks();
    return true;
}
