/*
 * Checks the store of extra track texts, which keeps address fields and named sections of key and
 * value pairs and turns them into an XML document and back. Values are set, saved to a string,
 * loaded into a second store and compared, or a hand-written document is loaded directly. The last
 * test covers the process-wide last-track record, whose starting values it expects untouched by
 * earlier tests in the same process.
 */
#include "kel-lib-tkk/src/tkk/extra-data/extra-track-data.h"

#include "kel-lib-xml-wrapper/src/xml-handles.h"
#include "tests/support/unfit-xml-text.h"

#include <gtest/gtest.h>

namespace
{
// Address fields sit under "a" and are told apart by their "n" attribute; under "u" each element
// name is a section. The odd entries are deliberate: an unknown field, one without a name, an
// empty one, a repeated section and a repeated key.
const char* kDocument = R"(<?xml version="1.0" encoding="utf-8"?>
<DplRoot>
  <a>
    <p n="Cty">Monza</p>
    <p n="Zzz">ignored</p>
    <p>no name</p>
    <p n="Tel"/>
    <p n="Cmt">a &amp; b</p>
  </a>
  <u>
    <s1><p n="k">first</p><p n="k">second</p><p n="j">j1</p></s1>
    <s1><p n="other">not stored</p></s1>
    <s2/>
  </u>
</DplRoot>
)";
} // namespace

TEST(ExtraTrackData, ACityAloneGivesOneItemAndNoSections)
{
    CXmlDatiPlusOK store;
    STrackAddressTexts texts;
    texts.city = L"Monza";
    store.SetAddressTexts(&texts);
    std::string xml;
    ASSERT_TRUE(store.Save(xml));
    const xml::Doc doc = xml::ParseMemory(xml, nullptr, xml::ParseOptions(false));
    ASSERT_NE(doc, nullptr);
    xmlNodePtr root = xmlDocGetRootElement(doc.get());
    EXPECT_STREQ(xml::FromXml(root->name), "DplRoot");
    ASSERT_NE(root->children, nullptr);
    // This holds when the parser drops the indentation; otherwise the first child would be a text
    // node with the line break.
    EXPECT_STREQ(xml::FromXml(root->children->name), "a");
    EXPECT_EQ(root->children->next, nullptr);
    xmlNodePtr p = root->children->children;
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->next, nullptr);
    EXPECT_STREQ(xml::FromXml(xml::Attribute(p, "n").get()), "Cty");
    // Indented UTF-8 with its declaration.
    EXPECT_EQ(xml.rfind("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n", 0), 0u) << xml;
    EXPECT_NE(xml.find("\n  <a>"), std::string::npos) << xml;

    // Without address texts the "a" element is there, empty.
    CXmlDatiPlusOK bare;
    ASSERT_TRUE(bare.Save(xml));
    EXPECT_NE(xml.find("<a/>"), std::string::npos) << xml;
}

TEST(ExtraTrackData, LoadTakesKnownFieldsAndTheFirstOfRepeatedSectionsAndKeys)
{
    CXmlDatiPlusOK store;
    ASSERT_TRUE(store.Load(kDocument));
    STrackAddressTexts texts;
    ASSERT_TRUE(store.GetAddressTexts(&texts));
    EXPECT_EQ(texts.city, L"Monza");
    EXPECT_EQ(texts.comment, L"a & b");
    EXPECT_EQ(texts.telephone, L"");
    std::set<std::wstring> sections;
    store.GetSections(sections);
    EXPECT_EQ(sections, (std::set<std::wstring>{L"s1", L"s2"}));
    std::wstring value;
    EXPECT_TRUE(store.GetValue(L"s1", L"k", value));
    EXPECT_EQ(value, L"first");
    EXPECT_FALSE(store.GetValue(L"s1", L"other", value));
    // A failed lookup empties the argument, which held "first" from the call before.
    EXPECT_EQ(value, L"");
    std::set<std::wstring> keys;
    // A section without keys is still a section, so the call succeeds with an empty set, unlike
    // the unknown name below.
    EXPECT_TRUE(store.GetKeys(L"s2", keys));
    EXPECT_TRUE(keys.empty());
    EXPECT_FALSE(store.GetKeys(L"none", keys));
}

TEST(ExtraTrackData, RefusedDocumentsLeaveTheStoreAsItWas)
{
    CXmlDatiPlusOK store;
    store.SetValue(L"sec", L"key", L"kept");
    for (const char* text : {"", "<Other><a/></Other>", "<DplRoot><a>", "not xml",
                             "<!DOCTYPE x [<!ENTITY e SYSTEM \"file:///etc/passwd\">]><DplRoot>&e;</DplRoot>"})
    {
        SCOPED_TRACE(text);
        // Either outcome is accepted, with its own condition. A refusal must keep the earlier
        // value; a successful load must give address texts that are all empty, even though the
        // document has no "a" element.
        const bool loaded = store.Load(text);
        std::wstring value;
        if (!loaded)
        {
            EXPECT_TRUE(store.GetValue(L"sec", L"key", value));
            EXPECT_EQ(value, L"kept");
        }
        else
        {
            // An entity is never fetched: the document loads without its text.
            STrackAddressTexts texts;
            EXPECT_TRUE(store.GetAddressTexts(&texts));
            EXPECT_EQ(texts, STrackAddressTexts());
            // Puts the value back for the next document, since a successful load may have replaced
            // the contents.
            store.SetValue(L"sec", L"key", L"kept");
        }
    }
}

