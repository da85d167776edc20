/*
 * Works out lengths, headings, slopes, projections, crossings and gate segments from pairs of
 * plane points. Getters such as GetLength and GetSlope compute a value on first use and keep it in
 * mutable fields where NaN means not yet known, and the projection and distance methods build on
 * those getters. The methods that move an end point therefore finish by clearing the cache, since
 * a stale slope or coefficient would silently spoil later results. The weighted segment keeps a
 * second copy of its ends with two weights each and interpolates these along the plain geometry.
 */
#include "kel-lib-util-func/src/geometry/geometry-utilities/geometry-types.h"

#include "kel-lib-funzioni/src/sample-decoders-internal.h"

#include <cfloat>
#include <cmath>
#include <utility>

namespace
{
constexpr double kPi = 3.141592653589793;

bool IsKnown(double v) { return !std::isnan(v); }

// The half is added away from zero, so 2.5 becomes 3.0 and -2.5 becomes -3.0 before the conversion
// to an integer.
int32_t RoundHalfAway(double v) { return sample_internal::SaturateToInt32(v < 0 ? v - 0.5 : v + 0.5); }

void RaiseTo(double v, double& running)
{
    // A NaN coordinate fails the comparison and leaves the extent alone, but an extent that starts
    // as NaN is never replaced, so callers must seed it with a number.
    if (v > running)
        running = v;
}

void LowerTo(double v, double& running)
{
    if (v < running)
        running = v;
}

// One turn is enough because the difference of two atan2 results stays within two pi. From 170 to
// -170 degrees the raw difference is -340, which wraps to +20.
double WrapAngle(double a)
{
    if (a > kPi)
        return a - 2.0 * kPi;
    if (a < -kPi)
        return a + 2.0 * kPi;
    return a;
}
} // namespace

// ---- SPto

double SPto::DistanceTo(const SPto& p) const { return std::sqrt(SquaredDistanceTo(p)); }

double SPto::SquaredDistanceTo(const SPto& p) const
{
    const double dx = DistanceX(p);
    const double dy = DistanceY(p);
    return dx * dx + dy * dy;
}

double SPto::DistanceX(const SPto& p) const { return std::fabs(x - p.x); }
double SPto::DistanceY(const SPto& p) const { return std::fabs(y - p.y); }
int32_t SPto::RoundX() const { return RoundHalfAway(x); }
int32_t SPto::RoundY() const { return RoundHalfAway(y); }
void SPto::SwapXY() { std::swap(x, y); }

void SPto::UpdateMax(double& maxX, double& maxY) const
{
    RaiseTo(x, maxX);
    RaiseTo(y, maxY);
}

void SPto::UpdateMin(double& minX, double& minY) const
{
    LowerTo(x, minX);
    LowerTo(y, minY);
}

void SPto::UpdateMaxX(double& maxX) const { RaiseTo(x, maxX); }
void SPto::UpdateMinX(double& minX) const { LowerTo(x, minX); }
void SPto::UpdateMaxY(double& maxY) const { RaiseTo(y, maxY); }
void SPto::UpdateMinY(double& minY) const { LowerTo(y, minY); }

// ---- SSegment: end points and cache

void SSegment::SetStart(const SPto& p)
{
    start = p;
    ClearCache();
}

void SSegment::SetEnd(const SPto& p)
{
    end = p;
    ClearCache();
}

void SSegment::SetEnds(const SPto& s, const SPto& e)
{
    start = s;
    end = e;
    ClearCache();
}

// NaN marks all seven values as unknown, so the next getter recomputes from the current end
// points.
void SSegment::ClearCache() { length = heading = slope = intercept = A = B = C = kUnknown; }

void SSegment::Reverse()
{
    // Heading, slope sign and the line coefficients depend on the direction, so the cache goes
    // even though the length stays the same.
    std::swap(start, end);
    ClearCache();
}

void SSegment::SwapXY()
{
    start.SwapXY();
    end.SwapXY();
    ClearCache();
}

SSegment SSegment::Translated(double dx, double dy) const
{
    // Building a new segment starts with an empty cache, which matters because the intercept and C
    // change with position.
    return SSegment(SPto(start.x + dx, start.y + dy), SPto(end.x + dx, end.y + dy));
}

// ---- SSegment: derived quantities

double SSegment::GetLength() const
{
    // Even this const getter writes to the segment, so threads sharing one segment need their own
    // synchronisation.
    if (!IsKnown(length))
        length = std::sqrt(GetSquaredLength());
    return length;
}

double SSegment::GetSquaredLength() const
{
    const double dx = GetDx();
    const double dy = GetDy();
    return dx * dx + dy * dy;
}

