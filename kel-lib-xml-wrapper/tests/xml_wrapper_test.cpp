// The XML document wrapper and the compact element form, with small XML fixtures and real files.
#include "kel-lib-xml-wrapper/src/XMLWrapper-doc.h"
#include "kel-lib-xml-wrapper/src/XMLWrapper.h"

#include "tests/support/host-xml-defaults.h"
#include "tests/support/temp-dir.h"
#include "tests/support/test-system.h"
#include "tests/support/unfit-xml-text.h"

#include <libxml/globals.h>
#include <libxml/parser.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>

namespace
{
using testsupport::TempDir;

// The cast gives the tests access to what only the concrete class offers, such as the held
// document. Text that does not parse still yields an object, whose error code tells why it has no
// root.
std::unique_ptr<CXMLWrapper> FromText(const std::string& xml, const std::wstring& root = L"FILE_INI")
{
    IXMLWrapper* w = IXMLWrapper::createFromMemory(xml.data(), static_cast<int32_t>(xml.size()), root);
    return std::unique_ptr<CXMLWrapper>(dynamic_cast<CXMLWrapper*>(w));
}

std::unique_ptr<CXMLWrapper> FromFile(const std::filesystem::path& path, const std::wstring& root = L"FILE_INI")
{
    return std::unique_ptr<CXMLWrapper>(dynamic_cast<CXMLWrapper*>(IXMLWrapper::createFromFile(path.wstring(), root)));
}

// Binary mode keeps line ends as they are on disk, so results can be compared byte for byte. A
// file that cannot be opened gives an empty text.
std::string ReadFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The tree is built into a buffer that the caller owns and must release with delete[]. A save that
// fails gives a marker no XML text can equal, so a comparison shows it plainly.
std::string ToText(IXMLWrapper& w)
{
    uint8_t* buffer = nullptr;
    uint32_t length = 0;
    if (!w.SaveToMemory(buffer, length, false))
        return "<not built>";
    std::string text(reinterpret_cast<const char*>(buffer), length);
    delete[] buffer;
    return text;
}

// Shows the held libxml2 document, not the element tree, which is how the tests tell an in-place
// update from a change to the tree. The dump is cut after its first line feed, which removes the
// XML declaration: what remains starts at the root element. The memory comes from libxml2 and goes
// back through xmlFree.
std::string HeldText(CXMLWrapper& w)
{
    xmlChar* mem = nullptr;
    int size = 0;
    xmlDocDumpMemory(w.GetHeldDocument(), &mem, &size);
    std::string text(reinterpret_cast<char*>(mem), static_cast<size_t>(size));
    xmlFree(mem);
    return text.substr(text.find('\n') + 1);
}

// The whole tree as one text: names, ids, properties in order, children in order.
std::wstring Describe(const IElem* e)
{
    // An element S with id 1, key k and a child T with id 2 gives "[S|1 k=v;[T|2]]". The root has
    // neither name nor id here, so its text starts with "[|".
    std::wstring out = L"[" + e->GetName() + L"|" + e->GetId();
    if (const IElem::PropertyMap* props = e->GetProperties())
        for (const auto& [k, v] : *props)
            out += L" " + k + L"=" + v + L";";
    std::vector<IElem*> children;
    e->GetChildren(children);
    for (const IElem* c : children)
        out += Describe(c);
    return out + L"]";
}

// ---- reading the compact form ----------------------------------------------------------------

TEST(CompactForm, ReadsSectionsAndKeys)
{
    auto w = FromText(R"(<?xml version="1.0"?>
<FILE_INI>
  <p n="top">1</p>
  <e c="Sec" i="1">
    <p n="b">x &amp; &lt;y&gt;</p>
    <p n="a"></p>
    <e c="Sub" i="2"><p n="k">v</p></e>
  </e>
</FILE_INI>)");
    ASSERT_NE(w->GetRoot(), nullptr);
    EXPECT_EQ(w->GetErrorCode(), 13) << "the key without text is read as empty, its check code stays";
    // Key a comes out before b although the file has them the other way round: the tree holds keys
    // in name order, not file order.
    EXPECT_EQ(Describe(w->GetRoot()), L"[| top=1;[Sec|1 a=; b=x & <y>;[Sub|2 k=v;]]]");
    EXPECT_FALSE(w->GetRoot()->IsModified()) << "a tree just read is not modified";
}

TEST(CompactForm, RejectedNodesAndWhereTheirContentGoes)
{
    struct Case
    {
        const char* name;
        const char* body;    // inside <FILE_INI><e c="S" i="1"> ... </e></FILE_INI>
        int32_t errorCode;   // left by the node checks
        const wchar_t* tree; // what the section holds
    };
    // A rejected node loses its own meaning but not the elements below it. A refused e passes its
    // keys up to the section, so k=v ends on S; a refused p drops its text, yet an element inside
    // it is adopted. Code 0 means that no node check objected, which includes unknown elements and
    // repeated keys.
    const Case cases[] = {
        {"attributes i before c", R"(<e i="2" c="T"><p n="k">v</p></e>)", 6, L"[S|1 k=v;]"},
        {"e without attributes", R"(<e><p n="k">v</p></e>)", 4, L"[S|1 k=v;]"},
        {"e without i", R"(<e c="T"/>)", 7, L"[S|1]"},
        {"p with another attribute", R"(<p x="k">v</p>)", 12, L"[S|1]"},
        {"p without attribute", R"(<p>v</p>)", 10, L"[S|1]"},
        {"p holding an element", R"(<p n="k"><e c="In" i="3"/></p>)", 14, L"[S|1[In|3]]"},
        {"p whose blank layout was dropped", "<p n=\"k\">\n  <e c=\"In\" i=\"3\"/>\n</p>", 14, L"[S|1[In|3]]"},
        {"unknown element adopted by its section", R"(<q><p n="k">v</p></q>)", 0, L"[S|1 k=v;]"},
        {"repeated key keeps the first", R"(<p n="k">1</p><p n="k">2</p>)", 0, L"[S|1 k=1;]"},
        {"text then CDATA gives the text", R"(<p n="k">a<![CDATA[b]]></p>)", 0, L"[S|1 k=a;]"},
        {"value beginning with a line feed", "<p n=\"k\">\nv</p>", 0, L"[S|1 k=\nv;]"},
    };
    for (const Case& c : cases)
    {
        // Each body sits inside one section, so the check for a single child of the root also
        // proves that rescued content went to that section and not beside it.
        auto w = FromText(std::string(R"(<FILE_INI><e c="S" i="1">)") + c.body + "</e></FILE_INI>");
        ASSERT_NE(w->GetRoot(), nullptr) << c.name;
        EXPECT_EQ(w->GetErrorCode(), c.errorCode) << c.name;
        ASSERT_EQ(w->GetRoot()->GetChildCount(), 1u) << c.name;
        EXPECT_EQ(Describe(w->GetRoot()->GetFirstChild()), c.tree) << c.name;
    }
}

TEST(CompactForm, LineFeedThatLaysOutElementsIsNoValue)
{
    TempDir dir; // a file keeps its blank text nodes
    // Both p elements begin with a line feed. In k it only lays out the nested element, so there
    // is no key k and In moves up to the section; in v it is the whole text and therefore the
    // value.
    const auto path = dir.Write("s.xml", "<FILE_INI><e c=\"S\" i=\"1\"><p n=\"k\">\n  <e c=\"In\" i=\"3\"/>\n</p>"
                                         "<p n=\"v\">\n</p></e></FILE_INI>");
    auto w = FromFile(path);
    ASSERT_NE(w->GetRoot(), nullptr);
    EXPECT_EQ(Describe(w->GetRoot()), L"[|[S|1 v=\n;[In|3]]]");
}

TEST(CompactForm, OtherElementsDirectlyInTheRootAreSkipped)
{
    auto w = FromText(R"(<FILE_INI><q><p n="k">v</p><e c="S" i="1"/></q></FILE_INI>)");
    ASSERT_NE(w->GetRoot(), nullptr);
    EXPECT_EQ(Describe(w->GetRoot()), L"[| k=v;[S|1]]") << "their content still reaches the root";
}

TEST(CompactForm, RootChecks)
{
    // Code 3 stands for a document that parsed but has another root name, code 1 for one that did
    // not parse at all. Neither has a root element, so callers need the code to tell them apart.
    auto wrongRoot = FromText("<OTHER><e c=\"S\" i=\"1\"/></OTHER>");
    EXPECT_EQ(wrongRoot->GetRoot(), nullptr);
    EXPECT_EQ(wrongRoot->GetErrorCode(), 3);
    EXPECT_NE(wrongRoot->GetHeldDocument(), nullptr) << "the parsed document is kept";
    auto notXml = FromText("this is not xml");
    EXPECT_EQ(notXml->GetRoot(), nullptr);
    EXPECT_EQ(notXml->GetErrorCode(), 1);
    auto empty = FromText("");
    EXPECT_EQ(empty->GetErrorCode(), 1);

    auto onlyKeys = FromText("<FILE_INI><p n=\"k\">v</p></FILE_INI>");
    ASSERT_NE(onlyKeys->GetRoot(), nullptr);
    uint8_t* buffer = nullptr;
    // A start value other than zero shows that a failed save leaves the length alone. A caller
    // must go by the result, since the length then still holds its earlier value.
    uint32_t length = 7;
    EXPECT_FALSE(onlyKeys->SaveToMemory(buffer, length, false)) << "a root without a child list is not written";
    EXPECT_EQ(buffer, nullptr);
    EXPECT_EQ(length, 7u);
}

TEST(CompactForm, BuildingPutsKeysFirstInNameOrder)
{
    // The input has the child before the keys and z before a. Saving from the tree does not keep
    // that order, so a file written by hand can come out rearranged though its content is the
    // same.
    auto w = FromText(R"(<FILE_INI><e c="S" i="1"><e c="T" i="2"/><p n="z">1</p><p n="a">2</p></e></FILE_INI>)");
    const std::string text = ToText(*w);
    EXPECT_EQ(text, "<?xml version=\"1.0\"?>\n<FILE_INI>\n  <e c=\"S\" i=\"1\">\n    <p n=\"a\">2</p>\n"
                    "    <p n=\"z\">1</p>\n    <e c=\"T\" i=\"2\"/>\n  </e>\n</FILE_INI>\n");
}

// ---- round trips through real files ------------------------------------------------------------

TEST(XmlWrapperFiles, RoundTripKeepsEveryText)
{
    TempDir dir;
    const auto path = dir.path() / "settings.xml";
    std::unique_ptr<IXMLWrapper> w(IXMLWrapper::createNew(L"FILE_INI"));
    IElem* sec = w->GetRoot()->AddChild(L"Sezione è", L"1");
    // Several of these are lost if written as they stand. An XML parser turns a raw carriage
    // return and line feed into one line feed, a leading line feed looks like layout, and text
    // that already reads like an entity or a CDATA section must come back as those very
    // characters.
    const std::wstring values[] = {
        L"plain",
        L"\nbegins with a line feed",
        L"\n",
        L"  blanks  ",
        L"a & b < c > d \" ' e",
        L"cr\r\nlf",
        L"tab\there",
        L"",
        L"\u20AC \U0001F600 \u4E2D",
        L"ends\n",
        L"<![CDATA[x]]>",
        L"&amp;",
    };
    int n = 0;
    for (const std::wstring& v : values)
        sec->SetProperty((L"k" + std::to_wstring(n++)).c_str(), v.c_str(), true);
    // A raw line feed in an attribute is read back as a blank, so the id survives only if the line
    // feed is written as a character reference.
    IElem* sub = sec->AddChild(L"sub", L"id with \"quotes\" & \n line");
    sub->SetProperty(L"name with blanks", L"x", true);
    // The reader refuses an e without the attribute i, so an element that has no id must still be
    // written with that attribute to come back.
    sec->AddChild(L"noid", L"")->ClearId();
    const std::wstring before = Describe(w->GetRoot());

    ASSERT_TRUE(w->SaveToFile(path.wstring(), false));
    const std::string firstBytes = ReadFile(path);
    std::wstring backslashed = path.wstring();
    // Outside Windows a backslash is an ordinary character in a file name, so this path opens only
    // if the wrapper turns it into a separator itself.
    std::replace(backslashed.begin(), backslashed.end(), L'/', L'\\');
    std::unique_ptr<CXMLWrapper> back(
        dynamic_cast<CXMLWrapper*>(IXMLWrapper::createFromFile(backslashed, L"FILE_INI")));
    ASSERT_NE(back->GetRoot(), nullptr) << "either separator names the file";
    EXPECT_EQ(Describe(back->GetRoot()), before);
    // Comparing bytes after a second save catches what the tree comparison cannot, such as blank
    // text that grows or text escaped in another way each time.
    ASSERT_TRUE(back->SaveToFile(path.wstring(), false));
    EXPECT_EQ(ReadFile(path), firstBytes) << "a file read and written again is the same file";
}

TEST(XmlWrapperFiles, TextXmlCannotHoldIsStoredAsReplacementsAndReadsBack)
{
    TempDir dir;
    const auto path = dir.path() / "s.xml";
    for (const auto& c : testsupport::UnfitWideTexts())
    {
        // Every text of the compact form: section name and id, key names and values, when the tree
        // is written anew and when the held document follows the tree. (Names and ids are kept as
        // C texts, which end at a NUL.)
        const bool named = c.text.find(L'\0') == std::wstring::npos;
        // Only the names fall back to a plain letter when the text has a NUL; the value below
        // still carries the full text.
        const std::wstring name = named ? c.text : L"n";
        const std::wstring storedName = named ? c.stored : L"n";
        std::unique_ptr<IXMLWrapper> w(IXMLWrapper::createNew(L"FILE_INI"));
        IElem* sec = w->GetRoot()->AddChild(name.c_str(), name);
        // Set twice on purpose: the first call creates the key, the second replaces its text, so
        // both ways of storing run.
        sec->SetPropertyText(name, L"");
        sec->SetPropertyText(name, c.text);
        sec->SetPropertyText(L"good", L"kept");
        sec->SetPropertyText(L"later", L"old");
        IElem* sub = sec->AddChild(L"sub", L"1");
        // The second argument makes the wrapper hold the document as re-read from the file. The
        // in-place steps and SaveDoc below need it.
        ASSERT_TRUE(w->SaveToFile(path.wstring(), true)) << c.what;
        // Tree and held document are separate: this line changes the tree, the next one the
        // document. The key added to the child reaches the document only through SyncDocElement,
        // whose second argument makes it follow the children.
        sec->SetPropertyText(L"later", c.text);
        w->UpdateDocProperty(sec, L"later", c.text);
        sub->SetPropertyText(name, L"added");
        w->SyncDocElement(sec, true, false);
        ASSERT_TRUE(w->SaveDoc()) << c.what;

        auto back = FromFile(path);
        ASSERT_NE(back->GetRoot(), nullptr) << c.what << ": the file reads back";
        std::wstring keys;
        // The map puts the expected keys in name order, as the tree does. That is needed because
        // the stored name can sort before or after the fixed keys, depending on the case.
        for (const auto& [k, v] :
             std::map<std::wstring, std::wstring>{{storedName, c.stored}, {L"good", L"kept"}, {L"later", c.stored}})
            keys += L" " + k + L"=" + v + L";";
        EXPECT_EQ(Describe(back->GetRoot()),
                  L"[|[" + storedName + L"|" + storedName + keys + L"[sub|1 " + storedName + L"=added;]]]")
            << c.what;
    }
}

TEST(XmlWrapperFiles, ModifiedMarksClearOnlyAfterAWrite)
{
    TempDir dir;
    std::unique_ptr<IXMLWrapper> w(IXMLWrapper::createNew(L"FILE_INI"));
    w->GetRoot()->AddChild(L"S", L"1")->SetProperty(L"k", L"v", true);
    // The directory does not exist, so the write fails. Had the marks been cleared anyway, the
    // tree would look saved while nothing is on disk.
    EXPECT_FALSE(w->SaveToFile((dir.path() / "missing" / "s.xml").wstring(), false));
    EXPECT_TRUE(w->GetRoot()->IsModified());
    EXPECT_FALSE(w->SaveToFile(L"", false));
    EXPECT_TRUE(w->SaveToFile((dir.path() / "s.xml").wstring(), false));
    EXPECT_FALSE(w->GetRoot()->IsModified());
}

TEST(XmlWrapperFiles, ReplacingKeepsPermissionsAndLinks)
{
    namespace fs = std::filesystem;
    TempDir dir;
    const auto real = dir.Write("real.xml", "old");
    // Narrower than what a new file usually gets, so a replacement that took the default
    // permissions would be noticed.
    fs::permissions(real, fs::perms::owner_read | fs::perms::owner_write);
    const auto link = dir.path() / "link.xml";
    KEL_SKIP_WITHOUT_SYMLINKS(dir.path());
    fs::create_symlink(real, link);
    std::unique_ptr<IXMLWrapper> w(IXMLWrapper::createNew(L"FILE_INI"));
    // Saving through the link must replace the file it points to. Renaming a new file over the
    // link itself would leave a regular file in its place and the real one with its old text.
    ASSERT_TRUE(w->SaveToFile(link.wstring(), false));
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(ReadFile(real), "<?xml version=\"1.0\"?>\n<FILE_INI/>\n");
    EXPECT_EQ(fs::status(real).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
    for (const auto& entry : fs::directory_iterator(dir.path()))
        EXPECT_EQ(entry.path().string().find(".saving"), std::string::npos) << "no temporary file stays";
}

TEST(XmlWrapperFiles, HeldDocumentSaves)
{
    TempDir dir;
    const auto path = dir.path() / "s.xml";
    std::unique_ptr<IXMLWrapper> w(IXMLWrapper::createNew(L"FILE_INI"));
    EXPECT_FALSE(w->SaveDoc()) << "no held document yet";
    EXPECT_FALSE(w->SaveTreeToSource());
    w->GetRoot()->AddChild(L"S", L"1");
    ASSERT_TRUE(w->SaveToFile(path.wstring(), true));
#ifdef _WIN32
    EXPECT_EQ(w->GetDocUrl(), path.generic_wstring()) << "libxml2 keeps a Windows path with '/'";
#else
    EXPECT_EQ(w->GetDocUrl(), path.wstring());
#endif
    // With the file gone, SaveDoc can succeed only by writing it again from the held document.
    std::filesystem::remove(path);
    EXPECT_TRUE(w->SaveDoc()) << "the re-read document goes back to its file";
    EXPECT_TRUE(std::filesystem::exists(path));

    const auto copy = dir.path() / "copy.xml";
    // An empty second argument writes the held document. Otherwise the argument names the file to
    // take the document from, and the call fails if that file does not exist.
    EXPECT_TRUE(w->SaveDocTo(copy.wstring(), L""));
    EXPECT_EQ(ReadFile(copy), ReadFile(path));
    const auto third = dir.path() / "third.xml";
    EXPECT_TRUE(w->SaveDocTo(third.wstring(), copy.wstring()));
    EXPECT_FALSE(w->SaveDocTo(third.wstring(), (dir.path() / "none.xml").wstring()));

    auto fromMemory = FromText("<FILE_INI><e c=\"S\" i=\"1\"/></FILE_INI>");
    EXPECT_TRUE(fromMemory->GetDocUrl().empty());
    EXPECT_FALSE(fromMemory->SaveTreeToSource()) << "a document from memory has no file";
}

TEST(XmlWrapperFiles, OnlyRegularFilesAreRead)
{
    TempDir dir;
    const std::filesystem::path special = testsupport::BlockingSpecialFile(dir.path() / "pipe.xml");
    ASSERT_FALSE(special.empty());
    // Declared outside the block so that the watchdog covers only the two reads, and the checks
    // run after it has ended.
    std::unique_ptr<CXMLWrapper> pipe, folder;
    {
        const testsupport::Watchdog watchdog(10); // a regression would otherwise wait for a writer for good
        pipe = FromFile(special);
        folder = FromFile(dir.path());
    }
    EXPECT_EQ(pipe->GetRoot(), nullptr);
    EXPECT_EQ(pipe->GetErrorCode(), 1);
    EXPECT_EQ(folder->GetErrorCode(), 1);
}

TEST(XmlWrapperMemory, SecondSaveReleasesTheFirstBuffer)
{
    std::unique_ptr<IXMLWrapper> w(IXMLWrapper::createNew(L"FILE_INI"));
    uint8_t* buffer = nullptr;
    uint32_t length = 0;
    ASSERT_TRUE(w->SaveToMemory(buffer, length, false));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), length), "<?xml version=\"1.0\"?>\n<FILE_INI/>\n");
    w->GetRoot()->AddChild(L"S", L"1");
    // The buffer of the first save is passed in again, and the call releases it before storing the
    // new one. The pointer handed in must therefore be null or come from an earlier save.
    ASSERT_TRUE(w->SaveToMemory(buffer, length, true)); // leak-checked under the sanitizer build
    delete[] buffer;
}

