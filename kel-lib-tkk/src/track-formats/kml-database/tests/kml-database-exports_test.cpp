/*
 * Runs the KML export writers on small records and checks the files they leave. A test builds its
 * records with Track, has one or two writers fill files in a fresh temporary folder, and parses
 * the result again to compare it with text: the folder tree, the style map ids or the texts an
 * XPath query selects. GuidsRead goes through the KML reader instead and so also shows that the
 * tracks can be read back. Repeated calls within a test write the same path, so an expectation
 * speaks of the latest write and has to stay directly behind it.
 */
#include "kel-lib-tkk/src/track-formats/kml-database/kml-database-exports.h"

#include "kel-lib-tkk/src/track-formats/kml-database/tests/kml-database-fixtures.h"
#include "kel-lib-tkk/src/track-formats/kml/parser-kml.h"
#include "tests/support/temp-dir.h"
#include "tests/support/unfit-xml-text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

using namespace kmldb;

namespace
{
// The ids in document order with one blank between them, as StyleMapIds joins them. The order is
// that of the colour numbers: 1 is verde, 2 rosso, 4 nero, 7 azzurro.
const std::string kColourStyleMaps = "verde rosso arancio nero giallo fucsia azzurro";

// The members initialise one another from top to bottom, so their order must stay. The file name
// is appended without a separator, which relies on the folder text ending in one.
struct Export
{
    testsupport::TempDir dir;
    std::wstring folder = dir.wstr();
    std::wstring path = folder + L"out.kml";
};

// Sorted, so that the expected lists need not follow the order of the folders in the file. A file
// the reader refuses fails the test here, and the comparison then runs on whatever was read.
std::vector<std::wstring> GuidsRead(const std::wstring& path)
{
    std::vector<SKmlTrackData> tracks;
    EXPECT_TRUE(IKMLFileParser::ReadKMLFile(path, ' ', tracks));
    std::vector<std::wstring> guids;
    for (const SKmlTrackData& t : tracks)
        guids.push_back(t.description.guid);
    std::sort(guids.begin(), guids.end());
    return guids;
}
} // namespace

TEST(KmlDatabaseExports, RegionTracksKeepTheFirstRecordOfAShortName)
{
    Export e;
    // Monza occurs three times. The record monza002 repeats the short name inside Italy and is
    // dropped, while monzasm1 stays because its nation differs.
    const std::vector<SKmlTrackData> records{
        Track("monza001", "Monza", "Europe", "Italy"),
        Track("monza002", "Monza", "Europe", "Italy"),
        Track("francia1", "Franciacorta", "Europe", "Italy", "Lombardia"),
        Track("nowhere1", "Nowhere", "", ""),
        Track("monzasm1", "Monza", "Europe", "San Marino"),
    };
    WriteTracksKmlFromVector(records, e.folder, "out.kml", false);
    // Continents come out sorted by name, so the empty one stands first. Empty region texts give
    // folders with empty names here, where the track database would file the track under UNKNOWN.
    EXPECT_EQ(FoldersOfFile(e.path), "Continent:{Nation:{Track:Circuito Nowhere}} "
                                     "Continent:Europe{Nation:Italy{Track:Circuito Monza "
                                     "SubNation:Lombardia{Track:Circuito Franciacorta}} "
                                     "Nation:San Marino{Track:Circuito Monza}}");
    EXPECT_EQ(StyleMapIds(e.path), kColourStyleMaps);
    EXPECT_EQ(GuidsRead(e.path), (std::vector<std::wstring>{L"francia1", L"monza001", L"monzasm1", L"nowhere1"}));

    // From a map the keys decide which record comes first; the flag adds the route points.
    const std::map<uint64_t, SKmlTrackData> keyed{{2, records[0]}, {1, records[1]}};
    WriteTracksKmlFromMap(keyed, e.folder, "out.kml", true);
    // Key 1 holds monza002, which therefore comes ahead of monza001 under key 2 and is the one
    // kept. The route points folder has no FolderType, hence nothing before its colon.
    EXPECT_EQ(FoldersOfFile(e.path), "Continent:Europe{Nation:Italy{Track:Circuito Monza{:Route Points (5)}}}");
    EXPECT_EQ(GuidsRead(e.path), std::vector<std::wstring>{L"monza002"});

    // An empty input still gives the document with its styles.
    WriteTracksKmlFromVector({}, e.folder, "out.kml", false);
    // An empty text still proves that the file was parsed, because an unreadable one would give
    // "(unreadable)".
    EXPECT_EQ(FoldersOfFile(e.path), "");
    EXPECT_EQ(StyleMapIds(e.path), kColourStyleMaps);
}

