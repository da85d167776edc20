/*
 * Cuts an outline into laps where it passes the gates, then answers questions about one lap at a
 * time. SplitAtGates fills the boundary list, whose entries are outline indices, and the selected
 * entry limits the later searches for near points, gate directions and plot segments. Degrees and
 * local points are read by the same index, so both lists must keep the same length and order.
 * Splitting a closed circuit can insert points into the shared outline, so indices taken before a
 * split may no longer fit after it.
 */
#include "kel-lib-tkk/src/tkk/attributi-pista/track-laps.h"

#include "kel-lib-util-func/src/geometry/geometry-utilities/gates.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace
{
// Metres, not squared: MovePositionNear compares it with a distance whose root is already taken.
constexpr double kNearLap = 50.0;
// NearestPlotSegment returns a square, so 100 means 10 plot units.
constexpr double kNearPlot = 100.0; // squared plot units
// A foot within 1 mm of a route point counts as that point.
constexpr double kSamePoint = 1e-6; // squared metres
} // namespace

// A selection narrows the range only from three boundaries on: with {0, 40, 90} and lap 1 the
// start is 40, with {0, 40} it is 0. kNoLap lies far above real boundary counts, so it takes the
// same way out as a lap that is too high.
uint64_t CTrackLaps::LapStartIndex() const
{
    const size_t k = lapBoundaries_.size();
    const size_t n = outline_.GetOutline().size();
    if (k < 3 || selectedLap_ >= k || n == 0)
        return 0;
    // The cap keeps the result a valid index when the boundary lies past the end of the outline.
    return std::min<uint64_t>(lapBoundaries_[selectedLap_], n - 1);
}

// The end is the next boundary, or the last outline index for the last lap: {0, 40, 90} on 120
// points gives 90 for lap 1 and 119 for lap 2.
uint64_t CTrackLaps::LapEndIndex() const
{
    const std::vector<SLatLon>& degrees = outline_.GetOutline();
    const size_t k = lapBoundaries_.size();
    if (k >= 3 && selectedLap_ < k - 1)
        return lapBoundaries_[selectedLap_ + 1];
    // On an empty outline size() - 1 would wrap round to a huge index, hence the 0.
    return degrees.empty() ? 0 : degrees.size() - 1;
}

// With {0, 40} and lap 1 this gives 40 where LapStartIndex gives 0. The boundary is not capped to
// the outline here.
uint64_t CTrackLaps::LapStartIndexSelected() const
{
    if (IsLapSelected() && selectedLap_ < lapBoundaries_.size())
        return lapBoundaries_[selectedLap_];
    return LapStartIndex();
}

uint64_t CTrackLaps::LapEndIndexSelected() const
{
    // The last lap has no next boundary and falls through to LapEndIndex, which gives it the last
    // outline index.
    if (IsLapSelected() && selectedLap_ + 1 < lapBoundaries_.size())
        return lapBoundaries_[selectedLap_ + 1];
    return LapEndIndex();
}

void CTrackLaps::ClearOutline()
{
    // Boundaries mean nothing without the points they index, so they go together with the outline.
    ClearLaps();
    outline_.Clear();
}

void CTrackLaps::ClearLaps()
{
    selectedLap_ = kNoLap;
    lapBoundaries_.clear();
}

// Neither the order nor the range of the boundaries is checked, nor whether `selected` fits them.
void CTrackLaps::SetBoundaries(std::vector<uint64_t> boundaries, uint64_t selected)
{
    lapBoundaries_ = std::move(boundaries);
    selectedLap_ = selected;
}

bool CTrackLaps::SplitAtGates(const std::vector<SLatLon>& gates, bool& chosen, bool& measure)
{
    chosen = measure = false;
    uint64_t k = 0;
    if (outline_.IsOpenCircuit())
    {
        // Leaving here keeps the earlier laps, since the old boundaries are cleared only inside
        // the two split methods.
        if (gates.size() < 2)
            return false;
        k = SplitOpenLaps(gates[0], gates[1]);
    }
    else if (!gates.empty())
        k = SplitClosedLaps(gates[0]);
    // A split that ran gives at least the leading boundary 0, so zero means no outline, no gate or
    // an unplaced gate of an open circuit. A lone boundary 0 still counts as success, but then no
    // lap is chosen or measured.
    if (k == 0)
        return false;
    // A closed split leaves no lap selected, and so does an open one that met the start but not
    // the finish, such as {0, 12}; lap 1 is then chosen here.
    if ((!IsLapSelected() || selectedLap_ >= k) && lapBoundaries_.size() >= 2)
        chosen = ChooseLap(1);
    // The open split selects its first lap itself; that lap is measured all the same.
    measure = IsLapSelected();
    return true;
}