double SSegment::GetAngle() const
{
    if (!IsKnown(heading))
        heading = std::atan2(GetDy(), GetDx());
    return heading;
}

double SSegment::GetAngleDeg() const { return GetAngle() * kGeoRadToDeg; }
// A positive result means that other points counter-clockwise from this segment.
double SSegment::AngleToRad(const SSegment& other) const { return WrapAngle(other.GetAngle() - GetAngle()); }
double SSegment::AngleTo(const SSegment& other) const { return AngleToRad(other) * kGeoRadToDeg; }
// Not normalised: the sign tells whether the two run the same way, 0 means perpendicular or
// without length, and the size grows with both lengths.
double SSegment::DirectionDot(const SSegment& other) const { return other.GetDy() * GetDy() + other.GetDx() * GetDx(); }

double SSegment::GetSlope() const
{
    if (IsKnown(slope))
        return slope;
    const double dx = GetDx();
    const double dy = GetDy();
    // DBL_MAX stands in for an infinite slope so that the cached value stays finite and never
    // looks unknown.
    if (dx == 0)
        slope = dy > 0 ? DBL_MAX : (dy < 0 ? -DBL_MAX : 0.0);
    else
        slope = dy == 0 ? 0.0 : dy / dx;
    return slope;
}

double SSegment::GetIntercept() const
{
    if (!IsKnown(intercept))
        intercept = start.y - GetSlope() * start.x;
    return intercept;
}

double SSegment::GetPerpendicularSlope() const
{
    const double s = GetSlope();
    // A vertical segment has a slope of DBL_MAX in magnitude and gets a result that is practically
    // 0; a slope of 0 would divide by zero and is handled below.
    if (s != 0)
        return -1.0 / s;
    return GetDx() > 0 ? DBL_MAX : -DBL_MAX;
}

void SSegment::ComputeLineCoefficients() const
{
    // The three coefficients describe one line A*x + B*y + C = 0 and are filled together.
    if (IsKnown(A) && IsKnown(B) && IsKnown(C))
        return;
    A = start.y - end.y;
    B = end.x - start.x;
    C = start.x * end.y - end.x * start.y;
}

// Measures to the infinite line, not to the stretch between the ends. For (0,0)-(4,0) and p (1,3),
// A = 0, B = 4 and C = 0, so v = 12 and the result is 144 / 16 = 9.
double SSegment::SquaredDistanceToLine(const SPto& p) const
{
    if (p.Equals(start) || p.Equals(end))
        return 0.0;
    ComputeLineCoefficients();
    const double v = A * p.x + B * p.y + C;
    return v * v / (A * A + B * B);
}

double SSegment::DistanceToLine(const SPto& p) const { return std::sqrt(SquaredDistanceToLine(p)); }

bool SSegment::ProjectsInside(const SPto& p) const
{
    const double dx = GetDx();
    const double dy = GetDy();
    const double fromStart = (p.x - start.x) * dx + (p.y - start.y) * dy;
    const double fromEnd = (p.x - end.x) * dx + (p.y - end.y) * dy;
    // The two dot products differ in sign when the foot lies between the ends, and one is 0 when
    // it falls on an end, which counts as inside. For (0,0)-(4,0), p (1,3) gives 4 * -12 and p
    // (5,3) gives 20 * 4, which is outside.
    return fromStart * fromEnd <= 0;
}

SPto SSegment::ProjectPoint(const SPto& p) const
{
    if (start.Equals(end))
        return start;
    // Vertical and horizontal segments are answered directly, because their own or their
    // perpendicular slope is DBL_MAX and would overflow in the formula below.
    if (start.x == end.x)
        return SPto(start.x, p.y);
    if (start.y == end.y)
        return SPto(p.x, start.y);
    if (p.Equals(start))
        return start;
    if (p.Equals(end))
        return end;
    const double s = GetSlope();
    const double q = GetIntercept();
    const double r = GetPerpendicularSlope();
    // Equates the segment's line with the perpendicular through p; the foot may lie beyond the
    // ends. For (0,0)-(2,2) and p (2,0), s = 1, q = 0 and r = -1 give x = 2 / 2 = 1, so the foot
    // is (1,1).
    const double x = (p.y - r * p.x - q) / (s - r);
    return SPto(x, q + s * x);
}

SSegment SSegment::PerpendicularFromPoint(const SPto& p) const
{
    SPto foot = ProjectPoint(p);
    if (foot.SquaredDistanceTo(p) < 1e-9)
        foot = SPto(0.0, p.y - GetPerpendicularSlope() * p.x);
    return SSegment(p, foot);
}

