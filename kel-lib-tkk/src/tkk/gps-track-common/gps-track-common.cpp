/*
 * Builds once the code-to-text maps that the accessor hands out, and turns recorded traces into
 * lists of times. A raw trace is first projected to plane metres as a route with a parallel list
 * of times, then searched for passages of a point; gate crossings start from a ready route. Both
 * searches find a segment and a point on it, turn that point into a fraction of the segment, and
 * interpolate between the times at its two ends. Results are appended, so entries already in the
 * caller's list take part in the spacing and duplicate tests.
 */
#include "kel-lib-tkk/src/tkk/gps-track-common/gps-track-common.h"

#include "kel-lib-funzioni/src/geodesy.h"
#include "kel-lib-funzioni/src/gps-kinematics.h"
#include "kel-lib-tkk/src/track-formats/track-codes.h"
#include "kel-lib-util-func/src/geometry/geometry-utilities/gates.h"

#include <algorithm>
#include <limits>

namespace
{
constexpr int32_t kSurfaceCodes[] = {1, 2, 4, 8, 16};
constexpr int32_t kOvalLengthCodes[] = {804672,   1609344,  1788160,  2011680,  2299063,  2682240,  3218689, 4023361,
                                        4828033,  5029201,  5364481,  6035041,  6437378,  8046722,  9656067, 10058403,
                                        11040103, 11265411, 12070083, 12874756, 16093445, 32186890, 40233612};
constexpr int32_t kDragStripLengthCodes[] = {1005840, 1524000, 2011680, 3048000, 4023361};
// Sources 3 and the fall-back are not offered for choice.
constexpr int32_t kSourceCodes[] = {1, 2};
// Inclusive upper bound: codes 1 to 12 are tried, and those without a text drop out in AddNamed.
constexpr int32_t kLastTrackType = 12;

// At least this much of summed squared segment lengths (m²) lies between two passages.
constexpr double kPassageSpacing = 100.0;
constexpr uint64_t kGateCrossingSpacingUs = 5'000'000;

template <class Name>
void AddNamed(CodeNames& map, int32_t code, Name name)
{
    // An empty text marks a code without a name and leaves it out of the map, so callers can list
    // the map's entries as they are.
    std::wstring text = name(code);
    if (!text.empty())
        map.emplace(code, std::move(text));
}

// Where the point lies along the segment: by x unless the segment has no extent in x, then by y.
double FractionAlong(const SSegment& s, const SPto& p)
{
    if (s.end.x != s.start.x)
        return (p.x - s.start.x) / (s.end.x - s.start.x);
    if (s.end.y != s.start.y)
        return (p.y - s.start.y) / (s.end.y - s.start.y);
    // Start and end coincide, so there is no extent to divide by; 0 selects the time at the start.
    return 0.0;
}

// The time at fraction f from a to b, always between the two: differences are taken with their
// sign, so a pair that decreases gives a time between them rather than one that wrapped.
uint64_t Interpolate(uint64_t a, uint64_t b, double f)
{
    // Written as a negation so that a NaN fraction also ends here instead of reaching the integer
    // conversion below.
    if (!(f > 0))
        return a;
    if (f >= 1)
        return b;
    // Taking the larger minus the smaller keeps the unsigned difference from wrapping. With a =
    // 1000, b = 600 and f = 0.25 the span is 400, the offset 100 and the result 900.
    const uint64_t span = b >= a ? b - a : a - b;
    // A large span can round up when converted to double, so the offset is capped at the span.
    const uint64_t offset = std::min(span, static_cast<uint64_t>(static_cast<double>(span) * f));
    return b >= a ? a + offset : a - offset;
}

size_t TimedPoints(const Route& route, const std::vector<uint64_t>& routeTimes)
{
    return std::min(route.size(), routeTimes.size());
}

// The route's points that have a time (a copy in storage only when some have none).
const Route& TimedRoute(const Route& route, const std::vector<uint64_t>& routeTimes, Route& storage)
{
    // The returned reference points at either the caller's route or storage, so both must outlive
    // its use. Trimming matters because the gate search sees only the route, while its index is
    // then used to read routeTimes.
    if (route.size() <= routeTimes.size())
        return route;
    storage.assign(route.begin(), route.begin() + static_cast<std::ptrdiff_t>(routeTimes.size()));
    return storage;
}

// Reads the times at index and index + 1, so the route must have no more points than routeTimes.
// When nothing is found, time keeps its former value.
bool GateCrossingAt(const Route& route, const std::vector<uint64_t>& routeTimes, const SSegment& gate,
                    uint64_t startIndex, uint64_t& index, uint64_t& time)
{
    SPto crossing;
    if (!IGeometryUtilities::SearchCrossingGate(route, startIndex, gate, crossing, index))
        return false;
    time = Interpolate(routeTimes[index], routeTimes[index + 1],
                       FractionAlong(SSegment(route[index], route[index + 1]), crossing));
    return true;
}
} // namespace

