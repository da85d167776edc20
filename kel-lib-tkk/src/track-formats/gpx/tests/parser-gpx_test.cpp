/*
 * Runs the GPX reader on small documents written to a temporary directory and compares the points,
 * the long name and, for refused files, the logged text. Lists and descriptions are filled
 * beforehand in places, so that the tests can tell a cleared value from one left alone.
 */
#include "kel-lib-tkk/src/track-formats/gpx/parser-gpx.h"

#include "tests/support/log-capture.h"
#include "tests/support/temp-dir.h"

#include <gtest/gtest.h>

namespace
{
using LL = std::vector<std::pair<double, double>>;

// Reduces the points to pairs that compare directly, checking on the way that the altitude is 0
// even where the file has an ele element.
LL LatLons(const std::vector<SKmlPoint>& points)
{
    LL out;
    for (const SKmlPoint& p : points)
    {
        EXPECT_EQ(p.altitude, 0);
        out.emplace_back(p.latitude, p.longitude);
    }
    return out;
}

class GpxReader : public ::testing::Test
{
protected:
    // The file name is the same for each document, so a returned path stands for the text written
    // last.
    std::wstring Write(const std::string& text)
    {
        dir_.Write("t.gpx", text);
        return dir_.wstr() + L"t.gpx";
    }
    testsupport::TempDir dir_;
};
} // namespace

// The expected list lacks the waypoints, the trkpt placed directly under trk and the one inside
// extensions. It does hold (0, 0) and latitude 95, because the parser checks no range and leaves
// zero points to its caller.
TEST_F(GpxReader, Gpx11WithDefaultNamespaceSegmentsRouteAndWaypoints)
{
    const std::wstring path = Write(
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<gpx version=\"1.1\" creator=\"x\" xmlns=\"http://www.topografix.com/GPX/1/1\" "
        "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">\n"
        "  <metadata><name>meta</name><bounds minlat=\"45\" minlon=\"9\" maxlat=\"46\" maxlon=\"10\"/></metadata>\n"
        "  <wpt lat=\"1\" lon=\"1\"><name>wp</name></wpt>\n"
        "  <trk><name>Track \xc3\xa8</name>\n"
        "    <trkseg>\n"
        "      <trkpt lat=\"45.1\" lon=\"9.1\"><ele>120.5</ele><time>2024-05-01T10:00:00Z</time></trkpt>\n"
        "      <trkpt lat=\"45.2\" lon=\"9.2\"><ele>121</ele><time>2024-05-01T10:00:01Z</time></trkpt>\n"
        "    </trkseg>\n"
        "    <trkseg><trkpt lat=\"45.3\" lon=\"9.3\"/><trkpt lat=\"0\" lon=\"0\"/><trkpt lat=\"95\" "
        "lon=\"9.3\"/></trkseg>\n"
        "    <trkpt lat=\"7\" lon=\"7\"/>\n"
        "    <extensions><trkseg><trkpt lat=\"8\" lon=\"8\"/></trkseg></extensions>\n"
        "  </trk>\n"
        "  <rte><name>Route</name><rtept lat=\"44.5\" lon=\"8.5\"/><rtept lat=\"44.6\" lon=\"8.6\"/></rte>\n"
        "  <wpt lat=\"2\" lon=\"2\"/>\n"
        "</gpx>\n");
    // The point already in the list must be gone afterwards: the reader replaces the list rather
    // than appending to it.
    std::vector<SKmlPoint> points = {{1, 1, 0}};
    STrackDescription d;
    d.nome_corto = L"kept";
    ASSERT_TRUE(IGPXFileParser::ReadGPXFile(path, points, d));
    EXPECT_EQ(LatLons(points),
              (LL{{45.1, 9.1}, {45.2, 9.2}, {45.3, 9.3}, {0, 0}, {95, 9.3}, {44.5, 8.5}, {44.6, 8.6}}));
    // The names in metadata and in the waypoint do not count, and the route follows the track, so
    // its name is the last one read.
    EXPECT_EQ(d.nome_lungo, L"Route");
    EXPECT_EQ(d.nome_corto, L"kept");
}

// Covers values that are not clean numbers. " 45.5abc" reads as 45.5, since the leading blank is
// skipped and the tail ignored; "abc" reads as 0; the two points with only one attribute are
// skipped; and the character reference in "4&#53;.9" stands for the digit 5, giving 45.9.
TEST_F(GpxReader, Gpx10AndOddPoints)
{
    const std::wstring path = Write(
        "<?xml version=\"1.0\"?>\n"
        "<gpx version=\"1.0\" creator=\"y\" xmlns=\"http://www.topografix.com/GPX/1/0\">\n"
        "<time>2024-05-01T10:00:00Z</time><bounds minlat=\"45\" minlon=\"9\" maxlat=\"46\" maxlon=\"10\"/>\n"
        "<rte><rtept lat=\"44.5\" lon=\"8.5\"><ele>3</ele></rtept></rte>\n"
        "<trk><name>Circuito</name><trkseg>\n"
        "<trkpt lat=\" 45.5abc\" lon=\"9.5\"><ele>1</ele><time>2024-05-01T10:00:00Z</time><speed>3</speed></trkpt>\n"
        "<trkpt lat=\"abc\" lon=\"9.6\"/>\n"
        "<trkpt lon=\"9.7\"/><trkpt lat=\"45.8\"/>\n"
        "<trkpt lat=\"4&#53;.9\" lon=\"9.9\"/>\n"
        "</trkseg></trk>\n"
        "</gpx>\n");
    std::vector<SKmlPoint> points;
    STrackDescription d;
    ASSERT_TRUE(IGPXFileParser::ReadGPXFile(path, points, d));
    EXPECT_EQ(LatLons(points), (LL{{44.5, 8.5}, {45.5, 9.5}, {0, 9.6}, {45.9, 9.9}}));
    // The route comes first but has no name, so the track's is the only one.
    EXPECT_EQ(d.nome_lungo, L"Circuito");
}

TEST_F(GpxReader, EmptyAndRefusedFiles)
{
    std::vector<SKmlPoint> points = {{1, 1, 0}};
    STrackDescription d;
    d.nome_lungo = L"old";
    // A gpx root without tracks is a success: the list is emptied and the long name stays.
    EXPECT_TRUE(IGPXFileParser::ReadGPXFile(Write("<gpx version=\"1.1\"><metadata/></gpx>"), points, d));
    EXPECT_TRUE(points.empty());
    EXPECT_EQ(d.nome_lungo, L"old");

    // A wrong root element and a document cut short fail with different log texts.
    const struct
    {
        std::string text;
        const char* message;
    } cases[] = {
        {"<kml><Document/></kml>", "document of the wrong type, root node != ROOT_NODE"},
        {"<gpx><trk>", "Null pointer for file "},
    };
    for (const auto& c : cases)
    {
        testsupport::LogCapture log;
        // Refilled in each round to show that failure empties the list too.
        points = {{1, 1, 0}};
        EXPECT_FALSE(IGPXFileParser::ReadGPXFile(Write(c.text), points, d));
        EXPECT_TRUE(points.empty());
        EXPECT_EQ(d.nome_lungo, L"old");
        EXPECT_NE(log.Finish().find(c.message), std::string::npos) << c.text;
    }
    EXPECT_FALSE(IGPXFileParser::ReadGPXFile(dir_.wstr() + L"none.gpx", points, d));
}
