/*
 * Tests the chain that keeps language files in step with source code, and the editor for single
 * files. ScanSourceLine takes marked texts out of a line into a CEngine, CXmlLangFilesManager does
 * so for whole folders and then merges the collected keys into each language file, and
 * IXmlLangFileEditor changes translations by hand. Scans must come before UpdateLanguageFiles,
 * which drops keys that were not collected. Files are prepared and checked through the engine's
 * own writer and reader, and backups are found by their extension. Several tests make reading or
 * writing fail on purpose, to show that old files and unsaved edits survive.
 */
#include "kel-lib-gettext-2/src/lang-file-tools.h"

#include "kel-lib-util-func/src/text/text-conversion.h"
#include "tests/support/failed-save.h"
#include "tests/support/temp-dir.h"
#include "tests/support/test-system.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <regex>

namespace fs = std::filesystem;

namespace
{
// Returns the keys in the order of the engine's map, so expected lists have to be sorted. Each key
// must equal its value, because a scan knows only the source text.
std::vector<std::wstring> Keys(const CEngine& e)
{
    std::vector<std::wstring> out;
    for (const auto& [k, v] : e.GetStrings())
    {
        EXPECT_EQ(k, v) << "a collected text is its own translation";
        out.push_back(k);
    }
    return out;
}

// A language file written by the engine itself.
void WriteLanguageFile(const fs::path& path, const std::vector<std::pair<std::wstring, std::wstring>>& entries)
{
    CEngine e;
    for (const auto& [k, v] : entries)
        e.SetTranslation(k, v);
    // A failed ASSERT leaves only this helper; the calling test goes on and fails later at its own
    // checks.
    ASSERT_TRUE(e.ScriviXML(path.wstring()));
}

CEngine::StringMap ReadLanguageFile(const fs::path& path)
{
    CEngine e;
    // The result is not looked at, so an unreadable file gives an empty map, and a later at() on
    // it throws and fails the test.
    e.LeggiXML(path.string());
    return e.GetStrings();
}

std::vector<std::string> Backups(const fs::path& folder)
{
    std::vector<std::string> out;
    // Only the last extension counts, so Italiano.xml.20240101_101010.backup is taken and
    // Italiano.xml is not.
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.path().extension() == ".backup")
            out.push_back(entry.path().filename().string());
    // Directory iteration has no fixed order, so the names are sorted to make the result
    // repeatable.
    std::sort(out.begin(), out.end());
    return out;
}

// Notes each path reported through OnFile, for scanned sources as well as for updated language
// files.
struct Recorder : ILangScanObserver
{
    std::vector<std::wstring> files;
    void OnFile(const std::wstring& path) override { files.push_back(path); }
};
} // namespace

TEST(LangSourceScan, Lines)
{
    // The raw strings are source lines exactly as they stand in a file, backslashes included. A //
    // before the first marker drops the line, even inside quotes as in the last but one row, while
    // a // after a match does not hide the second text. Texts that are empty, not closed on the
    // line, or contain a comment mark or the marker itself are not taken. The single slash checks
    // a line too short to hold a comment start.
    struct Case
    {
        const char* line;
        bool noop; // the plain pattern set, else the marked one
        std::vector<std::wstring> keys;
    } cases[] = {
        {R"(x = gettext(_KEL_T("Lap"));)", false, {L"Lap"}},
        {R"(// x = gettext(_KEL_T("Lap"));)", false, {}},
        {R"(a(gettext(_KEL_T("A"))); // b(gettext(_KEL_T("B"))))", false, {L"A", L"B"}},
        {R"(f(gettext_noop(_KEL_T("Noop marked")));)", false, {L"Noop marked"}},
        {R"(gettext(_KEL_T("one")) + gettext(_KEL_T("two")))", false, {L"one", L"two"}},
        {R"(gettext(_KEL_T("say \"hi\"")))", false, {L"say \"hi\""}},
        {R"(gettext(_KEL_T("line\nbreak\ttab")))", false, {L"line\nbreak\ttab"}},
        {R"(gettext(_KEL_T("continued on)", false, {}},
        {R"(gettext(_KEL_T("*.tlm /* all */")))", false, {}},
        {R"(gettext(_KEL_T("a */ b")))", false, {}},
        {R"(gettext(_KEL_T("")))", false, {}},
        {R"(gettext(_KEL_T("x _KEL_T y")))", false, {}},
        {"gettext(_KEL_T(\"\xC3\xA9t\xC3\xA9\"))", false, {L"\u00E9t\u00E9"}},
        {R"(gettext_noop("plain"))", false, {}},
        {R"(gettext_noop("plain"))", true, {L"plain"}},
        {R"(// gettext_noop("plain"))", true, {}},
        {R"(gettext(_KEL_T("marked")))", true, {}},
        {R"(s = "//"; gettext(_KEL_T("after a comment start")))", false, {}},
        {"/", false, {}},
    };
    for (const Case& c : cases)
    {
        CEngine e;
        ScanSourceLine(c.line, c.noop ? kNoopPatterns : kMarkedPatterns, e);
        // Sorted to match the map order that Keys returns; the table lists texts in the order of
        // the line.
        std::vector<std::wstring> want = c.keys;
        std::sort(want.begin(), want.end());
        EXPECT_EQ(Keys(e), want) << c.line;
    }
}

