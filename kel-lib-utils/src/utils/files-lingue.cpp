/*
 * Lists the languages found in a folder and settles which one is current. Construction scans
 * first, which picks a default, and then reads the choice file, whose value replaces that default
 * when there is one. Choose sets the stored choice and the current language together, while
 * SetCurrentLanguage changes just the latter until WriteChoice puts it into the file.
 */
#include "kel-lib-utils/src/utils/files-lingue.h"

#include "kel-lib-util-func/src/files/filesystem.h"
#include "kel-lib-util-func/src/files/path-helpers.h"
#include "kel-lib-utils/src/utils/app-folders.h"
#include "kel-lib-xml-wrapper/src/ini-settings.h"

#include <memory>

namespace
{
// These texts address the value inside users' existing choice files; with any of the first three
// changed, a choice saved earlier would no longer be found.
constexpr const wchar_t* kSection = L"LINGUE";
constexpr const wchar_t* kSectionId = L"0";
constexpr const wchar_t* kKey = L"LANG_SCELTA";
constexpr const wchar_t* kDefault = L"English";

// A settings object open on the choice file, or null.
std::unique_ptr<IGestoreIni> OpenChoice(const std::wstring& path)
{
    std::unique_ptr<IGestoreIni> ini(IGestoreIni::createMe());
    if (!ini || !ini->Open(path))
        return nullptr;
    // Selected here so that reading and writing address the same section and id; a value under id
    // "1" is not seen.
    ini->SetSection(kSection, kSectionId);
    return ini;
}
} // namespace

IFilesLingue& IFilesLingue::GetInstance()
{
    static IFilesLingue instance(CAppFolders::GetInstance());
    return instance;
}

IFilesLingue::IFilesLingue(const IAppFolders& folders) : choicePath_(folders.GetUserIniFolder() + L"applang.ini")
{
    // The scan comes first so that a failed read leaves a usable default in place.
    ScanLanguages(folders.GetLanguageFolder());
    ReadChoice();
}

void IFilesLingue::Choose(const std::wstring& language)
{
    storedChoice_ = language;
    currentLanguage_ = language;
}

bool IFilesLingue::ScanLanguages(const std::wstring& languageFolder)
{
    // Ends the life of the old records, so a pointer from FindCurrentLanguage must not be kept
    // across a scan.
    languages_.clear();
    std::vector<std::wstring> names;
    IFileSystem::ListFiles(languageFolder, names, L"*.xml");
    for (const std::wstring& file : names)
    {
        SLanguageFile lang;
        lang.name = GetFileNameNoExt(file);
        lang.path = JoinPath(languageFolder, file, L'/');
        const std::wstring own = JoinPath(languageFolder, lang.name + L".png", L'/');
        const std::wstring fallback = JoinPath(languageFolder, L"ND.png", L'/');
        // The language's own picture wins over the shared ND.png; with neither, the icon stays
        // empty.
        if (IFileSystem::FileExists(own))
            lang.icon = own;
        else if (IFileSystem::FileExists(fallback))
            lang.icon = fallback;
        languages_.push_back(std::move(lang));
    }
    // The pick fills storedChoice_, so later scans skip this block and keep the choice.
    if (storedChoice_.empty())
    {
        std::wstring pick;
        for (const SLanguageFile& lang : languages_)
            if (lang.name == kDefault)
                pick = kDefault;
        // Without an exact "English" the first listed file decides: Italiano and Polski give
        // Italiano. An empty list still gives "English", which then has no record.
        if (pick.empty() && !languages_.empty())
            pick = languages_.front().name;
        Choose(pick.empty() ? kDefault : pick);
    }
    return true;
}

bool IFilesLingue::ReadChoice()
{
    std::unique_ptr<IGestoreIni> ini = OpenChoice(choicePath_);
    std::wstring value;
    if (!ini || !ini->GetString(kKey, value))
        return false;
    Choose(value);
    return true;
}

bool IFilesLingue::WriteChoice()
{
    std::unique_ptr<IGestoreIni> ini = OpenChoice(choicePath_);
    if (!ini)
        return false;
    ini->SetString(kKey, currentLanguage_);
    return ini->Save();
}

const SLanguageFile* IFilesLingue::FindCurrentLanguage() const
{
    for (const SLanguageFile& lang : languages_)
        if (lang.name == currentLanguage_)
            return &lang;
    return nullptr;
}
