#pragma once
// Plane geometry values: points, weighted points and directed segments that cache what they
// derive. Coordinates in metres with y north (up); headings in radians counter-clockwise from +x.
#include <cstdint>
#include <limits>
#include <vector>

constexpr double kGeoRadToDeg = 57.29577951308232;
constexpr double kGeoHalfPi = 1.5707963267948966;

struct SPto
{
    double x = 0.0;
    double y = 0.0;

    SPto() = default;
    SPto(double x, double y) : x(x), y(y) {}
    SPto(const SPto&) = default;
    SPto& operator=(const SPto&) = default;
    virtual ~SPto() = default;

    double GetX() const { return x; }
    double GetY() const { return y; }
    void SetY(double value) { y = value; }
    // Plain comparisons: NaN differs from everything.
    bool Equals(const SPto& p) const { return x == p.x && y == p.y; }
    bool Differs(const SPto& p) const { return !Equals(p); }
    double DistanceTo(const SPto& p) const;
    double SquaredDistanceTo(const SPto& p) const;
    double DistanceX(const SPto& p) const;
    double DistanceY(const SPto& p) const;
    // Half away from zero, saturated to the int32 range; NaN gives 0.
    int32_t RoundX() const;
    int32_t RoundY() const;
    void SwapXY();

    // Running extents: a value replaces the running one only when strictly beyond it.
    void UpdateMax(double& maxX, double& maxY) const;
    void UpdateMin(double& minX, double& minY) const;
    void UpdateMaxX(double& maxX) const;
    void UpdateMinX(double& minX) const;
    void UpdateMaxY(double& maxY) const;
    void UpdateMinY(double& minY) const;
};

using Route = std::vector<SPto>;

struct SWeightedPto : SPto
{
    double w1 = 0.0;
    double w2 = 0.0;

    SWeightedPto() = default;
    SWeightedPto(double x, double y, double w1, double w2) : SPto(x, y), w1(w1), w2(w2) {}
    SWeightedPto(const SWeightedPto&) = default;
    SWeightedPto& operator=(const SWeightedPto&) = default;
    ~SWeightedPto() override = default;

    void SetW2(double value) { w2 = value; }
};

// A directed segment. The seven cache fields are NaN while unknown and filled on first use; every
// operation that moves an end point clears them. Code that writes start or end directly calls
// ClearCache in the same step.
struct SSegment
{
    static constexpr double kUnknown = std::numeric_limits<double>::quiet_NaN();

    SPto start;
    SPto end;
    mutable double length = kUnknown;
    mutable double heading = kUnknown;
    mutable double slope = kUnknown;
    mutable double intercept = kUnknown;
    mutable double A = kUnknown; // start.y - end.y
    mutable double B = kUnknown; // end.x - start.x
    mutable double C = kUnknown; // start.x * end.y - end.x * start.y

    SSegment() = default;
    SSegment(const SPto& s, const SPto& e) : start(s), end(e) {}
    // The gate of the given width across the route at the point's nearest route position, from
    // the route's right to its left; the zero segment when the point finds no route position.
    SSegment(const Route& route, const SPto& point, double width, uint64_t startIndex);

    void SetStart(const SPto& p);
    void SetEnd(const SPto& p);
    void SetEnds(const SPto& s, const SPto& e);
    void ClearCache();
    void Reverse();
    void SwapXY();
    SSegment Translated(double dx, double dy) const;

    bool Equals(const SSegment& s) const { return start.Equals(s.start) && end.Equals(s.end); }
    bool Differs(const SSegment& s) const { return !Equals(s); }
    bool IsDegenerate() const { return start.Equals(end); }
    bool IsNonDegenerate() const { return !IsDegenerate(); }

    double GetDx() const { return end.x - start.x; }
    double GetDy() const { return end.y - start.y; }
    double GetLength() const;
    double GetSquaredLength() const;
    double GetAngle() const;
    double GetAngleDeg() const;
    // other's heading minus this one, wrapped once into [-pi, pi]; degrees / radians.
    double AngleTo(const SSegment& other) const;
    double AngleToRad(const SSegment& other) const;
    double DirectionDot(const SSegment& other) const;
    // dy/dx; a vertical segment gives +DBL_MAX or -DBL_MAX by its direction, a degenerate one 0.
    double GetSlope() const;
    double GetIntercept() const;
    double GetPerpendicularSlope() const;
    void ComputeLineCoefficients() const;
    double SquaredDistanceToLine(const SPto& p) const;
    double DistanceToLine(const SPto& p) const;
    bool ProjectsInside(const SPto& p) const;
    SPto ProjectPoint(const SPto& p) const;
    SSegment PerpendicularFromPoint(const SPto& p) const;
    SSegment UnitNormalAt(const SPto& p) const;
    SSegment UnitDirection() const;
    void SetLength(double len);
    // t outside [0, 1] counts as 0.5.
    SPto PointAtFraction(double t) const;
    SPto Midpoint() const;
    SPto IntersectionPoint(const SSegment& other) const;
    bool IntersectsSegment(const SSegment& other) const;
    bool ContainsPoint(const SPto& p) const;
    SSegment MidpointNormal(double x, bool left) const;
    SSegment MidpointGate(double x) const;
    SSegment BisectorGate(const SSegment& next, double x) const;

    void UpdateMax(double& maxX, double& maxY) const;
    void UpdateMin(double& minX, double& minY) const;
    void UpdateMaxX(double& maxX) const;
    void UpdateMinX(double& minX) const;
    void UpdateMaxY(double& maxY) const;
    void UpdateMinY(double& minY) const;

    // Gates and route matching.
    // The gate of width w centred on s.start, across s from its right to its left.
    static void MakePerpendicularGate(const SSegment& s, double w, SSegment& gate);
    // s crosses the gate on both segments, the gate 50 to 130 degrees counter-clockwise from s.
    static bool CrossesGate(const SSegment& s, const SSegment& gate, SPto& out);
    // Places the start of r on s1 (or its joint with s2) when near and r runs along s1.
    static bool ClassifyPointAgainst(const SSegment& s1, const SSegment& s2, const SSegment& r, SPto& out);
    // Places q on s1 (or its joint with s2) within 15 m; squaredDistance is what was used.
    static bool SnapPointToRoute(const SSegment& s1, const SSegment& s2, const SPto& q, SPto& out,
                                 double& squaredDistance);
};

struct SWeightedSegment : SSegment
{
    SWeightedPto weightedStart;
    SWeightedPto weightedEnd;

    void SetStart(const SWeightedPto& wp);
    void SetEnd(const SWeightedPto& wp);
    SWeightedPto WeightedMidpoint() const;
    SSegment MidpointNormal(double x, bool left) const;
    SWeightedPto ProjectWeighted(const SPto& p) const;
};
