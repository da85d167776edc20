// Reading a GPX file of about 100 MB (900,000 points with elevation and time) and a KML file of
// about 100 MB (many track folders of our own layout), each beside its floor: the same bytes read
// from the file once and parsed by libxml2 from memory into a tree, then freed (goal: at most 2x
// the floor). Each file in two layouts: /0 as most programs write it, indented (a GPX point's
// elements one a line, a KML tuple one a line behind blanks), /1 on few lines (a point a line,
// the tuples of a KML list on one line, one blank apart). "xFloor" is the read's time over its
// floor's of the same run.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "kel-lib-tkk/src/track-formats/gpx/parser-gpx.h"
#include "kel-lib-tkk/src/track-formats/kml/parser-kml.h"
#include "kel-lib-xml-wrapper/src/xml-handles.h"
#include "tests/support/temp-dir.h"

namespace
{
constexpr int kGpxPoints = 900000;
constexpr int kKmlTracks = 3600;
constexpr int kKmlPointsPerTrack = 1200;

std::string Fixed(double v, int digits)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.*f", digits, v);
    return buf;
}

// Indented: a point's elements one a line.
std::string GpxText(bool indented)
{
    std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<gpx version=\"1.1\" creator=\"bench\" "
                       "xmlns=\"http://www.topografix.com/GPX/1/1\">\n<metadata><name>bench</name></metadata>\n"
                       "<trk><name>Circuit</name><trkseg>\n";
    text.reserve(size_t(110) << 20);
    for (int i = 0; i < kGpxPoints; ++i)
    {
        const double t = i * 1e-5;
        const int s = i % 86400;
        char time[32];
        std::snprintf(time, sizeof time, "2024-05-01T%02d:%02d:%02dZ", s / 3600, s / 60 % 60, s % 60);
        const char* between = indented ? "\n        " : "";
        text += "      <trkpt lat=\"" + Fixed(45.6 + 0.01 * t, 9) + "\" lon=\"" + Fixed(9.28 + 0.01 * t, 9) + "\">" +
                between + "<ele>" + Fixed(160 + (i % 100) * 0.1, 1) + "</ele>" + between + "<time>" + time + "</time>" +
                (indented ? "\n      " : "") + "</trkpt>\n";
    }
    return text + "</trkseg></trk>\n</gpx>\n";
}

// Indented: a tuple a line, behind the blanks of its element's depth.
std::string KmlText(bool indented)
{
    std::string text =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<kml xmlns:gx=\"http://www.google.com/kml/ext/2.2\" "
        "xmlns:kml=\"http://www.opengis.net/kml/2.2\" xmlns:atom=\"http://www.w3.org/2005/Atom\">\n"
        "<Document>\n";
    text.reserve(size_t(110) << 20);
    for (int k = 0; k < kKmlTracks; ++k)
    {
        const std::string id = std::to_string(k);
        text += "<Folder>\n<name>Track " + id + "</name>\n<description>guid=" + id + "\nnome_corto=T" + id +
                "\nnome_lungo=Track " + id + "\nnazione=Italia\n</description>\n<Placemark>\n<name>T" + id +
                "</name>\n<LineString>\n<coordinates>\n";
        for (int i = 0; i < kKmlPointsPerTrack; ++i)
            text += (indented ? "            " : "") + Fixed(9.0 + k * 1e-3 + i * 1e-6, 7) + "," +
                    Fixed(45.0 + i * 1e-6, 7) + (indented ? ",0\n" : ",0 ");
        text += "\n</coordinates>\n</LineString>\n</Placemark>\n<Placemark>\n<name>Start</name>\n<Point>\n"
                "<coordinates>" +
                Fixed(9.0 + k * 1e-3, 7) + ",45.0,0</coordinates>\n</Point>\n</Placemark>\n</Folder>\n";
    }
    return text + "</Document>\n</kml>\n";
}

struct SFile
{
    std::wstring path;
    size_t size = 0;
    double floorSeconds = 0; // a floor run's, of the same run
};

struct Files
{
    testsupport::TempDir dir;
    SFile gpx[2], kml[2]; // by layout: indented, on few lines
};

// Each file is written at its first use.
SFile& File(bool kml, int64_t layout)
{
    static Files files;
    SFile& f = (kml ? files.kml : files.gpx)[layout != 0];
    if (f.size == 0)
    {
        const std::string text = kml ? KmlText(layout == 0) : GpxText(layout == 0);
        f.path = files.dir.Write("bench" + std::to_string(layout) + (kml ? ".kml" : ".gpx"), text).wstring();
        f.size = text.size();
    }
    return f;
}

void ReportAgainstFloor(benchmark::State& state, const SFile& f, double seconds)
{
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(f.size));
    if (f.floorSeconds > 0)
        state.counters["xFloor"] = seconds / static_cast<double>(state.iterations()) / f.floorSeconds;
}

// The floor: the file read once, then libxml2's own parse of its bytes into a tree.
void Floor(benchmark::State& state, SFile& f)
{
    double seconds = 0;
    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        std::string bytes;
        if (!xml::ReadRegularFile(f.path, bytes))
            state.SkipWithError("read failed");
        xmlDocPtr doc = xmlReadMemory(bytes.data(), static_cast<int>(bytes.size()), nullptr, nullptr, 0);
        if (doc == nullptr)
            state.SkipWithError("parse failed");
        xmlFreeDoc(doc);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    f.floorSeconds = seconds / static_cast<double>(state.iterations());
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(f.size));
}

// Timed iterations of `read`, which returns false when the file did not read as written.
template <class Read>
void Reads(benchmark::State& state, const SFile& f, const char* failure, Read read)
{
    double seconds = 0;
    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        if (!read())
            state.SkipWithError(failure);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    ReportAgainstFloor(state, f, seconds);
}

void BM_ReadGpx(benchmark::State& state)
{
    const SFile& f = File(false, state.range(0));
    Reads(state, f, "GPX read failed", [&] {
        std::vector<SKmlPoint> points;
        STrackDescription description;
        const bool ok = IGPXFileParser::ReadGPXFile(f.path, points, description) && points.size() == size_t(kGpxPoints);
        benchmark::DoNotOptimize(points.data());
        return ok;
    });
}

void BM_GpxFloor(benchmark::State& state) { Floor(state, File(false, state.range(0))); }

void BM_ReadKmlList(benchmark::State& state)
{
    const SFile& f = File(true, state.range(0));
    Reads(state, f, "KML read failed", [&] {
        std::vector<SKmlTrackData> tracks;
        const bool ok = IKMLFileParser::ReadKMLFile(f.path, ' ', tracks) && tracks.size() == size_t(kKmlTracks) &&
                        tracks.back().route.size() == size_t(kKmlPointsPerTrack);
        benchmark::DoNotOptimize(tracks.data());
        return ok;
    });
}

void BM_KmlFloor(benchmark::State& state) { Floor(state, File(true, state.range(0))); }
} // namespace

// The floor of each layout first: the read's ratio is taken against it.
BENCHMARK(BM_GpxFloor)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadGpx)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KmlFloor)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadKmlList)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
