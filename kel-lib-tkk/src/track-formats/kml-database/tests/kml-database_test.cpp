/*
 * Takes the track database through opening, adding, querying, saving and closing on files in
 * temporary folders. Additions live in memory until Save or Close, so a test either asks the open
 * object or writes first and then reads the file on its own through FoldersOfFile and its
 * companions. The Database fixture hands out a closed object, which Open or AddTracks must bring
 * to life before anything can be filed. Expected trees list folders in the order they were made.
 * Cluster tests take their guids from GuidOf, because a member's new name is built from the date
 * in its guid; other tests use plain texts.
 */
#include "kel-lib-tkk/src/track-formats/kml-database/kml-database.h"

#include "kel-lib-tkk/src/track-formats/kml-database/tests/kml-database-fixtures.h"
#include "kel-lib-tkk/src/track-formats/kml/parser-kml.h"
#include "tests/support/host-xml-defaults.h"
#include "tests/support/log-capture.h"
#include "tests/support/temp-dir.h"
#include "tests/support/test-system.h"
#include "tests/support/unfit-xml-text.h"

#include <gtest/gtest.h>

#include <memory>

using namespace kmldb;

namespace
{
// Compared byte for byte with the saved file, so the indentation and the final line break count.
// The Document element is empty: style maps are not written before a track needs them.
const std::string kEmptyDatabase = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                   "<kml xmlns:gx=\"http://www.google.com/kml/ext/2.2\" "
                                   "xmlns:kml=\"http://www.opengis.net/kml/2.2\" "
                                   "xmlns:atom=\"http://www.w3.org/2005/Atom\">\n  <Document/>\n</kml>\n";

// Initialised from top to bottom, since the path needs the folder and the object needs the path.
// Destruction runs the other way, so the object goes before its folder.
struct Database
{
    testsupport::TempDir dir;
    std::wstring path = dir.wstr() + L"tracks.kml";
    std::unique_ptr<IKMLFileDocument> db{IKMLFileDocument::createMe(path)};
    // The interface lacks members such as Save, so the tests reach for the class itself. The casts
    // rely on createMe making a KMLFileDocument.
    KMLFileDocument& operator*() { return static_cast<KMLFileDocument&>(*db); }
    KMLFileDocument* operator->() { return static_cast<KMLFileDocument*>(db.get()); }
    std::string File() const { return dir.Read("tracks.kml"); }
    bool Exists() const { return std::filesystem::exists(dir.path() / "tracks.kml"); }
};

// Starts from an empty vector because GetGuids appends to what it is given.
std::vector<std::string> Guids(IKMLFileDocument& db)
{
    std::vector<std::string> guids;
    db.GetGuids(guids);
    return guids;
}

// What the queries answer, in one text.
std::string Answers(IKMLFileDocument& db)
{
    std::string out;
    for (const std::string& guid : Guids(db))
        out += guid + " ";
    // One set takes the names of all three levels, so a name used at two levels shows up once.
    // That is enough for comparing the same database before and after a reopening.
    std::set<std::string> names;
    db.GetContinentNames(names);
    db.GetNationNames(names);
    db.GetSubNationNames(names);
    for (const std::string& name : names)
        out += name + " ";
    for (const uint32_t count :
         {db.CountKelTracks(), db.CountDuplicateTracks(), db.CountNearbyTracks(), db.CountNewTracks()})
        out += std::to_string(count) + " ";
    return out;
}

// libxml2's process-wide default still keeps blank text nodes, as every other parse expects.
bool ProcessDefaultKeepsBlanks()
{
    const char text[] = "<a> <b/></a>";
    // The length leaves out the terminating NUL. With option 0 the parser follows the process-wide
    // setting, so the blank before the inner element becomes the first child as long as blanks are
    // kept.
    const xml::Doc doc(xmlReadMemory(text, sizeof text - 1, nullptr, nullptr, 0));
    xmlNodePtr first = doc != nullptr ? xmlDocGetRootElement(doc.get())->children : nullptr;
    return first != nullptr && first->type == XML_TEXT_NODE;
}
} // namespace

TEST(KmlDatabase, MissingFileStartsAnEmptyDocumentThatOnlyAWritableCloseWrites)
{
    {
        Database d;
        ASSERT_TRUE(d->Open(false, false));
        d->Close();
        EXPECT_EQ(d.File(), kEmptyDatabase);
    }
    {
        Database d;
        // Opening a missing file read-only succeeds as well; it merely leaves no file behind.
        ASSERT_TRUE(d->Open(true, false));
        d->Close();
        EXPECT_FALSE(d.Exists());
    }
    {
        // The destructor never saves.
        Database d;
        ASSERT_TRUE(d->Open(false, false));
        SKmlTrackData t = Track(GuidOf(2024, 1, 1), "Monza", "Europe", "Italy");
        d->AddTrack(t);
        // Destroys the object through the interface pointer while the added track is still
        // unsaved.
        d.db.reset();
        EXPECT_FALSE(d.Exists());
    }
}