TEST(XmlWrapperPaths, DocFilePath)
{
    struct Case
    {
        const wchar_t* url;
        const wchar_t* path;
    };
    const Case cases[] = {
        {L"file:///C:/My%20Data/set.xml", L"C:/My Data/set.xml"},
        {L"file:///home/me/a%20b.xml", L"/home/me/a b.xml"},
        {L"/home/me/a%20b%20c.xml", L"/home/me/a b c.xml"},
        {L"x/file:///y", L"x/file:///y"},
        {L"%20", L" "},
        {L"", L""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CXMLWrapper::DocUrlToFilePath(c.url), c.path) << testing::PrintToString(std::wstring(c.url));
}

// ---- the host's own libxml2 settings -----------------------------------------------------------

TEST(XmlWrapperHost, ParsingIgnoresTheHostsLibxmlDefaults)
{
    TempDir dir;
    dir.Write("secret.txt", "SECRET");
    // If this DTD were loaded, the p without attributes in the document would get n="injected" and
    // turn into a key. Both side files really exist, so a parser that followed the references
    // would find them.
    dir.Write("defaults.dtd", "<!ATTLIST p n CDATA \"injected\">");
    const auto path = dir.Write("s.xml", "<?xml version=\"1.0\"?>\n"
                                         "<!DOCTYPE FILE_INI SYSTEM \"defaults.dtd\" [\n"
                                         "  <!ENTITY ext SYSTEM \"secret.txt\">\n]>\n"
                                         "<FILE_INI>\n  <e c=\"S\" i=\"1\">\n    <p n=\"k\">&ext;</p>\n"
                                         "    <p>value</p>\n  </e>\n</FILE_INI>\n");
    // What a host might have switched on (or off) for its own parsing on this thread.
    auto w = [&] {
        // The changed defaults last only until the lambda returns, so they cover the parse and not
        // the checks after it.
        const testsupport::HostXmlDefaults host(0);
        return FromFile(path);
    }();

    ASSERT_NE(w->GetRoot(), nullptr);
    IElem* sec = w->GetRoot()->GetFirstChild();
    ASSERT_NE(sec, nullptr);
    // Whether the unresolved entity leaves a key without text or no key at all does not matter
    // here; only the content of the other file must not appear.
    const std::wstring* k = sec->GetProperty(L"k");
    EXPECT_TRUE(k == nullptr || k->find(L"SECRET") == std::wstring::npos) << "external entities are not read";
    EXPECT_EQ(sec->GetProperty(L"injected"), nullptr) << "the external DTD is not loaded";
    // Had a host default that drops blank text been applied, the first child would be the section
    // element instead.
    xmlNodePtr e = xmlDocGetRootElement(w->GetHeldDocument())->children;
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->type, XML_TEXT_NODE) << "a file keeps its blank text nodes";
}

