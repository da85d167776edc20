// Start/finish and split gates: the list, the two circuit kinds, names, gate lines, automatic
// gates and the start candidate of a recorded outline.
#include "kel-lib-tkk/src/tkk/attributi-pista/attributi-pista.h"

#include "kel-lib-gettext-2/src/Engine.h"
#include "kel-lib-util-func/src/geometry/geometry-utilities/gates.h"
#include "kel-lib-util-func/src/geometry/geometry-utilities/route-directions.h"

#include <cfloat>
#include <cmath>

namespace
{
bool SamePosition(const SLatLon& a, const SLatLon& b) { return a.latitude == b.latitude && a.longitude == b.longitude; }

// Another gate than `index` at exactly this position.
bool IsTakenByAnotherGate(const std::vector<SLatLon>& gates, uint64_t index, const SLatLon& position)
{
    // The gate's own index is skipped, so setting a gate again to where it already is does not
    // count as a clash.
    for (size_t i = 0; i < gates.size(); ++i)
        if (i != index && SamePosition(gates[i], position))
            return true;
    return false;
}
} // namespace

// In an open circuit the finish takes index 1, so split numbers lag the index by one more: index 3
// is "3" when closed and "2" when open.
std::wstring GateShortLabel(bool openCircuit, uint64_t index)
{
    if (!openCircuit)
        return index == 0 ? L"SF" : std::to_wstring(index);
    if (index == 0)
        return L"S";
    if (index == 1)
        return L"F";
    return std::to_wstring(index - 1);
}

void CAttributiPista::GetGateName(std::wstring& out, uint64_t index) const
{
    static const wchar_t* const kClosed[kMaxGates] = {L"Start/Finish", L"Split 1", L"Split 2",
                                                      L"Split 3",      L"Split 4", L"Split 5"};
    static const wchar_t* const kOpen[kMaxGates] = {L"Start",   L"Finish",  L"Split 1",
                                                    L"Split 2", L"Split 3", L"Split 4"};
    // An index past the table leaves the name empty. The tables hold untranslated keys, and the
    // translation is looked up on each call.
    out.clear();
    if (index < kMaxGates)
        out = gettext(openCircuit_ ? kOpen[index] : kClosed[index]);
}

void CAttributiPista::GetGateShortName(std::wstring& out, uint64_t index) const
{
    out = GateShortLabel(openCircuit_ != 0, index);
}

// Recomputes the extent when the position falls outside it. The position must already be stored in
// gates_, because the new bounds come from the placed gates there and replace the old ones. With
// exemptZero, a coordinate of exactly 0 does not count as outside. A position inside changes
// nothing, so the extent does not shrink here.
void CAttributiPista::UpdateExtentFromGate(const SLatLon& position, bool exemptZero)
{
    const bool latitudeOutside = (!exemptZero || position.latitude != 0) &&
                                 (position.latitude < minLatitude_ || position.latitude > maxLatitude_);
    const bool longitudeOutside = (!exemptZero || position.longitude != 0) &&
                                  (position.longitude < minLongitude_ || position.longitude > maxLongitude_);
    if (!latitudeOutside && !longitudeOutside)
        return;
    double minLat = DBL_MAX, maxLat = -DBL_MAX, minLon = DBL_MAX, maxLon = -DBL_MAX;
    for (const SLatLon& g : gates_)
    {
        if (!IsPlaced(g))
            continue;
        minLat = std::min(minLat, g.latitude);
        maxLat = std::max(maxLat, g.latitude);
        minLon = std::min(minLon, g.longitude);
        maxLon = std::max(maxLon, g.longitude);
    }
    // Only unplaced gates: nothing to take an extent from.
    if (minLat > maxLat)
        return;
    minLatitude_ = minLat;
    maxLatitude_ = maxLat;
    minLongitude_ = minLon;
    maxLongitude_ = maxLon;
    extentFromGates_ = 1;
    // The projection origin moves to the middle of the extent: latitudes 45.0 and 45.2 give 45.1.
    // Local coordinates computed from the earlier origin no longer match.
    origin_.latitude = (minLat + maxLat) / 2;
    origin_.longitude = (minLon + maxLon) / 2;
}