CGpsTracksDatiComuni::CGpsTracksDatiComuni()
{
    for (const int32_t code : kSurfaceCodes)
        AddNamed(surfaces_, code, [](int32_t c) { return SurfaceDisplayName(c, true); });
    for (int32_t code = 1; code <= kLastTrackType; ++code)
        AddNamed(trackTypes_, code, [](int32_t c) { return TrackTypeDisplayName(c, true); });
    for (const int32_t code : kOvalLengthCodes)
        AddNamed(ovalLengths_, code, StandardLengthName);
    for (const int32_t code : kDragStripLengthCodes)
        AddNamed(dragStripLengths_, code, StandardLengthName);
    for (const int32_t code : kSourceCodes)
        AddNamed(sources_, code, TrackSourceName);
}

const IGpsTracksDatiComuni& GetGpsTracksDatiComuni()
{
    static const CGpsTracksDatiComuni common;
    return common;
}

void PassageTimesAtPoint(const std::vector<SGpsRawSample>& samples, double latitude, double longitude,
                         std::vector<uint64_t>& times)
{
    if (samples.empty())
        return;
    const auto positionOf = [](const SGpsRawSample& s) { return SEcefPositionCm{s.ecefX, s.ecefY, s.ecefZ}; };
    double origin[2];
    positionOf(samples.front()).ToLatLon(origin);
    SPto point;
    LatLonToLocalXY(latitude, longitude, origin[0], origin[1], point.x, point.y);
    Route route;
    std::vector<uint64_t> routeTimes;
    for (const SGpsRawSample& s : samples)
    {
        // Skipping before either list grows keeps route and routeTimes at matching indices; the
        // points on both sides of a gap become joined by one segment.
        if (IsGpsSampleWithoutFix(s))
            continue;
        double geodetic[3];
        positionOf(s).ToGeodetic(geodetic);
        SPto& p = route.emplace_back();
        LatLonToLocalXY(geodetic[0], geodetic[1], origin[0], origin[1], p.x, p.y);
        routeTimes.push_back(static_cast<uint64_t>(s.timeMs) * 1000);
    }
    PassageTimesOnRoute(route, routeTimes, point, times);
}

void PassageTimesOnRoute(const Route& route, const std::vector<uint64_t>& routeTimes, const SPto& point,
                         std::vector<uint64_t>& times)
{
    const size_t n = TimedPoints(route, routeTimes);
    // Also keeps n - 1 below from wrapping. Both loops need a following segment, so nothing is
    // appended for fewer than three points.
    if (n < 2)
        return;
    std::vector<SSegment> segments;
    segments.reserve(n - 1);
    for (size_t i = 0; i + 1 < n; ++i)
        segments.emplace_back(route[i], route[i + 1]);

    // The route's direction at its nearest approach, through the point; the zero segment when the
    // point lies beside no segment.
    SSegment reference;
    double best = std::numeric_limits<double>::max();
    for (size_t i = 0; i + 2 < n; ++i)
    {
        const SSegment& s = segments[i];
        const double d = s.SquaredDistanceToLine(point);
        // The distance is to the segment's infinite line, hence the extra test that the point
        // projects inside. The strict comparison keeps the earliest of equally near segments.
        if (d < best && s.ProjectsInside(point))
        {
            best = d;
            reference = s.Translated(point.x - s.start.x, point.y - s.start.y).UnitDirection();
        }
    }

    double travelled = 0.0;
    for (size_t j = 0; j + 2 < n; ++j)
    {
        SPto passage;
        // A passage found too early is dropped, not postponed, and its segment still adds to the
        // sum. With 5 m segments each adds 25, so the fifth segment is the first that can count.
        if (!SSegment::ClassifyPointAgainst(segments[j], segments[j + 1], reference, passage) ||
            travelled < kPassageSpacing)
        {
            travelled += segments[j].GetSquaredLength();
            continue;
        }
        const uint64_t time = Interpolate(routeTimes[j], routeTimes[j + 1], FractionAlong(segments[j], passage));
        // A time equal to the last entry is not stored twice, yet the distance sum below restarts
        // all the same.
        if (times.empty() || times.back() != time)
            times.push_back(time);
        travelled = 0.0;
    }
}

void GateCrossingTimes(const Route& route, const std::vector<uint64_t>& routeTimes, const SSegment& gate,
                       std::vector<uint64_t>& times)
{
    Route storage;
    const Route& timed = TimedRoute(route, routeTimes, storage);
    uint64_t index = 0, time = 0;
    // Resuming at index + 1 moves past the segment just found. Spacing is measured from the last
    // time kept, not the last seen: crossings at 0, 4 and 8 s keep 0 and 8.
    for (uint64_t from = 0; GateCrossingAt(timed, routeTimes, gate, from, index, time); from = index + 1)
        // Unsigned on purpose: a crossing that comes earlier than the last one kept counts too.
        if (times.empty() || time - times.back() > kGateCrossingSpacingUs)
            times.push_back(time);
}

void FirstGateCrossingTime(const Route& route, const std::vector<uint64_t>& routeTimes, const SSegment& gate,
                           uint64_t startIndex, uint64_t& time)
{
    // Set beforehand because a failed search leaves time untouched, which is why the result of the
    // call below can be ignored.
    time = 0;
    Route storage;
    uint64_t index = 0;
    GateCrossingAt(TimedRoute(route, routeTimes, storage), routeTimes, gate, startIndex, index, time);
}