TEST(KmlDatabaseExports, RoutesAreColouredByWhetherTheyHaveOne)
{
    Export e;
    std::list<SKmlTrackData> records{Track("withrou1", "With", "Europe", "Italy"),
                                     Track("without1", "Without", "Europe", "Italy")};
    records.back().route.clear();
    // The last two arguments are the colour for a record without a route and the colour for one
    // with a route: 4 gives linea_nero to Without, 1 gives linea_verde to With.
    WriteRoutesKmlFromList(records, e.folder, "out.kml", 4, 1);
    EXPECT_EQ(FoldersOfFile(e.path), "Continent:Europe{Nation:Italy{:Circuito With :Circuito Without}}");
    EXPECT_EQ(Texts(e.path, "/kml/Document/StyleMap/@id"),
              (std::vector<std::string>{"linea_verde", "pto_verde", "linea_rosso", "pto_rosso", "linea_arancio",
                                        "pto_arancio", "linea_nero", "pto_nero", "linea_giallo", "pto_giallo",
                                        "linea_fucsia", "pto_fucsia", "linea_azzurro", "pto_azzurro"}));
    // Seven colours with a line and a point variant make 14 style maps, and two styles for each of
    // them make 28.
    EXPECT_EQ(Texts(e.path, "/kml/Document/Style").size(), 28u);
    EXPECT_EQ(Texts(e.path, "//Folder[name='Circuito With']/Placemark[LineString]/styleUrl"),
              std::vector<std::string>{"#linea_verde"});
    EXPECT_EQ(Texts(e.path, "//Folder[name='Circuito Without']/Placemark[LineString]/styleUrl"),
              std::vector<std::string>{"#linea_nero"});
    // The caller's records keep their colours; the copies were coloured.
    EXPECT_EQ(records.back().checks.colour, 1);
}

TEST(KmlDatabaseExports, DuplicatesLieUnderAFolderOfTheirMaster)
{
    Export e;
    SKmlTrackData master = Track("master01", "M", "Europe", "Italy");
    // Starts at 4 so that the 1 expected after the export shows the master being recoloured
    // through the pointer its members hold.
    master.checks.colour = 4;
    std::map<std::string, SKmlTrackData> records;
    // Inserted out of order on purpose: the map sorts them by key, and the export lists D1, D2,
    // D3.
    for (const char* name : {"D3", "D1", "D2"})
    {
        SKmlTrackData member = Track(std::string("dup0000") + name[1], name, "Europe", "Italy");
        // The copy stored in the map keeps pointing at the local master, which has to outlive the
        // export.
        member.checks.master = &master;
        member.checks.colour = 2;
        records.emplace(name, member);
    }
    records.emplace("solo", Track("solo0001", "Solo", "Europe", "Italy"));
    // The master among the records too: written once alone and once over its members.
    records.emplace("master", master);
    WriteDuplicatesKmlFromMap(records, e.folder, "out.kml", false);
    // Records without a master come first, in key order. The group follows, named after the
    // master's short name and its three members.
    EXPECT_EQ(FoldersOfFile(e.path), "Continent:Europe{Nation:Italy{Track:Circuito M Track:Circuito Solo "
                                     ":M(3){Track:Circuito M :Duplicates(3){Track:Circuito D1 Track:Circuito D2 "
                                     "Track:Circuito D3}}}}");
    EXPECT_EQ(StyleMapIds(e.path), kColourStyleMaps);
    EXPECT_EQ(master.checks.colour, 1);
    // The FolderType condition picks the master's own folder and passes over the Duplicates folder
    // beside it. The [1] counts within one track folder, so a track gives one style however many
    // lines it draws.
    EXPECT_EQ(Texts(e.path, "//Folder[name='M(3)']/Folder[FolderType='Track']/Placemark[LineString][1]/styleUrl"),
              std::vector<std::string>{"#verde"});
    EXPECT_EQ(Texts(e.path, "//Folder[name='Duplicates(3)']/Folder/Placemark[LineString][1]/styleUrl"),
              (std::vector<std::string>{"#rosso", "#rosso", "#rosso"}));
}