bool CAttributiPista::AddGate(uint64_t index, double latitude, double longitude)
{
    if (index >= kMaxGates)
        return false;
    // Index 0 or an index already in the list reports success and leaves the stored position as it
    // was; moving a gate is the job of SetGate.
    if (index == 0 || index < gates_.size())
        return true;
    // Gates are added in index order; a gap would leave positions no gate index names.
    if (index > gates_.size())
        return false;
    gates_.push_back(SLatLon{latitude, longitude});
    if (!HasOutline())
        UpdateExtentFromGate(gates_.back(), true);
    RunChecks();
    modified_ = 1;
    return true;
}

// Returns 0 when the gate was moved, -1 when another gate sits at exactly this position and -2
// when the index is not in the list. Both refusals leave the object unchanged.
int32_t CAttributiPista::SetGate(uint64_t index, double latitude, double longitude, bool runChecks)
{
    if (index >= gates_.size())
        return -2;
    const SLatLon position{latitude, longitude};
    if (IsTakenByAnotherGate(gates_, index, position))
        return -1;
    gates_[index] = position;
    // Without an outline the gates define the extent. With a recorded one, laps are split again
    // only when the gate that ends a lap moves: index 0 when closed, index 1 when open.
    if (!HasOutline())
        UpdateExtentFromGate(position, true);
    else if (recordedOutline_ && ((!openCircuit_ && index == 0) || (openCircuit_ && index == 1)))
        SplitLaps();
    // A caller that moves several gates can pass false and have the checks run once, with the last
    // one.
    if (runChecks)
        RunChecks();
    modified_ = 1;
    return 0;
}

int32_t CAttributiPista::SetGateAtCurrentPosition(uint64_t index)
{
    if (index >= gates_.size())
        return -2;
    if (IsTakenByAnotherGate(gates_, index, position_))
        return -1;
    gates_[index] = position_;
    if (openCircuit_)
    {
        // An open circuit needs both start and finish placed before laps can be split, and moving
        // either of them changes the result. Splits do not.
        if (gates_.size() >= 2 && index <= 1 && IsPlaced(gates_[0]) && IsPlaced(gates_[1]))
            SplitLaps();
    }
    else if ((IsLapSelected() || recordedOutline_) && HasOutline() && index == 0)
        SplitLaps();
    if (!HasOutline())
        UpdateExtentFromGate(position_, false);
    RunChecks();
    modified_ = 1;
    return 0;
}

// Returns the number of gates left. Index 0 cannot be deleted, and a refused call returns the
// unchanged count, so callers detect success by comparing counts. Later gates move down by one,
// and their names, which depend on the index, change with them.
uint64_t CAttributiPista::DeleteGate(uint64_t index)
{
    if (index == 0 || index >= gates_.size())
        return gates_.size();
    gates_.erase(gates_.begin() + static_cast<std::ptrdiff_t>(index));
    modified_ = 1;
    RunChecks();
    return gates_.size();
}

void CAttributiPista::SetOpenCircuit(bool open)
{
    openCircuit_ = open ? 1 : 0;
    if (open)
    {
        // An open circuit keeps its finish at index 1, so an unplaced gate is added to hold that
        // slot.
        if (gates_.size() < 2)
            gates_.push_back(SLatLon());
    }
    else if (gates_.size() >= 2)
    {
        bool laterPlaced = false;
        for (size_t i = 1; i < gates_.size(); ++i)
            laterPlaced = laterPlaced || IsPlaced(gates_[i]);
        // Only the last gate goes, and only if no gate after the first is placed. If one is placed
        // the list stays, and the former finish is then named as Split 1.
        if (!laterPlaced)
            gates_.pop_back();
    }
    modified_ = 1;
}

void CAttributiPista::GetGateLines(std::vector<SSegment>& out)
{
    out.clear();
    if (gates_.empty())
        return;
    const double width = GetTrackWidth();
    for (const SLatLon& g : gates_)
    {
        SPto point;
        ProjectLatLonToLocal(origin_, g, point);
        SSegment segment;
        FindRouteCrossingSegment(segment, localOutline_, point, 0);
        // A gate with no usable crossing segment gets no line, so out may be shorter than gates_
        // and its indexes need not match gate indexes.
        if (!segment.IsNonDegenerate())
            continue;
        SSegment line;
        SSegment::MakePerpendicularGate(segment, width, line);
        out.push_back(line);
    }
}

