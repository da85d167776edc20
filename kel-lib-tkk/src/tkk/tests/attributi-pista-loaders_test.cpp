#include "kel-lib-tkk/src/tkk/attributi-pista/attributi-pista.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "kel-lib-gettext-2/src/Engine.h"
#include "kel-lib-tkk/src/tkk/file-tkk/file-tkk.h"
#include "kel-lib-tkk/src/tkk/tests/attributi-pista-fixtures.h"
#include "kel-lib-tkk/src/track-formats/kmb/parser-kmb.h"
#include "kel-lib-tkk/src/track-formats/kml-track-folder.h"
#include "tests/support/plm/plm-sibling-writer.h"

using namespace trackfixtures;
using testsupport::GpxPoint;
using testsupport::TempDir;

namespace
{
// How far the outline strays from the ellipse: the largest distance to a fine copy's points.
double OffEllipse(const std::vector<SLatLon>& outline) { return LargestGap(outline, Ellipse(3600)); }

// The ellipse's points as KML coordinate tuples, each written with the format (longitude first).
std::string EllipseTuples(size_t points, const char* format)
{
    std::string text;
    char tuple[80];
    for (const SLatLon& p : Ellipse(points))
    {
        std::snprintf(tuple, sizeof tuple, format, p.longitude, p.latitude);
        text += tuple;
    }
    return text;
}
} // namespace

using TrackLoaders = TrackTest;

TEST_F(TrackLoaders, GpxOfAnotherProgramIsARecordedClosedCircuit)
{
    TempDir dir;
    const std::wstring path = dir.Write("practice.gpx", RecordedLapsGpx(4.5)).wstring();
    auto track = NewTrack();
    std::wstring message = L"old";
    ASSERT_TRUE(track->LoadGPXFile(path, false, message));
    EXPECT_EQ(message, L"");
    EXPECT_TRUE(track->HasOutline());
    EXPECT_FALSE(track->IsOpenCircuit());
    EXPECT_EQ(track->GetTrackType(), 1u);
    EXPECT_TRUE(track->IsModified());
    EXPECT_TRUE(track->IsOutlineChanged());
    EXPECT_EQ(track->GetOutline().size(), track->GetLocalOutline().size());
    // Both segments came in: the outline runs round the whole ellipse, close to the driven line.
    EXPECT_LT(OffEllipse(track->GetOutline()), 3.0);
    EXPECT_NEAR(track->GetOrigin().latitude, kLat, 1e-4);
    EXPECT_NEAR(track->GetOrigin().longitude, kLon, 1e-4);
    // Nothing to split at until the start/finish is placed; then every pass is a boundary.
    EXPECT_FALSE(track->IsLapSelected());
    const SLatLon north = At(0, kNorth);
    ASSERT_EQ(track->SetGate(0, north.latitude, north.longitude, true), 0);
    std::vector<SLatLon> boundaries;
    track->GetLapBoundaryPoints(boundaries);
    EXPECT_EQ(boundaries.size(), 6u); // the start and five passes in 4.5 laps
    ASSERT_TRUE(track->IsLapSelected());
    EXPECT_EQ(track->GetSelectedLap(), 1u);
    EXPECT_NEAR(track->GetTrackLength(), kPerimeter, 25); // one lap of the ellipse
}

