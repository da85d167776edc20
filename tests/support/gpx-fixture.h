#pragma once
// GPX 1.1 files as other programs record them (default namespace, one "trkseg" per part, "ele" and
// "time" on every point) and the recorded laps of a circuit to fill them with.
#include <cstddef>
#include <ctime>
#include <string>
#include <vector>

namespace testsupport
{
struct GpxPoint
{
    double latitude = 0.0, longitude = 0.0;
    double elevation = 0.0; // metres
    double seconds = 0.0;   // from the start of the recording
};

// One track named `name` whose segments are the parts given, in order; times from `start` (UTC),
// to the millisecond.
std::string MakeGpx11(const std::vector<std::vector<GpxPoint>>& segments, const std::string& name, std::time_t start);

// The drive round an ellipse of semi-axes `eastMetres` and `northMetres` centred on (latitude,
// longitude), anticlockwise from its east end, `lapSeconds` a lap, sampled `hz` times a second for
// `totalSeconds`. Every lap keeps a line of its own, up to `wanderMetres` wide of the centre line,
// so that no two laps share a point.
std::vector<GpxPoint> RecordedEllipseLaps(double latitude, double longitude, double eastMetres, double northMetres,
                                          double lapSeconds, double hz, double totalSeconds, double wanderMetres = 1.5);

// A position `east` and `north` metres from (latitude, longitude), on the sphere's local scale.
GpxPoint OffsetPosition(double latitude, double longitude, double east, double north);
} // namespace testsupport