// ---- in-place updates of the held document -----------------------------------------------------

TEST(XmlWrapperSync, UpdateDocPropertyReachesEveryKey)
{
    auto w = FromText(R"(<FILE_INI><e c="S" i="1"><p n="a">1</p><p n="b">2</p></e></FILE_INI>)");
    IElem* sec = w->GetRoot()->GetFirstChild();
    // Two keys are updated because a search that stops at the first p would still pass with one.
    // The unknown key must not be added: this call only replaces existing text.
    w->UpdateDocProperty(sec, L"a", L"first");
    w->UpdateDocProperty(sec, L"b", L"second");
    w->UpdateDocProperty(sec, L"missing", L"x");
    EXPECT_EQ(HeldText(*w), "<FILE_INI><e c=\"S\" i=\"1\"><p n=\"a\">first</p><p n=\"b\">second</p></e></FILE_INI>\n");
    EXPECT_EQ(*sec->GetProperty(L"a"), L"1") << "the tree is not changed";
}

TEST(XmlWrapperSync, PropertyFormUpdatesRemovesAndAppends)
{
    auto w = FromText(
        R"(<FILE_INI><e c="S" i="1"><p n="gone">x</p><p n="empty"/><p n="keep">old</p><e c="T" i="2"/></e></FILE_INI>)");
    IElem* sec = w->GetRoot()->GetFirstChild();
    // One change for each path of the update: a key taken away, one that had no text node, one
    // with a text to replace, and one the document does not have yet.
    sec->RemoveProperty(L"gone");
    sec->SetProperty(L"empty", L"now", true);
    sec->SetProperty(L"keep", L"new", true);
    sec->SetProperty(L"added", L"1", true);
    // With the second argument false only the keys are brought over and the child T is left alone.
    // A new key is appended at the end, after T, whereas a document built anew from the tree has
    // its keys first.
    w->SyncDocElement(sec, false, false);
    EXPECT_EQ(HeldText(*w), "<FILE_INI><e c=\"S\" i=\"1\"><p n=\"empty\">now</p><p n=\"keep\">new</p>"
                            "<e c=\"T\" i=\"2\"/><p n=\"added\">1</p></e></FILE_INI>\n");
}