TEST_F(TrackLoaders, CommonStart)
{
    TempDir dir;
    const std::wstring first = dir.Write("track.gpx", RecordedLapsGpx(1.2)).wstring();
    auto track = NewTrack();
    std::wstring message;
    ASSERT_TRUE(track->LoadGPXFile(first, false, message));
    const std::vector<SLatLon> loaded = track->GetOutline();

    // The same path again without force is not read: the file is now another track.
    std::vector<GpxPoint> line;
    for (int i = 0; i < 50; ++i)
        line.push_back(testsupport::OffsetPosition(kLat + 1, kLon, 0, i * 10.0));
    dir.Write("track.gpx", testsupport::MakeGpx11({line}, "moved", kStart));
    EXPECT_TRUE(track->LoadGPXFile(first, false, message));
    EXPECT_TRUE(SameOutline(track->GetOutline(), loaded));
    EXPECT_TRUE(track->LoadGPXFile(first, true, message));
    EXPECT_NEAR(track->GetOrigin().latitude, kLat + 1, 0.01);

    EXPECT_FALSE(track->LoadGPXFile((dir.path() / "missing.gpx").wstring(), false, message));
    EXPECT_FALSE(track->LoadKMBFile((dir.path() / "missing.kmb").wstring(), false, message));
    EXPECT_FALSE(track->LoadTKKFile((dir.path() / "missing.tkk").wstring(), false));
}

TEST_F(TrackLoaders, ExtensionsOfEachLoader)
{
    TempDir dir;
    const std::string gpx = RecordedLapsGpx(1.2);
    const std::vector<uint8_t> kmbImage = MakeKmbImage(Ellipse(120));
    const std::string kmb(kmbImage.begin(), kmbImage.end());
    SKmlTrackData kml;
    for (const SLatLon& p : Ellipse(120))
        kml.route.push_back({p.latitude, p.longitude, 0});
    kml.description.nome_corto = L"E";
    ASSERT_TRUE(SaveSimpleTrackKml(kml, dir.wstr(), "ellipse.kml"));
    const std::string kmlText = dir.Read("ellipse.kml");

    struct Case
    {
        const char* name;
        const std::string* bytes;
        bool accepted;
    };
    const Case cases[] = {
        {"a.kmb", &kmb, true},     {"b.KMB", &kmb, false},     {"c.Kmb", &kmb, false},     {"d.kmbx", &kmb, false},
        {"e.gpx", &gpx, true},     {"f.GPX", &gpx, true},      {"g.gpx.txt", &gpx, false}, {"h.kml", &kmlText, true},
        {"i.KML", &kmlText, true}, {"j.kmz", &kmlText, false},
    };
    for (const Case& c : cases)
    {
        const std::wstring path = dir.Write(c.name, *c.bytes).wstring();
        auto track = NewTrack();
        std::wstring message;
        STrackDescription description;
        const bool loaded = track->LoadKMBFile(path, false, message) || track->LoadGPXFile(path, false, message) ||
                            track->LoadKMLFile(path, false, description, false, false, message);
        EXPECT_EQ(loaded, c.accepted) << c.name;
        EXPECT_EQ(track->HasOutline(), c.accepted) << c.name;
    }
}

// Start and finish 2 km apart or more make an open circuit; closer, the outline closes a lap.
TEST_F(TrackLoaders, OpenCircuitFromTwoKilometresApart)
{
    struct Case
    {
        double apart;
        bool open;
    };
    for (const Case c : {Case{1990, false}, Case{2010, true}, Case{4000, true}})
    {
        // A road bending east on its way north, so that it has corners to keep.
        std::vector<SLatLon> road;
        for (int i = 0; i <= 200; ++i)
        {
            const double f = i / 200.0;
            road.push_back(At(80 * std::sin(f * 3 * std::numbers::pi), f * c.apart));
        }
        auto track = NewTrack();
        std::wstring message;
        ASSERT_TRUE(track->SetOutlinePoints(road, false, message)) << c.apart;
        const std::vector<SLatLon>& outline = track->GetOutline();
        ASSERT_FALSE(outline.empty());
        EXPECT_EQ(track->IsOpenCircuit(), c.open) << c.apart;
        if (!c.open)
        {
            EXPECT_EQ(track->GetTrackType(), 1u);
            continue;
        }
        EXPECT_EQ(track->GetTrackType(), 9u);
        ASSERT_EQ(track->GetGates().size(), 2u);
        EXPECT_EQ(track->GetGates()[0].latitude, outline.front().latitude);
        EXPECT_EQ(track->GetGates()[1].latitude, outline.back().latitude);
        std::wstring name;
        track->GetGateName(name, 1);
        EXPECT_EQ(name, gettext(L"Finish"));
        std::vector<SLatLon> boundaries;
        track->GetLapBoundaryPoints(boundaries);
        ASSERT_EQ(boundaries.size(), 2u);
        EXPECT_EQ(boundaries.back().latitude, outline.back().latitude);
    }
}