TEST(KmlDatabaseExports, RegionTextsStayOnePathComponentInsideTheBaseFolder)
{
    // Separators and colons become '_', and so does each trailing dot or blank, whereas a text of
    // nothing but dots and blanks shrinks to a single '_'. "St. Ives. " keeps its inner dot and
    // blank and ends in two underscores.
    const struct
    {
        std::string text;
        std::string component;
    } cases[] = {
        {"Italy", "Italy"},
        {"", ""},
        {".", "_"},
        {"..", "_"},
        {". .", "_"},
        {"a/b", "a_b"},
        {"..\\", ".._"},
        {"St. Ives. ", "St. Ives__"},
        {"../evil", ".._evil"},
        {"C:", "C_"},
        {"...x", "...x"},
        // Windows devices, which no folder can be named after.
        {"CON", "_CON"},
        {"nul.x", "_nul.x"},
        {"Com1", "_Com1"},
        {"LPT9", "_LPT9"},
        {"Console", "Console"},
        {"COM10", "COM10"},
        {"CON_", "CON_"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(KmlRegionPathComponent(c.text), c.component) << c.text;

    testsupport::TempDir dir;
    // The base lies one level down, so a file written above it would still land in the temporary
    // folder and be noticed by the counts below.
    const std::filesystem::path base = dir.path() / "base";
    std::list<SKmlTrackData> records{
        Track("monza001", "Monza", "Europe", "Italy"),
        Track("franci01", "Franciacorta", "Europe", "Italy", "Lombardia"),
        Track("evil0001", "Evil", "../..", "a/b", ".."),
        Track("evil0002", "Evil", "..\\..", "/", "C:"),
        Track("device01", "Device", "Europe", "CON", "nul"),
    };
    WriteDuplicatesKmlPerRegion(records, base.wstring(), "dups.kml", false);
    // The text "../.." becomes "..___": the separator gives one underscore and the two trailing
    // dots give two more. "..\\.." ends up the same, so both records share that first folder.
    for (const char* file : {"Europe/Italy/dups.kml", "Europe/Italy/Lombardia/dups.kml", "..___/a_b/_/dups.kml",
                             "..___/_/C_/dups.kml", "Europe/_CON/_nul/dups.kml"})
        EXPECT_TRUE(std::filesystem::is_regular_file(base / file)) << file;
    size_t entries = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir.path()))
        entries += entry.is_regular_file() ? 1 : 0;
    EXPECT_EQ(entries, 5u);
    // The base folder is the sole entry, so nothing was written beside it.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), std::filesystem::directory_iterator()), 1);
    // A region's file leaves out the tracks of its sub-nations: Franciacorta is in the Lombardia
    // file alone.
    EXPECT_EQ(FoldersOfFile((base / "Europe/Italy/dups.kml").wstring()),
              "Continent:Europe{Nation:Italy{Track:Circuito Monza}}");
}

