/*
 * Compares what the track folder writers and file savers produce with the expected elements,
 * spelled out as compact text in order. Most tests build one sample track, let a writer append to
 * a scratch document and compare the children of the resulting folder with strings from the small
 * helpers. The route checks must be computed before writing, since the writers turn their results
 * into folders. The expected check folders and description blocks come from calling their own
 * writers, so here their place and presence are pinned rather than their content. Tests of saved
 * files use a temporary directory and read the files back.
 */
#include "kel-lib-tkk/src/track-formats/kml-track-folder.h"

#include "kel-lib-tkk/src/track-formats/kml/parser-kml.h"
#include "kel-lib-tkk/src/track-formats/route-checks.h"
#include "kel-lib-tkk/src/track-formats/tests/kml-tree.h"
#include "kel-lib-tkk/src/track-formats/track-description.h"
#include "kel-lib-tkk/src/track-formats/xml-reading.h"
#include "kel-lib-util-func/src/text/text-conversion.h"
#include "tests/support/temp-dir.h"
#include "tests/support/unfit-xml-text.h"

#include <gtest/gtest.h>

using kmltree::Children;
using kmltree::LatLon;
using kmltree::Scratch;
using kmltree::Square;
using kmltree::Tree;
using Trees = std::vector<std::string>;

namespace
{
// A checked square with a start and two split points, a smoothed outline and cluster marks.
SKmlTrackData Monza()
{
    SKmlTrackData t;
    t.description.guid = L"{6A0F}";
    t.description.nome_corto = L"Monza";
    t.description.nome_lungo = L"Autodromo Monza";
    t.description.nazione = L"Italia";
    t.description.data_ultima_modifica = L"2024-05-01";
    t.route = Square(true);
    // Two points against the five of the route, so the coordinates in a written line tell which of
    // the two outlines a writer took.
    t.checks.smoothedRoute = {LatLon(45, 9), LatLon(45.001, 9.001)};
    // The first gate is the start and is written under the track's short name. The later ones
    // become "S 1" and "S 2", so their order here decides their numbers.
    t.gatePoints = {LatLon(45, 9.0005), LatLon(45.0005, 9.0014142), LatLon(45.001, 9.0005)};
    // Type 2 is written as ClusterType "New" and role 1 as ClusterRole "Master".
    t.checks.clusterType = 2;
    t.checks.clusterRole = 1;
    // Called for its effect on the record: the centre is worked out and kept. Latitude is (45 +
    // 45.001) / 2 = 45.0005 and longitude (9 + 9.0014142) / 2 = 9.0007071, the values in kLookAt.
    KmlBoxCentre(t);
    ComputeKmlRouteChecks(t, 1.0, 10.0);
    return t;
}

// The trees of the one folder the writer appends.
template <class Write>
Trees Written(Write write)
{
    Scratch s;
    write(s.parent());
    const Trees all = Children(s.parent());
    // A fatal assertion cannot be used in a function that returns a value, so the count is checked
    // softly and the unexpected trees are returned for the caller's comparison to show.
    EXPECT_EQ(all.size(), 1u);
    if (all.size() != 1)
        return all;
    // With one element under the parent, its first child is the folder itself, so this lists the
    // folder's own elements.
    return Children(s.parent()->children);
}

// Gives the expected description block by running the description writer on its own. The prefix
// goes into the holder's name and is passed on to the writer, so the block matches the form under
// test.
std::string XmlDescription(const SKmlTrackData& t, const std::string& prefix)
{
    Scratch s;
    xmlNodePtr holder = xmlNewChild(s.parent(), nullptr, xml::ToXml(prefix + "XML_DESCRIPTION"), nullptr);
    WriteTrackDescriptionXml(t.description, holder, prefix);
    return Tree(holder);
}

// Gives the check folders a folder writer should append, in the order it must append them, because
// the lists are compared position by position. The track is taken by value, so the caller's record
// stays as it was.
Trees CheckFoldersOf(SKmlTrackData t, bool withRoutePoints)
{
    Scratch s;
    if (withRoutePoints)
        AddRoutePointsFolder(s.parent(), t);
    AddFirstLastCheckFolder(s.parent(), t);
    AddClosureCheckFolder(s.parent(), t);
    AddSharpCornersFolder(s.parent(), t);
    AddCloseNeighboursFolder(s.parent(), t);
    return Children(s.parent());
}

const std::string kLookAt = "LookAt{longitude=9.0007071 latitude=45.0005 heading=0 tilt=0 range=2000.0}";
// Each tuple is longitude, latitude, altitude, the reverse of the latitude-first points in the
// record. A newline opens the text, a space follows each tuple and a newline ends it.
const std::string kRouteCoordinates = "\n9,45,0 9.0014142,45,0 9.0014142,45.001,0 9,45.001,0 9,45,0 \n";
const std::string kSmoothedCoordinates = "\n9,45,0 9.001,45.001,0 \n";
const std::string kGates[] = {"9.0005,45,0", "9.0014142,45.0005,0", "9.0005,45.001,0"};

// Expected text of a placemark with a line. The prefix goes before each element name. An empty
// style leaves the styleUrl element out, which is not the same as an element without text: that
// one would show as a bare "styleUrl".
std::string Line(const std::string& name, const std::string& coordinates, const std::string& style = "#verde",
                 const std::string& p = "")
{
    const std::string s = style.empty() ? "" : p + "styleUrl=" + style + " ";
    return p + "Placemark{" + p + "name=" + name + " " + s + p + "visibility=1 " + p + "open=1 " + p + "LineString{" +
           p + "extrude=0 " + p + "tessellate=1 " + p + "altitudeMode=clampToGround " + p +
           "coordinates=" + coordinates + "}}";
}

// Expected text of a placemark with a point. Empty coordinates leave out the whole Point element,
// as the writers do for a missing gate. The drawOrder element keeps its own "gx:" whatever the
// prefix.
std::string Point(const std::string& name, const std::string& coordinates, const std::string& drawOrder = "1",
                  const std::string& visibility = "1", const std::string& style = "#verde", const std::string& p = "")
{
    const std::string s = style.empty() ? "" : " " + p + "styleUrl=" + style;
    const std::string point = coordinates.empty() ? ""
                                                  : " " + p + "Point{gx:drawOrder=" + drawOrder + " " + p +
                                                        "coordinates=" + coordinates + "}";
    return p + "Placemark{" + p + "name=" + name + s + " " + p + "visibility=" + visibility + point + "}";
}

Trees Join(Trees a, const Trees& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}
} // namespace