TEST_F(TrackLoaders, SameOutlineAgainChangesNothing)
{
    TempDir dir;
    auto track = NewTrack();
    std::wstring message;
    ASSERT_TRUE(track->SetOutlinePoints(Ellipse(200), false, message));
    const std::vector<SLatLon> outline = track->GetOutline();
    std::wstring saved;
    track->SaveTkkFile(saved, dir.wstr()); // clears the modified flag
    ASSERT_FALSE(track->IsModified());
    ASSERT_TRUE(track->SetOutlinePoints(outline, false, message));
    EXPECT_FALSE(track->IsModified());
    EXPECT_TRUE(SameOutline(track->GetOutline(), outline));
    ASSERT_TRUE(track->SetOutlinePoints(outline, true, message));
    EXPECT_TRUE(track->IsModified());
}

TEST_F(TrackLoaders, KmbRoundTrip)
{
    TempDir dir;
    const std::vector<SLatLon> ellipse = Ellipse(240);
    const std::wstring path = dir.wstr() + L"ellipse.kmb";
    ASSERT_TRUE(WriteKmbTrackFile(path, ellipse));
    auto track = NewTrack();
    std::wstring message;
    ASSERT_TRUE(track->LoadKMBFile(path, false, message));
    EXPECT_TRUE(track->HasOutline());
    EXPECT_FALSE(track->IsOpenCircuit());
    EXPECT_LT(OffEllipse(track->GetOutline()), 1.0);
    EXPECT_NEAR(track->GetTrackLength(), kPerimeter, 20);
    // Not a recording: the gates are the track's own.
    EXPECT_EQ(track->GetGates().size(), 1u);
    // The extent is that of the file's points, the origin its centre.
    EXPECT_NEAR(track->GetMaxLatitude(), At(0, kNorth).latitude, 1e-7);
    EXPECT_NEAR(track->GetMinLongitude(), At(-kEast, 0).longitude, 1e-7);
    EXPECT_NEAR(track->GetOrigin().latitude, kLat, 1e-7);

    // A file of points that carry no position gives no outline.
    const std::wstring zeros = dir.wstr() + L"zeros.kmb";
    dir.Write("zeros.kmb", std::string(kKmbHeaderSize, '\0') + std::string(36, '\0'));
    EXPECT_FALSE(track->LoadKMBFile(zeros, false, message));
    EXPECT_LT(OffEllipse(track->GetOutline()), 1.0);
}

