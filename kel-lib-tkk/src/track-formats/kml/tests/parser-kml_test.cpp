/*
 * Runs the KML track reader on small files written for each test and compares the points,
 * descriptions, counts and log messages that come back. Texts are put together from kHead, one or
 * more folders and kTail, written through the fixture's Write, and read with IKMLFileParser either
 * into one record or into a list of records. LatLons turns points into plain pairs for comparison.
 * ReadKmlCoordinates is also called directly, so that the splitting of tuples is tested without a
 * file. Presets such as a leftover point or a wrong count show what a read clears and what it
 * keeps.
 */
#include "kel-lib-tkk/src/track-formats/kml/parser-kml.h"

#include "tests/support/log-capture.h"
#include "tests/support/temp-dir.h"

#include <gtest/gtest.h>

namespace
{
// Only prefixed namespaces are declared, so plain elements such as Folder belong to no namespace,
// while the gx:drawOrder in OwnFolder has its prefix bound. As a char array it needs a std::string
// on the other side of a plus, hence the std::string(kHead) in several tests.
const char kHead[] = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                     "<kml xmlns:gx=\"http://www.google.com/kml/ext/2.2\" xmlns:kml=\"http://www.opengis.net/kml/2.2\" "
                     "xmlns:atom=\"http://www.w3.org/2005/Atom\">\n<Document>\n";
// Closes the Document and kml elements that kHead leaves open, so folders go between the two.
const char kTail[] = "</Document>\n</kml>\n";

// A track folder of our own layout: the description's text form, coordinates between line
// feeds with a blank after each tuple, the gate points and a look-at view.
std::string OwnFolder(const std::string& guid, const std::string& name)
{
    // The smoothed line repeats only the first and last of the four route points, which lets a
    // test tell the two outlines apart by size. The LookAt stands between the two gate placemarks
    // and must add no point. The guid is written twice, but only the first follows a description
    // tag.
    return "<Folder>\n<name>" + name + "</name>\n<description>guid=" + guid + "\nnome_corto=" + name +
           "\nnome_lungo=Autodromo " + name +
           "\nnazione=Italia\ndata_ultima_modifica=2024-05-01\n</description>\n"
           "<Placemark>\n<name>" +
           name +
           "</name>\n<styleUrl>#verde</styleUrl>\n<LineString>\n"
           "<extrude>0</extrude>\n<tessellate>1</tessellate>\n<altitudeMode>clampToGround</altitudeMode>\n"
           "<coordinates>\n9.281,45.621,0 9.282,45.622,0 9.283,45.623,0 9.284,45.624,0 \n</coordinates>\n"
           "</LineString>\n</Placemark>\n"
           "<Placemark>\n<name>" +
           name +
           "_smoothed</name>\n<LineString>\n"
           "<coordinates>\n9.281,45.621,0 9.284,45.624,0 \n\t\t\t\t</coordinates>\n</LineString>\n</Placemark>\n"
           "<Placemark>\n<name>Start</name>\n<Point>\n<gx:drawOrder>1</gx:drawOrder>\n"
           "<coordinates>9.2815,45.6215,0</coordinates>\n</Point>\n</Placemark>\n"
           "<LookAt><longitude>9.28</longitude><latitude>45.62</latitude></LookAt>\n"
           "<Placemark>\n<name>Split 1</name>\n<Point>\n<coordinates>9.2835,45.6235,0</coordinates>\n</Point>\n"
           "</Placemark>\n<XML_DESCRIPTION><guid>" +
           guid + "</guid></XML_DESCRIPTION>\n</Folder>\n";
}

// Pairs are latitude first, the reverse of the coordinate text: "9.281,45.621,0" is expected as
// {45.621, 9.281}.
std::vector<std::pair<double, double>> LatLons(const std::vector<SKmlPoint>& points)
{
    std::vector<std::pair<double, double>> out;
    for (const SKmlPoint& p : points)
    {
        // The altitude must be 0 even where the text gives 300, so each comparison also checks
        // that it is dropped. It is an EXPECT because a fatal assertion can't be used in a
        // function that returns a value.
        EXPECT_EQ(p.altitude, 0);
        out.emplace_back(p.latitude, p.longitude);
    }
    return out;
}

using LL = std::vector<std::pair<double, double>>;

// 11 MB of text in pieces that libxml2 joins into one node (a text read whole from memory is
// one piece, which its limit does not see).
std::string HugeText()
{
    // The character reference splits the text and stands for one more x, so the node grows to
    // 11000 * 1001 = 11,011,000 characters, past the limit of 10 million.
    std::string text;
    for (int i = 0; i < 11000; ++i)
        text += std::string(1000, 'x') + "&#120;";
    return text;
}

// GoogleTest builds a new fixture for each test, so each one gets its own directory object and no
// test relies on the files of another.
class KmlReader : public ::testing::Test
{
protected:
    // Returns the path to hand to the reader. The name is widened char by char, which is right for
    // ASCII names only, and it is joined to the directory text without adding a separator.
    std::wstring Write(const std::string& name, const std::string& text)
    {
        dir_.Write(name, text);
        return dir_.wstr() + std::wstring(name.begin(), name.end());
    }
    testsupport::TempDir dir_;
};
} // namespace