TEST(KmlTrackFolder, TrackFolderWithItsChecksLast)
{
    SKmlTrackData t = Monza();
    const Trees head = {"name=Autodromo Monza",
                        "FolderType=Track",
                        "ClusterType=New",
                        kLookAt,
                        "description=" + FormatTrackDescription(t.description),
                        XmlDescription(t, ""),
                        Line("Monza", kRouteCoordinates),
                        Point("Monza", kGates[0]),
                        Point("Monza S 1", kGates[1]),
                        Point("Monza S 2", kGates[2])};
    // The square ends on its first point, so no first-and-last folder appears, and its points lie
    // about 111 m apart, so there are no close neighbours. The 90 degree closure and the three
    // corners remain.
    const Trees checks = CheckFoldersOf(t, false);
    ASSERT_EQ(checks.size(), 2u) << "the square's closure and its corners";
    EXPECT_EQ(Written([&](xmlNodePtr p) { WriteTrackFolder(p, t, false); }), Join(head, checks));
    // With the flag set, the folder of route points comes before the other check folders.
    EXPECT_EQ(Written([&](xmlNodePtr p) { WriteTrackFolder(p, t, true); }), Join(head, CheckFoldersOf(t, true)));
}

TEST(KmlTrackFolder, FullAndClusterFormsWithSmoothedOutlineAndCentre)
{
    SKmlTrackData t = Monza();
    const std::string description = "description=" + FormatTrackDescription(t.description);
    const std::string centre = "9.0007071,45.0005,0";
    // Against the plain form, the full one adds the cluster role, the smoothed line and a hidden
    // placemark for the centre, which stands between the start and the split points.
    EXPECT_EQ(
        Written([&](xmlNodePtr p) { WriteFullTrackFolder(p, t, true); }),
        Join({"name=Autodromo Monza", "FolderType=Track", "ClusterType=New", "ClusterRole=Master", kLookAt, description,
              XmlDescription(t, ""), Line("Monza", kRouteCoordinates), Line("Monza_smoothed", kSmoothedCoordinates),
              Point("Monza", kGates[0]), Point("Geometric Center", centre, "1", "0"), Point("Monza S 1", kGates[1]),
              Point("Monza S 2", kGates[2])},
             CheckFoldersOf(t, true)));
    // The cluster form leaves out the raw route and the check folders. Its centre placemark is
    // named "GC" and has draw order 0 instead of 1.
    EXPECT_EQ(Written([&](xmlNodePtr p) { WriteClusterTrackFolder(p, t); }),
              (Trees{"name=Autodromo Monza", "FolderType=Track", "ClusterType=New", "ClusterRole=Master", kLookAt,
                     description, XmlDescription(t, ""), Line("Monza_smoothed", kSmoothedCoordinates),
                     Point("Monza", kGates[0]), Point("GC", centre, "0", "0"), Point("Monza S 1", kGates[1]),
                     Point("Monza S 2", kGates[2])}));
}

