/*
 * Checks CEngine end to end: most tests write XML language files into a temporary folder, load
 * them through SetFolderAndLanguage or LeggiXML, and then read the result back through Translate,
 * GetStrings and GetErrors. LangFile builds those files with a fixed header, so the line numbers
 * in expected error messages can be counted. The saving tests go the other way, from
 * SetTranslation through ScriviXML or Save to the bytes on disk. Nearly every test owns its
 * engine, but gettext and the Gettext functions share one state for the whole process. The first
 * test therefore has to run before the last one, which loads a language into that shared state.
 */
#include "kel-lib-gettext-2/src/Engine.h"

#include "kel-lib-util-func/src/text/calendar-time.h"
#include "kel-lib-util-func/src/text/format-string.h"
#include "kel-lib-util-func/src/text/text-conversion.h"
#include "tests/support/temp-dir.h"
#include "tests/support/unfit-xml-text.h"

#include <libxml/parser.h>

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>

namespace
{
// Returns an empty string when the file cannot be opened, so a missing file shows up as a failed
// search or comparison in the caller.
std::string ReadFile(const std::filesystem::path& path)
{
    // Binary mode keeps line endings as they are on disk, which the byte-for-byte comparison of
    // two written files needs.
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string LangFile(const std::string& entries, const std::string& root = "resources")
{
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<" + root + ">\n" + entries + "</" + root + ">\n";
}

// Translate returns a pointer; the copy into a wstring makes EXPECT_EQ compare the characters and
// not the addresses.
std::wstring Translated(const CEngine& engine, const wchar_t* key) { return engine.Translate(key); }
} // namespace

TEST(GettextEngine, WithoutLanguageEveryTextIsItsOwnAddress)
{
    // Both sides of the check are plain pointers, so the test demands the very same address and
    // not just an equal text. Callers may thus pass an untranslated literal through without a
    // copy.
    const wchar_t* texts[] = {L"Speed", L"", L"%d decimal places"};
    for (const wchar_t* t : texts)
        EXPECT_EQ(gettext(t), t);
    CEngine engine;
    // With neither folder nor language set there is nothing to read, and that counts as failure.
    EXPECT_FALSE(engine.Reload());
    EXPECT_EQ(engine.Translate(L"x"), std::wstring_view(L"x").data());
}

TEST(GettextEngine, FilePathRule)
{
    // A slash is added only when the folder ends in neither kind of separator, and a trailing
    // backslash is kept as it is. An empty folder gives an empty path, not a bare file name.
    struct Case
    {
        const char* folder;
        const char* path;
    } cases[] = {
        {"lang/", "lang/Italiano.xml"}, {"lang", "lang/Italiano.xml"}, {"lang\\", "lang\\Italiano.xml"}, {"", ""}};
    for (const Case& c : cases)
    {
        CEngine engine;
        engine.SetFolderAndLanguage(c.folder, "Italiano");
        EXPECT_EQ(engine.GetFilePath(), c.path) << c.folder;
    }
}

TEST(GettextEngine, ReadsEntriesAndKeepsTheGoodOnesAroundFaults)
{
    testsupport::TempDir dir;
    dir.Write("Italiano.xml", LangFile("  <string name=\"Speed\">Velocita</string>\n"
                                       "  <string name=\"Empty\"/>\n"
                                       "  <string name=\"Lap %s\">Giro %d</string>\n"
                                       "  <string name=\"Lap %d of %d\">Giro %d di %d</string>\n"
                                       "  <string name=\"Twice\">first</string>\n"
                                       "  <string name=\"Twice\">second</string>\n"
                                       "  <group name=\"x\">y</group>\n"
                                       "  <string name=\"\">nothing</string>\n"
                                       "  <string>no attribute</string>\n"
                                       "  <string id=\"x\">wrong attribute</string>\n"
                                       "  <string name=\"A &amp; B &lt; C\">A &amp; B &lt; C!</string>\n"
                                       "  <string name=\"Two\\nlines\">Due\\nrighe</string>\n"
                                       "  <!-- a comment -->\n"
                                       "  <string name=\"Last\">Ultimo</string>\n"));
    CEngine engine;
    // False because errors were recorded, although the good entries are loaded and usable, as the
    // next checks show.
    EXPECT_FALSE(engine.SetFolderAndLanguage(dir.str(), "Italiano"));

    const wchar_t* speed = L"Speed";
    const wchar_t* found = engine.Translate(speed);
    // Compares addresses: a found translation lives in the engine's own storage, not in the
    // caller's text.
    EXPECT_NE(found, speed);
    EXPECT_EQ(std::wstring(found), L"Velocita");
    // An entry without text falls back to its key, so an unfinished translation never shows as a
    // blank.
    EXPECT_EQ(Translated(engine, L"Empty"), L"Empty");
    // The key has %s and the translation %d, so the translation is refused. This leaves no message
    // in the error list below.
    EXPECT_EQ(Translated(engine, L"Lap %s"), L"Lap %s");
    EXPECT_EQ(Translated(engine, L"Lap %d of %d"), L"Giro %d di %d");
    // The first of two equal keys wins, and the second is dropped without an error.
    EXPECT_EQ(Translated(engine, L"Twice"), L"first");
    EXPECT_EQ(Translated(engine, L"A & B < C"), L"A & B < C!");
    // The file holds a backslash followed by n in both name and text; both are turned into real
    // line breaks on reading, so callers look up the text as their source code has it.
    EXPECT_EQ(Translated(engine, L"Two\nlines"), L"Due\nrighe");
    EXPECT_EQ(Translated(engine, L"Last"), L"Ultimo");

    std::list<std::wstring> errors;
    engine.GetErrors(errors);
    const std::list<std::wstring> expected = {
        L"Wrong node name (group) at line 9",
        L"Can't add string to map",
        L"Can't find properties attribute at line 11",
        L"Wrong properties attribute name (id) at line 12",
    };
    EXPECT_EQ(errors, expected);
}

TEST(GettextEngine, DocumentFaultsLeaveTheMapEmpty)
{
    testsupport::TempDir dir;
    // The entry itself is well formed; only the root name is wrong, and that is enough to reject
    // the whole document.
    dir.Write("Roots.xml", LangFile("<string name=\"a\">b</string>", "strings"));
    dir.Write("Broken.xml", "<resources><string name=\"a\">b</resources>");
    struct Case
    {
        const char* language;
        const wchar_t* message;
    } cases[] = {
        {"Roots", L"Bad root in file %sRoots.xml (root node is not 'resources')"},
        {"Broken", L"Unable to parse file %sBroken.xml"},
        {"Missing", L"Unable to parse file %sMissing.xml"},
    };
    for (const Case& c : cases)
    {
        CEngine engine;
        // A key put in beforehand shows that a failed load empties the map and does not leave the
        // texts of an earlier language behind.
        engine.AddKey("stale");
        EXPECT_FALSE(engine.SetFolderAndLanguage(dir.str(), c.language));
        EXPECT_TRUE(engine.GetStrings().empty()) << c.language;
        std::list<std::wstring> errors;
        engine.GetErrors(errors);
        std::wstring message;
        FormatWString(message, c.message, dir.wstr().c_str());
        // Compares the whole list, so exactly one message may come out of each faulty document.
        EXPECT_EQ(errors, std::list<std::wstring>{message}) << c.language;
    }
}

TEST(GettextEngine, SettersReadOnlyOnChange)
{
    testsupport::TempDir dir;
    dir.Write("English.xml", LangFile("<string name=\"a\">b</string>"));
    CEngine engine;
    EXPECT_TRUE(engine.SetFolderAndLanguage(dir.str(), "English"));
    // With the file gone, any further read would fail and empty the map. The translation that is
    // still found below proves that setting the same language or folder again does not touch the
    // disk.
    std::filesystem::remove(dir.path() / "English.xml");
    EXPECT_FALSE(engine.SetLanguage("English"));
    EXPECT_FALSE(engine.SetFolder(dir.str()));
    EXPECT_EQ(Translated(engine, L"a"), L"b");
    // A changed language does trigger a read, which fails here; GetLastFile still reports the path
    // that was tried.
    EXPECT_FALSE(engine.SetLanguage("Other"));
    EXPECT_EQ(engine.GetLastFile(), dir.str() + "Other.xml");
}

TEST(GettextEngine, PlaceholderCheck)
{
    // The percent signs are doubled in the message itself, since it is compared as plain text and
    // never run through a formatter; the length check of 58 at the end counts both of each pair.
    const std::wstring order = L"The order of special chars (i.e. %%s, %%d, ...) must match";
    // A different placeholder at the same position gives the order message, a missing or extra one
    // the number message. "%d %s" against "%s" already differs at the first position, so it
    // reports the order, while "%s %d" against "%s" matches there and then lacks %d. "%5.2f" with
    // its width and precision is not counted, so dropping it passes.
    struct Case
    {
        const wchar_t* key;
        const wchar_t* translation;
        bool ok;
        std::wstring message;
    } cases[] = {
        {L"Lap %d of %d", L"Giro %d di %d", true, L""},
        {L"Lap %d of %d", L"Giro %d", false, L"The number of %d doesn't match between key and value"},
        {L"%s: %d", L"%d: %s", false, order},
        {L"%s %d", L"%s", false, L"The number of %d doesn't match between key and value"},
        {L"%d %s", L"%s", false, order},
        {L"%5.2f", L"x", true, L""},
        {L"%lld", L"%d", false, L"The number of %d doesn't match between key and value"},
        {L"100%%s", L"%s", true, L""},
        {L"%.0f", L"%f", false, L"The number of %f doesn't match between key and value"},
    };
    for (const Case& c : cases)
    {
        const SPlaceholderCheck check = CheckPlaceholders(c.key, c.translation);
        EXPECT_EQ(check.ok, c.ok) << c.key << " / " << c.translation;
        EXPECT_EQ(check.message, c.message) << c.key << " / " << c.translation;
    }
    EXPECT_EQ(order.size(), 58u);
}

// A translation used as a format must never read an argument its key's callers do not pass.
TEST(GettextEngine, TranslationsThatWouldMisreadArgumentsAreRefused)
{
    // Covers what the placeholder comparison alone does not catch. A translation may read fewer
    // arguments than its key, but not more, and not as another type.
    struct Case
    {
        const char* key;
        const char* translation;
        bool taken;
    } cases[] = {
        {"Lap %d", "Giro %d", true},
        {"%d km", "%d %x", false},         // an extra argument the placeholder list does not see
        {"%d km", "%d%n", false},          // a write through the argument list
        {"%d km", "%99999999d km", false}, // a field too wide to format
        {"%d km", "%ls km %d", false},     // a text read where a number was passed
        {"%5.2f", "x", true},              // reading fewer arguments is harmless
        {"%d %5.2f", "%d", true},
        {"Throttle %", "Farfalla %", true},
        {"%s", "%*s", false},
    };
    for (const Case& c : cases)
    {
        // A fresh engine for each row, because the key "%d km" occurs several times and an earlier
        // row must not decide a later one.
        CEngine engine;
        engine.AddString(c.key, c.translation);
        const std::wstring key = Utf8ToWString(c.key);
        // A refused translation is seen only through the fallback: Translate then gives back the
        // key.
        const std::wstring expected = Utf8ToWString(c.taken ? c.translation : c.key);
        EXPECT_EQ(std::wstring(engine.Translate(key)), expected) << c.key << " / " << c.translation;
    }
}

TEST(GettextEngine, EscapesRoundTrip)
{
    std::wstring text = L"a\nb\rc\td\"e\\n";
    CEngine::EscapeText(text);
    // The backslash itself is not doubled, so the final backslash and n pass through unchanged and
    // look just like an escaped line break.
    EXPECT_EQ(text, L"a\\nb\\rc\\td\\\"e\\n");
    CEngine::UnescapeText(text);
    // A real backslash before "n" also reads back as a line break.
    EXPECT_EQ(text, L"a\nb\rc\td\"e\n");
}

TEST(GettextEngine, WritesSortedAndReadsBack)
{
    testsupport::TempDir dir;
    CEngine engine;
    engine.SetTranslation(L"b key", L"B \"quoted\"\nline");
    engine.SetTranslation(L"a key", L"A & <b>");
    engine.SetTranslation(L"", L"dropped");
    engine.SetTranslation(L"excluded", L"dropped");
    engine.SetTranslation(L"\u00e8 accent", L"\u00c8");
    // Added after the translation was set, so it must be the writing that leaves the key out, not
    // SetTranslation.
    engine.ExcludedKeys().insert(L"excluded");
    const std::wstring path = dir.wstr() + L"Out.xml";
    ASSERT_TRUE(engine.ScriviXML(path));

    const std::string bytes = ReadFile(dir.path() / "Out.xml");
    // A search from the end limited to position 0 is a test for "starts with"; nothing, not even a
    // byte order mark, may come before the declaration.
    EXPECT_EQ(bytes.rfind("<?xml version=\"1.0\" encoding=\"utf-8\"?>", 0), 0u) << bytes;
    EXPECT_EQ(bytes.find("dropped"), std::string::npos);
    const size_t a = bytes.find("a key"), b = bytes.find("b key"), e = bytes.find("\xc3\xa8 accent");
    EXPECT_TRUE(a < b && b < e) << bytes;
    // Quotes and line breaks are stored in the engine's backslash form, which LeggiXML undoes.
    EXPECT_NE(bytes.find("B \\\"quoted\\\"\\nline"), std::string::npos) << bytes;

    CEngine back;
    EXPECT_TRUE(back.LeggiXML(dir.str() + "Out.xml"));
    // Five translations were set; the empty key and the excluded one are gone.
    EXPECT_EQ(back.GetStrings().size(), 3u);
    EXPECT_EQ(Translated(back, L"b key"), L"B \"quoted\"\nline");
    EXPECT_EQ(Translated(back, L"a key"), L"A & <b>");
    ASSERT_TRUE(back.ScriviXML(dir.wstr() + L"Again.xml"));
    // Writing what was read gives identical bytes, so loading and saving a file without edits does
    // not alter it.
    EXPECT_EQ(ReadFile(dir.path() / "Again.xml"), bytes);
}

TEST(GettextEngine, TextXmlCannotHoldIsWrittenAsReplacementsAndTheRestKept)
{
    testsupport::TempDir dir;
    for (const auto& c : testsupport::UnfitWideTexts())
    {
        CEngine engine;
        engine.SetTranslation(L"ok", L"fine");
        // The same unfit text is used once as a value and once as a key, since both places need
        // the replacement.
        engine.SetTranslation(L"text", c.text);
        engine.SetTranslation(c.text, L"keyed");
        ASSERT_TRUE(engine.ScriviXML(dir.wstr() + L"Out.xml")) << c.what;

        CEngine back;
        EXPECT_TRUE(back.LeggiXML(dir.str() + "Out.xml")) << c.what << ": the file reads back";
        const auto& strings = back.GetStrings();
        // Looks in the map directly, because Translate would hide a missing entry by returning the
        // key.
        const auto find = [&](const std::wstring& key) {
            const auto it = strings.find(key);
            return it == strings.end() ? std::wstring(L"(missing)") : it->second;
        };
        EXPECT_EQ(strings.size(), 3u) << c.what;
        EXPECT_EQ(find(L"ok"), L"fine") << c.what;
        EXPECT_EQ(find(L"text"), c.stored) << c.what;
        EXPECT_EQ(find(c.stored), L"keyed") << c.what;
    }
}

TEST(GettextEngine, SaveMovesThePreviousFileAsideOncePerSecond)
{
    testsupport::TempDir dir;
    dir.Write("English.xml", LangFile("<string name=\"a\">old</string>"));
    for (int attempt = 0; attempt < 3; ++attempt)
    {
        CEngine engine;
        engine.SetFolderAndLanguage(dir.str(), "English");
        const std::wstring stamp = GetUtcTimeStamp();
        const std::filesystem::path backup = dir.path() / ("English.xml." + WStringToUtf8(stamp) + ".backup");
        std::filesystem::remove(backup);
        engine.SetTranslation(L"a", L"first");
        ASSERT_TRUE(engine.Save());
        engine.SetTranslation(L"a", L"second");
        ASSERT_TRUE(engine.Save());
        if (GetUtcTimeStamp() != stamp)
            continue; // the second turned over between the saves
        // Both saves fall into the same second and so share one backup name. The backup must still
        // hold the text from before the first save, so the second save may not overwrite it.
        EXPECT_NE(ReadFile(backup).find(">old<"), std::string::npos);
        EXPECT_NE(ReadFile(dir.path() / "English.xml").find(">second<"), std::string::npos);
        return;
    }
    GTEST_SKIP() << "clock kept turning over";
}

TEST(GettextEngine, LeavesLibxml2DefaultsAlone)
{
    testsupport::TempDir dir;
    dir.Write("English.xml", LangFile("<string name=\"a\">b</string>"));
    // The libxml2 call returns the previous setting while it sets a new one, so reading the value
    // means setting it and putting it back at once.
    const int before = xmlKeepBlanksDefault(1);
    xmlKeepBlanksDefault(before);
    CEngine engine;
    engine.SetFolderAndLanguage(dir.str(), "English");
    engine.ScriviXML(dir.wstr() + L"Out.xml");
    const int after = xmlKeepBlanksDefault(before);
    EXPECT_EQ(after, before);
}

TEST(GettextEngine, ProcessWideFunctions)
{
    testsupport::TempDir dir;
    // The key is a format string, so the test also covers a translation used as the format of a
    // real call.
    dir.Write("Deutsch.xml", LangFile("<string name=\"%d decimal places\">%d Dezimalstellen</string>"));
    EXPECT_TRUE(GettextSetFolderAndLanguage(dir.str(), "Deutsch"));
    EXPECT_EQ(GettextGetFolder(), dir.str());
    EXPECT_EQ(GettextGetLanguage(), "Deutsch");
    EXPECT_EQ(GettextGetFilePath(), dir.str() + "Deutsch.xml");
    // The language is already Deutsch, so nothing is read and the answer is false, just as for the
    // folder at the end.
    EXPECT_FALSE(GettextSetLanguage("Deutsch"));
    std::wstring text;
    FormatWString(text, gettext(L"%d decimal places"), 3);
    EXPECT_EQ(text, L"3 Dezimalstellen");
    // The list starts with an entry to show that the call replaces its content and does not append
    // to it.
    std::list<std::wstring> errors{L"x"};
    GettextGetErrors(errors);
    EXPECT_TRUE(errors.empty());
    EXPECT_FALSE(GettextSetFolder(dir.str()));
}