// Finds the segment of the selected lap range nearest to the position and returns a line from the
// projected point to that segment's end, which gives the direction of travel. Segments the point
// does not project into are skipped; if that leaves none, out is untouched and the result is
// false.
bool CAttributiPista::GateLineAt(const SLatLon& position, SSegment& out) const
{
    const uint64_t start = LapStartIndex();
    const uint64_t end = LapEndIndex();
    const size_t n = localOutline_.size();
    SPto point;
    ProjectLatLonToLocal(origin_, position, point);
    double best = DBL_MAX;
    for (uint64_t k = start; k < end && k + 1 < n; ++k)
    {
        const SSegment segment(localOutline_[k], localOutline_[k + 1]);
        if (!segment.ProjectsInside(point))
            continue;
        const double d = segment.SquaredDistanceToLine(point);
        if (d >= best)
            continue;
        best = d;
        out = SSegment(segment.ProjectPoint(point), localOutline_[k + 1]);
        // At the closing point of a closed outline the direction continues into its first segment.
        if (out.GetLength() < 0.1 && k + 2 >= n && n >= 2)
            out.SetEnd(localOutline_[1]);
    }
    // The distance is squared, so the limit is 15 units. When the nearest segment is farther away,
    // out has already been written, so use it only on true.
    return best <= 225.0;
}

bool CAttributiPista::GateLineAtPoint(SLatLon position, SSegment& out) const { return GateLineAt(position, out); }

SSegment& CAttributiPista::MakeGateAt(SSegment& out, const SPto& point, double width) const
{
    out = SSegment(localOutline_, point, width, 0);
    return out;
}

// Returns a reference to the cached list; a later call with another count or outline replaces its
// contents, so copy it to keep it.
const std::vector<SSegment>& CAttributiPista::GetAnchorGates(uint64_t count)
{
    const double width = GetTrackWidth();
    // Rebuilt for another outline too, not only for another count, so the lines match the outline.
    if (anchorGates_.size() != count || !SameRoute(anchorGatesOutline_, localOutline_))
    {
        IGeometryUtilities::BuildGatesFromAnchors(localOutline_, count, width, anchorGates_);
        anchorGatesOutline_ = localOutline_;
    }
    return anchorGates_;
}

void CAttributiPista::GetAnchorGatePoints(uint64_t count, std::vector<std::vector<SLatLon>>& out)
{
    const std::vector<SSegment>& lines = GetAnchorGates(count);
    out.clear();
    for (const SSegment& line : lines)
    {
        std::vector<SLatLon> ends(2);
        UnprojectLocalPoint(origin_, line.start, ends[0]);
        UnprojectLocalPoint(origin_, line.end, ends[1]);
        out.push_back(std::move(ends));
    }
}

// Looks for a place where the outline passes again in about the same direction, by testing its
// segments against crossing lines set up at three probes. Returns false, with out unplaced, when
// there is none.
bool CAttributiPista::FindStartCandidate(SLatLon& out) const
{
    out = SLatLon();
    const size_t n = localOutline_.size();
    if (n < 2)
        return false;
    // Probes sit at about a quarter, half and three quarters: 101 points give indexes 25, 50 and
    // 75. Rounding down keeps k + 1 inside the outline, even for two points, where the three
    // probes coincide.
    const size_t q = (n - 1) / 4;
    struct Probe
    {
        SSegment along;
        SSegment across;
    };
    std::vector<Probe> probes;
    for (size_t k : {q, 2 * q, 3 * q})
    {
        const SSegment along(localOutline_[k], localOutline_[k + 1]);
        probes.push_back({along, along.MidpointGate(16.0)});
    }
    for (size_t i = 1; i + 1 < n && i < outline_.size(); ++i)
    {
        const SSegment t(localOutline_[i], localOutline_[i + 1]);
        for (const Probe& p : probes)
        {
            // A probe's own segment is excluded, since it would match itself. Both intersection
            // tests must hold, and the angle limit rejects crossings and passes in the opposite
            // direction.
            if (t.Differs(p.along) && t.IntersectsSegment(p.across) && p.across.IntersectsSegment(t) &&
                std::fabs(t.AngleTo(p.along)) < 15.0)
            {
                out = outline_[i];
                // This leaves only the loop over probes. The outer loop goes on, so a later match
                // overwrites out and the last matching point wins.
                break;
            }
        }
    }
    return IsPlaced(out);
}