TEST_F(KmlReader, OwnLayoutIntoOneRecord)
{
    const std::wstring path = Write("own.kml", kHead + OwnFolder("165e5qne", "Monza") + kTail);
    SKmlTrackData record;
    // This leftover point must vanish: the route is compared with exactly the four points of the
    // file.
    record.route = {{1, 1, 0}};
    ASSERT_TRUE(IKMLFileParser::ReadKMLFile(path, ' ', record, false));
    EXPECT_EQ(LatLons(record.route), (LL{{45.621, 9.281}, {45.622, 9.282}, {45.623, 9.283}, {45.624, 9.284}}));
    EXPECT_EQ(LatLons(record.checks.smoothedRoute), (LL{{45.621, 9.281}, {45.624, 9.284}}));
    EXPECT_EQ(LatLons(record.gatePoints), (LL{{45.6215, 9.2815}, {45.6235, 9.2835}}));
    EXPECT_EQ(record.description.guid, L"165e5qne");
    EXPECT_EQ(record.description.nome_lungo, L"Autodromo Monza");
    EXPECT_EQ(record.description.data_ultima_modifica, L"2024-05-01");

    // A second read empties the route only.
    ASSERT_TRUE(IKMLFileParser::ReadKMLFile(path, ' ', record, false));
    EXPECT_EQ(record.route.size(), 4u);
    // Gate points and smoothed points of the second read are added to those of the first, 2 + 2 =
    // 4. A caller who reuses a record and wants only the new ones has to clear both lists first.
    EXPECT_EQ(record.gatePoints.size(), 4u);
    EXPECT_EQ(record.checks.smoothedRoute.size(), 4u);

    // Starts at a value no count can have, so a count that was never written would show. The
    // second guid, inside XML_DESCRIPTION, must not be counted.
    int32_t count = -1;
    IKMLFileParser::ContaPisteInFile(path, count);
    EXPECT_EQ(count, 1);
}