// Searches for start and finish crossings in turn along the route. In {0, 12, 80, 95, 160} lap 1
// runs from 12 to 80, lap 2 is the way back from 80 to 95 and lap 3 runs from 95 to 160.
uint64_t CTrackLaps::SplitOpenLaps(const SLatLon& start, const SLatLon& finish)
{
    const Route& route = outline_.GetLocalOutline();
    const SLatLon& origin = outline_.GetOrigin();
    selectedLap_ = kNoLap;
    lapBoundaries_.clear();
    const size_t n = route.size();
    if (n == 0 || !CTrackOutline::IsPlaced(start) || !CTrackOutline::IsPlaced(finish))
        return 0;
    SPto s, f;
    ProjectLatLonToLocal(origin, start, s);
    ProjectLatLonToLocal(origin, finish, f);
    const SSegment startGate(route, s, 20.0, 0);
    const SSegment finishGate(route, f, 20.0, 0);
    // This leading entry puts start crossings at odd positions and finish crossings at even ones,
    // which the step of two in StepLap relies on.
    lapBoundaries_.push_back(0);
    if (n > 1)
    {
        uint64_t from = 0;
        uint64_t e = 0;
        do
        {
            SPto crossing;
            uint64_t c = 0;
            if (!IGeometryUtilities::SearchCrossingGate(route, from, startGate, crossing, c))
                break;
            // The start crossing is kept even if no finish follows, so the last lap may be an
            // unfinished one that runs to the end of the outline.
            lapBoundaries_.push_back(c);
            if (!IGeometryUtilities::SearchCrossingGate(route, c + 1, finishGate, crossing, e))
                break;
            lapBoundaries_.push_back(e);
            if (!IsLapSelected())
                selectedLap_ = 1;
            // The next start is looked for only beyond this finish, so crossings stay in rising
            // order and the loop moves forward.
            from = e + 1;
        } while (e < n - 1);
    }
    return lapBoundaries_.size();
}

// Builds a second pair of point lists with the gate crossings added, then swaps them in. The
// boundaries index the new lists, so each crossing inserted moves the later indices up by one.
uint64_t CTrackLaps::SplitClosedLaps(const SLatLon& position)
{
    const std::vector<SLatLon>& degrees = outline_.GetOutline();
    const SLatLon& origin = outline_.GetOrigin();
    selectedLap_ = kNoLap;
    lapBoundaries_.clear();
    const size_t n = outline_.GetLocalOutline().size();
    if (n == 0)
        return 0;
    SPto p;
    ProjectLatLonToLocal(origin, position, p);
    lapBoundaries_.push_back(0);
    SSegment direction;
    // The selection and the old boundaries are already cleared, so this searches the whole outline
    // and not just one lap. The segment it finds nearest the gate sets the direction of travel.
    GateLineAt(position, direction);

    std::vector<SLatLon> outline;
    Route local;
    // Room for eight inserted crossings before the lists have to grow.
    outline.reserve(n + 8);
    local.reserve(n + 8);
    // Adds one point to both lists at once, so that an index means the same point in each.
    const auto copy = [&](size_t i) {
        local.push_back(outline_.GetLocalOutline()[i]);
        outline.push_back(i < degrees.size() ? degrees[i] : SLatLon());
    };
    size_t i = 0;
    while (i + 1 < n)
    {
        copy(i);
        const SSegment segment(outline_.GetLocalOutline()[i], outline_.GetLocalOutline()[i + 1]);
        // A passage counts when the gate projects inside the segment, lies less than 15 m from its
        // line (225 is 15 squared) and the segment runs nearly in the gate's direction, which
        // rejects a nearby stretch driven another way.
        if (segment.ProjectsInside(p) && segment.SquaredDistanceToLine(p) < 225.0 &&
            std::fabs(direction.AngleTo(segment)) < 15.0)
        {
            const SPto foot = segment.ProjectPoint(p);
            // A crossing inserted by an earlier split is a route point already: it becomes the
            // boundary itself, so splitting again adds no second point beside it.
            const bool atStart = foot.SquaredDistanceTo(outline_.GetLocalOutline()[i]) < kSamePoint;
            const bool atEnd = !atStart && foot.SquaredDistanceTo(outline_.GetLocalOutline()[i + 1]) < kSamePoint;
            if (atStart)
                lapBoundaries_.push_back(local.size() - 1);
            else if (!atEnd)
            {
                SLatLon footPosition;
                LocalXYToLatLon(foot.x, foot.y, origin.latitude, origin.longitude, footPosition.latitude,
                                footPosition.longitude);
                local.push_back(foot);
                outline.push_back(footPosition);
                // The index comes from the new list, not from i: if the first crossing falls on
                // segment 5, point 5 keeps its index, the foot becomes 6 and the old point 6
                // becomes 7.
                lapBoundaries_.push_back(local.size() - 1);
            }
            copy(i + 1);
            if (atEnd)
                lapBoundaries_.push_back(local.size() - 1);
            // Point i + 1 is already copied, and the segment starting there is not tested, so a
            // gate lying on that point does not give two boundaries for one passage.
            i += 2;
        }
        else
            ++i;
    }
    // The last point ends the outline; without it every split would shorten the outline by one.
    if (i + 1 == n)
        copy(i);
    // Assign does not recompute the extents, and need not: the inserted feet lie on segments that
    // were already there.
    outline_.Assign(std::move(outline), std::move(local));
    return lapBoundaries_.size();
}