TEST(ExtraTrackData, RoundTripLeavesTheProcessWideBlanksSettingAlone)
{
    // libxml2 returns the old setting while storing the new one. It is set to 1 here, and the
    // matching call near the end must read 1 again, which fails if Load or Save changed it and did
    // not restore it.
    const int before = xmlKeepBlanksDefault(1);
    CXmlDatiPlusOK store;
    STrackAddressTexts texts{L"Città", L"Via <1> & 2", L"20900", L"+39", L"https://x.it/?a=1&b=2", L"multi\nline"};
    store.SetAddressTexts(&texts);
    store.SetValue(L"Zone", L"b", L"2");
    store.SetValue(L"Zone", L"a", L"");
    // The second value for a key replaces the first, so "a" reads back as 1.
    store.SetValue(L"Zone", L"a", L"1");
    store.SetValue(L"Alpha", L"empty", L"");
    std::string xml;
    ASSERT_TRUE(store.Save(xml));
    CXmlDatiPlusOK back;
    ASSERT_TRUE(back.Load(xml));
    std::string again;
    ASSERT_TRUE(back.Save(again));
    // Equal bytes after a second save show that order, escaping and indentation do not drift with
    // repeated saving.
    EXPECT_EQ(again, xml);
    STrackAddressTexts read;
    ASSERT_TRUE(back.GetAddressTexts(&read));
    EXPECT_EQ(read, texts);
    std::wstring value;
    EXPECT_TRUE(back.GetValue(L"Zone", L"a", value));
    EXPECT_EQ(value, L"1");
    EXPECT_TRUE(back.GetValue(L"Alpha", L"empty", value));
    EXPECT_EQ(value, L"");
    EXPECT_EQ(xmlKeepBlanksDefault(before), 1);

    // A section name that no XML element can carry is refused rather than written unreadable.
    for (const wchar_t* name : {L"two words", L"", L"1st", L"a<b"})
    {
        CXmlDatiPlusOK bad;
        // The name is accepted here without complaint; the refusal comes from Save.
        bad.SetValue(name, L"k", L"v");
        EXPECT_FALSE(bad.Save(again));
    }

    back.SetAddressTexts(nullptr);
    EXPECT_FALSE(back.GetAddressTexts(&read));
    EXPECT_FALSE(store.GetAddressTexts(nullptr));
    back.Clear();
    std::set<std::wstring> sections;
    back.GetSections(sections);
    EXPECT_TRUE(sections.empty());
}

TEST(ExtraTrackData, CharactersXmlCannotHoldLeaveTheDocumentReadable)
{
    // One control character in one text must not cost the track every other text.
    for (const auto& c : testsupport::UnfitWideTexts())
    {
        CXmlDatiPlusOK store;
        STrackAddressTexts texts;
        texts.city = c.text;
        texts.comment = L"kept";
        store.SetAddressTexts(&texts);
        // The text serves as key and as value, so the key must be changed in the same way as the
        // value: it is found again under its stored form.
        store.SetValue(L"Zone", c.text, c.text);
        store.SetValue(L"Zone", L"other", L"kept");
        std::string xml;
        ASSERT_TRUE(store.Save(xml)) << c.what;
        CXmlDatiPlusOK back;
        ASSERT_TRUE(back.Load(xml)) << c.what << "\n" << xml;
        STrackAddressTexts read;
        ASSERT_TRUE(back.GetAddressTexts(&read));
        EXPECT_EQ(read.city, c.stored) << c.what;
        EXPECT_EQ(read.comment, L"kept") << c.what;
        std::wstring value;
        EXPECT_TRUE(back.GetValue(L"Zone", c.stored, value)) << c.what;
        EXPECT_EQ(value, c.stored) << c.what;
        EXPECT_TRUE(back.GetValue(L"Zone", L"other", value)) << c.what;
        EXPECT_EQ(value, L"kept") << c.what;
    }
}

TEST(ExtraTrackData, LastTrackInformationIsOneProcessWideRecord)
{
    ITrackLastInfo* info = GetTrackLastInfo();
    ASSERT_EQ(info, GetTrackLastInfo());
    EXPECT_DOUBLE_EQ(info->GetLatMin(), 29.1786371);
    EXPECT_DOUBLE_EQ(info->GetLonMin(), -81.0749717);
    EXPECT_DOUBLE_EQ(info->GetLatMax(), 29.1915523);
    EXPECT_DOUBLE_EQ(info->GetLonMax(), -81.0624967);
    // Filled beforehand so that the emptying of both arguments can be seen.
    std::wstring nation = L"x", sub = L"y";
    info->GetNationCodes(nation, sub);
    EXPECT_EQ(nation, L"");
    EXPECT_EQ(sub, L"");

    CTrackLastInfo own;
    own.SetLatMin(1.5);
    own.SetNationCodes(L"IT", L"LO");
    own.GetNationCodes(nation, sub);
    EXPECT_EQ(own.GetLatMin(), 1.5);
    EXPECT_EQ(nation + sub, L"ITLO");
}