TEST_F(KmlReader, TuplesAreReadByPosition)
{
    // Altitudes and a longitude of 0, one tuple per line or all on one line.
    const struct
    {
        // Text as it stands in a coordinates element: longitude, latitude and an altitude that may
        // be left out.
        const char* coordinates;
        // The character that ends a tuple. The same text gives another route with another
        // separator, as the cases with a line feed and a blank show.
        char separator;
        // Traced for the mixed case: "12.5" and "0,0" are too short, "0,0,0" has the length but
        // lies at (0, 0), latitude 91 and longitude 181 are out of range, and "-180,-90" is kept
        // because the limits themselves are valid. In the case with letters, "1.5x" still reads as
        // 1.5 and "abc" as 0.
        LL route;
    } cases[] = {
        {"\n0,45.25,300\n12.5,45.5,300\n13,46,120.5\n", '\n', {{45.25, 0}, {45.5, 12.5}, {46, 13}}},
        {"0,45.25,300 12.5,45.5,300 13,46,120.5", ' ', {{45.25, 0}, {45.5, 12.5}, {46, 13}}},
        {"12.5,45.25,0 12.5,45.25 12.5 0,0,0 0,0 ,300 ,3000 12.5,91,0 181,45,0 -180,-90",
         ' ',
         {{45.25, 12.5}, {45.25, 12.5}, {-90, -180}}},
        // Read with a blank, one tuple per line is a single tuple: its first point only.
        {"\n1.5,2.5,0\n3.5,4.5,0\n5.5,6.5,0\n", ' ', {{2.5, 1.5}}},
        {"1.5x,2.5abc,0 abc,2.5 ", ' ', {{2.5, 1.5}, {2.5, 0}}},
        // Indented one a line, as most programs write them: the pieces between the blanks are
        // shorter than a tuple and dropped; a piece of 5 characters is a tuple.
        {"\n          1.5,2.5,0\n          3.5,4.5,0\n        ", ' ', {{2.5, 1.5}, {4.5, 3.5}}},
        {"\n\t\t\t1.5,2.5,0\n\t\t\t3.5,4.5,0\n\t\t", '\n', {{2.5, 1.5}, {4.5, 3.5}}},
        {"    1,2,0    \t1,2,0 1,2", ' ', {{2, 1}, {2, 1}}},
    };
    // The coordinates are printed with a failure, since the table's rows have no names of their
    // own.
    for (const auto& c : cases)
    {
        std::vector<SKmlPoint> route;
        ReadKmlCoordinates(c.coordinates, c.separator, route);
        EXPECT_EQ(LatLons(route), c.route) << c.coordinates;
    }

    // Gate points keep their places, with no value carried over from the point before.
    const std::wstring path =
        Write("gates.kml", std::string(kHead) +
                               "<Folder><description>guid=g</description>"
                               "<Placemark><name>T</name><LineString><coordinates>"
                               "0,45.25,300 12.5,45.5,300 13,46,120.5</coordinates></LineString>"
                               "</Placemark>"
                               "<Placemark><Point><coordinates>7,44,0</coordinates></Point></Placemark>"
                               "<Placemark><Point><coordinates>0,0,0</coordinates></Point></Placemark>"
                               "<Placemark><Point><coordinates>0,44.5,12</coordinates></Point></Placemark>"
                               "<Placemark><Point><coordinates>8</coordinates></Point></Placemark>"
                               "</Folder>" +
                               kTail);
    // Four gate placemarks follow the line, among them one at 0,0,0 and one with the single number
    // 8.
    SKmlTrackData record;
    ASSERT_TRUE(IKMLFileParser::ReadKMLFile(path, ' ', record, false));
    EXPECT_EQ(LatLons(record.route), (LL{{45.25, 0}, {45.5, 12.5}, {46, 13}}));
    // Both "0,0,0" and the incomplete "8" arrive as (0, 0), where a route would drop them. Gates
    // are told apart by index, so 0,44.5 stays the third, and its longitude is 0 and not the 7 of
    // the first gate.
    EXPECT_EQ(LatLons(record.gatePoints), (LL{{44, 7}, {0, 0}, {44.5, 0}, {0, 0}}));
}