TEST(LangFilesManager, ScanAndUpdate)
{
    testsupport::TempDir d;
    // The two line endings differ on purpose. The second text stays out of the result because .cpp
    // files are searched only for the marked patterns.
    d.Write("src/a.cpp", "x(gettext(_KEL_T(\"Lap\")));\r\ny(gettext_noop(\"cpp plain\"));\n");
    // Repeats "Lap", which must be collected once, and shows that headers are searched with both
    // pattern sets and that subfolders are entered.
    d.Write("src/sub/b.h", "gettext(_KEL_T(\"Lap\"))\ngettext_noop(\"header plain\")\n");
    d.Write("src/c.c", "gettext_noop(\"c plain\")\n");
    // The extension match is case-sensitive, so this text must not turn up.
    d.Write("src/X.CPP", "gettext(_KEL_T(\"capital\"))\n");
    d.Write("src/n.txt", "gettext(_KEL_T(\"text file\"))\n");
    d.Write("more/m.cpp", "gettext(_KEL_T(\"Speed\"))\n");

    Recorder seen;
    // The manager gets only a pointer to the observer, so seen is declared first and outlives it.
    CXmlLangFilesManager m(&seen);
    EXPECT_TRUE(m.ScanSources(d.wstr() + L"src"));
    EXPECT_EQ(Keys(m.GetCollected()), (std::vector<std::wstring>{L"Lap", L"c plain", L"header plain"}));
    EXPECT_EQ(seen.files.size(), 4u) << "a.cpp, b.h for the marked set; c.c, b.h for the plain one";
    EXPECT_TRUE(m.ScanSources(d.wstr() + L"more"));
    EXPECT_EQ(m.GetCollected().GetStrings().count(L"Speed"), 1u) << "scans add up";

    // A folder without language files gets the default file, without backup.
    fs::create_directories(d.path() / "lang0");
    EXPECT_TRUE(m.UpdateLanguageFiles(d.wstr() + L"lang0"));
    // Holds the three texts of src and the one of more, each as its own translation.
    const CEngine::StringMap fresh = ReadLanguageFile(d.path() / "lang0/Kel-default.xml");
    EXPECT_EQ(fresh.size(), 4u);
    EXPECT_EQ(fresh.at(L"Speed"), L"Speed");
    EXPECT_TRUE(Backups(d.path() / "lang0").empty());

    // An existing file: obsolete keys go (kept in the backup), new keys come, translations stay.
    fs::create_directories(d.path() / "lang");
    // One key is still in use and has a translation, the other no longer occurs in any source.
    WriteLanguageFile(d.path() / "lang/Italiano.xml", {{L"Lap", L"Giro"}, {L"Gone", L"Andato"}});
    // The scans have filled the list through the same observer; without clearing, the next check
    // would see source paths too.
    seen.files.clear();
    EXPECT_TRUE(m.UpdateLanguageFiles(d.wstr() + L"lang"));
    EXPECT_EQ(seen.files, std::vector<std::wstring>{d.wstr() + L"lang/Italiano.xml"});
    const CEngine::StringMap updated = ReadLanguageFile(d.path() / "lang/Italiano.xml");
    EXPECT_EQ(updated.at(L"Lap"), L"Giro");
    EXPECT_EQ(updated.count(L"Gone"), 0u);
    EXPECT_EQ(updated.at(L"c plain"), L"c plain");
    const std::vector<std::string> backups = Backups(d.path() / "lang");
    ASSERT_EQ(backups.size(), 1u);
    // The stamp is eight digits, an underscore and six digits, put between the full file name and
    // the extension.
    EXPECT_TRUE(std::regex_match(backups[0], std::regex(R"(Italiano\.xml\.\d{8}_\d{6}\.backup)"))) << backups[0];
    EXPECT_EQ(ReadLanguageFile(d.path() / "lang" / backups[0]).at(L"Gone"), L"Andato");
}