TEST(KmlTrackFolder, PrefixedAndSimpleForms)
{
    SKmlTrackData t = Monza();
    const std::string p = "kml:";
    // The prefixed form has no cluster marks and no plain description element. LookAt keeps its
    // bare name while its children take the prefix and gain an altitude. The line is named like
    // the route but holds the smoothed coordinates.
    EXPECT_EQ(Written([&](xmlNodePtr parent) { WritePrefixedTrackFolder(parent, t, p); }),
              (Trees{"kml:name=Autodromo Monza", "kml:FolderType=Track", XmlDescription(t, p),
                     "LookAt{kml:longitude=9.0007071 kml:latitude=45.0005 kml:altitude=0 kml:heading=0 kml:tilt=0 "
                     "kml:range=2000.0}",
                     Line("Monza", kSmoothedCoordinates, "#verde", p), Point("Monza", kGates[0], "1", "1", "#verde", p),
                     Point("Monza S 1", kGates[1], "1", "1", "#verde", p),
                     Point("Monza S 2", kGates[2], "1", "1", "#verde", p)}));

    // Points of the simple form have no visibility element and use a style name of their own, so
    // the Point helper does not fit them.
    const auto simplePoint = [](const std::string& name, const std::string& coordinates) {
        return "Placemark{name=" + name + " styleUrl=#pto_verde Point{gx:drawOrder=1 coordinates=" + coordinates + "}}";
    };
    EXPECT_EQ(
        Written([&](xmlNodePtr parent) { WriteSimpleTrackFolder(parent, t); }),
        (Trees{"name=Autodromo Monza", kLookAt, "description=" + FormatTrackDescription(t.description),
               XmlDescription(t, ""), Line("Monza", kRouteCoordinates, "#linea_verde"), simplePoint("Monza", kGates[0]),
               simplePoint("Monza S 1", kGates[1]), simplePoint("Monza S 2", kGates[2])}));
}

TEST(KmlTrackFolder, EmptyTrackColourZeroAndClusterMarks)
{
    // Nothing but the short name is filled in: the empty long name gives a bare "name" element,
    // and the centre of no points is 0, 0.
    SKmlTrackData t;
    t.description.nome_corto = L"X";
    t.checks.colour = 0;
    t.checks.clusterType = 0;
    t.checks.clusterRole = 1;
    const std::string lookAt = "LookAt{longitude=0 latitude=0 heading=0 tilt=0 range=2000.0}";
    const std::string description = "description=" + FormatTrackDescription(t.description);
    // No gate point: placemarks without "Point"; no style reference but in the simple form.
    EXPECT_EQ(Written([&](xmlNodePtr p) { WriteFullTrackFolder(p, t, false); }),
              (Trees{"name", "FolderType=Track", lookAt, description, XmlDescription(t, ""), Line("X", "\n\n", ""),
                     Line("X_smoothed", "\n\n", ""), Point("X", "", "1", "1", ""),
                     Point("Geometric Center", "", "1", "0", "")}));
    // Here the elements without a value stay in place: styleUrl is written empty, and the start
    // has a Point whose coordinates are empty. The full form above leaves both out.
    EXPECT_EQ(Written([&](xmlNodePtr p) { WriteSimpleTrackFolder(p, t); }),
              (Trees{"name", lookAt, description, XmlDescription(t, ""),
                     "Placemark{name=X styleUrl visibility=1 open=1 LineString{extrude=0 tessellate=1 "
                     "altitudeMode=clampToGround coordinates=\n\n}}",
                     "Placemark{name=X styleUrl Point{gx:drawOrder=1 coordinates}}"}));

    struct Case
    {
        int32_t type, role;
        Trees marks;
    };
    // Type 0 writes no mark even when a role is set. Type 2 with role 0 still writes the
    // ClusterRole element, but empty. Type 4 with role 2 gives "Duplicate" and "Member".
    for (const Case& c : {Case{0, 1, {}}, Case{2, 0, {"ClusterType=New", "ClusterRole"}},
                          Case{4, 2, {"ClusterType=Duplicate", "ClusterRole=Member"}}})
    {
        t.checks.clusterType = c.type;
        t.checks.clusterRole = c.role;
        const Trees full = Written([&](xmlNodePtr p) { WriteFullTrackFolder(p, t, false); });
        const Trees plain = Written([&](xmlNodePtr p) { WriteTrackFolder(p, t, false); });
        // The marks follow the name and FolderType, so they start at index 2. For type 0 this
        // slice is empty; the whole-folder comparison above covers that case.
        EXPECT_EQ(Trees(full.begin() + 2, full.begin() + 2 + static_cast<std::ptrdiff_t>(c.marks.size())), c.marks)
            << c.type;
        // Without a mark, LookAt moves up to index 2, which proves that the plain form wrote none.
        EXPECT_EQ(plain[2], c.type == 0 ? lookAt : c.marks[0]) << "no role in the plain form";
    }
}

