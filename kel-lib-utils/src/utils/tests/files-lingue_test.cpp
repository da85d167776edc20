/*
 * Runs IFilesLingue on real files in temporary folders, each case with a tree of its own. The Root
 * helper places the application tree in such a folder, and WriteChoiceFile prepares a choice
 * through the same settings layer that IFilesLingue uses. The tests cover the default pick, the
 * precedence of the choice file, icons, the round trip of a saved choice and a choice file that
 * cannot be parsed.
 */
#include "kel-lib-utils/src/utils/files-lingue.h"

#include "kel-lib-util-func/src/files/exe_path_name.h"
#include "kel-lib-utils/src/utils/app-folders.h"
#include "kel-lib-xml-wrapper/src/ini-settings.h"
#include "tests/support/temp-dir.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <memory>

namespace fs = std::filesystem;

namespace
{
// The application tree rooted at a temporary folder.
struct Root
{
    // The base folder is changed just while CAppFolders is built. dir is a member, so the folder
    // on disk lasts as long as the tree that points to it.
    Root()
    {
        auto& exe = CExePathName::GetInstance();
        const std::wstring saved = exe.GetBaseFolderW();
        exe.SetBaseFolderW(dir.wstr());
        folders = std::make_unique<CAppFolders>();
        exe.SetBaseFolderW(saved);
    }
    // The content "x" is not XML. That is enough, because the scan goes by file names and does not
    // open the files.
    void Language(const std::string& name) const { dir.Write("language/" + name, "x"); }
    std::wstring Lang(const std::wstring& name) const { return dir.wstr() + L"language/" + name; }

    testsupport::TempDir dir;
    std::unique_ptr<CAppFolders> folders;
};

// A choice file written by the settings layer itself.
void WriteChoiceFile(const std::wstring& path, const std::wstring& id, const std::wstring& name)
{
    // Throws nothing away on failure: the assertions report an error in the preparation itself,
    // before IFilesLingue is involved.
    std::unique_ptr<IGestoreIni> ini(IGestoreIni::createMe());
    ASSERT_TRUE(ini->Open(path));
    ini->SetSection(L"LINGUE", id);
    ini->SetString(L"LANG_SCELTA", name);
    ASSERT_TRUE(ini->Save());
}
} // namespace

TEST(FilesLingue, LanguagesIconsAndDefaults)
{
    struct Case
    {
        const char* what;
        std::vector<std::string> files;
        std::wstring choiceId, choice; // what user/ini/applang.ini holds, when not empty
        // Expected for both the current language and the stored choice, since construction sets
        // the two together.
        std::wstring current;
        bool found; // FindCurrentLanguage finds a record
    } cases[] = {
        {"English preferred", {"Deutsch.xml", "English.xml", "Deutsch.png"}, L"", L"", L"English", true},
        {"first listed otherwise", {"Italiano.xml", "Polski.xml"}, L"", L"", L"Italiano", true},
        {"empty folder", {}, L"", L"", L"English", false},
        {"no xml files", {"readme.txt"}, L"", L"", L"English", false},
        {"case counts", {"english.xml"}, L"", L"", L"english", true},
        {"choice file wins", {"Deutsch.xml", "English.xml"}, L"0", L"Deutsch", L"Deutsch", true},
        {"choice of a missing language", {"English.xml"}, L"0", L"Klingon", L"Klingon", false},
        {"choice under another id", {"English.xml"}, L"1", L"Deutsch", L"English", true},
    };
    for (const Case& c : cases)
    {
        Root r;
        // Made explicitly so that the case without files meets an existing but empty folder.
        fs::create_directories(r.dir.path() / "language");
        for (const std::string& f : c.files)
            r.Language(f);
        // The other cases start without a choice file and so show the default pick.
        if (!c.choice.empty())
            WriteChoiceFile(r.dir.wstr() + L"user/ini/applang.ini", c.choiceId, c.choice);
        IFilesLingue l(*r.folders);
        EXPECT_EQ(l.GetCurrentLanguage(), c.current) << c.what;
        EXPECT_EQ(l.GetStoredChoice(), c.current) << c.what;
        // "Klingon" stays the current language although no record exists for it, so the name and
        // the lookup are checked separately.
        EXPECT_EQ(l.FindCurrentLanguage() != nullptr, c.found) << c.what;
        EXPECT_EQ(l.GetChoiceFilePath(), r.dir.wstr() + L"user/ini/applang.ini");
    }

    // Icons: the language's own, else ND.png, else none.
    for (bool nd : {false, true})
    {
        Root r;
        for (const char* f : {"Deutsch.xml", "English.xml", "Deutsch.png"})
            r.Language(f);
        // ND.png must serve English alone; Deutsch has its own picture and keeps it in both
        // rounds.
        if (nd)
            r.Language("ND.png");
        IFilesLingue l(*r.folders);
        // Asserted and not just expected, because the next lines index the list. The PNG files
        // must not count as languages.
        ASSERT_EQ(l.GetLanguages().size(), 2u);
        const SLanguageFile& de = l.GetLanguages()[0];
        const SLanguageFile& en = l.GetLanguages()[1];
        EXPECT_EQ(de.name, L"Deutsch");
        EXPECT_EQ(de.path, r.Lang(L"Deutsch.xml"));
        EXPECT_EQ(de.icon, r.Lang(L"Deutsch.png"));
        EXPECT_EQ(en.name, L"English");
        EXPECT_EQ(en.icon, nd ? r.Lang(L"ND.png") : L"") << nd;
    }
}

