/*
 * Keeps a track outline twice, in degrees and as local metres around an origin, and maps it to a
 * plot. The origin links the two forms, so it has to be set before points are assigned and
 * projected. Extents are stored apart from the points: some assignments recompute them, others
 * leave that to the caller. Distances along the route are built on demand and kept until the local
 * outline or the track length changes.
 */
#include "kel-lib-tkk/src/tkk/attributi-pista/track-outline.h"

#include "kel-lib-util-func/src/geometry/geometry-utilities/route-distances.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <limits>
#include <utility>

// An open circuit uses up two indices for start and finish, so its numbering lags by one: index 2
// is "1" there, but "2" on a closed circuit.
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

void CTrackOutline::GetLocalOutlineCopy(std::vector<SPto>& out) const
{
    out.resize(localOutline_.size());
    for (size_t i = 0; i < localOutline_.size(); ++i)
        out[i] = SPto(localOutline_[i].x, localOutline_[i].y);
}

// Minima come first here, while SetExtent takes both latitudes and then both longitudes; all are
// doubles, so a mixed-up order still compiles. The current position and the plot angle are kept.
void CTrackOutline::ResetOutline(double minLatitude, double minLongitude, double maxLatitude, double maxLongitude)
{
    openCircuit_ = 0;
    localMinX_ = localMinY_ = localMaxX_ = localMaxY_ = 0.0;
    minLatitude_ = minLatitude;
    minLongitude_ = minLongitude;
    maxLatitude_ = maxLatitude;
    maxLongitude_ = maxLongitude;
    outline_.clear();
    localOutline_.clear();
    origin_ = SLatLon();
}

void CTrackOutline::RecomputeLocalExtent()
{
    localMinX_ = localMinY_ = localMaxX_ = localMaxY_ = 0.0;
    if (localOutline_.empty())
        return;
    // Starting from a real point keeps (0, 0) out of the box when the outline lies wholly to one
    // side of the origin.
    localMinX_ = localMaxX_ = localOutline_.front().x;
    localMinY_ = localMaxY_ = localOutline_.front().y;
    for (const SPto& p : localOutline_)
    {
        localMinX_ = std::min(localMinX_, p.x);
        localMaxX_ = std::max(localMaxX_, p.x);
        localMinY_ = std::min(localMinY_, p.y);
        localMaxY_ = std::max(localMaxY_, p.y);
    }
}

// Order counts: the same points reversed are another route, as their distances from the start
// differ.
bool CTrackOutline::SameRoute(const Route& a, const Route& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].Differs(b[i]))
            return false;
    return true;
}

// Extents, origin and circuit kind stay as they are.
void CTrackOutline::Clear()
{
    outline_.clear();
    localOutline_.clear();
}

// Takes both forms as given, without projecting or measuring. The caller must pass lists that
// match point by point, and extents that still hold.
void CTrackOutline::Assign(std::vector<SLatLon> outline, Route local)
{
    outline_ = std::move(outline);
    localOutline_ = std::move(local);
}

void CTrackOutline::AssignDegrees(std::vector<SLatLon> outline)
{
    outline_ = std::move(outline);
    // Uses the origin as it is now, so a new centre must be set before this call.
    ProjectLatLonsToLocal(origin_, outline_, localOutline_);
    RecomputeLocalExtent();
}

void CTrackOutline::AssignLocal(Route local)
{
    localOutline_ = std::move(local);
    UnprojectLocalToLatLons(origin_, localOutline_, outline_);
    RecomputeLocalExtent();
}

// Both lists turn together to keep their indices paired. The extents still hold, but an index b
// kept elsewhere now belongs to the point that was at n - 1 - b.
void CTrackOutline::Reverse()
{
    std::reverse(outline_.begin(), outline_.end());
    std::reverse(localOutline_.begin(), localOutline_.end());
}

void CTrackOutline::SetExtent(double minLatitude, double maxLatitude, double minLongitude, double maxLongitude)
{
    minLatitude_ = minLatitude;
    maxLatitude_ = maxLatitude;
    minLongitude_ = minLongitude;
    maxLongitude_ = maxLongitude;
}

void CTrackOutline::SetExtentAndCentre(double minLatitude, double maxLatitude, double minLongitude, double maxLongitude)
{
    SetExtent(minLatitude, maxLatitude, minLongitude, maxLongitude);
    // Latitudes 45.0 and 45.2 give a centre of 45.1. Local points and the local position are not
    // projected again here, so they still refer to the previous origin until they are next set.
    origin_ = SLatLon{(minLatitude + maxLatitude) / 2, (minLongitude + maxLongitude) / 2};
}

void CTrackOutline::SetLocalExtentOf(const std::vector<SLatLon>& points)
{
    // The box starts inside out so that the first point sets all four sides; without points it
    // stays that way. The maxima need the negated max(), because min() of a double is its smallest
    // positive normal value.
    localMinX_ = localMinY_ = std::numeric_limits<double>::max();
    localMaxX_ = localMaxY_ = -std::numeric_limits<double>::max();
    for (const SLatLon& p : points)
    {
        double x = 0, y = 0;
        LatLonToLocalXY(p.latitude, p.longitude, origin_.latitude, origin_.longitude, x, y);
        localMinX_ = std::min(localMinX_, x);
        localMinY_ = std::min(localMinY_, y);
        localMaxX_ = std::max(localMaxX_, x);
        localMaxY_ = std::max(localMaxY_, y);
    }
}