TEST(KmlTrackFolder, NamesKeepTheirCharacters)
{
    SKmlTrackData t = Monza();
    // The name mixes a ready-made reference, a lone ampersand, angle brackets, quotes and a letter
    // that takes two bytes in UTF-8. The trees are read from nodes in memory, so the expected
    // texts show characters and not the escapes a file would hold.
    t.description.nome_lungo = L"A&amp;B & <C> \"D\" 'E' \u00e8";
    t.description.nome_corto = L"S&T";
    const Trees written = Written([&](xmlNodePtr p) { WriteTrackFolder(p, t, false); });
    EXPECT_EQ(written[0], "name=A&B & <C> \"D\" 'E' \xc3\xa8") << "a reference is taken, a stray '&' kept";
    // Index 6 is the route line, after the name, two type marks, LookAt and the two descriptions.
    // A lone ampersand in the short name must not cut the text short.
    EXPECT_EQ(written[6], Line("S&T", kRouteCoordinates));
    EXPECT_EQ(Written([&](xmlNodePtr p) { WriteSimpleTrackFolder(p, t); })[0], "name=A&amp;B & <C> \"D\" 'E' \xc3\xa8")
        << "the simple form's folder name is literal text";
}

TEST(KmlTrackFolder, CharactersXmlCannotHoldAreReplaced)
{
    testsupport::TempDir dir;
    for (const auto& c : testsupport::UnfitWideTexts())
    {
        SCOPED_TRACE(c.what);
        SKmlTrackData t = Monza();
        // The same text goes into each description field, names and guid included, so all the
        // places that write one of them meet it.
        for (size_t i = 0; i < kTrackDescriptionFields; ++i)
            TrackDescriptionField(t.description, i) = c.text;
        ASSERT_TRUE(SaveFullTrackKml(t, dir.wstr(), "full.kml", true));
        ASSERT_TRUE(SaveSimpleTrackKml(t, dir.wstr(), "simple.kml"));
        ASSERT_TRUE(SaveTrackKmlPrefixed(t, dir.wstr(), "prefixed.kml"));
        for (const char* name : {"full.kml", "simple.kml"})
        {
            std::vector<SKmlTrackData> tracks;
            ASSERT_TRUE(IKMLFileParser::ReadKMLFile((dir.path() / name).wstring(), ' ', tracks)) << name;
            ASSERT_EQ(tracks.size(), 1u) << name;
            // A list's records are copies, without the date of the last change.
            for (size_t i = 0; i + 1 < kTrackDescriptionFields; ++i)
                EXPECT_EQ(TrackDescriptionField(tracks[0].description, i), c.stored) << name << " " << i;
            // The coordinates do not depend on the texts, so the route must come back whole beside
            // the replaced characters.
            EXPECT_EQ(KmlRouteCoordinatesText(tracks[0]), kRouteCoordinates) << name;
        }
        const std::string prefixed = dir.Read("prefixed.kml");
        const xml::Doc doc(xmlReadMemory(prefixed.data(), static_cast<int>(prefixed.size()), nullptr, nullptr,
                                         xml::ParseOptions(false)));
        ASSERT_NE(doc, nullptr) << "the prefixed file reads back";
        const xml::XPathContext context(xmlXPathNewContext(doc.get()));
        // Matching on local-name() finds the elements whatever namespace their prefix stands for.
        // A plain name in XPath 1.0 would match elements without a namespace alone.
        const xml::XPathObject found(xmlXPathEvalExpression(
            xml::ToXml("//*[local-name()='XML_DESCRIPTION']/*[local-name()='citta']"), context.get()));
        // libxml2 may give a null node set when nothing matches, so the pointers are tested before
        // the count.
        ASSERT_TRUE(found != nullptr && found->nodesetval != nullptr && found->nodesetval->nodeNr == 1);
        EXPECT_EQ(NodeText(found->nodesetval->nodeTab[0]), WStringToUtf8(c.stored));
    }
}