bool CTrackLaps::ChooseLap(uint64_t lap)
{
    const size_t k = lapBoundaries_.size();
    if (k < 2)
        return false;
    // A lap past the end becomes the last one: with {0, 40, 90}, lap 7 selects 2.
    selectedLap_ = std::min<uint64_t>(lap, k - 1);
    return true;
}

bool CTrackLaps::StepLap(bool forward, bool& moved)
{
    moved = false;
    // Signed, so that without boundaries there is no next lap either.
    const int64_t k = static_cast<int64_t>(lapBoundaries_.size());
    const uint64_t step = outline_.IsOpenCircuit() ? 2 : 1;
    // On an open circuit with five boundaries, lap 1 steps on to 3 and stops there, since 3 >= 5 -
    // 2. Without a selection a step on is refused, while a step back passes and is capped below to
    // the last lap.
    if (forward ? static_cast<int64_t>(selectedLap_) >= k - static_cast<int64_t>(step) : selectedLap_ < step)
        return false;
    if (k >= 2)
    {
        selectedLap_ =
            std::min<uint64_t>(forward ? selectedLap_ + step : selectedLap_ - step, static_cast<uint64_t>(k - 1));
        moved = true;
    }
    return true;
}

// Gives the direction of travel at the gate as a segment from the gate's foot on the nearest lap
// segment to that segment's end. `out` is left as it was if the gate projects inside no segment,
// but is written even when the result is false because the nearest one is over 15 m away.
bool CTrackLaps::GateLineAt(const SLatLon& position, SSegment& out) const
{
    const Route& route = outline_.GetLocalOutline();
    const uint64_t start = LapStartIndex();
    const uint64_t end = LapEndIndex();
    const size_t n = route.size();
    SPto point;
    ProjectLatLonToLocal(outline_.GetOrigin(), position, point);
    double best = DBL_MAX;
    for (uint64_t k = start; k < end && k + 1 < n; ++k)
    {
        const SSegment segment(route[k], route[k + 1]);
        if (!segment.ProjectsInside(point))
            continue;
        const double d = segment.SquaredDistanceToLine(point);
        if (d >= best)
            continue;
        best = d;
        out = SSegment(segment.ProjectPoint(point), route[k + 1]);
        // At the closing point of a closed outline the direction continues into its first segment.
        if (out.GetLength() < 0.1 && k + 2 >= n && n >= 2)
            out.SetEnd(route[1]);
    }
    return best <= 225.0;
}