TEST(KmlDatabaseExports, TrackEvolutionFilesEachRecordUnderItsKey)
{
    Export e;
    std::map<std::string, SKmlTrackData> records;
    WriteTrackEvolutionKml(records, e.folder, "out.kml");
    // Even without records the outer folder is written, its name ending in a blank. No style maps
    // come with it, unlike the empty region export.
    EXPECT_EQ(FoldersOfFile(e.path), ":Track Evolution ");
    EXPECT_EQ(StyleMapIds(e.path), "");

    records.emplace("2024", Track("later001", "Later", "Europe", "Italy"));
    records.emplace("2023", Track("earlier1", "Earlier", "Asia", "Japan"));
    WriteTrackEvolutionKml(records, e.folder, "out.kml");
    // The keys become the folder names in sorted order, 2023 before 2024, and the regions of the
    // records play no part.
    EXPECT_EQ(FoldersOfFile(e.path), ":Track Evolution {:2023{Track:Circuito Earlier{:Route Points (5)}} "
                                     ":2024{Track:Circuito Later{:Route Points (5)}}}");
    // This export colours the caller's own records, where the routes export works on copies.
    EXPECT_EQ(records.at("2023").checks.colour, 3);
    EXPECT_EQ(records.at("2024").checks.colour, 3);
}

TEST(KmlDatabaseExports, PointItemsAreGroupedByTheirThreeTexts)
{
    Export e;
    const std::list<SKmlPointItem> items{
        {"Europe", "Italy", "", "Monza", 45.6123456, 9.281117},
        {"Europe", "Italy", "Lombardia", "Franciacorta", 45.5, 10},
        {"Europe", "Italy", "", "Imola & Co", 44.34, 11.71},
        {"Asia", "Japan", "", "Suzuka", 34.8431, 136.541},
    };
    WritePointItemsKml(items, e.folder, "out.kml");
    const SavedFile f = Read(e.path);
    ASSERT_NE(f.document, nullptr);
    // Folders are sorted by name, while the points in a folder keep the order of the list: Monza
    // stays before Imola. Longitude is written first and numbers are cut to six significant
    // digits, so 45.6123456 becomes 45.6123.
    EXPECT_EQ(kmltree::Children(f.document),
              (std::vector<std::string>{
                  "Folder{name=Asia open=0 Folder{name=Japan open=0 Placemark{name=Suzuka styleUrl=#pto_nero "
                  "Point{drawOrder=1 coordinates=136.541, 34.8431, 0}}}}",
                  "Folder{name=Europe open=0 Folder{name=Italy open=0 "
                  "Placemark{name=Monza styleUrl=#pto_nero Point{drawOrder=1 coordinates=9.28112, 45.6123, 0}} "
                  "Placemark{name=Imola & Co styleUrl=#pto_nero Point{drawOrder=1 coordinates=11.71, 44.34, 0}} "
                  "Folder{name=Lombardia open=0 Placemark{name=Franciacorta styleUrl=#pto_nero "
                  "Point{drawOrder=1 coordinates=10, 45.5, 0}}}}}",
              }));
}

TEST(KmlDatabaseExports, ControlCharactersInTheCallersTextsLeaveTheFileReadable)
{
    for (const auto& c : testsupport::UnfitUtf8Texts())
    {
        SCOPED_TRACE(c.what);
        Export e;
        // The odd text serves as continent, sub-nation and point name at once, with a plain nation
        // between to show that the folders still nest properly.
        const std::list<SKmlPointItem> items{{c.text, "Italy", c.text, c.text, 45.6, 9.28}};
        WritePointItemsKml(items, e.folder, "out.kml");
        EXPECT_EQ(Texts(e.path, "//name"), (std::vector<std::string>{c.stored, "Italy", c.stored, c.stored}));

        std::map<std::string, SKmlTrackData> records;
        records.emplace(c.text, Track("later001", "Later", "Europe", "Italy"));
        WriteTrackEvolutionKml(records, e.folder, "evolution.kml");
        // The path starts below the outer evolution folder and stops above the track, which leaves
        // the name made from the key.
        EXPECT_EQ(Texts(e.folder + L"evolution.kml", "/kml/Document/Folder/Folder/name"),
                  std::vector<std::string>{c.stored});
    }
}