TEST(KmlTrackFolder, SavedFilesParseAndReadBack)
{
    testsupport::TempDir dir;
    SKmlTrackData t = Monza();
    t.description.nome_lungo = L"Autodromo \u00e8 & <Monza>";
    // Folder and file name are joined as they stand.
    ASSERT_TRUE(SaveFullTrackKml(t, dir.wstr() + L"full", "-track.kml", true));
    ASSERT_TRUE(SaveSimpleTrackKml(t, dir.wstr(), "simple.kml"));
    ASSERT_TRUE(SaveTrackKmlPrefixed(t, dir.wstr(), "prefixed.kml"));

    const std::string full = dir.Read("full-track.kml");
    EXPECT_EQ(full.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<kml xmlns:gx=", 0), 0u) << full.substr(0, 80);
    // In the file the special characters are escaped; reading it back below must undo this.
    EXPECT_NE(full.find("<name>Autodromo \xc3\xa8 &amp; &lt;Monza&gt;</name>"), std::string::npos);
    for (const char* name : {"full-track.kml", "simple.kml"})
    {
        SCOPED_TRACE(name);
        // The search is case-sensitive, so the styleUrl references do not count as a hit.
        EXPECT_EQ(dir.Read(name).find("Style"), std::string::npos) << "single-track files carry no styles";
        std::vector<SKmlTrackData> tracks;
        ASSERT_TRUE(IKMLFileParser::ReadKMLFile((dir.path() / name).wstring(), ' ', tracks));
        ASSERT_EQ(tracks.size(), 1u);
        EXPECT_EQ(tracks[0].description.nome_lungo, t.description.nome_lungo);
        EXPECT_EQ(tracks[0].description.guid, t.description.guid);
        EXPECT_EQ(KmlRouteCoordinatesText(tracks[0]), kRouteCoordinates);
    }

    const std::string prefixed = dir.Read("prefixed.kml");
    EXPECT_EQ(prefixed.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<kml:kml "
                             "xmlns=\"http://www.opengis.net/kml/2.2\" xmlns:gx=",
                             0),
              0u)
        << prefixed.substr(0, 120);
    EXPECT_NE(prefixed.find("<kml:XML_DESCRIPTION>"), std::string::npos);
    EXPECT_NE(prefixed.find("<kml:guid>{6A0F}</kml:guid>"), std::string::npos);
    EXPECT_EQ(prefixed.find("<description>"), std::string::npos);
    const xml::Doc doc(
        xmlReadMemory(prefixed.data(), static_cast<int>(prefixed.size()), nullptr, nullptr, xml::ParseOptions(false)));
    ASSERT_NE(doc, nullptr) << "the prefixed file is well-formed";
    // Parsed, the names' prefix is the namespace that the root's "xmlns:kml" declares.
    const xmlNodePtr folder = xmlDocGetRootElement(doc.get())->children->children;
    // The folder is taken as the first child of the root's first child, so this holds as long as
    // no white-space text node is kept before either element.
    ASSERT_NE(folder, nullptr);
    // After parsing, a node's name is its local part, so Tree shows no "kml:" here, unlike the
    // trees of documents built in memory.
    EXPECT_EQ(Tree(folder).rfind("Folder{name=Autodromo", 0), 0u) << Tree(folder);
    ASSERT_NE(folder->ns, nullptr);
    EXPECT_STREQ(xml::FromXml(folder->ns->prefix), "kml");
}

TEST(KmlTrackFolder, UnwritablePathsFailWithoutAFile)
{
    testsupport::TempDir dir;
    SKmlTrackData t = Monza();
    // The directory "missing" does not exist, and saving must fail rather than create it.
    EXPECT_FALSE(SaveFullTrackKml(t, dir.wstr() + L"missing/", "a.kml", false));
    // With an empty file name the joined path is the directory itself, which cannot be opened as a
    // file.
    EXPECT_FALSE(SaveSimpleTrackKml(t, dir.wstr(), ""));
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}