TEST(LangFilesManager, UnreadableSourcesAndFiles)
{
    testsupport::TempDir d;
    d.Write("src/good.cpp", "gettext(_KEL_T(\"Good\"))\n");
    const testsupport::UnreadableEntry pipe(d.path() / "src/pipe.cpp"); // listed, but cannot be read
    ASSERT_TRUE(pipe.ok());
    CXmlLangFilesManager m(nullptr);
    // One unreadable source makes the whole result false, but does not stop the scan.
    EXPECT_FALSE(m.ScanSources(d.wstr() + L"src"));
    EXPECT_EQ(Keys(m.GetCollected()), std::vector<std::wstring>{L"Good"}) << "the others are still scanned";

    // A damaged language file is moved aside and written anew.
    d.Write("lang/English.xml", "<resources><string name=");
    // True although the old content could not be parsed: the damaged text is kept in the backup
    // and the new file is built from the collected keys.
    EXPECT_TRUE(m.UpdateLanguageFiles(d.wstr() + L"lang"));
    EXPECT_EQ(ReadLanguageFile(d.path() / "lang/English.xml").at(L"Good"), L"Good");
    EXPECT_EQ(Backups(d.path() / "lang").size(), 1u);

    // A file that cannot be written makes the result false.
    d.Write("blocked/Deutsch.xml", "");
#ifdef _WIN32
    // A read-only file can still be moved aside and replaced here; one held without sharing
    // can be neither.
    const testsupport::UnreadableEntry held(d.path() / "blocked/Polski.xml");
    ASSERT_TRUE(held.ok());
#else
    ASSERT_TRUE(testsupport::MakeUnwritableFile(d.path() / "blocked/Polski.xml"));
#endif
    // One failing file is enough for false, even with another language file in the same folder.
    EXPECT_FALSE(m.UpdateLanguageFiles(d.wstr() + L"blocked"));
}

TEST(LangFileEditor, AFailedSaveLeavesTheOldFileWhole)
{
    using testsupport::SaveFault;
    testsupport::ForEachSaveFault([&](SaveFault fault, const char* under) {
        testsupport::TempDir d;
        testsupport::OpenToEveryone(d.path());
        WriteLanguageFile(d.path() / "Italiano.xml", {{L"Speed", L"Velocit\u00E0"}});
        std::unique_ptr<IXmlLangFileEditor> ed = IXmlLangFileEditor::createMe();
        ed->Open(d.path().wstring(), L"Italiano");
        // The new text is much longer than the old one, so a partly written file could not pass
        // for the old one.
        ASSERT_TRUE(ed->SetTranslation(L"Speed", std::wstring(200, L'v')).ok);
        // Opening and editing are done before this call, so the fault can strike only the save.
        // The helper returns an empty text when it has nothing to complain about.
        EXPECT_EQ(testsupport::FailedSaveKeeps(fault, d.path() / "Italiano.xml", [&] { return ed->Save(); }), "")
            << under;
    });
}