TEST_F(KmlReader, NamesDecideTheSmoothedOutline)
{
    // Wraps the placemarks of a case in one folder with a description, which the single-record
    // read needs when its last argument is false.
    auto folder = [](const std::string& placemarks) {
        return std::string(kHead) + "<Folder><description>guid=g</description>" + placemarks + "</Folder>" + kTail;
    };
    // The name element is passed in whole, so that a case can give an empty one.
    auto line = [](const std::string& name, const std::string& coordinates) {
        return "<Placemark>" + name + "<LineString><coordinates>" + coordinates +
               "</coordinates></LineString></Placemark>";
    };
    // Three points are enough for a read to succeed and two on their own are not, so this text
    // separates the good cases from the failing ones.
    const std::string three = "1.5,2.5,0 1.6,2.6,0 1.7,2.7,0";
    const struct
    {
        std::string placemarks;
        // Two route points fail alone but pass together with one smoothed point. The points are
        // stored either way: the sizes are checked for failing cases too.
        bool ok;
        // The suffix counts with its underscore: "_smoothed" alone marks the outline, "smoothed"
        // does not. Within a folder a second line replaces the first, so one point followed by
        // three under the same name gives 3 and not 4.
        size_t route, smoothed;
    } cases[] = {
        {line("<name>Track_smoothed</name>", three), true, 0, 3},
        {line("<name>_smoothed</name>", three), true, 0, 3},
        {line("<name>smoothed</name>", three), true, 3, 0},
        // The name is not reset between placemarks: the second line is judged by the first name.
        {line("<name>a_smoothed</name>", "1.5,2.5,0") + line("<name></name>", three), true, 0, 3},
        {line("<name>T</name>", "1.5,2.5,0 1.6,2.6,0"), false, 2, 0},
        {line("<name>T</name>", "1.5,2.5,0 1.6,2.6,0") + line("<name>T_smoothed</name>", "1.5,2.5,0"), true, 2, 1},
        // A later line of the same kind wins.
        {line("<name>T</name>", three) + line("<name>U</name>", "1.5,2.5,0"), false, 1, 0},
    };
    for (const auto& c : cases)
    {
        // The same file name serves each case, so the file has to be read before the next case is
        // written.
        const std::wstring path = Write("n.kml", folder(c.placemarks));
        // A new record per case, because smoothed points left from an earlier read would be added
        // to the count.
        SKmlTrackData record;
        EXPECT_EQ(IKMLFileParser::ReadKMLFile(path, ' ', record, false), c.ok) << c.placemarks;
        EXPECT_EQ(record.route.size(), c.route) << c.placemarks;
        EXPECT_EQ(record.checks.smoothedRoute.size(), c.smoothed) << c.placemarks;
    }
}

TEST_F(KmlReader, FoldersOfTheSingleAndTheListForm)
{
    // A folder with one route point, so the number of points read tells how many such folders were
    // used.
    auto simple = [](const std::string& guid, const std::string& coordinates) {
        return "<Folder><description>guid=" + guid +
               "\ndata_ultima_modifica=d</description><Placemark><name>L</name>"
               "<LineString><coordinates>" +
               coordinates + "</coordinates></LineString></Placemark></Folder>";
    };
    // Folder b holds c and has no line of its own, the folder after it has a line but no
    // description, and an XML comment stands before d. The list is expected to hold a, b, c and d,
    // and the single record only what lies directly under the Document.
    const std::string text = std::string(kHead) + simple("a", "1.5,2.5,0") +
                             "<Folder><name>group</name><description>guid=b\n</description>" +
                             simple("c", "5.5,6.5,0") + "</Folder>" +
                             "<Folder><Placemark><name>L</name><LineString><coordinates>7.5,8.5,0</coordinates>"
                             "</LineString></Placemark></Folder>" +
                             "<!-- a comment -->" + simple("d", "9.5,10.5,0") + kTail;
    const std::wstring path = Write("list.kml", text);

    // Two records are there beforehand. The exact list of four guids below shows that the read
    // drops them.
    std::vector<SKmlTrackData> tracks(2);
    // Has to exist before the read, since it is asked afterwards for the messages logged
    // meanwhile.
    testsupport::LogCapture log;
    ASSERT_TRUE(IKMLFileParser::ReadKMLFile(path, ' ', tracks));
    std::vector<std::wstring> guids;
    for (const SKmlTrackData& t : tracks)
    {
        guids.push_back(t.description.guid);
        // The folders made by simple do give this field the value d, yet in the list form it comes
        // out empty.
        EXPECT_EQ(t.description.data_ultima_modifica, L"") << "the list holds copies";
        // The point of the nested c is not credited to b, which stays without a route.
        EXPECT_EQ(t.route.size(), t.description.guid == L"b" ? 0u : 1u);
    }
    // A nested track comes before the folder that holds it.
    EXPECT_EQ(guids, (std::vector<std::wstring>{L"a", L"c", L"b", L"d"}));
    const std::string logged = log.Finish();
    EXPECT_NE(logged.find("Parsed and Inserted Track Number 1: "), std::string::npos) << logged;
    EXPECT_NE(logged.find("Parsed and Inserted Track Number 4: "), std::string::npos) << logged;

    // The single-record form reads the Document's folders with a description, or all of them.
    SKmlTrackData record;
    // Without undescribed folders only a and d are read. Their two points are too few, so the
    // result is false although the route is filled.
    EXPECT_FALSE(IKMLFileParser::ReadKMLFile(path, ' ', record, false));
    // Routes of separate folders are joined, unlike two lines within one folder, where the later
    // replaces the earlier. The point of c is missing because its folder is nested.
    EXPECT_EQ(LatLons(record.route), (LL{{2.5, 1.5}, {10.5, 9.5}}));
    // Each described folder overwrites the description, so the last one, d, remains.
    EXPECT_EQ(record.description.guid, L"d");
    // The same record is used again. The route has three points and not five, because a read
    // empties it first.
    EXPECT_TRUE(IKMLFileParser::ReadKMLFile(path, ' ', record, true));
    EXPECT_EQ(LatLons(record.route), (LL{{2.5, 1.5}, {8.5, 7.5}, {10.5, 9.5}}));
    int32_t count = 0;
    IKMLFileParser::ContaPisteInFile(path, count);
    // The nested folder counts as well, and the one without a description does not, which here
    // equals the length of the list.
    EXPECT_EQ(count, 4);
}

