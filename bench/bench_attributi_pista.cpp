// A recorded GPX outline of one hour and of four hours at 10 Hz (a lap of about 80 s round an
// ellipse, elevation and time on every point) loaded into a track, its laps split at a
// start/finish placed on it, and one lap kept: the road from a recording to a track outline. The
// work should grow linearly with the recording.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "kel-lib-tkk/src/tkk/attributi-pista/attributi-pista.h"
#include "tests/support/gpx-fixture.h"
#include "tests/support/temp-dir.h"

namespace
{
constexpr double kLatitude = 45.62, kLongitude = 9.28;
constexpr double kEast = 450, kNorth = 220, kLapSeconds = 80, kHz = 10;

struct Recording
{
    testsupport::TempDir dir;
    std::wstring path;
    size_t points = 0;

    explicit Recording(double hours)
    {
        const auto laps =
            testsupport::RecordedEllipseLaps(kLatitude, kLongitude, kEast, kNorth, kLapSeconds, kHz, hours * 3600);
        points = laps.size();
        path = dir.Write("session.gpx", testsupport::MakeGpx11({laps}, "Recorded", 1714557600)).wstring();
    }
};

void BM_RecordedGpxToOneLap(benchmark::State& state)
{
    const Recording recording(static_cast<double>(state.range(0)));
    // The start/finish on the north side of the ellipse, where every lap passes.
    const testsupport::GpxPoint gate = testsupport::OffsetPosition(kLatitude, kLongitude, 0, kNorth);
    size_t boundaries = 0, kept = 0;
    for (auto _ : state)
    {
        std::unique_ptr<IAttributiPista> track(IAttributiPista::createMe(true, L"", L""));
        std::wstring message;
        if (!track->LoadGPXFile(recording.path, true, message))
        {
            state.SkipWithError("the recording did not load");
            return;
        }
        track->SetGate(0, gate.latitude, gate.longitude, true);
        std::vector<SLatLon> starts;
        track->GetLapBoundaryPoints(starts);
        boundaries = starts.size();
        track->KeepSelectedLap();
        kept = track->GetOutline().size();
        benchmark::DoNotOptimize(kept);
    }
    state.counters["points"] = static_cast<double>(recording.points);
    state.counters["boundaries"] = static_cast<double>(boundaries);
    state.counters["lap_points"] = static_cast<double>(kept);
}
BENCHMARK(BM_RecordedGpxToOneLap)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond);
} // namespace

BENCHMARK_MAIN();
