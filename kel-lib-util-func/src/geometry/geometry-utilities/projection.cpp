/*
 * Converts between latitude/longitude and plane coordinates around a reference point. The list
 * functions share two templates, one for each direction, which set the projection up once per call
 * and apply it to each point in order. Single points go straight to the library functions instead.
 */
#include "kel-lib-util-func/src/geometry/geometry-utilities/projection.h"

namespace
{
SLocalProjection Prepare(const SLatLon& reference)
{
    SLocalProjection p;
    InitLocalProjection(reference.latitude, reference.longitude, &p);
    return p;
}

// The member pointers name the latitude and longitude fields, letting one loop serve record types
// that call them differently.
template <class LatLon>
void Forward(const SLatLon& reference, const std::vector<LatLon>& points, std::vector<SPto>& out, double LatLon::*lat,
             double LatLon::*lon)
{
    const SLocalProjection p = Prepare(reference);
    // Earlier contents are dropped, so an empty input leaves an empty result, and each output
    // index matches its input index.
    out.clear();
    out.reserve(points.size());
    for (const LatLon& q : points)
    {
        SPto local;
        p.ToLocal(q.*lat, q.*lon, local.x, local.y);
        out.push_back(local);
    }
}

template <class LatLon>
void Back(const SLatLon& reference, const std::vector<SPto>& points, std::vector<LatLon>& out, double LatLon::*lat,
          double LatLon::*lon)
{
    // Must come before out is cleared, because reference may be an element of out.
    const SLocalProjection p = Prepare(reference);
    out.clear();
    out.reserve(points.size());
    for (const SPto& q : points)
    {
        // Value-initialised so that fields the projection does not write hold no leftover data.
        LatLon g{};
        p.ToLatLon(q.x, q.y, g.*lat, g.*lon);
        out.push_back(g);
    }
}
} // namespace

void ProjectLatLonToLocal(const SLatLon& reference, const SLatLon& point, SPto& out)
{
    LatLonToLocalXY(point.latitude, point.longitude, reference.latitude, reference.longitude, out.x, out.y);
}

void ProjectLatLonsToLocal(const SLatLon& reference, const std::vector<SLatLon>& points, std::vector<SPto>& out)
{
    Forward(reference, points, out, &SLatLon::latitude, &SLatLon::longitude);
}

void ProjectPointRecordsToLocal(const SLatLon& reference, const std::vector<SLatLonPoint>& points,
                                std::vector<SPto>& out)
{
    Forward(reference, points, out, &SLatLonPoint::lat, &SLatLonPoint::lon);
}

void UnprojectLocalToLatLons(const SLatLon& reference, const std::vector<SPto>& points, std::vector<SLatLon>& out)
{
    Back(reference, points, out, &SLatLon::latitude, &SLatLon::longitude);
}

void UnprojectLocalToPointRecords(const SLatLon& reference, const std::vector<SPto>& points,
                                  std::vector<SLatLonPoint>& out)
{
    Back(reference, points, out, &SLatLonPoint::lat, &SLatLonPoint::lon);
}

void UnprojectLocalPoint(const SLatLon& reference, const SPto& point, SLatLon& out)
{
    LocalXYToLatLon(point.x, point.y, reference.latitude, reference.longitude, out.latitude, out.longitude);
}
