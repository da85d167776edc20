/*
 * Checks the KML writing helpers by building small documents, turning them into text and comparing
 * that text whole or by a fragment. Most tests go through Written, which makes a new document,
 * lets a lambda add blocks under its Document element and returns the dump, while the expected
 * text is put together from kHead and kRootAttributes. Indentation, element order and namespace
 * prefixes are all part of the comparison, so a change in any of them shows up here. Colour and
 * cluster texts are checked as plain strings, and the save functions through files in a temporary
 * directory.
 */
#include "kel-lib-tkk/src/track-formats/kml-document.h"

#include "tests/support/temp-dir.h"

#include <gtest/gtest.h>

namespace
{
// The XML declaration and its line feed open each UTF-8 dump, so every whole-text expectation has
// to begin with it.
const std::string kHead = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
// The order gx, kml, atom counts, since the texts are compared character by character. A prefixed
// root has a default xmlns in front of these three, which the expectations add themselves.
const std::string kRootAttributes = "xmlns:gx=\"http://www.google.com/kml/ext/2.2\" "
                                    "xmlns:kml=\"http://www.opengis.net/kml/2.2\" "
                                    "xmlns:atom=\"http://www.w3.org/2005/Atom\"";

// The length comes from the dump's own size rather than from a terminating zero, and the
// characters are copied into the string before the dump's buffer goes out of scope. The document
// stays with the caller.
std::string Dump(xmlDocPtr doc)
{
    const xml::DocumentText text = xml::DumpIndented(doc, "UTF-8");
    return std::string(text.data(), static_cast<size_t>(text.size));
}

// The document's text with the blocks the test adds to an empty "Document".
template <class F>
std::string Written(const std::string& prefix, F add)
{
    // The record d holds the document until after the dump, so the node handed to add is valid
    // only during that call and must not be kept by the lambda.
    SKmlNewDocument d = NewKmlDocument(prefix);
    add(d.document);
    return Dump(d.doc.get());
}

// Fits documents made with an empty prefix only. The body has to be indented by four blanks and
// end in a line feed, and it must not be empty, because a Document without children is written as
// the single tag "<Document/>".
std::string InEmptyDocument(const std::string& body)
{
    return kHead + "<kml " + kRootAttributes + ">\n  <Document>\n" + body + "  </Document>\n</kml>\n";
}
} // namespace

TEST(KmlDocument, TemplatesWithAndWithoutPrefix)
{
    // With no prefix the root has only the three named namespaces. With "kml:" the root and the
    // Document take the prefix and the root also declares the KML namespace as the default one.
    EXPECT_EQ(Written("", [](xmlNodePtr) {}), kHead + "<kml " + kRootAttributes + ">\n  <Document/>\n</kml>\n");
    EXPECT_EQ(Written("kml:", [](xmlNodePtr) {}), kHead + "<kml:kml xmlns=\"http://www.opengis.net/kml/2.2\" " +
                                                      kRootAttributes + ">\n  <kml:Document/>\n</kml:kml>\n");
}