TEST(FilesLingue, ChoiceFileIsMadeOnlyWhenWritten)
{
    Root r;
    r.Language("English.xml");
    r.Language("Italiano.xml");
    IFilesLingue l(*r.folders);
    // Opening the settings during construction is enough to make the folders.
    EXPECT_TRUE(fs::is_directory(r.dir.path() / "user/ini")) << "the folder chain is made";
    EXPECT_FALSE(fs::exists(r.dir.path() / "user/ini/applang.ini")) << "but no file";
    // Without a file there is no value to read, and the failed read leaves the default in place.
    EXPECT_FALSE(l.ReadChoice());

    // Changes memory alone; the file appears with the next call.
    l.SetCurrentLanguage(L"Italiano");
    ASSERT_TRUE(l.WriteChoice());
    const std::string text = r.dir.Read("user/ini/applang.ini");
    // Looks for names and not for the whole text, so the exact layout of the file is left to the
    // settings layer.
    EXPECT_NE(text.find("FILE_INI"), std::string::npos) << text;
    EXPECT_NE(text.find("LINGUE"), std::string::npos) << text;
    EXPECT_NE(text.find("LANG_SCELTA"), std::string::npos) << text;

    // A second instance on the same tree has to get Italiano from disk, since the default pick
    // would be English.
    IFilesLingue again(*r.folders);
    EXPECT_EQ(again.GetCurrentLanguage(), L"Italiano");
    ASSERT_NE(again.FindCurrentLanguage(), nullptr);
    EXPECT_EQ(again.FindCurrentLanguage()->path, r.Lang(L"Italiano.xml"));

    // A rescan keeps a stored choice.
    r.Language("Deutsch.xml");
    // An empty name makes Lang return the language folder itself. The rescan finds the added
    // Deutsch.xml and lists three languages.
    EXPECT_TRUE(again.ScanLanguages(r.Lang(L"")));
    EXPECT_EQ(again.GetLanguages().size(), 3u);
    EXPECT_EQ(again.GetStoredChoice(), L"Italiano");
}

TEST(FilesLingue, UnreadableChoiceFileGoesAside)
{
    Root r;
    r.Language("Polski.xml");
    // Present but not parseable, which is a different case from a missing file.
    r.dir.Write("user/ini/applang.ini", "not xml at all <<<");
    IFilesLingue l(*r.folders);
    // Polski is the single installed language, so it is the default pick, and the failed read must
    // not replace it.
    EXPECT_EQ(l.GetCurrentLanguage(), L"Polski") << "the default stays";
    // Moving the file aside is done by the settings layer when it is opened; IFilesLingue just
    // sees that there is no choice.
    EXPECT_TRUE(fs::exists(r.dir.path() / "user/ini/applang.ini.bad")) << "the user's file is kept aside";
    EXPECT_FALSE(fs::exists(r.dir.path() / "user/ini/applang.ini"));
}