SSegment SSegment::UnitNormalAt(const SPto& p) const
{
    ComputeLineCoefficients();
    SPto q;
    if (A != 0)
    {
        // Any second point on the normal will do if it is not p itself. Choosing x = 2 near the
        // axis and 0 elsewhere keeps it at least 1 away, so which side the normal points to
        // depends on p.
        q.x = std::fabs(p.x) <= 1 ? 2.0 : 0.0;
        q.y = p.y + B * (q.x - p.x) / A;
    }
    else
        q = SPto(p.x, std::fabs(p.y) <= 1 ? 2.0 : 0.0);
    return SSegment(p, q).UnitDirection();
}

SSegment SSegment::UnitDirection() const
{
    // A segment without length has no direction and comes back unchanged.
    const double len = GetLength();
    if (len == 0)
        return *this;
    const double k = 1.0 / len;
    SSegment unit(start, SPto(start.x + GetDx() * k, start.y + GetDy() * k));
    unit.GetLength();
    return unit;
}

void SSegment::SetLength(double len)
{
    const double current = GetLength();
    if (current == 0)
        return;
    // The start stays fixed and the end slides along the direction. For (0,0)-(3,4) and len 10, k
    // = 2 and the end becomes (6,8); a negative len turns the segment round.
    const double k = len / current;
    SetEnd(SPto(start.x + GetDx() * k, start.y + GetDy() * k));
}

SPto SSegment::PointAtFraction(double t) const
{
    if (t < 0 || t > 1)
        t = 0.5;
    return SPto(start.x + t * GetDx(), start.y + t * GetDy());
}

SPto SSegment::Midpoint() const { return SPto((start.x + end.x) * 0.5, (start.y + end.y) * 0.5); }

SPto SSegment::IntersectionPoint(const SSegment& other) const
{
    // Parallel lines return this segment's start, which a caller cannot tell from a real crossing
    // there.
    if (GetSlope() == other.GetSlope())
        return start;
    const double x1 = start.x, y1 = start.y, x2 = end.x, y2 = end.y;
    const double x3 = other.start.x, y3 = other.start.y, x4 = other.end.x, y4 = other.end.y;
    const double d = (x1 - x2) * (y3 - y4) - (y1 - y2) * (x3 - x4);
    // Lines of opposite vertical directions have different slopes yet no crossing.
    if (d == 0)
        return start;
    // Crosses the two infinite lines by determinants. For (0,0)-(2,2) and (0,2)-(2,0), d = -8, p =
    // 0 and q = -4, which gives (1,1).
    const double p = x1 * y2 - y1 * x2;
    const double q = x3 * y4 - x4 * y3;
    return SPto(((x3 - x4) * p - (x1 - x2) * q) / d, ((y3 - y4) * p - (y1 - y2) * q) / d);
}

bool SSegment::IntersectsSegment(const SSegment& other) const
{
    const double x1 = start.x, y1 = start.y, x2 = end.x, y2 = end.y;
    const double x3 = other.start.x, y3 = other.start.y, x4 = other.end.x, y4 = other.end.y;
    // Parallel lines (either direction, vertical included) and only those make the denominator 0;
    // equal slope magnitudes alone do not: crossing diagonals of slopes 1 and -1 cut each other.
    const double d = (x1 - x2) * (y3 - y4) - (y1 - y2) * (x3 - x4);
    if (d == 0)
        return false;
    const double t = ((x1 - x3) * (y3 - y4) - (y1 - y3) * (x3 - x4)) / d;
    return t >= 0 && t <= 1;
}

bool SSegment::ContainsPoint(const SPto& p) const
{
    constexpr double e = 1e-9;
    ComputeLineCoefficients();
    // The line expression equals the distance times the segment's length, so the tolerance is
    // stricter for long segments. The box test then confines p to the stretch between the ends.
    return std::fabs(A * p.x + B * p.y + C) <= e && std::fmin(start.x, end.x) - e <= p.x &&
           p.x <= std::fmax(start.x, end.x) + e && std::fmin(start.y, end.y) - e <= p.y &&
           p.y <= std::fmax(start.y, end.y) + e;
}

SSegment SSegment::MidpointNormal(double x, bool left) const
{
    const SPto m = Midpoint();
    // Left is a quarter turn counter-clockwise from the heading.
    const double phi = left ? GetAngle() + kGeoHalfPi : GetAngle() - kGeoHalfPi;
    return SSegment(m, SPto(m.x + x * std::cos(phi), m.y + x * std::sin(phi)));
}

// The gate runs from the left side to the right, with x as its full width. An eastward segment
// with midpoint (1,0) and x = 4 gives (1,2) to (1,-2).
SSegment SSegment::MidpointGate(double x) const
{
    const SPto m = Midpoint();
    const double d = GetAngle() + kGeoHalfPi;
    const double ux = std::cos(d) * x * 0.5;
    const double uy = std::sin(d) * x * 0.5;
    return SSegment(SPto(m.x + ux, m.y + uy), SPto(m.x - ux, m.y - uy));
}