// Fixes which child elements each helper writes and in what order, first with all texts given and
// a prefix, then with empty texts and no prefix.
TEST(KmlDocument, PlacemarksFoldersAndViewsInTheirOrder)
{
    // The prefix does not reach everything: drawOrder stays in the gx namespace, and the LookAt
    // element is written bare although its children are prefixed. The point placemark has no
    // "open" element, and its fifth argument, "2", ends up as the draw order.
    const std::string prefixed = Written("kml:", [](xmlNodePtr doc) {
        xmlNodePtr folder = AddKmlFolder(doc, "Monza", "1", "0", "kml:");
        AddLinePlacemark(folder, "9.28,45.62,0 ", "#verde", "Monza", "1", "0", "kml:");
        AddPointPlacemark(folder, "9.28,45.62,0", "#pto_verde", "Start", "2", "1", "kml:");
        // Latitude is passed before longitude here, the reverse of a coordinate tuple: "45.62",
        // "9.28" must come out as longitude 9.28 and latitude 45.62.
        AddLookAt(folder, "45.62", "9.28", "kml:");
    });
    EXPECT_EQ(prefixed, kHead + "<kml:kml xmlns=\"http://www.opengis.net/kml/2.2\" " + kRootAttributes + ">\n" +
                            "  <kml:Document>\n"
                            "    <kml:Folder>\n"
                            "      <kml:name>Monza</kml:name>\n"
                            "      <kml:visibility>1</kml:visibility>\n"
                            "      <kml:open>0</kml:open>\n"
                            "      <kml:Placemark>\n"
                            "        <kml:name>Monza</kml:name>\n"
                            "        <kml:styleUrl>#verde</kml:styleUrl>\n"
                            "        <kml:visibility>1</kml:visibility>\n"
                            "        <kml:open>0</kml:open>\n"
                            "        <kml:LineString>\n"
                            "          <kml:extrude>0</kml:extrude>\n"
                            "          <kml:tessellate>1</kml:tessellate>\n"
                            "          <kml:altitudeMode>clampToGround</kml:altitudeMode>\n"
                            "          <kml:coordinates>9.28,45.62,0 </kml:coordinates>\n"
                            "        </kml:LineString>\n"
                            "      </kml:Placemark>\n"
                            "      <kml:Placemark>\n"
                            "        <kml:name>Start</kml:name>\n"
                            "        <kml:styleUrl>#pto_verde</kml:styleUrl>\n"
                            "        <kml:visibility>1</kml:visibility>\n"
                            "        <kml:Point>\n"
                            "          <gx:drawOrder>2</gx:drawOrder>\n"
                            "          <kml:coordinates>9.28,45.62,0</kml:coordinates>\n"
                            "        </kml:Point>\n"
                            "      </kml:Placemark>\n"
                            "      <LookAt>\n"
                            "        <kml:longitude>9.28</kml:longitude>\n"
                            "        <kml:latitude>45.62</kml:latitude>\n"
                            "        <kml:altitude>0</kml:altitude>\n"
                            "        <kml:heading>0</kml:heading>\n"
                            "        <kml:tilt>0</kml:tilt>\n"
                            "        <kml:range>2000.0</kml:range>\n"
                            "      </LookAt>\n"
                            "    </kml:Folder>\n"
                            "  </kml:Document>\n"
                            "</kml:kml>\n");

    // Empty texts act differently by helper. A line without coordinates returns null and leaves no
    // trace in the output, while a point without them still gives a Placemark with its name. There
    // the draw order "2" vanishes together with the Point element that would hold it.
    const std::string plain = Written("", [](xmlNodePtr doc) {
        EXPECT_EQ(AddLinePlacemark(doc, "", "#verde", "Monza", "1", "0", ""), nullptr);
        std::string style;
        // Code 0 has no colour, so style stays empty and the placemark below gets no styleUrl.
        ColourStyleUrl(0, style);
        AddPointPlacemark(doc, "", style, "Gate", "2", "", "");
        AddNationFolder(doc, "Italia");
        AddLookAt(doc, "1", "2", "");
    });
    // Without a prefix the LookAt block has no altitude element, unlike the prefixed form above.
    EXPECT_EQ(plain, InEmptyDocument("    <Placemark>\n"
                                     "      <name>Gate</name>\n"
                                     "    </Placemark>\n"
                                     "    <Folder>\n"
                                     "      <name>Italia</name>\n"
                                     "      <open>0</open>\n"
                                     "      <FolderType>Nation</FolderType>\n"
                                     "    </Folder>\n"
                                     "    <LookAt>\n"
                                     "      <longitude>2</longitude>\n"
                                     "      <latitude>1</latitude>\n"
                                     "      <heading>0</heading>\n"
                                     "      <tilt>0</tilt>\n"
                                     "      <range>2000.0</range>\n"
                                     "    </LookAt>\n"));
    // An empty folder name still gives a name element, written as "<name/>", so the type is
    // searched for together with it.
    EXPECT_NE(Written("", [](xmlNodePtr doc) { AddContinentFolder(doc, ""); })
                  .find("<name/>\n      <open>0</open>\n      <FolderType>Continent</FolderType>"),
              std::string::npos);
}