TEST_F(TrackLoaders, KmlTrackWithItsGates)
{
    TempDir dir;
    SKmlTrackData written;
    for (const SLatLon& p : Ellipse(180))
        written.route.push_back({p.latitude, p.longitude, 0});
    const SLatLon gates[] = {At(0, kNorth), At(-kEast, 0), At(0, -kNorth)};
    for (const SLatLon& g : gates)
        written.gatePoints.push_back({g.latitude, g.longitude, 0});
    written.gatePoints.insert(written.gatePoints.begin() + 1, SKmlPoint{}); // an unplaced point is skipped
    written.description.nome_corto = L"Ellipse";
    written.description.nome_lungo = L"Ellipse circuit";
    written.description.nazione = L"Italy";
    ASSERT_TRUE(SaveSimpleTrackKml(written, dir.wstr(), "ellipse.kml"));

    auto track = NewTrack();
    std::wstring message;
    STrackDescription description;
    ASSERT_TRUE(track->LoadKMLFile(dir.wstr() + L"ellipse.kml", false, description, false, false, message));
    EXPECT_EQ(message, L"");
    EXPECT_EQ(description.nome_corto, L"Ellipse");
    EXPECT_EQ(description.nome_lungo, L"Ellipse circuit");
    EXPECT_EQ(description.nazione, L"Italy");
    EXPECT_LT(OffEllipse(track->GetOutline()), 1.0);
    ASSERT_EQ(track->GetGates().size(), 3u);
    for (size_t i = 0; i < 3; ++i)
    {
        EXPECT_NEAR(track->GetGates()[i].latitude, gates[i].latitude, 1e-8) << i;
        EXPECT_NEAR(track->GetGates()[i].longitude, gates[i].longitude, 1e-8) << i;
    }
    EXPECT_TRUE(track->IsOutlineChanged());

    EXPECT_FALSE(static_cast<const CAttributiPista&>(*track).IsRecordedOutline());

    // Coordinates one a line, as recorders write them, are read with the second separator, and
    // make a recording.
    const std::string lines = EllipseTuples(90, "%.8f,%.8f,0\n");
    const std::wstring recorded =
        dir.Write("recorded.kml", "<kml><Document><Folder><description>guid=r\n</description><Placemark><name>r</name>"
                                  "<LineString><coordinates>" +
                                      lines + "</coordinates></LineString></Placemark></Folder></Document></kml>")
            .wstring();
    auto fresh = NewTrack();
    ASSERT_TRUE(fresh->LoadKMLFile(recorded, false, description, false, false, message));
    EXPECT_TRUE(static_cast<const CAttributiPista&>(*fresh).IsRecordedOutline());
    EXPECT_LT(OffEllipse(fresh->GetOutline()), 1.0);

    // A file that is no KML with either separator.
    const std::wstring bad = dir.Write("bad.kml", "<kml><Document>").wstring();
    EXPECT_FALSE(track->LoadKMLFile(bad, false, description, false, false, message));
    EXPECT_NE(message.find(bad), std::wstring::npos);
}

// KML as other programs write it: well-formed, but the track is no folder of the layout the
// reader knows, which says so rather than calling the file unreadable.
TEST_F(TrackLoaders, KmlOfAnotherLayoutIsReadButHoldsNoTrack)
{
    TempDir dir;
    const std::string coordinates = EllipseTuples(60, "%.7f,%.7f,0 ");
    const std::string head =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<kml xmlns=\"http://www.opengis.net/kml/2.2\" xmlns:gx=\"http://www.google.com/kml/ext/2.2\">\n"
        "<Document>\n<name>Lap.kml</name>\n"
        "<Style id=\"line\"><LineStyle><color>ff0000ff</color><width>2</width></LineStyle></Style>\n";
    const std::string placemark = "<Placemark>\n<name>Lap</name>\n<styleUrl>#line</styleUrl>\n<LineString>\n"
                                  "<tessellate>1</tessellate>\n<coordinates>\n" +
                                  coordinates + "\n</coordinates>\n</LineString>\n</Placemark>\n";
    const std::string tail = "</Document>\n</kml>\n";
    const std::string folder = "<Folder>\n<name>Tracks</name>\n" + placemark + "</Folder>\n";
    const std::wstring noTrack = L"No track folder of the expected layout found in ";
    const std::wstring unreadable = L"Cannot read xml file ";
    const struct
    {
        const char* name;
        std::string text;
        bool allFolders;
        std::wstring message; // followed by the path; empty for a file that loads
    } cases[] = {
        {"placemark.kml", head + placemark + tail, false, noTrack},       // a placemark in the Document
        {"placemark-all.kml", head + placemark + tail, true, noTrack},    // no folder at all
        {"folder.kml", head + folder + tail, false, noTrack},             // a folder without a description
        {"folder-all.kml", head + folder + tail, true, L""},              // which every-folder reading takes
        {"gpx.kml", "<gpx version=\"1.1\"><trk/></gpx>", false, noTrack}, // well-formed, but no KML
        {"cut.kml", head + placemark, false, unreadable},
    };
    for (const auto& c : cases)
    {
        const std::wstring path = dir.Write(c.name, c.text).wstring();
        auto track = NewTrack();
        std::wstring message = L"old";
        STrackDescription description;
        EXPECT_EQ(track->LoadKMLFile(path, false, description, false, c.allFolders, message), c.message.empty())
            << c.name;
        EXPECT_EQ(message, c.message.empty() ? std::wstring() : c.message + path) << c.name;
        EXPECT_EQ(track->HasOutline(), c.message.empty()) << c.name;
    }
}

