#pragma once
// A track attributes object whose outline, flags and file the tests set directly, so that the
// gates, checks and laps are tested on outlines drawn in plane metres, without a loader.
#include "kel-lib-funzioni/src/geodesy.h"
#include "kel-lib-tkk/src/tkk/attributi-pista/attributi-pista.h"
#include "kel-lib-tkk/src/tkk/file-tkk/file-tkk.h"

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

namespace attributitest
{
inline const SLatLon kCentre{45.0, 9.0};

class Probe : public CAttributiPista
{
public:
    explicit Probe(bool metric = true, const std::wstring& name = L"") : CAttributiPista(metric, L"", name) {}

    // The plane points become the projected outline exactly, around the centre; the outline and
    // the extents follow from them.
    void Install(const Route& local, bool open = false, bool recorded = false, const SLatLon& centre = kCentre)
    {
        laps_.ClearOutline();
        outline_.SetOrigin(centre);
        outline_.AssignLocal(local);
        double minLatitude = 1000, minLongitude = 1000, maxLatitude = -1000, maxLongitude = -1000;
        for (const SLatLon& p : outline_.GetOutline())
        {
            minLatitude = std::min(minLatitude, p.latitude);
            maxLatitude = std::max(maxLatitude, p.latitude);
            minLongitude = std::min(minLongitude, p.longitude);
            maxLongitude = std::max(maxLongitude, p.longitude);
        }
        outline_.SetExtent(minLatitude, maxLatitude, minLongitude, maxLongitude);
        outline_.SetOpen(open);
        outline_.SetRecorded(recorded);
    }
    SLatLon At(double x, double y) const
    {
        SLatLon p;
        LocalXYToLatLon(x, y, GetOrigin().latitude, GetOrigin().longitude, p.latitude, p.longitude);
        return p;
    }
    SPto Local(const SLatLon& p) const
    {
        SPto q;
        LatLonToLocalXY(p.latitude, p.longitude, GetOrigin().latitude, GetOrigin().longitude, q.x, q.y);
        return q;
    }
    void SetGates(const std::vector<SLatLon>& gates) { gates_.SetGates(gates); }
    void SetLength(float metres) { identity_.SetTrackLength(metres); }
    void SetOriginal(bool original) { identity_.SetOriginalTrack(original); }
    void SetBoundaries(const std::vector<uint64_t>& boundaries, uint64_t selected)
    {
        laps_.SetBoundaries(boundaries, selected);
    }
    // A new file of its own whose route is the given points, attached as a loader would.
    CFileTkk* AttachFileWithRoute(const std::vector<SLatLon>& points)
    {
        CFileTkk& file =
            file_.Attach(std::unique_ptr<CFileTkk>(static_cast<CFileTkk*>(IFileTkk::createMe(0, 0, true))));
        std::vector<SRoutePoint> route(points.size());
        for (size_t i = 0; i < points.size(); ++i)
        {
            route[i].Set<int32_t, SRoutePoint::kLatitude>(static_cast<int32_t>(std::lround(points[i].latitude * 1e7)));
            route[i].Set<int32_t, SRoutePoint::kLongitude>(
                static_cast<int32_t>(std::lround(points[i].longitude * 1e7)));
            route[i].Set<int32_t, SRoutePoint::kAltitude>(static_cast<int32_t>(1000 * (i + 1)));
        }
        file.SetTagDatiPuntiTracciato(route);
        return &file;
    }
};

// A rectangle of w x h metres centred on the origin, run counter-clockwise from its bottom-left
// corner `laps` times, with a point every `step` metres; closed at the end. Each lap runs `drift`
// metres further up and right than the one before, as recorded laps never run on the same line.
inline Route RectangleLaps(double w, double h, int laps, double step, double drift = 0)
{
    Route r;
    const SPto corners[] = {SPto(-w / 2, -h / 2), SPto(w / 2, -h / 2), SPto(w / 2, h / 2), SPto(-w / 2, h / 2)};
    for (int lap = 0; lap < laps; ++lap)
        for (int side = 0; side < 4; ++side)
        {
            const SPto& a = corners[side];
            const SPto& b = corners[(side + 1) % 4];
            const double length = a.DistanceTo(b);
            const int n = static_cast<int>(std::ceil(length / step));
            for (int k = 0; k < n; ++k)
                r.emplace_back(a.x + (b.x - a.x) * k / n + lap * drift, a.y + (b.y - a.y) * k / n + lap * drift);
        }
    r.push_back(corners[0]);
    return r;
}
} // namespace attributitest