TEST(KmlDocument, StyleBlocks)
{
    // A colour style map takes no prefix, so its blocks stay bare even inside a "kml:" document.
    // The map comes first and the two styles it points to follow; each reference is the style's id
    // with "#" in front.
    EXPECT_EQ(
        Written("kml:", [](xmlNodePtr doc) { AddColourStyleMap(doc, 7); }),
        kHead + "<kml:kml xmlns=\"http://www.opengis.net/kml/2.2\" " + kRootAttributes + ">\n" +
            "  <kml:Document>\n"
            "    <StyleMap id=\"azzurro\">\n"
            "      <Pair>\n        <key>normal</key>\n        <styleUrl>#azzurro_normal</styleUrl>\n      </Pair>\n"
            "      <Pair>\n        <key>highlight</key>\n        <styleUrl>#azzurro_highlight</styleUrl>\n      "
            "</Pair>\n"
            "    </StyleMap>\n"
            "    <Style id=\"azzurro_normal\">\n"
            "      <LineStyle>\n        <color>ffFF7F00</color>\n        <width>1.5</width>\n      </LineStyle>\n"
            "      <IconStyle>\n        <color>ffFF7F00</color>\n      </IconStyle>\n"
            "      <LabelStyle>\n        <color>ffFF7F00</color>\n      </LabelStyle>\n"
            "    </Style>\n"
            "    <Style id=\"azzurro_highlight\">\n"
            "      <LineStyle>\n        <color>ffFF7F00</color>\n        <width>1.5</width>\n      </LineStyle>\n"
            "      <IconStyle>\n        <color>ffFF7F00</color>\n      </IconStyle>\n"
            "      <LabelStyle>\n        <color>ffFF7F00</color>\n      </LabelStyle>\n"
            "    </Style>\n"
            "  </kml:Document>\n"
            "</kml:kml>\n");

    // One suffix gives two families: "t" becomes linea_t, whose styles hold only a line style, and
    // pto_t, whose styles hold an icon and a label style. Here both styles come before their map,
    // the reverse of the colour maps above.
    EXPECT_EQ(
        Written("",
                [](xmlNodePtr doc) {
                    AddNamedStyleMaps(doc, "t", "ff000000");
                    AddIconStyle(doc, "icon", "ff00ff00", "0.8", "http://x/i.png");
                }),
        InEmptyDocument(
            "    <Style id=\"linea_t_normal\">\n"
            "      <LineStyle>\n        <color>ff000000</color>\n        <width>1.5</width>\n      </LineStyle>\n"
            "    </Style>\n"
            "    <Style id=\"linea_t_highlight\">\n"
            "      <LineStyle>\n        <color>ff000000</color>\n        <width>1.5</width>\n      </LineStyle>\n"
            "    </Style>\n"
            "    <StyleMap id=\"linea_t\">\n"
            "      <Pair>\n        <key>normal</key>\n        <styleUrl>#linea_t_normal</styleUrl>\n      </Pair>\n"
            "      <Pair>\n        <key>highlight</key>\n        <styleUrl>#linea_t_highlight</styleUrl>\n      "
            "</Pair>\n"
            "    </StyleMap>\n"
            "    <Style id=\"pto_t_normal\">\n"
            "      <IconStyle>\n        <color>ff000000</color>\n      </IconStyle>\n"
            "      <LabelStyle>\n        <color>ff000000</color>\n      </LabelStyle>\n"
            "    </Style>\n"
            "    <Style id=\"pto_t_highlight\">\n"
            "      <IconStyle>\n        <color>ff000000</color>\n      </IconStyle>\n"
            "      <LabelStyle>\n        <color>ff000000</color>\n      </LabelStyle>\n"
            "    </Style>\n"
            "    <StyleMap id=\"pto_t\">\n"
            "      <Pair>\n        <key>normal</key>\n        <styleUrl>#pto_t_normal</styleUrl>\n      </Pair>\n"
            "      <Pair>\n        <key>highlight</key>\n        <styleUrl>#pto_t_highlight</styleUrl>\n      </Pair>\n"
            "    </StyleMap>\n"
            "    <Style id=\"icon\">\n"
            "      <IconStyle>\n        <color>ff00ff00</color>\n        <scale>0.8</scale>\n"
            "        <Icon>\n          <href>http://x/i.png</href>\n        </Icon>\n"
            "      </IconStyle>\n"
            "    </Style>\n"));

    // Codes outside 1 to 7 write nothing and throw nothing.
    EXPECT_EQ(Written("",
                      [](xmlNodePtr doc) {
                          AddColourStyleMap(doc, 0);
                          AddColourStyleMap(doc, 8);
                          AddColourStyleMap(doc, -1);
                      }),
              kHead + "<kml " + kRootAttributes + ">\n  <Document/>\n</kml>\n");

    // Each of the seven colours adds three blocks, a map, the normal style and the highlight
    // style, hence 21. The map of a code stands at 3 * (code - 1): code 2 gives index 3, rosso,
    // and the last highlight style, of code 7, is at 3 * 6 + 2 = 20.
    SKmlNewDocument d = NewKmlDocument("");
    AddAllColourStyleMaps(d.document);
    std::vector<std::string> ids;
    // The tree is walked directly, without a dump. Line breaks and indentation arise only on
    // writing, so the siblings counted here are just the added blocks.
    for (xmlNodePtr n = d.document->children; n != nullptr; n = n->next)
        ids.push_back(xml::FromXml(n->name) + std::string(" ") + xml::FromXml(xml::Attribute(n, "id").get()));
    ASSERT_EQ(ids.size(), 21u);
    EXPECT_EQ(ids[0], "StyleMap verde");
    EXPECT_EQ(ids[2], "Style verde_highlight");
    EXPECT_EQ(ids[3], "StyleMap rosso");
    EXPECT_EQ(ids[20], "Style azzurro_highlight");
}