TEST_F(TrackLoaders, TkkFileAsStored)
{
    TempDir dir;
    const SLatLon gates[] = {At(0, kNorth), At(-kEast, 0)};
    const std::wstring path = WriteTkk(dir, {Ellipse(120), {gates[0], gates[1]}});
    ASSERT_FALSE(path.empty());
    auto track = NewTrack();
    ASSERT_TRUE(track->LoadTKKFile(path, false));
    EXPECT_EQ(track->GetShortName(), L"Ellipse");
    EXPECT_EQ(track->GetLongName(), L"Ellipse circuit");
    EXPECT_EQ(track->GetCity(), L"Ellipse town");
    EXPECT_FALSE(track->IsOpenCircuit());
    EXPECT_TRUE(track->IsUserTrack());
    EXPECT_FALSE(track->IsOriginalTrack());
    EXPECT_FALSE(track->IsOutlineChanged());
    EXPECT_NE(track->GetTkkFile(), nullptr);
    EXPECT_EQ(track->GetLocalOutline().size(), track->GetOutline().size());
    // Restarted at the start/finish.
    EXPECT_LT(track->GetOutline().front().DistanceTo(gates[0]), 0.05);
    EXPECT_LT(track->GetOutline().back().DistanceTo(gates[0]), 0.05);
    ASSERT_EQ(track->GetGates().size(), 2u);
    EXPECT_NEAR(track->GetGates()[1].longitude, gates[1].longitude, 1e-7);
    EXPECT_NEAR(track->GetTrackLength(), kPerimeter, 20);

    // Without gates nothing is restarted: the repeated point is dropped, and the circuit, which
    // stopped short of its start, is closed.
    std::vector<SLatLon> route = Ellipse(120);
    route.pop_back();
    route.insert(route.begin() + 10, route[10]);
    ASSERT_TRUE(track->LoadTKKFile(WriteTkk(dir, {route, {}}), false));
    EXPECT_TRUE(track->GetGates().empty());
    const std::vector<SLatLon>& outline = track->GetOutline();
    ASSERT_EQ(outline.size(), 121u);
    EXPECT_EQ(outline.back().latitude, outline.front().latitude);
    EXPECT_EQ(outline.back().longitude, outline.front().longitude);
    EXPECT_NE(outline[11].latitude, outline[10].latitude);

    // Not a track file: refused, nothing attached.
    const std::wstring junk = dir.Write("junk.tkk", "not a track").wstring();
    EXPECT_FALSE(track->LoadTKKFile(junk, false));
    EXPECT_EQ(track->GetTkkFile(), nullptr);
}

