#pragma once
// The outline of a track: its points in degrees and the same points in a local plane in metres
// around an origin, the extents of both, whether the circuit is open, the current position on the
// outline, the plot angle and the outline fitted into a screen rectangle.
#include "kel-lib-funzioni/src/geodesy.h"
#include "kel-lib-util-func/src/geometry/geometry-utilities/geometry-types.h"
#include "kel-lib-util-func/src/geometry/geometry-utilities/projection.h"

#include <cstdint>
#include <string>
#include <vector>

struct STrackPlotLabel
{
    std::wstring text;
    SWeightedPto position;
};

// A track fitted into a screen rectangle: one plot point per outline point (x and y only), one
// label per placed gate, the current position and the extent of the plot points.
struct STrackPlot
{
    std::vector<SWeightedPto> points;
    std::vector<STrackPlotLabel> labels;
    std::wstring text; // the caller's
    double positionX = 0.0;
    double positionY = 0.0;
    uint64_t reserved1 = 0; // the caller's
    uint64_t reserved2 = 0; // the caller's
    double minX = 0.0;
    double maxX = 0.0;
    double minY = 0.0;
    double maxY = 0.0;
};

// Gate labels that are not translated: "SF" or "S", "F" and split numbers.
std::wstring GateShortLabel(bool openCircuit, uint64_t index);

class CTrackOutline
{
public:
    // (0, 0) marks a gate that is not placed.
    static bool IsPlaced(const SLatLon& gate) { return gate.latitude != 0 || gate.longitude != 0; }

    bool HasOutline() const { return outline_.size() >= 3; }
    void GetLocalOutlineCopy(std::vector<SPto>& out) const;
    double MinDistanceToOutline(const SLatLon& position) const;
    void GetCurrentPosition(double& latitude, double& longitude) const;
    // Whether the angle changed.
    bool SetPlotAngle(float angle);
    float RotatePlot(bool counterClockwise);
    // The gates are labelled in the plot where they are placed.
    void MapToPlot(int32_t top, int32_t bottom, int32_t left, int32_t right, const std::vector<SLatLon>& gates,
                   STrackPlot& plot) const;

    // Cumulative distances along the plane outline scaled to `length`.
    const std::vector<double>& GetRouteDistances(float length);
    double RouteDistanceOf(const SPto& point, float length);
    SPto& PointAtDistance(SPto& out, double distance, float length);

protected:
    // No outline around no origin, a closed circuit and the given extent in degrees.
    void ResetOutline(double minLatitude, double minLongitude, double maxLatitude, double maxLongitude);
    static bool SameRoute(const Route& a, const Route& b);
    void RecomputeLocalExtent();
    // The outline's points projected around the origin, the outline itself rebuilt from them.
    void RebuildOutlineFromLocal();

    std::vector<SLatLon> outline_;
    Route localOutline_;
    SLatLon origin_;
    double minLatitude_ = 1000.0;
    double maxLatitude_ = -1000.0;
    double minLongitude_ = 1000.0;
    double maxLongitude_ = -1000.0;
    double localMinX_ = 0.0;
    double localMinY_ = 0.0;
    double localMaxX_ = 0.0;
    double localMaxY_ = 0.0;
    uint8_t openCircuit_ = 0;
    SLatLon position_;
    SPto localPosition_;
    float plotAngle_ = 0.0f;

private:
    std::vector<double> routeDistances_;
    // The outline and length the cumulative distances were built for.
    Route routeDistancesOutline_;
    float routeDistancesLength_ = 0.0f;
};