TEST(KmlDatabase, SaveWritesAndKeepsTheDocumentOpen)
{
    Database d;
    ASSERT_TRUE(d->Open(false, false));
    SKmlTrackData a = Track("aaaaaaaa", "Monza", "Europe", "Italy");
    SKmlTrackData b = Track("bbbbbbbb", "Imola", "Europe", "Italy");
    d->AddTrack(a);
    d->Save();
    EXPECT_EQ(FoldersOfFile(d.path), "Continent:Europe{Nation:Italy{Track:Circuito Monza}}");
    // The document stays usable after Save, and this track reaches the file with the later Close.
    d->AddTrack(b);
    EXPECT_EQ(Guids(*d), (std::vector<std::string>{"aaaaaaaa", "bbbbbbbb"}));
    d->Close();
    EXPECT_EQ(FoldersOfFile(d.path), "Continent:Europe{Nation:Italy{Track:Circuito Monza Track:Circuito Imola}}");
    // Saved indented, and read back by the KML reader.
    EXPECT_NE(d.File().find("\n  <Document>\n    <StyleMap id=\"verde\">"), std::string::npos);
    std::vector<SKmlTrackData> read;
    ASSERT_TRUE(IKMLFileParser::ReadKMLFile(d.path, ' ', read));
    ASSERT_EQ(read.size(), 2u);
    EXPECT_EQ(read[0].description.guid, L"aaaaaaaa");
    EXPECT_EQ(read[1].description.guid, L"bbbbbbbb");
    EXPECT_EQ(read[0].route.size(), a.route.size());

    // Read-only: neither Save nor Close writes, whatever was added.
    const std::string before = d.File();
    // A read-only document still accepts tracks in memory, so the unchanged file shows that it is
    // the writing that is held back.
    ASSERT_TRUE(d->Open(true, false));
    SKmlTrackData c = Track("cccccccc", "Mugello", "Europe", "Italy");
    d->AddTrack(c);
    d->Save();
    d->Close();
    EXPECT_EQ(d.File(), before);
    // The database drops blank text nodes for its own parse. Were that done through the global
    // setting, later parses elsewhere in the process would lose their blanks too.
    EXPECT_TRUE(ProcessDefaultKeepsBlanks());
}

TEST(KmlDatabase, ForceNewAndAddTracksDropTheTracksOfTheFile)
{
    Database d;
    ASSERT_TRUE(d->Open(false, false));
    SKmlTrackData a = Track("aaaaaaaa", "Monza", "Europe", "Italy");
    d->AddTrack(a);
    d->Close();

    // The new document replaces the file at the next Close although nothing was added, so the
    // track and its style map both disappear.
    ASSERT_TRUE(d->Open(false, true));
    EXPECT_TRUE(Guids(*d).empty());
    d->Close();
    EXPECT_EQ(d.File(), kEmptyDatabase);

    ASSERT_TRUE(d->Open(false, false));
    d->AddTrack(a);
    d->Close();
    std::vector<SKmlTrackData> tracks{Track("bbbbbbbb", "Imola", "Europe", "Italy", "", "Kart")};
    // Called on a closed object: AddTracks starts its own document, and the Monza track saved just
    // before is gone once that document is closed.
    d->AddTracks(tracks);
    EXPECT_EQ(Guids(*d), std::vector<std::string>{"bbbbbbbb"});
    d->Close();
    EXPECT_EQ(FoldersOfFile(d.path), "Continent:Europe{Nation:Italy{TrackType:Kart{Track:Circuito Imola}}}");
}

TEST(KmlDatabase, OpenOnAnOpenObjectQueriesTheNewDocument)
{
    Database d;
    ASSERT_TRUE(d->Open(false, false));
    SKmlTrackData a = Track("aaaaaaaa", "Monza", "Europe", "Italy");
    d->AddTrack(a);
    d->Save();
    // An XPath context is tied to one document and must be renewed with it. A context left from
    // before would go on searching the document that was freed.
    ASSERT_TRUE(d->Open(false, true));
    EXPECT_TRUE(Guids(*d).empty());
    // The empty document is given up without being saved, so the file still holds the track
    // written by Save.
    ASSERT_TRUE(d->Open(true, false));
    EXPECT_EQ(Guids(*d), std::vector<std::string>{"aaaaaaaa"});
}

TEST(KmlDatabase, FilesThatAreNoKmlDocumentLeaveTheObjectClosed)
{
    // The first text parses but has another root element, the next two do not parse at all. A null
    // log text marks the case that has to open.
    const struct
    {
        const char* text;
        const char* logged;
    } cases[] = {
        {"<?xml version=\"1.0\"?>\n<gpx><trk/></gpx>\n", "document of the wrong type, root node != ROOT_NODE"},
        {"<kml><Document>", "Null pointer for file"},
        {"", "Null pointer for file"},
        {"<!DOCTYPE kml [<!ENTITY e SYSTEM \"/etc/passwd\">]><kml><Document>&e;</Document></kml>", nullptr},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.text);
        Database d;
        d.dir.Write("tracks.kml", c.text);
        testsupport::LogCapture log;
        if (c.logged == nullptr)
        {
            // An external entity is neither loaded nor substituted.
            ASSERT_TRUE(d->Open(false, false));
            // The entity names the system's account file, whose text would bring "root:" along. It
            // is looked for after Open and again after Close, in case the saved document had taken
            // it in.
            EXPECT_EQ(d.File().find("root:"), std::string::npos);
            d->Close();
            EXPECT_EQ(d.File().find("root:"), std::string::npos);
            continue;
        }
        EXPECT_FALSE(d->Open(false, false));
        EXPECT_NE(log.Finish().find(c.logged), std::string::npos);
        EXPECT_EQ(d->CountKelTracks(), 0u);
        EXPECT_EQ(d->GetContinentFolder("Europe"), nullptr);
        d->Close();
        // Close on an object that failed to open writes nothing, so a file that could not be
        // understood keeps its content.
        EXPECT_EQ(d.File(), c.text);
    }
}