TEST(LangFileEditor, EditSaveAndBackups)
{
    testsupport::TempDir d;
    WriteLanguageFile(d.path() / "Italiano.xml", {{L"Lap %d", L"Giro %d"}, {L"Speed", L"Velocit\u00E0"}});
    std::unique_ptr<IXmlLangFileEditor> ed = IXmlLangFileEditor::createMe();
    ed->Open(d.path().wstring(), L"Italiano");
    EXPECT_EQ(ed->GetStrings().at(L"Speed"), L"Velocit\u00E0");

    ed->Save();
    EXPECT_TRUE(Backups(d.path()).empty()) << "nothing changed: nothing written";

    // The key needs one %d and the new text has none. A refused edit changes neither the stored
    // text nor the modified flag, as the checks after it show.
    SPlaceholderCheck bad = ed->SetTranslation(L"Lap %d", L"Giro");
    EXPECT_FALSE(bad.ok);
    EXPECT_NE(bad.message.find(L"%d"), std::wstring::npos);
    EXPECT_EQ(ed->GetStrings().at(L"Lap %d"), L"Giro %d");
    EXPECT_FALSE(ed->IsModified());

    EXPECT_TRUE(ed->SetTranslation(L"Lap %d", L"Tornata %d").ok);
    // A key that is not in the file yet is added, and an empty translation is accepted.
    EXPECT_TRUE(ed->SetTranslation(L"New", L"").ok);
    EXPECT_TRUE(ed->IsModified());

    // A failed write keeps the edits unsaved.
    fs::rename(d.path(), d.path().string() + "-moved");
    // The folder has been renamed, so the path the editor remembers no longer exists.
    EXPECT_FALSE(ed->Save());
    EXPECT_TRUE(ed->IsModified());
    fs::rename(d.path().string() + "-moved", d.path());

    EXPECT_TRUE(ed->Save());
    EXPECT_FALSE(ed->IsModified());
    const CEngine::StringMap saved = ReadLanguageFile(d.path() / "Italiano.xml");
    EXPECT_EQ(saved.at(L"Lap %d"), L"Tornata %d");
    EXPECT_EQ(saved.at(L"New"), L"New") << "an empty translation reads back as the key";
    // Save was called three times, but the first had nothing to write and the second failed, so
    // only one backup exists.
    EXPECT_EQ(Backups(d.path()).size(), 1u);

    WriteLanguageFile(d.path() / "English.xml", {{L"a", L"b"}});
    // The content is no language file at all: backups are recognised by name, without being read.
    d.Write("English.xml.20240101_101010.backup", "x");
    std::set<std::wstring> with, backups;
    ed->GetFilesWithBackup(d.wstr(), with);
    ed->GetBackupFiles(d.wstr(), backups);
    // The sets hold plain file names without the folder, and the first one names the originals,
    // not their backups.
    EXPECT_EQ(with, (std::set<std::wstring>{L"English.xml", L"Italiano.xml"}));
    // One backup comes from the save above, the other was put there by hand.
    EXPECT_EQ(backups.size(), 2u);
    EXPECT_EQ(backups.count(L"English.xml.20240101_101010.backup"), 1u);
}

// A language file that is there but cannot be read now (no descriptor to spare, no permission, a
// lock) is neither taken for an empty one nor replaced: the update and the editor's save fail
// and leave it, without a backup.
TEST(LangFilesManager, AFileThatCannotBeReadNowIsLeftAsItIs)
{
    KEL_SKIP_UNDER_SANITIZERS_WITHOUT_DESCRIPTORS();
    testsupport::TempDir d;
    d.Write("src/a.cpp", "gettext(_KEL_T(\"Speed\"))\n");
    fs::create_directories(d.path() / "lang");
    WriteLanguageFile(d.path() / "lang/Italiano.xml", {{L"Lap", L"Giro"}});
    const std::string before = d.Read("lang/Italiano.xml");
    // The update, an edit and its save, and the read's message, where the file cannot be read.
    auto tryAll = [&] {
        CXmlLangFilesManager m(nullptr);
        m.ScanSources(d.wstr() + L"src");
        const bool updated = m.UpdateLanguageFiles(d.wstr() + L"lang");
        std::unique_ptr<IXmlLangFileEditor> ed = IXmlLangFileEditor::createMe();
        ed->Open(d.wstr() + L"lang", L"Italiano");
        ed->SetTranslation(L"Lap", L"Tornata");
        const bool saved = ed->Save();
        CEngine e;
        e.LeggiXML(WStringToUtf8(d.wstr() + L"lang/Italiano.xml"));
        std::list<std::wstring> errors;
        e.GetErrors(errors);
        const std::wstring message = errors.empty() ? L"" : errors.front();
        // The wording matters: a file that cannot be read now says "read", while a damaged or
        // missing one says "parse". The colon after the name introduces the reason.
        const bool named =
            message.rfind(L"Unable to read file ", 0) == 0 && message.find(L"Italiano.xml: ") != std::wstring::npos;
        return std::string(updated ? "updated" : "not updated") + (saved ? ", saved" : ", not saved") +
               (named ? ", named" : ", " + WStringToUtf8(message));
    };
    if (!testsupport::kNoResourceLimits)
    {
        const std::string answer = testsupport::InChildWithSpareFiles(0, tryAll);
        EXPECT_EQ(answer, "not updated, not saved, named") << "no descriptor to spare";
    }
    // Root may read files whatever their permissions, so the case cannot be set up there.
    if (!testsupport::RunningAsRoot())
    {
        // Limited to this block, so the guard is gone before the content is compared below.
        const testsupport::UnreadableFile unreadable(d.path() / "lang/Italiano.xml");
        ASSERT_TRUE(unreadable.ok());
        EXPECT_EQ(tryAll(), "not updated, not saved, named") << "unreadable";
    }
    EXPECT_EQ(d.Read("lang/Italiano.xml"), before);
    EXPECT_TRUE(Backups(d.path() / "lang").empty());
}
