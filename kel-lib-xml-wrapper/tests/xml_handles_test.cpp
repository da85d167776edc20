// The libxml2 helper: files read whole and only when regular, the URL a parsed file gets, and
// handles that free what they hold (leak-checked under the sanitizer build).
#include "kel-lib-xml-wrapper/src/xml-handles.h"

#include "tests/support/temp-dir.h"
#include "tests/support/test-system.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>

namespace
{
using testsupport::TempDir;

// The inputs below are malformed on purpose, so libxml2's own error and warning output is switched
// off and the results alone tell what happened. XML_PARSE_NONET forbids fetching anything over the
// network.
constexpr int kOptions = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;

TEST(XmlHandles, ReadsOnlyRegularFilesWhole)
{
    TempDir dir;
    // Larger than one read, and not a multiple of it.
    std::string large(200000, 'x');
    // A text of nothing but 'x' would look the same with two blocks swapped. Every 997th byte
    // therefore becomes a letter that depends on its offset: at offset 997 it is 'a' + 9, a 'j'.
    for (size_t i = 0; i < large.size(); i += 997)
        large[i] = static_cast<char>('a' + i % 26);
    dir.Write("large.xml", large);
    dir.Write("empty.xml", "");
    // The path handed back is the one to use, as it need not be the one asked for. An empty path
    // means that no such file could be made.
    const std::wstring pipe = testsupport::BlockingSpecialFile(dir.path() / "pipe.xml").wstring();
    ASSERT_FALSE(pipe.empty());

    // An empty file counts as a successful read of no bytes, so the result, not the text, tells it
    // from a failure. The last row puts a slash after the name of a regular file, which has to
    // fail as a directory does.
    struct Case
    {
        std::wstring path;
        bool read;
        std::string bytes;
    } cases[] = {
        {dir.wstr() + L"large.xml", true, large},
        {dir.wstr() + L"empty.xml", true, ""},
        {pipe, false, ""},
        {dir.wstr() + L"missing.xml", false, ""},
        {dir.wstr(), false, ""},
        {dir.wstr() + L"large.xml/", false, ""},
    };
    const testsupport::Watchdog watchdog(10); // a regression would otherwise wait for a writer for good
    for (const Case& c : cases)
    {
        const std::string name = std::filesystem::path(c.path).string();
        // The text starts filled so that both outcomes are visible: a read must replace it, not
        // append to it, and a failed read must leave it empty.
        std::string bytes = "stale";
        EXPECT_EQ(xml::ReadRegularFile(c.path, bytes), c.read) << name;
        EXPECT_EQ(bytes, c.bytes) << name << ": what was read, or nothing";
    }
}

TEST(XmlHandles, FileParsesUnderTheUrlLibxmlGivesIt)
{
    TempDir dir;
    for (const char* name : {"plain.xml", "with space.xml", "100%.xml"})
    {
        const std::string text = "<r>\n  <a/>\n</r>\n";
        const auto path = dir.Write(name, text);
        // The expected URL comes from libxml2 reading the same path itself, so the test does not
        // have to spell out how a blank or a percent sign is escaped.
        const xml::Doc reference(xmlReadFile(path.string().c_str(), nullptr, kOptions | XML_PARSE_NOBLANKS));
        const xml::Doc doc = xml::ReadFile(path.wstring(), kOptions | XML_PARSE_NOBLANKS);
        ASSERT_NE(reference, nullptr) << name;
        ASSERT_NE(doc, nullptr) << name;
        ASSERT_NE(doc->URL, nullptr) << name;
        EXPECT_STREQ(xml::FromXml(doc->URL), xml::FromXml(reference->URL)) << name;
        const xmlNodePtr root = xmlDocGetRootElement(doc.get());
        ASSERT_NE(root, nullptr);
        // First and last child are the same node only when there is one child. With blank text
        // kept, the root would have three: the text before the element, the element and the text
        // after it.
        EXPECT_EQ(root->children, root->last) << name << ": the options apply (blank text dropped)";
    }
    const auto broken = dir.Write("broken.xml", "<r><a></r>");
    EXPECT_EQ(xml::ReadFile(broken.wstring(), kOptions), nullptr);
    EXPECT_EQ(xml::ParseMemory("", nullptr, kOptions), nullptr) << "nothing to parse";
}

// A file that cannot be read now is told apart from one that was read whole and does not parse,
// and from one that is not there: only the second may be taken for a bad document.
TEST(XmlHandles, ReadFileTellsAFailedReadFromABadDocument)
{
    TempDir dir;
    const auto good = dir.Write("good.xml", "<r/>");
    const auto broken = dir.Write("broken.xml", "<r><a></r>");
    const auto held = dir.Write("held.xml", "<r/>");
    using platform::SysError;
    // The error starts as Other, so a None in the result proves that ReadFile set it. The document
    // is freed on return; only whether there was one goes into the pair.
    auto cause = [](const std::filesystem::path& path) {
        SysError error = SysError::Other;
        const xml::Doc doc = xml::ReadFile(path.wstring(), kOptions, nullptr, &error);
        return std::make_pair(doc != nullptr, error);
    };
    EXPECT_EQ(cause(good), std::make_pair(true, SysError::None));
    EXPECT_EQ(cause(broken), std::make_pair(false, SysError::None));
    EXPECT_EQ(cause(dir.path() / "missing.xml"), std::make_pair(false, SysError::NotFound));
    EXPECT_EQ(cause(dir.path()), std::make_pair(false, SysError::NotRegular));
    // Permission bits do not stop root from reading, so the case would prove nothing there.
    if (!testsupport::RunningAsRoot())
    {
        const testsupport::UnreadableFile unreadable(held);
        ASSERT_TRUE(unreadable.ok());
        const auto [parsed, error] = cause(held);
        EXPECT_FALSE(parsed);
        // Both codes say that the file is there but cannot be read now, so either will do.
        EXPECT_TRUE(error == SysError::AccessDenied || error == SysError::Busy) << static_cast<int>(error);
    }
    if (!testsupport::kNoResourceLimits)
    {
        // With no file handle to spare, opening even a well-formed file fails. The limit is
        // confined to a child, and the outcome comes back as text because the child's variables
        // are not seen here.
        const std::string answer = testsupport::InChildWithSpareFiles(0, [&] {
            const auto [parsed, error] = cause(good);
            return std::string(!parsed && error == SysError::TooManyFiles ? "told apart" : "taken for bad");
        });
        EXPECT_EQ(answer, "told apart");
    }
}

TEST(XmlHandles, HandlesOwnWhatLibxmlAllocates)
{
    xml::Doc doc = xml::ParseMemory(R"(<r k="v"><a/><b>t</b></r>)", nullptr, kOptions);
    ASSERT_NE(doc, nullptr);
    xmlNodePtr root = xmlDocGetRootElement(doc.get());

    std::string value = "kept";
    EXPECT_TRUE(xml::GetAttribute(root, "k", value));
    EXPECT_EQ(value, "v");
    EXPECT_FALSE(xml::GetAttribute(root, "none", value));
    EXPECT_EQ(value, "v") << "a missing attribute leaves the text";
    EXPECT_EQ(xml::Attribute(root, "none"), nullptr);

    // A linked node is taken out of its tree before it is freed.
    xml::RemoveNode(root->children);
    // With the first child gone, its sibling must have become the first, and its back link must be
    // null instead of pointing at freed memory.
    ASSERT_NE(root->children, nullptr);
    EXPECT_STREQ(xml::FromXml(root->children->name), "b");
    EXPECT_EQ(root->children->prev, nullptr);

    // Context and result point into the document. They are declared after it and so are destroyed
    // before it; keep that order.
    const xml::XPathContext context(xmlXPathNewContext(doc.get()));
    const xml::XPathObject found(xmlXPathEvalExpression(xml::ToXml("/r/b"), context.get()));
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->nodesetval->nodeNr, 1);

    const xml::Buffer buffer(xmlBufferCreate());
    // The call returns the number of bytes written, or -1 on failure. With level and format 0
    // nothing is indented.
    EXPECT_GT(xmlNodeDump(buffer.get(), doc.get(), root, 0, 0), 0);
    EXPECT_STREQ(xml::FromXml(xmlBufferContent(buffer.get())), R"(<r k="v"><b>t</b></r>)");

    const xml::DocumentText plain = xml::DumpDocument(doc.get(), nullptr, false);
    const xml::DocumentText indented = xml::DumpDocument(doc.get(), "UTF-8", true);
    // The text is cut by the reported size, so a wrong size fails the comparison just as wrong
    // bytes do.
    EXPECT_EQ(std::string(plain.data(), static_cast<size_t>(plain.size)),
              "<?xml version=\"1.0\"?>\n<r k=\"v\"><b>t</b></r>\n");
    EXPECT_EQ(std::string(indented.data(), static_cast<size_t>(indented.size)),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<r k=\"v\">\n  <b>t</b>\n</r>\n");
}
} // namespace