// Stores the pair unchecked, for a caller that already has both forms; MovePosition works out the
// local one itself.
void CTrackOutline::SetPosition(const SLatLon& position, const SPto& local)
{
    position_ = position;
    localPosition_ = local;
}

void CTrackOutline::MovePosition(const SLatLon& position)
{
    position_ = position;
    LatLonToLocalXY(position_.latitude, position_.longitude, origin_.latitude, origin_.longitude, localPosition_.x,
                    localPosition_.y);
}

// Measures against the whole outline whatever lap is selected. Where the point projects into no
// segment the result is the root of DBL_MAX, a huge number and not an error code.
double CTrackOutline::MinDistanceToOutline(const SLatLon& position) const
{
    SPto point;
    LatLonToLocalXY(position.latitude, position.longitude, origin_.latitude, origin_.longitude, point.x, point.y);
    double best = DBL_MAX;
    const size_t n = localOutline_.size();
    // The last segment is left out: on a recorded outline it is where the recording stopped.
    for (size_t k = 0; k + 2 < n; ++k)
    {
        const SSegment segment(localOutline_[k], localOutline_[k + 1]);
        if (segment.ProjectsInside(point))
            best = std::min(best, segment.SquaredDistanceToLine(point));
    }
    return std::sqrt(best);
}

void CTrackOutline::GetCurrentPosition(double& latitude, double& longitude) const
{
    latitude = position_.latitude;
    longitude = position_.longitude;
}

bool CTrackOutline::SetPlotAngle(float angle)
{
    // An exact comparison, so false means that nothing at all has changed.
    if (angle == plotAngle_)
        return false;
    plotAngle_ = angle;
    return true;
}

float CTrackOutline::RotatePlot(bool counterClockwise)
{
    // The angle is not wrapped: a step up from 355 gives 360, not 0.
    plotAngle_ += counterClockwise ? 5.0f : -5.0f;
    return plotAngle_;
}

// The returned list is the cache itself, so its contents change with the next rebuild. Keeping a
// copy of the outline lets a change made by any method be noticed, at the cost of comparing the
// points on each call.
const std::vector<double>& CTrackOutline::GetRouteDistances(float length)
{
    // Built again whenever the outline or the length differs from the ones it was built for.
    if (routeDistances_.empty() || routeDistancesLength_ != length || !SameRoute(routeDistancesOutline_, localOutline_))
    {
        try
        {
            ComputeRouteDistances(localOutline_, length, routeDistances_);
            routeDistancesOutline_ = localOutline_;
            routeDistancesLength_ = length;
        }
        catch (...)
        {
            // An empty list marks the cache as not built, so a failure reaches the caller as no
            // distances and the next call tries again.
            routeDistances_.clear();
            routeDistancesOutline_.clear();
        }
    }
    return routeDistances_;
}

double CTrackOutline::RouteDistanceOf(const SPto& point, float length)
{
    // Refreshes the list first, since the lookup needs distances that belong to the present
    // outline and length.
    GetRouteDistances(length);
    return RouteDistanceOfPoint(localOutline_, routeDistances_, point);
}

SPto& CTrackOutline::PointAtDistance(SPto& out, double distance, float length)
{
    GetRouteDistances(length);
    out = PointAtRouteDistance(localOutline_, routeDistances_, distance);
    return out;
}

void CTrackOutline::MapToPlot(int32_t top, int32_t bottom, int32_t left, int32_t right,
                              const std::vector<SLatLon>& gates, STrackPlot& plot) const
{
    plot.points.resize(outline_.size());
    plot.labels.clear();
    if (plot.points.size() < 2)
        return;
    const double width = static_cast<double>(right) - left;
    const double height = static_cast<double>(bottom) - top;
    const double sx = width / (localMaxX_ - localMinX_);
    const double sy = height / (localMaxY_ - localMinY_);
    // The smaller scale fits both directions and keeps the shape. A 50 by 50 extent in a 200 by
    // 100 plot gives 4 and 2, so the scale is 2 and marginX is (200 - 100) / 2 = 50.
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
        // Local y grows upwards and plot y downwards, so y is measured up from the bottom edge.
        return SPto(left + (p.x - localMinX_) * scale + marginX, bottom - (p.y - localMinY_) * scale - marginY);
    };

    // These starting values suit plot coordinates between 0 and 100000.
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
    for (const SLatLon& g : gates)
    {
        if (!IsPlaced(g))
            continue;
        SPto q;
        ProjectLatLonToLocal(origin_, g, q);
        const SPto m = map(q);
        STrackPlotLabel l;
        // The number advances only for placed gates: on a closed circuit with the second of three
        // unplaced, the labels are SF and 1.
        l.text = GateShortLabel(openCircuit_ != 0, label++);
        l.position.x = m.x;
        l.position.y = m.y;
        plot.labels.push_back(std::move(l));
    }
    // Mapped like the outline but not cut to the plot, so a position off the track can fall
    // outside the rectangle.
    const SPto current = map(localPosition_);
    plot.positionX = current.x;
    plot.positionY = current.y;
}