// A file of more than a megabyte, read in pieces: every track whole, in UTF-8 and in a Latin-1
// file whose non-ASCII letters come after the first pieces.
TEST_F(KmlReader, FilesLargerThanTheReadPieces)
{
    for (const bool latin1 : {false, true})
    {
        // The Latin-1 head declares no namespaces, but it opens the same two elements, so kTail
        // closes both variants.
        std::string text =
            latin1 ? "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<kml><Document>\n" : std::string(kHead);
        const int kTracks = 300, kPoints = 250;
        for (int k = 0; k < kTracks; ++k)
        {
            // The accented letter is the single byte E9 in Latin-1 and the two bytes C3 A9 in
            // UTF-8. Both files must yield the same wide character.
            text += "<Folder><description>guid=" + std::to_string(k) + "\nnome_lungo=Caf" +
                    (latin1 ? "\xe9" : "\xc3\xa9") +
                    "</description><Placemark><name>T</name><LineString><coordinates>\n";
            // The remainder by 100 keeps longitudes in range: with k itself, tracks from 181 on
            // would lose their points. The last tuple of track 5 is "5.250,45.250,0".
            for (int i = 1; i <= kPoints; ++i)
                text += std::to_string(k % 100) + "." + std::to_string(i) + ",45." + std::to_string(i) + ",0 ";
            text += "\n</coordinates></LineString></Placemark></Folder>\n";
        }
        text += kTail;
        // Guards the purpose of the test: with fewer tracks or points the text could fall below a
        // megabyte and still pass everything else.
        ASSERT_GT(text.size(), size_t(1) << 20);
        std::vector<SKmlTrackData> tracks;
        ASSERT_TRUE(IKMLFileParser::ReadKMLFile(Write(latin1 ? "latin1.kml" : "utf8.kml", text), ' ', tracks));
        // Fatal, because the loop below indexes the list up to kTracks.
        ASSERT_EQ(tracks.size(), size_t(kTracks)) << latin1;
        for (int k = 0; k < kTracks; ++k)
        {
            const SKmlTrackData& t = tracks[static_cast<size_t>(k)];
            EXPECT_EQ(t.description.guid, std::to_wstring(k)) << latin1;
            EXPECT_EQ(t.description.nome_lungo, L"Caf\u00e9") << latin1 << ' ' << k;
            ASSERT_EQ(t.route.size(), size_t(kPoints)) << latin1 << ' ' << k;
            EXPECT_EQ(t.route.back().latitude, 45.25) << latin1 << ' ' << k;
            // The expected longitude is parsed from the same decimal text, so it is compared
            // without a tolerance. A point cut at the edge of a piece would change the value or
            // the count.
            EXPECT_EQ(t.route.back().longitude, std::stod(std::to_string(k % 100) + ".250")) << latin1 << ' ' << k;
        }
    }
}

