#pragma once
// Latitude and longitude (degrees) to plane metres around a reference point and back, through the
// flat-earth projection of the geodesy: x east, y north.
#include "kel-lib-funzioni/src/geodesy.h"
#include "kel-lib-util-func/src/geometry/geometry-utilities/geometry-types.h"

#include <vector>

// The point record of track outlines; z is not projected and comes back 0.
struct SLatLonPoint
{
    double lat = 0.0;
    double lon = 0.0;
    double z = 0.0;
};

void ProjectLatLonToLocal(const SLatLon& reference, const SLatLon& point, SPto& out);
void ProjectLatLonsToLocal(const SLatLon& reference, const std::vector<SLatLon>& points, std::vector<SPto>& out);
void ProjectPointRecordsToLocal(const SLatLon& reference, const std::vector<SLatLonPoint>& points,
                                std::vector<SPto>& out);
void UnprojectLocalToLatLons(const SLatLon& reference, const std::vector<SPto>& points, std::vector<SLatLon>& out);
void UnprojectLocalToPointRecords(const SLatLon& reference, const std::vector<SPto>& points,
                                  std::vector<SLatLonPoint>& out);
void UnprojectLocalPoint(const SLatLon& reference, const SPto& point, SLatLon& out);