TEST(KmlDatabase, OpenIgnoresTheHostsParserDefaults)
{
    Database d;
    d.dir.Write("secret.txt", "SECRET");
    // The system name is relative, so it leads to the text file written beside this one. The line
    // breaks between the elements are there to become blank text nodes if the parser keeps them.
    d.dir.Write("tracks.kml", "<?xml version=\"1.0\"?>\n<!DOCTYPE kml [<!ENTITY ext SYSTEM \"secret.txt\">]>\n"
                              "<kml>\n  <Document>\n    <Folder><name>&ext;</name><FolderType>Continent</FolderType>"
                              "</Folder>\n  </Document>\n</kml>\n");
    // The lambda limits the changed defaults to the Open call, so the queries and the save below
    // run under the usual ones.
    const bool opened = [&] {
        const testsupport::HostXmlDefaults host(1);
        return d->Open(false, false);
    }();
    ASSERT_TRUE(opened);
    std::set<std::string> names;
    d->GetContinentNames(names);
    EXPECT_EQ(names.count("SECRET"), 0u) << "external entities are not read";
    d->Close();
    EXPECT_EQ(d.File().find("SECRET"), std::string::npos);
    // Blanks are dropped for this document all the same, so that the saved file is indented anew.
    EXPECT_NE(d.File().find("\n    <Folder>\n      <name>"), std::string::npos) << d.File();
}

TEST(KmlDatabase, FileWithADefaultNamespaceShowsNoTracks)
{
    Database d;
    d.dir.Write("tracks.kml", "<kml xmlns=\"http://www.opengis.net/kml/2.2\"><Document><Folder><name>Europe</name>"
                              "<FolderType>Continent</FolderType><Folder><name>Monza</name>"
                              "<FolderType>Track</FolderType><ClusterType>Kel</ClusterType>"
                              "<XML_DESCRIPTION><guid>aaaaaaaa</guid></XML_DESCRIPTION></Folder></Folder>"
                              "</Document></kml>");
    ASSERT_TRUE(d->Open(false, false));
    EXPECT_TRUE(Guids(*d).empty());
    EXPECT_EQ(d->CountKelTracks(), 0u);
    SKmlTrackData a = Track("aaaaaaaa", "Monza", "Europe", "Italy");
    // The file already holds this guid, but inside the namespace, where the queries do not see it.
    // The track therefore counts as new and is filed again.
    d->AddTrack(a);
    d->Close();
    // The helper compares local names and ignores namespaces, so it shows both trees, including
    // the one the database cannot see.
    EXPECT_EQ(FoldersOfFile(d.path),
              "Continent:Europe{Track:Monza[Kel]} Continent:Europe{Nation:Italy{Track:Circuito Monza}}");
}

TEST(KmlDatabase, TracksAreFiledUnderRegionFoldersFoundAnywhere)
{
    Database d;
    ASSERT_TRUE(d->Open(false, false));
    SKmlTrackData tracks[] = {
        Track("aaaaaaaa", "Monza", "Europe", "Italy"),
        Track("bbbbbbbb", "Nowhere", "", ""),
        Track("cccccccc", "Franciacorta", "Europe", "Italy", "Lombardia"),
        // A sub-nation name met before is reused where it stands, under whichever nation.
        Track("dddddddd", "Elsewhere", "America", "USA", "Lombardia"),
    };
    for (SKmlTrackData& t : tracks)
    {
        // A value other than 1, so that the check after AddTrack proves the record was recoloured.
        t.checks.colour = 4;
        d->AddTrack(t);
        EXPECT_EQ(t.checks.colour, 1);
    }
    // The guid is already filed, so the different name and region do not matter: no Asia folder
    // appears and the colour stays at 4.
    SKmlTrackData again = Track("aaaaaaaa", "Monza bis", "Asia", "Japan");
    again.checks.colour = 4;
    d->AddTrack(again);
    EXPECT_EQ(again.checks.colour, 4);
    d->Close();
    // Elsewhere lands in the Lombardia folder below Italy, and neither America nor USA is made,
    // because the search for the sub-nation succeeds first. Empty continent and nation are filed
    // as UNKNOWN.
    EXPECT_EQ(FoldersOfFile(d.path), "Continent:Europe{Nation:Italy{Track:Circuito Monza "
                                     "SubNation:Lombardia{Track:Circuito Franciacorta Track:Circuito Elsewhere}}} "
                                     "Continent:UNKNOWN{Nation:UNKNOWN{Track:Circuito Nowhere}}");
    EXPECT_EQ(StyleMapIds(d.path), "verde");

    ASSERT_TRUE(d->Open(true, false));
    std::set<std::string> names{"Antarctica"};
    d->GetContinentNames(names);
    EXPECT_EQ(names, (std::set<std::string>{"Antarctica", "Europe", "UNKNOWN"}));
    // The name getters insert without clearing, so the set has to be emptied between the levels.
    names.clear();
    d->GetNationNames(names);
    EXPECT_EQ(names, (std::set<std::string>{"Italy", "UNKNOWN"}));
    names.clear();
    d->GetSubNationNames(names);
    EXPECT_EQ(names, std::set<std::string>{"Lombardia"});
}