TEST_F(TrackLoaders, ReverseDirectionTwiceRestoresTheTrack)
{
    TempDir dir;
    const SLatLon gates[] = {At(kEast, 0), At(0, kNorth), At(-kEast, 0), At(0, -kNorth)};
    auto track = NewTrack();
    ASSERT_TRUE(track->LoadTKKFile(WriteTkk(dir, {Ellipse(120), {gates[0], gates[1], gates[2], gates[3]}}), false));
    const std::vector<SLatLon> outline = track->GetOutline();
    const std::vector<SPto> local = track->GetLocalOutline();
    const std::wstring shortName = track->GetShortName(), longName = track->GetLongName();

    track->ReverseDirection();
    EXPECT_TRUE(track->IsModified());
    EXPECT_TRUE(track->IsOutlineChanged());
    EXPECT_EQ(track->GetLongName(), longName + L" " + gettext(L"Reverse"));
    EXPECT_EQ(track->GetShortName(), L"espillE");
    // Closed at the start/finish, the outline ends where it starts: look one point in.
    EXPECT_TRUE(SameOutline({track->GetOutline()[1]}, {outline[outline.size() - 2]}));
    // The plane outline turns with it.
    EXPECT_TRUE(track->GetLocalOutline()[1].Equals(local[local.size() - 2]));
    EXPECT_FALSE(track->IsLapSelected());
    // The file's splits are met in the other order; the start/finish stays first.
    const CFileTkk& file = *track->GetTkkFile();
    EXPECT_EQ(ReadGateEntry(file.GetGateEntry(0, 4)).latitude, Units(gates[0].latitude));
    EXPECT_EQ(ReadGateEntry(file.GetGateEntry(1, 4)).latitude, Units(gates[3].latitude));
    EXPECT_EQ(ReadGateEntry(file.GetGateEntry(2, 4)).latitude, Units(gates[2].latitude));
    EXPECT_EQ(ReadGateEntry(file.GetGateEntry(3, 4)).latitude, Units(gates[1].latitude));

    track->ReverseDirection();
    EXPECT_TRUE(SameOutline(track->GetOutline(), outline));
    EXPECT_EQ(track->GetShortName(), shortName);
    EXPECT_EQ(ReadGateEntry(file.GetGateEntry(1, 4)).latitude, Units(gates[1].latitude));

    // A character beyond the 16-bit range stays whole.
    track->SetShortName(L"S\U0001F3C1F");
    track->ReverseDirection();
    EXPECT_EQ(track->GetShortName(), L"F\U0001F3C1S");
}

// An original track is not moved away by an outline loaded over it.
TEST_F(TrackLoaders, OriginalTrackRefusesAFarOutline)
{
    TempDir dir;
    auto track = NewTrack();
    ASSERT_TRUE(track->LoadTKKFile(WriteTkk(dir, {Ellipse(120), {At(0, kNorth)}, 1}), false));
    ASSERT_TRUE(track->IsOriginalTrack());
    const std::vector<SLatLon> outline = track->GetOutline();

    const std::wstring farPath = dir.Write("far.gpx", RecordedLapsGpx(1.5, kLat + 0.5)).wstring();
    std::wstring message;
    EXPECT_FALSE(track->LoadGPXFile(farPath, false, message));
    EXPECT_EQ(message.rfind(gettext(L"Track position is too far from original Kel track"), 0), 0u) << message;
    EXPECT_TRUE(SameOutline(track->GetOutline(), outline));

    const std::wstring nearPath = dir.Write("near.gpx", RecordedLapsGpx(1.5)).wstring();
    EXPECT_TRUE(track->LoadGPXFile(nearPath, false, message)) << message;
    EXPECT_FALSE(SameOutline(track->GetOutline(), outline));
}

