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
    const std::vector<SLatLon>& GetOutline() const { return outline_; }
    const Route& GetLocalOutline() const { return localOutline_; }
    const SLatLon& GetOrigin() const { return origin_; }
    const double& GetMinLatitude() const { return minLatitude_; }
    const double& GetMaxLatitude() const { return maxLatitude_; }
    const double& GetMinLongitude() const { return minLongitude_; }
    const double& GetMaxLongitude() const { return maxLongitude_; }
    bool IsOpenCircuit() const { return openCircuit_ != 0; }
    bool IsRecorded() const { return recorded_ != 0; }
    const SLatLon& GetPosition() const { return position_; }
    float GetPlotAngle() const { return plotAngle_; }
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

    // No outline around no origin, a closed circuit and the given extent in degrees.
    void ResetOutline(double minLatitude, double minLongitude, double maxLatitude, double maxLongitude);
    void Clear();
    // Both forms of the outline at once, the same points; the extents are left as they are.
    void Assign(std::vector<SLatLon> outline, Route local);
    // The outline in degrees, projected around the origin into the plane outline and its extent.
    void AssignDegrees(std::vector<SLatLon> outline);
    // The plane points become the outline, with their extent; the outline in degrees is rebuilt
    // from them.
    void AssignLocal(Route local);
    // The driving direction turned round.
    void Reverse();
    void SetOrigin(const SLatLon& origin) { origin_ = origin; }
    // The extent in degrees, with the origin at its centre.
    void SetExtentAndCentre(double minLatitude, double maxLatitude, double minLongitude, double maxLongitude);
    // The extent in degrees alone: the tests' way in, around an origin of their own.
    void SetExtent(double minLatitude, double maxLatitude, double minLongitude, double maxLongitude);
    // The plane extent of the given points; what is taken without an outline.
    void SetLocalExtentOf(const std::vector<SLatLon>& points);
    void SetOpen(bool open) { openCircuit_ = open ? 1 : 0; }
    // A recorded outline runs several laps and is split at the gates.
    void SetRecorded(bool recorded) { recorded_ = recorded ? 1 : 0; }
    // The current position in degrees alone; its plane point stays.
    void SetPosition(const SLatLon& position) { position_ = position; }
    void SetPosition(const SLatLon& position, const SPto& local);
    // The current position and its plane point projected around the origin.
    void MovePosition(const SLatLon& position);

    static bool SameRoute(const Route& a, const Route& b);

private:
    void RecomputeLocalExtent();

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
    uint8_t recorded_ = 0;
    SLatLon position_;
    SPto localPosition_;
    float plotAngle_ = 0.0f;

    std::vector<double> routeDistances_;
    // The outline and length the cumulative distances were built for.
    Route routeDistancesOutline_;
    float routeDistancesLength_ = 0.0f;
};