TEST(XmlWrapperSync, FullFormFollowsTheChildren)
{
    auto w = FromText(R"(<FILE_INI><e c="S" i="1"><e c="A" i="1"/><e c="B" i="2"><p n="k">v</p></e></e></FILE_INI>)");
    IElem* sec = w->GetRoot()->GetFirstChild();
    // One child is removed, one changed and one added, so the sync has to delete, update and
    // create nodes in one pass. The null id makes FindChild go by name alone.
    sec->RemoveChild(sec->FindChild(L"A", nullptr));
    sec->FindChild(L"B", nullptr)->SetProperty(L"k", L"w", true);
    sec->AddChild(L"C", L"3")->SetProperty(L"n", L"1", true);
    w->SyncDocElement(sec, true, false);
    EXPECT_EQ(HeldText(*w), "<FILE_INI><e c=\"S\" i=\"1\"><e c=\"B\" i=\"2\"><p n=\"k\">w</p></e>"
                            "<e c=\"C\" i=\"3\"><p n=\"n\">1</p></e></e></FILE_INI>\n");

    // Clearing takes the keys and children but leaves name and id, so the node stays in the
    // document as an empty element.
    sec->Clear();
    w->SyncDocElement(sec, true, false);
    EXPECT_EQ(HeldText(*w), "<FILE_INI><e c=\"S\" i=\"1\"/></FILE_INI>\n");
}