TEST_F(KmlReader, NamespacesAndPrefixesOfOtherPrograms)
{
    const std::string body = "<Folder><description>guid=n</description><Placemark><name>L</name><LineString>"
                             "<coordinates>1.5,2.5 1.6,2.6 1.7,2.7</coordinates></LineString></Placemark></Folder>";
    // Builds the prefixed variant from the same body, so that the files differ in nothing but
    // their namespaces.
    std::string prefixed = body;
    for (const char* name : {"Folder", "description", "Placemark", "name", "LineString", "coordinates"})
    {
        for (const std::string tag : {"<", "</"})
        {
            const std::string from = tag + name, to = tag + "k:" + name;
            // "<Folder" becomes "<k:Folder" and "</Folder" becomes "</k:Folder". The search goes
            // on behind the inserted text, and a tag already prefixed no longer matches.
            for (size_t at = prefixed.find(from); at != std::string::npos; at = prefixed.find(from, at + to.size()))
                prefixed.replace(at, from.size(), to);
        }
    }
    // A default namespace, a prefix bound to the same namespace, and an older namespace address.
    // All three must read alike, so elements have to be found whatever their prefix or namespace.
    const std::string files[] = {
        "<kml xmlns=\"http://www.opengis.net/kml/2.2\"><Document>" + body + "</Document></kml>",
        "<k:kml xmlns:k=\"http://www.opengis.net/kml/2.2\"><k:Document>" + prefixed + "</k:Document></k:kml>",
        "<kml xmlns=\"http://earth.google.com/kml/2.1\">\n<Document>\n" + body + "\n</Document>\n</kml>",
    };
    for (const std::string& f : files)
    {
        SKmlTrackData record;
        EXPECT_TRUE(IKMLFileParser::ReadKMLFile(Write("ns.kml", f), ' ', record, false)) << f;
        EXPECT_EQ(record.route.size(), 3u) << f;
        EXPECT_EQ(record.description.guid, L"n");
    }
}

TEST_F(KmlReader, Failures)
{
    const struct
    {
        const char* name;
        std::string text;
        // A part of the expected log text. Files that can't be parsed share one message, while a
        // well-formed file with another root has its own.
        const char* message;
    } cases[] = {
        {"gpx.kml", "<gpx version=\"1.1\"><trk/></gpx>", "document of the wrong type, root node != ROOT_NODE"},
        {"broken.kml", std::string(kHead) + "<Folder>", "Null pointer for file "},
        {"empty.kml", "", "Null pointer for file "},
        // A text node that grows past libxml2's default limit of 10 MB makes the file unreadable.
        {"huge.kml", std::string(kHead) + "<Folder><description>" + HugeText() + "</description></Folder>" + kTail,
         "Null pointer for file "},
    };
    for (const auto& c : cases)
    {
        const std::wstring path = Write(c.name, c.text);
        testsupport::LogCapture log;
        SKmlTrackData record;
        // A failed read still empties the route, but leaves the gate points as they were.
        record.route = {{1, 1, 0}};
        record.gatePoints = {{1, 1, 0}};
        EXPECT_FALSE(IKMLFileParser::ReadKMLFile(path, ' ', record, true)) << c.name;
        EXPECT_TRUE(record.route.empty());
        EXPECT_EQ(record.gatePoints.size(), 1u);
        // The list form must likewise drop its three earlier records when it fails.
        std::vector<SKmlTrackData> tracks(3);
        EXPECT_FALSE(IKMLFileParser::ReadKMLFile(path, ' ', tracks)) << c.name;
        EXPECT_TRUE(tracks.empty());
        const std::string logged = log.Finish();
        // The capture spans both reads, so the message has to come from at least one of them.
        EXPECT_NE(logged.find(c.message), std::string::npos) << c.name << ": " << logged;
    }
    testsupport::LogCapture log;
    // A file that can't be opened must set the count to 0 and not leave the 5.
    int32_t count = 5;
    IKMLFileParser::ContaPisteInFile(dir_.wstr() + L"none.kml", count);
    EXPECT_EQ(count, 0);
    EXPECT_NE(log.Finish().find("Can't open file "), std::string::npos);
}

TEST_F(KmlReader, CountsGuidDescriptionLines)
{
    // The text is not well-formed XML, so it can only be counted line by line. The first line has
    // two matches but counts once, a guid without a value and text before the tag still count,
    // "gui" does not, and the last line needs no line feed: 1 + 1 + 1 = 3.
    const std::wstring path = Write("count.kml", "<description>guid=a <description>guid=b\n"
                                                 "x<description>guid=\n<description>gui\n\n<description>guid=c");
    int32_t count = 0;
    IKMLFileParser::ContaPisteInFile(path, count);
    EXPECT_EQ(count, 3);
}
