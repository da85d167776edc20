/*
 * Checks a track description, a set of 22 wide-character fields, in its two written forms and in
 * its copy operations. The text form has one key=value line per field and is read back; the XML
 * form has one element per field and is only written here. The loops reach the fields by index, so
 * they cover every field.
 */
#include "kel-lib-tkk/src/track-formats/track-description.h"

#include "kel-lib-xml-wrapper/src/xml-handles.h"

#include <gtest/gtest.h>

namespace
{
// Fields without a value still get their line, in field order, and the last line ends with a
// newline too.
const char kEmptyText[] = "guid=\nnome_corto=\nnome_lungo=\ncommento=\nlogo=\napplicazione=\nterreno=\ntelefono=\n"
                          "sito=\nindirizzo=\nzip_code=\ncitta=\nsottonazione=\nnazione=\ncontinente=\n"
                          "geo_indirizzo=\ngeo_cap=\ngeo_citta=\nautore=\nisdev=\nangolo_rotazione=\n"
                          "data_ultima_modifica=\n";

// Every field holding its own number and a character beyond ASCII.
STrackDescription Filled()
{
    // The "=" inside each value shows that a line is split at its first "=" only.
    STrackDescription d;
    for (size_t i = 0; i < kTrackDescriptionFields; ++i)
        TrackDescriptionField(d, i) = L"v" + std::to_wstring(i) + L"\u00e8=x";
    return d;
}
} // namespace

TEST(TrackDescription, TextFormRoundTrip)
{
    EXPECT_EQ(FormatTrackDescription(STrackDescription()), kEmptyText);
    const STrackDescription source = Filled();
    const std::string text = FormatTrackDescription(source);
    // Eleven bytes: five for "guid=", two for "v0", two for the accented letter in UTF-8 and two
    // for "=x".
    EXPECT_EQ(text.substr(0, 11), "guid=v0\xc3\xa8=x");
    STrackDescription back;
    ParseTrackDescription(back, text);
    for (size_t i = 0; i < kTrackDescriptionFields; ++i)
        EXPECT_EQ(TrackDescriptionField(back, i), TrackDescriptionField(source, i)) << TrackDescriptionKey(i);
}

TEST(TrackDescription, ParsingRules)
{
    // Starts filled, so that the emptying of fields missing from the text can be seen.
    STrackDescription d = Filled();
    ParseTrackDescription(d, "");
    EXPECT_EQ(d.guid, L"v0\u00e8=x") << "guid kept without a guid line";
    for (size_t i = 1; i < kTrackDescriptionFields; ++i)
        EXPECT_EQ(TrackDescriptionField(d, i), L"") << TrackDescriptionKey(i);

    // Only a newline ends a line, so the carriage return stays in the value. A key must start its
    // line: " sito" is ignored, and "sottonazione" isn't taken for "nazione". The last of two
    // equal keys wins, "two" doesn't continue "one", and the final line needs no newline.
    ParseTrackDescription(d, "nome_corto=Abc\r\nnazione=X=Y\n sito=no\nsottonazione=S\nfree text\n"
                             "commento=first\ncommento=last\ncitta=one\ntwo\nguid=G");
    EXPECT_EQ(d.nome_corto, L"Abc\r");
    EXPECT_EQ(d.nazione, L"X=Y");
    EXPECT_EQ(d.sito, L"");
    EXPECT_EQ(d.sottonazione, L"S");
    EXPECT_EQ(d.commento, L"last");
    EXPECT_EQ(d.citta, L"one");
    EXPECT_EQ(d.guid, L"G");
}

// Copying, moving, assigning and swapping leave out data_ultima_modifica: a new copy has it empty
// and an existing target keeps its own. Code that needs this field must carry it over separately.
TEST(TrackDescription, CopiesSwapsAndMovesCarry21Fields)
{
    const STrackDescription source = Filled();
    const STrackDescription copy(source);
    EXPECT_EQ(copy.data_ultima_modifica, L"");
    EXPECT_EQ(copy.angolo_rotazione, source.angolo_rotazione);
    EXPECT_EQ(copy.guid, source.guid);

    STrackDescription target;
    target.data_ultima_modifica = L"mine";
    MoveTrackDescription(target, STrackDescription(source));
    EXPECT_EQ(target.nome_lungo, source.nome_lungo);
    EXPECT_EQ(target.data_ultima_modifica, L"mine");

    STrackDescription a = Filled(), b;
    b.nome_corto = L"b";
    b.data_ultima_modifica = L"b-date";
    SwapTrackDescription(a, b);
    EXPECT_EQ(a.nome_corto, L"b");
    EXPECT_EQ(b.nome_corto, source.nome_corto);
    EXPECT_EQ(a.data_ultima_modifica, source.data_ultima_modifica);
    EXPECT_EQ(b.data_ultima_modifica, L"b-date");
    // Swapping a description with itself must not lose its fields.
    SwapTrackDescription(a, a);
    EXPECT_EQ(a.nome_corto, L"b");

    STrackDescription assigned;
    assigned.data_ultima_modifica = L"kept";
    assigned = source;
    EXPECT_EQ(assigned.isdev, source.isdev);
    EXPECT_EQ(assigned.data_ultima_modifica, L"kept");

    // Initialising, unlike assigning, also empties data_ultima_modifica, which held "kept" until
    // here.
    InitTrackDescription(assigned);
    for (size_t i = 0; i < kTrackDescriptionFields; ++i)
        EXPECT_EQ(TrackDescriptionField(assigned, i), L"") << TrackDescriptionKey(i);
}

TEST(TrackDescription, XmlFormEscapesMarkup)
{
    STrackDescription d;
    d.guid = L"165e5qne";
    d.commento = L"a<b & c>";
    const xml::Doc doc(xmlNewDoc(xml::ToXml("1.0")));
    xmlNodePtr root = xmlNewDocNode(doc.get(), nullptr, xml::ToXml("XML_DESCRIPTION"), nullptr);
    // Once set as root element, the node belongs to the document and is freed with it.
    xmlDocSetRootElement(doc.get(), root);
    // The prefix goes in front of every element name, while the root keeps its own.
    WriteTrackDescriptionXml(d, root, "p:");
    const xml::DocumentText text = xml::DumpDocument(doc.get(), "UTF-8", false);
    const std::string s(text.data(), static_cast<size_t>(text.size));
    // An empty field is written as a start and end tag, not left out.
    EXPECT_NE(s.find("<XML_DESCRIPTION><p:guid>165e5qne</p:guid><p:nome_corto></p:nome_corto>"), std::string::npos)
        << s;
    EXPECT_NE(s.find("<p:commento>a&lt;b &amp; c&gt;</p:commento>"), std::string::npos) << s;
    EXPECT_NE(s.find("<p:angolo_rotazione></p:angolo_rotazione><p:data_ultima_modifica></p:data_ultima_modifica></"
                     "XML_DESCRIPTION>"),
              std::string::npos)
        << s;
}