// Without boundaries only lap 0 exists, and it is the whole outline. A lap that does not exist
// leaves `out` empty.
void CTrackLaps::GetLapPoints(uint64_t lap, const std::vector<SLatLon>& gates, std::vector<SLatLon>& out) const
{
    const Route& route = outline_.GetLocalOutline();
    const std::vector<SLatLon>& degrees = outline_.GetOutline();
    const SLatLon& origin = outline_.GetOrigin();
    out.clear();
    const size_t k = lapBoundaries_.size();
    const size_t n = route.size();
    if ((k > 0 && lap > k - 1) || n == 0 || (k == 0 && lap > 0))
        return;
    uint64_t i = lap == 0 ? 0 : lapBoundaries_[lap];
    const uint64_t j = (k == 0 || lap == k - 1) ? n - 1 : lapBoundaries_[lap + 1];
    if (!outline_.IsOpenCircuit())
    {
        if (j < i || j >= degrees.size())
            return;
        // Both ends are included, so on a closed circuit the boundary point ends one lap and
        // starts the next.
        out.assign(degrees.begin() + static_cast<std::ptrdiff_t>(i),
                   degrees.begin() + static_cast<std::ptrdiff_t>(j) + 1);
        return;
    }
    const auto appendFoot = [&](const SSegment& segment, const SPto& q) {
        const SPto foot = segment.ProjectPoint(q);
        SLatLon p;
        LocalXYToLatLon(foot.x, foot.y, origin.latitude, origin.longitude, p.latitude, p.longitude);
        out.push_back(p);
    };
    if (i < n - 1 && !gates.empty())
    {
        SPto start;
        ProjectLatLonToLocal(origin, gates[0], start);
        bool found = false;
        // Goes back from the boundary to the segment the start gate projects into. With i = 12 and
        // the gate between points 11 and 12, m = 11 matches, its foot comes first and the points
        // follow from 12. Stopping at 1 keeps the unsigned counter from wrapping.
        for (uint64_t m = i; m >= 1 && !found; --m)
        {
            const SSegment segment(route[m], route[m + 1]);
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
    for (uint64_t m = i; m < j && m < degrees.size(); ++m)
        out.push_back(degrees[m]);
    if (j < n - 1 && gates.size() >= 2)
    {
        SPto finish;
        ProjectLatLonToLocal(origin, gates[1], finish);
        // Goes on past the boundary until a segment holds the finish, whose foot then closes the
        // lap.
        for (uint64_t m = j; m + 2 < n && m < degrees.size(); ++m)
        {
            out.push_back(degrees[m]);
            const SSegment segment(route[m], route[m + 1]);
            if (segment.ProjectsInside(finish))
            {
                appendFoot(segment, finish);
                break;
            }
        }
    }
}

std::vector<SLatLon>& CTrackLaps::GetLapBoundaryPoints(std::vector<SLatLon>& out) const
{
    const std::vector<SLatLon>& degrees = outline_.GetOutline();
    out.clear();
    // Boundaries beyond the outline are skipped, so the result can be shorter than the boundary
    // list.
    for (uint64_t b : lapBoundaries_)
        if (b < degrees.size())
            out.push_back(degrees[b]);
    return out;
}

// Only segments the point projects into compete. If there are none, the foot comes from the lap's
// first segment and the distance stays at the root of DBL_MAX, about 1.3e154, so callers with a
// limit see it as far away.
double CTrackLaps::NearestPointOnLap(double latitude, double longitude, SPto& foot) const
{
    const Route& route = outline_.GetLocalOutline();
    SPto q;
    ProjectLatLonToLocal(outline_.GetOrigin(), SLatLon{latitude, longitude}, q);
    const uint64_t start = LapStartIndex();
    const uint64_t end = LapEndIndex();
    const size_t n = route.size();
    double best = DBL_MAX;
    bool found = false;
    for (uint64_t m = start; m < end && m + 1 < n; ++m)
    {
        const SSegment segment(route[m], route[m + 1]);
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
    if (!found && start + 1 < n)
        foot = SSegment(route[start], route[start + 1]).ProjectPoint(q);
    return std::sqrt(best);
}

double CTrackLaps::NearestOutlinePoint(double latitude, double longitude, SLatLon& out) const
{
    SPto foot;
    const double d = NearestPointOnLap(latitude, longitude, foot);
    UnprojectLocalPoint(outline_.GetOrigin(), foot, out);
    return d;
}

bool CTrackLaps::MovePositionNear(double latitude, double longitude, double& distance)
{
    SLatLon position{latitude, longitude};
    if (outline_.HasOutline())
    {
        SPto foot;
        const double d = NearestPointOnLap(latitude, longitude, foot);
        // Set before the limit is tested, so the caller learns the distance of a refused move too;
        // without an outline it is not written.
        distance = d;
        if (d > kNearLap)
            return false;
        // A point exactly on the lap keeps its given degrees and is spared the conversion there
        // and back.
        if (d > 0)
            UnprojectLocalPoint(outline_.GetOrigin(), foot, position);
    }
    outline_.MovePosition(position);
    return true;
}

// Plot points share the outline's indices, so the lap range applies to them directly. The result
// is a squared distance, and stays DBL_MAX when the point projects into no segment.
double CTrackLaps::NearestPlotSegment(uint64_t& i, uint64_t& j, double& fraction, const STrackPlot& plot, double x,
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

bool CTrackLaps::MovePositionToPlot(int32_t x, int32_t y, const STrackPlot& plot)
{
    uint64_t i = 0, j = 0;
    double f = 0.0;
    const double r = NearestPlotSegment(i, j, f, plot, x, y);
    const std::vector<SLatLon>& points = outline_.GetOutline();
    const Route& local = outline_.GetLocalOutline();
    if (r > kNearPlot || j >= points.size() || j >= local.size())
        return false;
    // The plot has one scale for both axes, so a fraction along a plot segment holds on the
    // outline too: 0.25 between latitudes 45.0 and 45.4 gives 45.1. The local point uses the same
    // fraction, which keeps the two in step.
    const SLatLon position{points[i].latitude + f * (points[j].latitude - points[i].latitude),
                           points[i].longitude + f * (points[j].longitude - points[i].longitude)};
    outline_.SetPosition(position,
                         SPto(local[i].x + f * (local[j].x - local[i].x), local[i].y + f * (local[j].y - local[i].y)));
    return true;
}