TEST(KmlDocument, ColourAndClusterTexts)
{
    // KML writes a colour as alpha, blue, green, red, so ff0055ff for arancio is opaque with red
    // ff, green 55 and blue 00. The rows for 0 and 8 lie just outside the valid codes at either
    // end.
    const struct
    {
        int32_t code;
        const char *value, *url, *point, *line, *label;
    } cases[] = {
        {1, "ff00ff00", "#verde", "#pto_verde", "#linea_verde", "#etichetta_verde"},
        {3, "ff0055ff", "#arancio", "#pto_arancio", "#linea_arancio", "#etichetta_arancio"},
        {7, "ffFF7F00", "#azzurro", "#pto_azzurro", "#linea_azzurro", "#etichetta_azzurro"},
        {0, "", "", "", "", ""},
        {8, "", "", "", "", ""},
    };
    for (const auto& c : cases)
    {
        // The strings start empty for each row, so a text from the row before cannot make an
        // out-of-range row pass or fail.
        std::string value, url, point, line, label;
        ColourValueText(c.code, value);
        ColourStyleUrl(c.code, url);
        ColourPointLineLabelStyleUrls(c.code, point, line, label);
        EXPECT_EQ(value, c.value);
        EXPECT_EQ(url, c.url);
        EXPECT_EQ(point, c.point);
        EXPECT_EQ(line, c.line);
        EXPECT_EQ(label, c.label);
    }
    // A code without a colour leaves the caller's string as it was instead of clearing it, so a
    // caller that reuses a string has to empty it first.
    std::string kept = "kept", kept2 = "kept";
    ColourPointLineStyleUrls(9, kept, kept2);
    EXPECT_EQ(kept, "kept");
    // Code 0, which a new track record holds for both type and role, gives an empty text.
    EXPECT_EQ(ClusterTypeText(1), "Kel");
    EXPECT_EQ(ClusterTypeText(4), "Duplicate");
    EXPECT_EQ(ClusterTypeText(0), "");
    EXPECT_EQ(ClusterRoleText(2), "Member");
    EXPECT_EQ(ClusterRoleText(0), "");
}

