// Reading a GPX file of about 100 MB (900,000 points with elevation and time) and a KML file of
// about 100 MB (many track folders of our own layout), each beside its floor: the same bytes read
// from the file once and parsed by libxml2 from memory into a tree, then freed.
#include <benchmark/benchmark.h>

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

std::string GpxText()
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
        text += "  <trkpt lat=\"" + Fixed(45.6 + 0.01 * t, 9) + "\" lon=\"" + Fixed(9.28 + 0.01 * t, 9) + "\"><ele>" +
                Fixed(160 + (i % 100) * 0.1, 1) + "</ele><time>" + time + "</time></trkpt>\n";
    }
    return text + "</trkseg></trk>\n</gpx>\n";
}

std::string KmlText()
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
            text += Fixed(9.0 + k * 1e-3 + i * 1e-6, 7) + "," + Fixed(45.0 + i * 1e-6, 7) + ",0 ";
        text += "\n</coordinates>\n</LineString>\n</Placemark>\n<Placemark>\n<name>Start</name>\n<Point>\n"
                "<coordinates>" +
                Fixed(9.0 + k * 1e-3, 7) + ",45.0,0</coordinates>\n</Point>\n</Placemark>\n</Folder>\n";
    }
    return text + "</Document>\n</kml>\n";
}

struct Files
{
    testsupport::TempDir dir;
    std::wstring gpx, kml;
    size_t gpxSize = 0, kmlSize = 0;

    Files()
    {
        const std::string g = GpxText(), k = KmlText();
        gpx = dir.Write("bench.gpx", g).wstring();
        kml = dir.Write("bench.kml", k).wstring();
        gpxSize = g.size();
        kmlSize = k.size();
    }
};

Files& Data()
{
    static Files files;
    return files;
}

// The floor: the file read once, then libxml2's own parse of its bytes into a tree.
void Floor(benchmark::State& state, const std::wstring& path, size_t size)
{
    for (auto _ : state)
    {
        std::string bytes;
        if (!xml::ReadRegularFile(path, bytes))
            state.SkipWithError("read failed");
        xmlDocPtr doc = xmlReadMemory(bytes.data(), static_cast<int>(bytes.size()), nullptr, nullptr, 0);
        if (doc == nullptr)
            state.SkipWithError("parse failed");
        xmlFreeDoc(doc);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(size));
}

void BM_ReadGpx(benchmark::State& state)
{
    Files& f = Data();
    for (auto _ : state)
    {
        std::vector<SKmlPoint> points;
        STrackDescription description;
        if (!IGPXFileParser::ReadGPXFile(f.gpx, points, description) || points.size() != size_t(kGpxPoints))
            state.SkipWithError("GPX read failed");
        benchmark::DoNotOptimize(points.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(f.gpxSize));
}

void BM_GpxFloor(benchmark::State& state) { Floor(state, Data().gpx, Data().gpxSize); }

void BM_ReadKmlList(benchmark::State& state)
{
    Files& f = Data();
    for (auto _ : state)
    {
        std::vector<SKmlTrackData> tracks;
        if (!IKMLFileParser::ReadKMLFile(f.kml, ' ', tracks) || tracks.size() != size_t(kKmlTracks) ||
            tracks.back().route.size() != size_t(kKmlPointsPerTrack))
            state.SkipWithError("KML read failed");
        benchmark::DoNotOptimize(tracks.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(f.kmlSize));
}

void BM_KmlFloor(benchmark::State& state) { Floor(state, Data().kml, Data().kmlSize); }
} // namespace

BENCHMARK(BM_ReadGpx)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GpxFloor)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadKmlList)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KmlFloor)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
