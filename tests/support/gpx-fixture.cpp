/*
 * Makes up drives and writes them out as GPX text. RecordedEllipseLaps samples a closed course in
 * metres and has OffsetPosition turn each sample into degrees; MakeGpx11 then prints the points,
 * with TimeText adding their seconds to the start time. Nothing is kept between calls, so equal
 * arguments give equal results.
 */
#include "tests/support/gpx-fixture.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>

#include "tests/support/test-system.h"

namespace testsupport
{
namespace
{
// Length of a degree of latitude, used for every latitude; a degree of longitude is this times the
// cosine of the latitude.
constexpr double kMetresPerDegree = 111320.0;

std::string TimeText(std::time_t start, double seconds)
{
    // The whole part moves the calendar time and the rest becomes milliseconds: 12.25 gives 12
    // seconds and 250.
    const double whole = std::floor(seconds);
    const std::tm t = UtcTime(start + static_cast<std::time_t>(whole));
    const int millis = static_cast<int>(std::lround((seconds - whole) * 1000)) % 1000;
    char text[96];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday,
                  t.tm_hour, t.tm_min, t.tm_sec, millis);
    return text;
}
} // namespace

std::string MakeGpx11(const std::vector<std::vector<GpxPoint>>& segments, const std::string& name, std::time_t start)
{
    std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                      "<gpx version=\"1.1\" creator=\"lap recorder\" xmlns=\"http://www.topografix.com/GPX/1/1\""
                      " xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">\n"
                      "  <metadata><time>" +
                      TimeText(start, 0) + "</time></metadata>\n  <trk>\n    <name>" + name + "</name>\n";
    char line[200];
    for (const auto& segment : segments)
    {
        out += "    <trkseg>\n";
        for (const GpxPoint& p : segment)
        {
            // Eight decimals of a degree are about a millimetre on the ground, so neighbouring
            // samples stay distinct.
            std::snprintf(line, sizeof line, "      <trkpt lat=\"%.8f\" lon=\"%.8f\"><ele>%.1f</ele><time>", p.latitude,
                          p.longitude, p.elevation);
            out += line;
            out += TimeText(start, p.seconds) + "</time></trkpt>\n";
        }
        out += "    </trkseg>\n";
    }
    out += "  </trk>\n</gpx>\n";
    return out;
}

GpxPoint OffsetPosition(double latitude, double longitude, double east, double north)
{
    GpxPoint p;
    p.latitude = latitude + north / kMetresPerDegree;
    // Meridians draw together away from the equator: at latitude 60 a degree of longitude is 55660
    // m, so the same distance east takes twice the degrees. The latitude must stay clear of the
    // poles, where the divisor goes to zero.
    p.longitude = longitude + east / (kMetresPerDegree * std::cos(latitude * std::numbers::pi / 180));
    return p;
}

std::vector<GpxPoint> RecordedEllipseLaps(double latitude, double longitude, double eastMetres, double northMetres,
                                          double lapSeconds, double hz, double totalSeconds, double wanderMetres)
{
    std::vector<GpxPoint> out;
    // The end itself is not sampled: 10 s at 10 Hz gives 100 points, from 0 to 9.9 s.
    const auto n = static_cast<size_t>(totalSeconds * hz);
    out.reserve(n);
    for (size_t i = 0; i < n; ++i)
    {
        // Taken from the index and not summed up, so rounding errors do not pile up over a long
        // drive.
        const double t = static_cast<double>(i) / hz;
        const double lap = t / lapSeconds;
        const double a = 2 * std::numbers::pi * lap;
        // The lap's own line: a steady offset per lap, swinging slowly along it.
        const double wander = wanderMetres * std::sin(1.7 * std::floor(lap) + 0.5 * a);
        const double scale = 1 + wander / std::max(eastMetres, northMetres);
        GpxPoint p =
            OffsetPosition(latitude, longitude, eastMetres * scale * std::cos(a), northMetres * scale * std::sin(a));
        p.elevation = 120 + 3 * std::sin(a);
        p.seconds = t;
        out.push_back(p);
    }
    return out;
}
} // namespace testsupport