SSegment SSegment::BisectorGate(const SSegment& next, double x) const
{
    // A segment without length has no direction to bisect: 0/0 would give a gate of NaN ends,
    // which IsNonDegenerate takes for a gate.
    if (end.Differs(next.start) || IsDegenerate() || next.IsDegenerate())
        return SSegment();
    const SPto v = end;
    const double len1 = GetLength();
    const double len2 = next.GetLength();
    // Unit steps back along this segment and forward along next weigh both directions equally,
    // whatever their lengths, so m lies on the bisector of the bend.
    const SPto a(v.x - GetDx() / len1, v.y - GetDy() / len1);
    const SPto b(v.x + next.GetDx() / len2, v.y + next.GetDy() / len2);
    const SPto m((a.x + b.x) * 0.5, (a.y + b.y) * 0.5);
    const double d2 = v.SquaredDistanceTo(m);
    // On a nearly straight joint a and b lie opposite each other and m falls on v, leaving no
    // usable direction, so the gate is set across a-b instead.
    if (d2 > 1e-7)
    {
        const double k = x / std::sqrt(d2);
        const double ux = (m.x - v.x) * k;
        const double uy = (m.y - v.y) * k;
        return SSegment(SPto(v.x - ux, v.y - uy), SPto(v.x + ux, v.y + uy));
    }
    return SSegment(a, b).MidpointGate(x);
}

// The extremes of a straight segment lie at its ends, so folding in both points covers all of it.
void SSegment::UpdateMax(double& maxX, double& maxY) const
{
    start.UpdateMax(maxX, maxY);
    end.UpdateMax(maxX, maxY);
}

void SSegment::UpdateMin(double& minX, double& minY) const
{
    start.UpdateMin(minX, minY);
    end.UpdateMin(minX, minY);
}

void SSegment::UpdateMaxX(double& maxX) const
{
    start.UpdateMaxX(maxX);
    end.UpdateMaxX(maxX);
}

void SSegment::UpdateMinX(double& minX) const
{
    start.UpdateMinX(minX);
    end.UpdateMinX(minX);
}

void SSegment::UpdateMaxY(double& maxY) const
{
    start.UpdateMaxY(maxY);
    end.UpdateMaxY(maxY);
}

void SSegment::UpdateMinY(double& minY) const
{
    start.UpdateMinY(minY);
    end.UpdateMinY(minY);
}

// ---- SWeightedSegment

void SWeightedSegment::SetStart(const SWeightedPto& wp)
{
    // The plain end and its weighted copy are set together; the base setter hidden by this one
    // would move the plain end alone.
    SSegment::SetStart(SPto(wp.x, wp.y));
    weightedStart = wp;
}

void SWeightedSegment::SetEnd(const SWeightedPto& wp)
{
    SSegment::SetEnd(SPto(wp.x, wp.y));
    weightedEnd = wp;
}

SWeightedPto SWeightedSegment::WeightedMidpoint() const
{
    const SWeightedPto& a = weightedStart;
    const SWeightedPto& b = weightedEnd;
    return SWeightedPto((a.x + b.x) * 0.5, (a.y + b.y) * 0.5, (a.w1 + b.w1) * 0.5, (a.w2 + b.w2) * 0.5);
}

SSegment SWeightedSegment::MidpointNormal(double x, bool left) const
{
    // The qualified call is needed, as an unqualified one would recurse. With end weights w2 of 1
    // and 3, an x of 5 becomes 10.
    return SSegment::MidpointNormal(x * WeightedMidpoint().w2, left);
}

SWeightedPto SWeightedSegment::ProjectWeighted(const SPto& p) const
{
    // The foot of ProjectPoint: the slope formula alone overflows on horizontal and vertical
    // segments (a perpendicular slope of DBL_MAX times the point's x).
    const SPto foot = ProjectPoint(p);
    const double x = foot.x;
    const double y = foot.y;
    const SWeightedPto& a = weightedStart;
    const SWeightedPto& b = weightedEnd;
    // The weights follow x along the weighted copies, or y when they share x.
    double f = 0.0;
    if (a.x != b.x)
        f = (x - a.x) / (b.x - a.x);
    else if (a.y != b.y)
        f = (y - a.y) / (b.y - a.y);
    // The fraction is not clamped, so a foot beyond an end extrapolates: f = 1.5 between w1 values
    // 2 and 4 gives 5. Coinciding ends leave f at 0 and yield the start's weights.
    return SWeightedPto(x, y, a.w1 + (b.w1 - a.w1) * f, a.w2 + (b.w2 - a.w2) * f);
}