TEST(XmlWrapperSync, FindsTheNodeUnderTheSecondOfTwinSiblings)
{
    // The two sections have the same name and id, and only the second has the child. A lookup that
    // goes by name and id alone would stop at the first and find nothing below it.
    auto w = FromText(R"(<FILE_INI><e c="S" i="1"/><e c="S" i="1"><e c="T" i="2"><p n="k">v</p></e></e></FILE_INI>)");
    IElem* root = w->GetRoot();
    // Called for its effect: it puts the root's child walk at the start, so that the next call
    // returns the second twin.
    root->GetFirstChild();
    IElem* twin = root->GetNextChild();
    IElem* t = twin->GetFirstChild();
    ASSERT_NE(t, nullptr);
    xmlNodePtr node = w->FindDocNodeForElem(t);
    ASSERT_NE(node, nullptr);
    // xmlGetProp returns a copy that belongs to the caller, hence the xmlFree below.
    xmlChar* name = xmlGetProp(node, BAD_CAST "c");
    EXPECT_TRUE(xmlStrEqual(name, BAD_CAST "T"));
    xmlFree(name);
}

// ---- the root ----------------------------------------------------------------------------------

TEST(XmlWrapperRoot, ReplaceRootContentFromInsideOrOutside)
{
    auto w = FromText(R"(<FILE_INI><e c="S" i="1"><p n="k">v</p><e c="T" i="2"/></e></FILE_INI>)");
    IElem* inside = w->GetRoot()->GetFirstChild();
    w->ReplaceRootContent(inside); // the source is deleted by the clearing unless copied first
    // Only the content of S moves up. Its name and id do not, so the root stays unnamed.
    EXPECT_EQ(Describe(w->GetRoot()), L"[| k=v;[T|2]]");

    // This element lives on the stack and is destroyed by the test, so the wrapper must not take
    // ownership of it.
    CElem outside(L"X", L"1");
    outside.SetProperty(L"o", L"1", true);
    outside.AddChild(L"Y", L"5");
    w->ReplaceRootContent(&outside);
    EXPECT_EQ(Describe(w->GetRoot()), L"[| o=1;[Y|5]]");
}