// Positions recorded beside a session: a lap round a circle of 150 m in a GPK positions file and
// in a WLM raw log, whose extensions count as written.
TEST_F(TrackLoaders, RecordedPositionFiles)
{
    TempDir dir;
    constexpr double kRadius = 150;
    const auto wlm = testsupport::WriteWlmBlock(testsupport::WlmCircle(kLat, kLon, kRadius, 300, 100, 1000));
    double x = 0, y = 0, z = 0;
    GeodeticToEcef(kLat, kLon, 0, x, y, z);
    std::vector<testsupport::GpkPointSpec> circle(300);
    for (size_t i = 0; i < circle.size(); ++i)
    {
        const double a = 2 * std::numbers::pi * static_cast<double>(i) / static_cast<double>(circle.size());
        circle[i].timeMs = static_cast<int32_t>(100 * i);
        circle[i].east = kRadius * std::cos(a);
        circle[i].north = kRadius * std::sin(a);
    }
    const auto gpk = testsupport::WriteGpk(x, y, z, circle);
    struct Case
    {
        const char* name;
        const testsupport::PlmBytes* bytes;
        bool accepted;
    };
    for (const Case& c : {Case{"lap.wlm", &wlm, true}, Case{"lap.WLM", &wlm, false}, Case{"lap.gpk", &gpk, true},
                          Case{"lap.Gpk", &gpk, false}, Case{"bad.gpk", &wlm, false}})
    {
        const std::wstring path = dir.Write(c.name, std::string(c.bytes->begin(), c.bytes->end())).wstring();
        auto track = NewTrack();
        std::wstring message;
        const bool loaded = track->LoadWLMFile(path, false, message) || track->LoadGPKFile(path, false, message);
        ASSERT_EQ(loaded, c.accepted) << c.name;
        if (!loaded)
            continue;
        EXPECT_TRUE(static_cast<const CAttributiPista&>(*track).IsRecordedOutline()) << c.name;
        EXPECT_FALSE(track->IsOpenCircuit()) << c.name;
        const SLatLon centre{kLat, kLon};
        for (const SLatLon& p : track->GetOutline())
            EXPECT_NEAR(p.DistanceTo(centre), kRadius, 2.0) << c.name;
        // Loaded again without force: not read, however the file is changed.
        dir.Write(c.name, "");
        EXPECT_TRUE(track->LoadWLMFile(path, false, message) || track->LoadGPKFile(path, false, message));
    }
}

// A hill climb recorded twice with the drive back between: start and finish 2.5 km apart make an
// open circuit, and once its gates are placed the runs are its odd laps.
TEST_F(TrackLoaders, RecordedOpenCircuitRunsAreOddLaps)
{
    constexpr double kLength = 2500, kSpeed = 20; // metres, metres a second
    std::vector<GpxPoint> drive;
    double t = 0;
    const auto leg = [&](double fromNorth, double toNorth, double east) {
        const int steps = static_cast<int>(std::abs(toNorth - fromNorth) / kSpeed * 10);
        for (int i = 0; i <= steps; ++i, t += 0.1)
        {
            const double north = fromNorth + (toNorth - fromNorth) * i / steps;
            // A road that bends, so that it keeps points.
            GpxPoint p = testsupport::OffsetPosition(kLat, kLon, east + 60 * std::sin(north / 400), north);
            p.elevation = 300 + north * 0.08;
            p.seconds = t;
            drive.push_back(p);
        }
    };
    leg(0, kLength, 0); // first run
    leg(kLength, 0, 6); // back down in the other lane
    leg(0, kLength, 0); // second run
    TempDir dir;
    const auto track = LoadedGpx(dir, "climb.gpx", testsupport::MakeGpx11({drive}, "Climb", kStart));
    ASSERT_NE(track, nullptr);
    ASSERT_TRUE(track->IsOpenCircuit());
    EXPECT_EQ(track->GetTrackType(), 9u);

    const auto on = [](double north) { return At(60 * std::sin(north / 400), north); };
    const SLatLon start = on(100), finish = on(kLength - 100);
    ASSERT_EQ(track->SetGate(0, start.latitude, start.longitude, true), 0);
    ASSERT_EQ(track->SetGate(1, finish.latitude, finish.longitude, true), 0);
    std::vector<SLatLon> boundaries;
    track->GetLapBoundaryPoints(boundaries);
    ASSERT_EQ(boundaries.size(), 5u); // 0, then start and finish of each run
    ASSERT_EQ(track->GetSelectedLap(), 1u);
    EXPECT_TRUE(track->SelectNextLap());
    EXPECT_EQ(track->GetSelectedLap(), 3u);
    EXPECT_TRUE(track->SelectPreviousLap());
    EXPECT_EQ(track->GetSelectedLap(), 1u);
    EXPECT_FALSE(track->SelectPreviousLap());
}
