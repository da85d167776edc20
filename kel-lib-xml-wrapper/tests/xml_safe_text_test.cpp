// Text a document can hold: every character XML 1.0 cannot hold and every sequence that is no
// UTF-8 becomes U+FFFD, whichever way the text enters a document, and the document reads back.
#include "kel-lib-util-func/src/text/text-conversion.h"
#include "kel-lib-xml-wrapper/src/xml-handles.h"

#include "tests/support/unfit-xml-text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
constexpr int kOptions = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;
const std::string kR = "\xEF\xBF\xBD";

TEST(XmlSafeText, EveryUnfitCharacterBecomesOneReplacement)
{
    std::vector<testsupport::SUnfitUtf8Text> cases = testsupport::UnfitUtf8Texts();
    cases.push_back({"past U+10FFFF", "\xF4\x90\x80\x80", kR + kR + kR + kR});
    // What XML holds stays byte for byte: C1 controls and DEL, both sides of the surrogates, the
    // last characters before U+FFFE and of all, and U+FFFD itself.
    const std::string fit = "\t\n\r\x7F\xC2\x80\xED\x9F\xBF\xEE\x80\x80\xEF\xBF\xBD\xF4\x8F\xBF\xBF";
    cases.push_back({"fit", fit, fit});
    cases.push_back({"empty", "", ""});
    for (const auto& c : cases)
    {
        EXPECT_EQ(xml::SafeText(c.text), c.stored) << c.what;
        EXPECT_EQ(xml::IsSafeText(c.text), c.text == c.stored) << c.what;
    }
    for (const auto& c : testsupport::UnfitWideTexts())
    {
        EXPECT_EQ(xml::SafeText(c.text), WStringToUtf8(c.stored)) << c.what;
        EXPECT_FALSE(xml::IsSafeText(WStringToUtf8(c.text) + "\x01")) << c.what;
    }
}

TEST(XmlSafeText, ContentResolvesOnlyReferencesToCharactersXmlHolds)
{
    const struct
    {
        std::string content, text;
    } cases[] = {
        {"R&amp;D &lt;&gt;&quot;&apos;", "R&D <>\"'"},
        {"&#233;&#xE9;&#x1F600;", "\xC3\xA9\xC3\xA9\xF0\x9F\x98\x80"},
        // No reference: stands for itself.
        {"a & b &amp c &unknown; &#; &#x; &#12a; &#X41;", "a & b &amp c &unknown; &#; &#x; &#12a; &#X41;"},
        // References to characters XML cannot hold stay as written, so they cannot make one.
        {"&#1;&#0;&#xFFFE;&#xD800;&#x110000;", "&#1;&#0;&#xFFFE;&#xD800;&#x110000;"},
        {"\x01&amp;", kR + "&"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(xml::ContentText(c.content), c.text) << c.content;
}

// Each text of the node (an element's content or an attribute's value) as parsed back.
std::string Content(xmlNodePtr node)
{
    const xml::String text(xmlNodeGetContent(node));
    return text == nullptr ? std::string("(none)") : xml::FromXml(text.get());
}

TEST(XmlSafeText, EveryWayIntoADocumentReadsBack)
{
    const std::vector<testsupport::SUnfitUtf8Text> cases = testsupport::UnfitUtf8Texts();
    const xml::Doc doc(xmlNewDoc(xml::ToXml("1.0")));
    xmlNodePtr root = xml::NewRoot(doc.get(), "r");
    ASSERT_NE(root, nullptr);
    for (const auto& c : cases)
    {
        xmlNodePtr item = xml::AddElement(root, "item");
        ASSERT_TRUE(xml::SetAttribute(item, "a", "old"));
        ASSERT_TRUE(xml::SetAttribute(item, "a", c.text)) << "replaced";
        xml::AddTextElement(item, "text", c.text);
        xml::AddContentElement(item, "content", c.text);
        xml::SetText(xml::AddTextElement(item, "set", "old"), c.text);
        xmlNodePtr onTextNode = xml::AddTextElement(item, "node", "old");
        xml::SetText(onTextNode->children, c.text);
        xml::AppendText(xml::AddTextElement(item, "append", "x"), c.text);
    }
    // Names that are no XML names make nothing.
    const unsigned long children = xmlChildElementCount(root);
    for (const std::string bad : {"", "a b", "1a", "a\x01", "a\xFF", "<a>"})
    {
        EXPECT_EQ(xml::AddElement(root, bad), nullptr) << bad;
        EXPECT_EQ(xml::AddTextElement(root, bad, "t"), nullptr) << bad;
        EXPECT_EQ(xml::AddContentElement(root, bad, "t"), nullptr) << bad;
        EXPECT_FALSE(xml::SetAttribute(root, bad, "t")) << bad;
        EXPECT_EQ(xml::NewRoot(doc.get(), bad), nullptr) << bad;
    }
    EXPECT_EQ(xmlChildElementCount(root), children);
    EXPECT_EQ(root->properties, nullptr);
    EXPECT_EQ(xmlDocGetRootElement(doc.get()), root);
    EXPECT_EQ(xml::AddElement(nullptr, "a"), nullptr);
    EXPECT_NE(xml::AddElement(root, "\xC3\xA9t\xC3\xA9-1"), nullptr) << "a name need not be ASCII";

    for (const char* encoding : {"UTF-8", "ISO-8859-1"})
    {
        const xml::DocumentText text = xml::DumpIndented(doc.get(), encoding);
        const xml::Doc back = xml::ParseMemory(std::string_view(text.data(), static_cast<size_t>(text.size)), nullptr,
                                               kOptions | XML_PARSE_NOBLANKS);
        ASSERT_NE(back, nullptr) << encoding << ": the document reads back";
        xmlNodePtr item = xmlFirstElementChild(xmlDocGetRootElement(back.get()));
        for (const auto& c : cases)
        {
            ASSERT_NE(item, nullptr);
            const std::string what = std::string(encoding) + ", " + c.what;
            std::string attribute;
            EXPECT_TRUE(xml::GetAttribute(item, "a", attribute));
            EXPECT_EQ(attribute, c.stored) << what;
            std::vector<std::string> texts;
            for (xmlNodePtr child = xmlFirstElementChild(item); child != nullptr; child = xmlNextElementSibling(child))
                texts.push_back(Content(child));
            EXPECT_EQ(texts, (std::vector<std::string>{c.stored, c.stored, c.stored, c.stored, "x" + c.stored}))
                << what;
            item = xmlNextElementSibling(item);
        }
    }
}
} // namespace