TEST(KmlDocument, ContentTakesReferencesAndStaysWellFormed)
{
    // Names are taken as XML content: valid references are resolved and the result is escaped
    // again on writing. In the third row "&#38;" becomes the character "&" and is saved as
    // "&amp;", while "&#x41;" is saved as plain "A". Numbers XML does not allow as characters,
    // such as 0 and the surrogate D800, and references without digits or a closing semicolon keep
    // their characters, with the "&" escaped.
    const struct
    {
        const char *value, *saved;
    } cases[] = {
        {"A &amp; B", "A &amp; B"}, // one '&' after the reference is taken
        {"A & B", "A &amp; B"},     // a lone '&' is kept as a character
        {"&lt;x&gt; &#38; &#x41;", "&lt;x&gt; &amp; A"},
        {"&bogus; tail", "&amp;bogus; tail"}, // an undeclared entity keeps its characters
        {"&#0; &#xD800; &#; &#x; &#12", "&amp;#0; &amp;#xD800; &amp;#; &amp;#x; &amp;#12"},
        {"end &", "end &amp;"},
    };
    for (const auto& c : cases)
    {
        const std::string text = Written("", [&](xmlNodePtr doc) { AddKmlFolder(doc, c.value, "", "", ""); });
        EXPECT_NE(text.find(std::string("<name>") + c.saved + "</name>"), std::string::npos) << c.value << "\n" << text;
        // Parsing the text again shows that no bare "&" or forbidden character reference was let
        // through, as either would make the document malformed.
        const xml::Doc back = xml::ParseMemory(text, nullptr, xml::ParseOptions(false));
        EXPECT_NE(back, nullptr) << c.value;
    }
    // As literal text the same characters stay five characters.
    const std::string literal =
        Written("", [](xmlNodePtr doc) { xmlNewTextChild(doc, nullptr, xml::ToXml("name"), xml::ToXml("A &amp; B")); });
    // xmlNewTextChild escapes every "&" it is given, so the reference is not resolved and its
    // ampersand is escaped once more.
    EXPECT_NE(literal.find("<name>A &amp;amp; B</name>"), std::string::npos);
}

TEST(KmlDocument, SavesInUtf8AndLatin1)
{
    const testsupport::TempDir dir;
    // Saving takes the document over, so each call needs a fresh one.
    auto make = [] {
        SKmlNewDocument d = NewKmlDocument("");
        AddKmlFolder(d.document, "Autodromo \xc3\xa8", "", "", "");
        // A member of a local variable is not moved implicitly on return, hence the explicit
        // std::move.
        return std::move(d.doc);
    };
    xml::Doc doc = make();
    // Has to be dumped before the save, which takes doc away.
    const std::string expected = Dump(doc.get());
    EXPECT_TRUE(SaveKmlDocumentUtf8(std::move(doc), dir.str() + "a.kml"));
    EXPECT_EQ(dir.Read("a.kml"), expected);
    EXPECT_TRUE(SaveKmlDocumentLatin1(make(), dir.str() + "b.kml"));
    const std::string latin = dir.Read("b.kml");
    // Searching backwards from position 0 can match only at the very start, which makes this a
    // prefix test.
    EXPECT_EQ(latin.rfind("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n", 0), 0u);
    // The letter was given as the two UTF-8 bytes c3 a8 and must be the single byte e8 in Latin-1.
    EXPECT_NE(latin.find("<name>Autodromo \xe8</name>"), std::string::npos) << latin;
    // A directory that does not exist and a null document are both reported by a false return.
    EXPECT_FALSE(SaveKmlDocumentUtf8(make(), dir.str() + "missing/c.kml"));
    EXPECT_FALSE(SaveKmlDocumentUtf8(nullptr, dir.str() + "d.kml"));
}