TEST(KmlDatabase, AddTracksFilesByApplicationInsideTheRegion)
{
    Database d;
    std::vector<SKmlTrackData> tracks{
        Track("aaaaaaaa", "Monza", "Europe", "Italy", "Lombardia", "Car"),
        Track("bbbbbbbb", "Franciacorta", "Europe", "Italy", "Lombardia", "Car"),
        Track("cccccccc", "Lonato", "Europe", "Italy", "Lombardia", ""),
        Track("dddddddd", "Imola", "Europe", "Italy", "", "Car"),
    };
    d->AddTracks(tracks);
    d->Close();
    // A TrackType folder is matched only directly inside its region: Car exists once below
    // Lombardia and once below Italy. An empty application still gets a folder, with an empty
    // name.
    EXPECT_EQ(FoldersOfFile(d.path), "Continent:Europe{Nation:Italy{SubNation:Lombardia{"
                                     "TrackType:Car{Track:Circuito Monza Track:Circuito Franciacorta} "
                                     "TrackType:{Track:Circuito Lonato}} "
                                     "TrackType:Car{Track:Circuito Imola}}}");
}

TEST(KmlDatabase, ClusterMemberNamesTakeTheDateOfTheirGuid)
{
    const std::string guid = GuidOf(2023, 5, 17);
    // "Monza - Junior layout" is first cut before the dash to "Monza ", then before its last blank
    // to "Monza". "Le Mans-Bugatti" becomes "Le Mans" and then "Le". Month and day carry no
    // leading zeros.
    const struct
    {
        std::string longName;
        std::string expected;
    } cases[] = {
        {"Autodromo Nazionale Monza", "Autodromo Nazionale - 2023-5-17"},
        {"Monza", "Monza - 2023-5-17"},
        {"Monza - Junior layout", "Monza - 2023-5-17"},
        {"Le Mans-Bugatti", "Le - 2023-5-17"},
        {"", " - 2023-5-17"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(KmlClusterMemberName(guid, c.longName), c.expected) << c.longName;
    EXPECT_EQ(KmlClusterMemberName(GuidOf(2046, 12, 31), "Monza"), "Monza - 2046-12-31");
    // What cannot be decoded gives the first day the key can name.
    EXPECT_EQ(KmlClusterMemberName("", "Monza"), "Monza - 2015-1-1");
    EXPECT_EQ(KmlClusterMemberName("short", "Monza"), "Monza - 2015-1-1");
}

TEST(KmlDatabase, ClusterMembersNestInTheirMastersAndAnchors)
{
    Database d;
    // Puts a track into a TrackType folder first. The master filed later has to stand beside that
    // folder, directly in the nation.
    std::vector<SKmlTrackData> typed{Track(GuidOf(2019, 6, 1), "Typed", "Europe", "Italy", "", "Kart")};
    d->AddTracks(typed);
    SKmlTrackData master = Track(GuidOf(2020, 1, 1, 1), "Master", "Europe", "Italy");
    SKmlTrackData yellow = Track(GuidOf(2021, 2, 3, 2), "Yellow", "Europe", "Italy");
    yellow.checks.master = &master;
    // The master has not been filed yet. Adding the member files it first with colour 1 and then
    // nests the member in its folder.
    d->AddYellowClusterTrack(yellow);
    EXPECT_EQ(master.checks.colour, 1);
    EXPECT_EQ(yellow.checks.colour, 5);
    // "Circuito Yellow" loses its last word, and so do the other members' names. In the tree below
    // they can be told apart by their dates alone.
    EXPECT_EQ(yellow.description.nome_lungo, L"Circuito - 2021-2-3");
    // Smoothed and checked on the way: the square's three inner corners are sharp.
    EXPECT_FALSE(yellow.checks.smoothedRoute.empty());
    EXPECT_EQ(yellow.checks.sharpCornerPoints.size(), 3u);

    // Two deep: the member's anchor is missing, the anchor's anchor is filed already.
    SKmlTrackData outer = Track(GuidOf(2022, 3, 1, 3), "Outer", "Europe", "Italy");
    SKmlTrackData inner = Track(GuidOf(2022, 3, 2, 4), "Inner", "Europe", "Italy");
    SKmlTrackData member = Track(GuidOf(2022, 3, 3, 5), "Member", "Europe", "Italy");
    for (SKmlTrackData* t : {&outer, &inner, &member})
        t->checks.master = &master;
    // The chain runs from member to inner to outer. Only outer and member are passed in, so inner
    // must be filed on the way, before member can nest in it.
    inner.checks.anchor = &outer;
    member.checks.anchor = &inner;
    d->AddFuchsiaClusterTrack(outer);
    d->AddFuchsiaClusterTrack(member);
    // A fuchsia member without an anchor takes colour 6 and goes into its master's folder. One
    // with an anchor takes 3 and goes into the anchor's folder.
    EXPECT_EQ(outer.checks.colour, 6);
    EXPECT_EQ(inner.checks.colour, 3);
    EXPECT_EQ(member.checks.colour, 3);

    // A cycle of anchors ends at the record met again, which is filed as if it had no anchor.
    SKmlTrackData p = Track(GuidOf(2023, 4, 1, 6), "P", "Europe", "Italy");
    SKmlTrackData q = Track(GuidOf(2023, 4, 2, 7), "Q", "Europe", "Italy");
    p.checks.master = q.checks.master = &master;
    p.checks.anchor = &q;
    q.checks.anchor = &p;
    // Filing p asks for q first, and q's anchor p is already on the chain. So q goes into the
    // master's folder with colour 6, and p then nests in q with colour 3.
    d->AddFuchsiaClusterTrack(p);
    EXPECT_EQ(q.checks.colour, 6);
    EXPECT_EQ(p.checks.colour, 3);
    // The shortest cycle: the record is its own anchor. It has no master either, so it ends in its
    // region folder with colour 7.
    SKmlTrackData self = Track(GuidOf(2023, 4, 3, 8), "Self", "Europe", "Italy");
    self.checks.anchor = &self;
    d->AddRedClusterTrack(self);
    EXPECT_EQ(self.checks.colour, 7);

    // Red: without master and anchor in its region; with an anchor and no master the region
    // folders are made all the same.
    SKmlTrackData lone = Track(GuidOf(2024, 5, 1, 9), "Lone", "Asia", "Japan");
    SKmlTrackData follower = Track(GuidOf(2024, 5, 2, 10), "Follower", "Oceania", "Australia");
    follower.checks.anchor = &lone;
    // The region folders of follower are made before its anchor is filed, so Oceania comes ahead
    // of Asia in the tree and its Australia folder stays empty. The follower itself nests in lone,
    // below Japan.
    d->AddRedClusterTrack(follower);
    EXPECT_EQ(lone.checks.colour, 7);
    EXPECT_EQ(follower.checks.colour, 2);
    // Taken while the document is open, then compared after a reopening, to show that the file
    // answers the same as the memory did.
    const std::string answers = Answers(*d);
    d->Close();
    EXPECT_TRUE(ProcessDefaultKeepsBlanks());
    ASSERT_TRUE(d->Open(true, false));
    EXPECT_EQ(Answers(*d), answers);
    d->Close();

    // Nesting follows the anchors: 2022-3-3 lies in 2022-3-2, which lies in 2022-3-1. The
    // self-anchored 2023-4-3 stands beside the master, not in it.
    EXPECT_EQ(FoldersOfFile(d.path),
              "Continent:Europe{Nation:Italy{TrackType:Kart{Track:Circuito Typed} Track:Circuito Master{"
              "Track:Circuito - 2021-2-3 "
              "Track:Circuito - 2022-3-1{Track:Circuito - 2022-3-2{Track:Circuito - 2022-3-3}} "
              "Track:Circuito - 2023-4-2{Track:Circuito - 2023-4-1}} "
              "Track:Circuito - 2023-4-3}} "
              "Continent:Oceania{Nation:Australia} "
              "Continent:Asia{Nation:Japan{Track:Circuito - 2024-5-1{Track:Circuito - 2024-5-2}}}");
    // A colour's style map is written once however many tracks use it. The name nero is absent
    // because no record here ends with colour 4.
    EXPECT_EQ(StyleMapIds(d.path), "verde giallo fucsia arancio rosso azzurro");
}

TEST(KmlDatabase, ClusterQueriesCountAndReadTracksAtTheirDepth)
{
    Database d;
    ASSERT_TRUE(d->Open(false, false));
    SKmlTrackData master = Track(GuidOf(2020, 1, 1, 1), "Master", "Europe", "Italy");
    // The counts below show how the numbers are filed: 1 as Kel, 3 as Nearby and 4 as Duplicate.
    master.checks.clusterType = 1;
    master.checks.clusterRole = 1;
    SKmlTrackData first = Track(GuidOf(2021, 1, 1, 2), "First", "Europe", "Italy");
    SKmlTrackData second = Track(GuidOf(2021, 1, 2, 3), "Second", "Europe", "Italy");
    SKmlTrackData nearby = Track(GuidOf(2021, 1, 3, 4), "Nearby", "Europe", "Italy");
    for (SKmlTrackData* t : {&first, &second, &nearby})
    {
        t->checks.master = &master;
        t->checks.clusterType = 4;
        t->checks.clusterRole = 2;
    }
    // Overrides the type set in the loop, which leaves two duplicates and one nearby track.
    nearby.checks.clusterType = 3;
    second.checks.anchor = &first;
    // One call files three tracks: the master, first as the missing anchor, and second inside
    // first. That puts the two duplicates at different depths.
    d->AddRedClusterTrack(second);
    d->AddYellowClusterTrack(nearby);
    d->Save();
    d->Close();

    ASSERT_TRUE(d->Open(true, false));
    EXPECT_EQ(d->CountKelTracks(), 1u);
    EXPECT_EQ(d->CountDuplicateTracks(), 2u);
    EXPECT_EQ(d->CountNearbyTracks(), 1u);
    EXPECT_EQ(d->CountNewTracks(), 0u);
    // Only the members directly inside the master's folder.
    EXPECT_EQ(d->CountDuplicatesOfGuid(GuidOf(2020, 1, 1, 1)), 1u);
    EXPECT_EQ(d->CountDuplicatesOfGuid(GuidOf(2021, 1, 1, 2)), 1u);
    // Three stale entries, which must be gone after the query.
    std::vector<SKmlTrackData> tracks(3);
    d->GetDuplicatesOfGuid(GuidOf(2020, 1, 1, 1), tracks);
    ASSERT_EQ(tracks.size(), 1u);
    EXPECT_EQ(tracks[0].description.guid, first.description.guid);
    d->GetDuplicateTracks(tracks);
    ASSERT_EQ(tracks.size(), 2u);
    // Tracks are read in document order, so the outer duplicate comes before the one nested in it.
    EXPECT_EQ(tracks[1].description.guid, second.description.guid);
    EXPECT_FALSE(tracks[1].checks.smoothedRoute.empty());
    d->GetKelTracks(tracks);
    ASSERT_EQ(tracks.size(), 1u);
    EXPECT_EQ(tracks[0].description.guid, master.description.guid);
    d->GetNewTracks(tracks);
    EXPECT_TRUE(tracks.empty());
    d->GetNearbyTracks(tracks);
    EXPECT_EQ(tracks.size(), 1u);

    // What the vector held before is neither sorted nor removed. The new guids follow in ascending
    // text order, which for these keys is also the order of their dates.
    std::vector<std::string> guids{"zzz", "aaa"};
    d->GetGuids(guids);
    EXPECT_EQ(guids, (std::vector<std::string>{"zzz", "aaa", GuidOf(2020, 1, 1, 1), GuidOf(2021, 1, 1, 2),
                                               GuidOf(2021, 1, 2, 3), GuidOf(2021, 1, 3, 4)}));
}

TEST(KmlDatabase, ReadTrackByGuidFallsBackToTheDescriptionText)
{
    Database d;
    ASSERT_TRUE(d->Open(false, false));
    SKmlTrackData a = Track("aaaaaaaa", "Monza", "Europe", "Italy");
    d->AddTrack(a);
    // A fresh record for the lookup, since the track is appended to whatever the record already
    // holds.
    SKmlTrackData read;
    ASSERT_TRUE(d->ReadTrackByGuid("aaaaaaaa", read));
    EXPECT_EQ(read.description.nome_corto, L"Monza");
    EXPECT_EQ(read.route.size(), a.route.size());
    // Shared by two failing lookups, neither of which may leave anything in it.
    SKmlTrackData none;
    EXPECT_FALSE(d->ReadTrackByGuid("", none));
    EXPECT_FALSE(d->ReadTrackByGuid("bbbbbbbb", none));
    EXPECT_TRUE(none.description.guid.empty());

    // Folders without XML_DESCRIPTION are found through their description, also by a part of it.
    d->Close();
    d.dir.Write("tracks.kml", "<kml><Document><Folder><name>Old</name><description>guid=oldguid1\n"
                              "nome_corto=Old\n</description></Folder></Document></kml>");
    ASSERT_TRUE(d->Open(true, false));
    // The second text is no guid at all but part of the line "guid=oldguid1", which is enough for
    // a match in the description.
    for (const char* guid : {"oldguid1", "guid=old"})
    {
        SKmlTrackData old;
        EXPECT_TRUE(d->ReadTrackByGuid(guid, old)) << guid;
        EXPECT_EQ(old.description.nome_corto, L"Old");
    }
    SKmlTrackData other;
    // Every text contains the empty one, so without its own check an empty guid would match this
    // description.
    EXPECT_FALSE(d->ReadTrackByGuid("", other));
}

TEST(KmlDatabase, HostileTextsNeitherBreakNorWidenTheQueries)
{
    const std::string texts[] = {
        "O'Brien", "say \"hi\"", "both ' and \"", "a&b",          "<x/>",
        "a/b",     "..",         "' or '1'='1",   "\"] | //*[\"", "')]|//*|x[('",
    };
    Database d;
    ASSERT_TRUE(d->Open(false, false));
    // Filed first, so it comes first in document order. A lookup that selected more than it should
    // would return this track and its guid instead of the one asked for.
    SKmlTrackData plain = Track("plain", "Plain", "Europe", "Italy");
    d->AddTrack(plain);
    for (const std::string& t : texts)
    {
        // The text is used as guid, as all three region names and as application. If the guid
        // check matched a foreign track, AddTrack would skip this one and the continent count
        // below would fall short.
        SKmlTrackData track = Track(t, "S" + t, t, t, t, t);
        d->AddTrack(track);
    }
    d->Close();
    ASSERT_TRUE(d->Open(true, false));
    std::set<std::string> continents;
    d->GetContinentNames(continents);
    // Ten texts and the Europe of the plain track.
    EXPECT_EQ(continents.size(), std::size(texts) + 1);
    for (const std::string& t : texts)
    {
        SCOPED_TRACE(t);
        xmlNodePtr continent = d->GetContinentFolder(t);
        ASSERT_NE(continent, nullptr);
        // A second search must give the same node. A folder that was not found would be made anew
        // and come back as a different one.
        EXPECT_EQ(d->GetContinentFolder(t), continent);
        EXPECT_EQ(continents.count(t), 1u);
        EXPECT_EQ(NodeText(xmlFirstElementChild(continent)), t);
        xmlNodePtr sub = d->GetSubNationFolder(t, t, t);
        // All three levels carry the same name here, so they can be told apart only by their
        // folder type.
        EXPECT_EQ(sub->parent->parent, continent);
        SKmlTrackData read;
        ASSERT_TRUE(d->ReadTrackByGuid(t, read));
        EXPECT_EQ(WStringToUtf8(read.description.guid), t);
        EXPECT_EQ(d->CountDuplicatesOfGuid(t), 0u);
    }
    // Nothing was made while looking: every lookup found its folder.
    std::set<std::string> after;
    // The getters make missing folders in memory even when the database is read-only, so a failed
    // search would show as an extra continent.
    d->GetContinentNames(after);
    EXPECT_EQ(after, continents);
}

TEST(KmlDatabase, ValuesHoldingANulFindNothing)
{
    Database d;
    ASSERT_TRUE(d->Open(false, false));
    SKmlTrackData a = Track("aaaaaaaa", "Monza", "Europe", "Italy");
    d->AddTrack(a);
    // Cut at the NUL, these would be the filed guid, or the empty text every description holds.
    for (const std::string& guid : {std::string("\0", 1), std::string("aaaaaaaa\0b", 10)})
    {
        SKmlTrackData read;
        EXPECT_FALSE(d->ReadTrackByGuid(guid, read));
        EXPECT_TRUE(read.description.guid.empty());
    }
}

TEST(KmlDatabase, AControlCharacterInTheApplicationLeavesTheFileReadable)
{
    Database d;
    // Both tracks carry the same unfit character. The second must find the folder made for the
    // first, whose stored name already holds the replacement, so the search value has to be
    // replaced in the same way.
    std::vector<SKmlTrackData> tracks{Track("aaaaaaaa", "Monza", "Europe", "Italy", "", "Kart\x01"),
                                      Track("bbbbbbbb", "Imola", "Europe", "Italy", "", "Kart\x01")};
    d->AddTracks(tracks);
    d->Close();
    ASSERT_TRUE(d->Open(true, false));
    EXPECT_EQ(Guids(*d), (std::vector<std::string>{"aaaaaaaa", "bbbbbbbb"}));
    EXPECT_EQ(FoldersOfFile(d.path),
              "Continent:Europe{Nation:Italy{TrackType:Kart\uFFFD{Track:Circuito Monza Track:Circuito Imola}}}");
}

TEST(KmlDatabase, TextsXmlCannotHoldAreStoredAsReplacementsAndFoundSo)
{
    for (const auto& c : testsupport::UnfitWideTexts())
    {
        SCOPED_TRACE(c.what);
        Database d;
        SKmlTrackData odd = Track("", "", "", "");
        // Puts the same text into the guid, the names, the three regions and the comment, so that
        // storing and searching are tried for each of them.
        for (std::wstring* field : {&odd.description.guid, &odd.description.nome_corto, &odd.description.nome_lungo,
                                    &odd.description.continente, &odd.description.nazione,
                                    &odd.description.sottonazione, &odd.description.commento})
            *field = c.text;
        SKmlTrackData plain = Track("aaaaaaaa", "Monza", "Europe", "Italy");
        ASSERT_TRUE(d->Open(false, false));
        d->AddTrack(odd);
        d->AddTrack(plain);
        d->Close();
        const std::string stored = WStringToUtf8(c.stored);
        const std::string folders = FoldersOfFile(d.path);
        EXPECT_EQ(folders, "Continent:" + stored + "{Nation:" + stored + "{SubNation:" + stored + "{Track:" + stored +
                               "}}} Continent:Europe{Nation:Italy{Track:Circuito Monza}}");

        // Reopened, the track is found by the texts it was filed under, and filing it again
        // changes nothing.
        ASSERT_TRUE(d->Open(false, false)) << "the file reads back";
        EXPECT_EQ(Guids(*d), (std::vector<std::string>{stored, "aaaaaaaa"})) << "a tab sorts first";
        SKmlTrackData read;
        const std::string text = WStringToUtf8(c.text);
        // Searches with the original text although the file holds the replaced one.
        ASSERT_TRUE(d->ReadTrackByGuid(text, read));
        EXPECT_EQ(read.description.nome_lungo, c.stored);
        EXPECT_EQ(read.description.commento, c.stored);
        EXPECT_EQ(read.route.size(), odd.route.size());
        // The record still has its original texts. It must be recognised as already filed, or the
        // tree compared at the end would hold a second track.
        d->AddTrack(odd);
        // The getter would make a missing folder and return that, so a non-null result says little
        // by itself. The unchanged tree after Close shows that the folder was found.
        EXPECT_NE(d->GetSubNationFolder(text, text, text), nullptr);
        d->Close();
        EXPECT_EQ(FoldersOfFile(d.path), folders);
    }
}

TEST(KmlDatabase, AFailedSaveIsLoggedWithItsCauseAndLeavesTheFileAsItWas)
{
    {
        // Nowhere to write: the object stays open after Save and closes after Close.
        testsupport::TempDir dir;
        const std::wstring path = dir.wstr() + L"missing" + L"/tracks.kml";
        std::unique_ptr<IKMLFileDocument> db(IKMLFileDocument::createMe(path));
        auto& d = static_cast<KMLFileDocument&>(*db);
        // Opening succeeds even though the parent folder does not exist, since a missing file
        // simply starts an empty document. The trouble appears at the first save.
        ASSERT_TRUE(d.Open(false, false));
        SKmlTrackData monza = Track("aaaaaaaa", "Monza", "Europe", "Italy");
        d.AddTrack(monza);
        testsupport::LogCapture log;
        d.Save();
        EXPECT_EQ(Guids(d), std::vector<std::string>{"aaaaaaaa"}) << "still open";
        d.Close();
        // Close frees the document even when its save failed, so the track is lost from memory as
        // well.
        EXPECT_EQ(Guids(d), std::vector<std::string>{});
        const std::string logged = log.Finish();
        for (const char* function : {"KMLFileDocument::Save", "KMLFileDocument::Close"})
            EXPECT_NE(logged.find(function), std::string::npos) << logged;
        const std::string saveFailed = ":error] Can't save " + WStringToUtf8(path) + ": ";
        EXPECT_NE(logged.find(saveFailed), std::string::npos) << logged;
        // The search starts at the save's own message, so that the cause is not taken from an
        // earlier log entry.
        EXPECT_NE(logged.find("not found", logged.find(saveFailed)), std::string::npos) << logged;
        // Saving does not create the missing parent folder.
        EXPECT_FALSE(std::filesystem::exists(dir.path() / "missing"));
    }
    {
        // A folder in the file's place: the text is the save's own, whatever an earlier call left.
        testsupport::TempDir dir;
        std::filesystem::create_directory(dir.path() / "tracks.kml");
        std::unique_ptr<IKMLFileDocument> db(IKMLFileDocument::createMe(dir.wstr() + L"tracks.kml"));
        auto& d = static_cast<KMLFileDocument&>(*db);
        // With forceNew the document starts empty, without reading what lies at the path.
        ASSERT_TRUE(d.Open(false, true));
        SKmlTrackData monza = Track("aaaaaaaa", "Monza", "Europe", "Italy");
        d.AddTrack(monza);
        testsupport::LogCapture log;
        d.Save();
        const std::string logged = log.Finish();
        EXPECT_NE(logged.find("tracks.kml: not a regular file"), std::string::npos) << logged;
        EXPECT_TRUE(std::filesystem::is_directory(dir.path() / "tracks.kml"));
    }
    // Placed after the two blocks that need no resource limits, so these run on every platform.
    KEL_SKIP_WITHOUT_RESOURCE_LIMITS();
    // A document that grew past the file size limit.
    Database d;
    ASSERT_TRUE(d->Open(false, false));
    SKmlTrackData first = Track("aaaaaaaa", "Monza", "Europe", "Italy");
    d->AddTrack(first);
    d->Close();
    const std::string before = d.File();
    ASSERT_TRUE(d->Open(false, false));
    for (int i = 0; i < 10; ++i)
    {
        // The digit makes ten different guids. With equal ones AddTrack would file the first and
        // skip the rest, and the document would not grow enough.
        SKmlTrackData more = Track("b000000" + std::to_string(i), "Imola", "Europe", "Italy");
        d->AddTrack(more);
    }
    testsupport::LogCapture log;
    {
        // Leaves room for the old file and 512 bytes more, which is less than ten further tracks
        // take up.
        const testsupport::ScopedLimit limit(testsupport::Limit::kFileSize, before.size() + 512);
        ASSERT_TRUE(limit.ok());
        d->Save();
        EXPECT_EQ(d.File(), before);
        // Tries the save again while the limit still holds, then frees the document. The file must
        // survive this second failure too.
        d->Close();
        EXPECT_EQ(d.File(), before);
    }
    const std::string logged = log.Finish();
    const size_t saveFailed = logged.find(":error] Can't save " + WStringToUtf8(d.path) + ": ");
    EXPECT_NE(saveFailed, std::string::npos) << logged;
    EXPECT_NE(logged.find("file size limit reached", saveFailed), std::string::npos) << logged;
    ASSERT_TRUE(d->Open(true, false));
    // The ten tracks added before the failed saves are gone, and the file still opens with its one
    // old track.
    EXPECT_EQ(Guids(*d), std::vector<std::string>{"aaaaaaaa"});
}

TEST(KmlDatabase, ClosedObjectFindsNothingAndWritesNothing)
{
    Database d;
    SKmlTrackData master = Track(GuidOf(2020, 1, 1), "Master", "Europe", "Italy");
    SKmlTrackData member = Track(GuidOf(2021, 6, 7), "Member", "Europe", "Italy");
    member.checks.master = &master;
    member.checks.anchor = &master;
    // Open was never called, so there is no document to file into. The calls must cope with that
    // instead of failing.
    d->AddTrack(master);
    d->AddRedClusterTrack(member);
    // The record changes all the same.
    EXPECT_EQ(member.checks.colour, 2);
    EXPECT_EQ(member.description.nome_lungo, L"Circuito - 2021-6-7");
    EXPECT_EQ(d->GetContinentFolder("Europe"), nullptr);
    // The getters normally make what is missing, but without a document there is nothing to attach
    // a folder to.
    EXPECT_EQ(d->GetSubNationFolder("Europe", "Italy", "Lombardia"), nullptr);
    EXPECT_EQ(d->CountKelTracks(), 0u);
    EXPECT_EQ(d->CountDuplicatesOfGuid(GuidOf(2020, 1, 1)), 0u);
    // Two entries to be cleared, since the vector is emptied even when there is nothing to search.
    std::vector<SKmlTrackData> tracks(2);
    d->GetNewTracks(tracks);
    EXPECT_TRUE(tracks.empty());
    EXPECT_TRUE(Guids(*d).empty());
    SKmlTrackData read;
    EXPECT_FALSE(d->ReadTrackByGuid(GuidOf(2020, 1, 1), read));
    d->Save();
    d->Close();
    EXPECT_FALSE(d.Exists());
}

TEST(KmlDatabase, RegionNamesHoldingAReferenceAreFoundAgain)
{
    Database d;
    // Region and application texts hold character references, which are stored resolved: "R&amp;D"
    // as R&D and "S&#x41;" as SA. The second track repeats them and must reach the folders made
    // for the first.
    std::vector<SKmlTrackData> tracks{Track("aaaaaaaa", "Monza", "Europe", "R&amp;D", "S&#x41;", "Kart&lt;"),
                                      Track("bbbbbbbb", "Imola", "Europe", "R&amp;D", "S&#x41;", "Kart&lt;")};
    d->AddTracks(tracks);
    for (SKmlTrackData& t : tracks)
    {
        // A changed guid makes the record a new track. Without a sub-nation it goes directly into
        // the nation folder, which has to be found once more by its unresolved text.
        t.description.guid += L"x";
        t.description.sottonazione.clear();
        d->AddTrack(t);
    }
    d->Close();
    // All four tracks share one nation folder. AddTrack ignores the application, so the second
    // pair stands outside the TrackType folder.
    EXPECT_EQ(FoldersOfFile(d.path), "Continent:Europe{Nation:R&D{SubNation:SA{TrackType:Kart<{"
                                     "Track:Circuito Monza Track:Circuito Imola}} "
                                     "Track:Circuito Monza Track:Circuito Imola}}");
}