TEST(XmlWrapperRoot, LentElementIsWrittenAndGivenBack)
{
    // The tree owns the lent element throughout and must outlive the wrapper that borrows it.
    CElem tree(L"", L"");
    IElem* lent = tree.AddChild(L"S", L"");
    lent->SetProperty(L"k", L"v", true);
    {
        std::unique_ptr<IXMLWrapper> w(IXMLWrapper::createFromElem(lent, L"FILE_INI"));
        // Lending changes the parent pointer of the element while the tree still counts it as a
        // child. The old parent is put back when the wrapper is destroyed at the end of this
        // block.
        EXPECT_EQ(lent->GetParent(), w->GetRoot());
        // The element has an empty id, and the file gets "S.1" in its place.
        EXPECT_EQ(ToText(*w), "<?xml version=\"1.0\"?>\n<FILE_INI>\n  <e c=\"S\" i=\"S.1\">\n"
                              "    <p n=\"k\">v</p>\n  </e>\n</FILE_INI>\n");
        // Source and current content are the same element here. Clearing the root must let go of
        // it without deleting it, since the tree still refers to it.
        w->ReplaceRootContent(lent);
        EXPECT_EQ(tree.GetChildCount(), 1u) << "the lent element is not deleted";
    }
    EXPECT_EQ(lent->GetParent(), &tree);
    EXPECT_EQ(tree.GetChildCount(), 1u);

    std::unique_ptr<IXMLWrapper> empty(IXMLWrapper::createFromElem(nullptr, L"FILE_INI"));
    EXPECT_EQ(ToText(*empty), "<?xml version=\"1.0\"?>\n<FILE_INI/>\n");
}

TEST(XmlWrapperRoot, Section16Query)
{
    // Only the keys below the section with i="16" count, so two of the three are expected.
    auto w = FromText(R"(<FILE_INI><e c="S" i="16"><p n="a">1</p><p n="b">2</p></e><e c="S" i="1"><p n="c">3</p></e>)"
                      "</FILE_INI>");
    xmlXPathObjectPtr result = w->QuerySection16Properties();
    ASSERT_NE(result, nullptr);
    ASSERT_NE(result->nodesetval, nullptr);
    EXPECT_EQ(result->nodesetval->nodeNr, 2);
    // The caller frees the result. The nodes listed in it belong to the held document and stay.
    xmlXPathFreeObject(result);
}

TEST(XmlWrapperRoot, ChildIds)
{
    auto w = FromText(R"(<FILE_INI><e c="S" i="1"/><e c="S" i="2"/></FILE_INI>)");
    // The entry already there must vanish: the call replaces the list instead of adding to it, and
    // a null element leaves it empty.
    std::vector<std::wstring> ids{L"old"};
    w->GetChildIds(w->GetRoot(), ids);
    EXPECT_EQ(ids, (std::vector<std::wstring>{L"1", L"2"}));
    w->GetChildIds(nullptr, ids);
    EXPECT_TRUE(ids.empty());
}
} // namespace
