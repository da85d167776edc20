#pragma once
// The installed user-interface languages (the "*.xml" files of the language folder, each with
// its icon) and the user's choice, kept in "applang.ini" of the user settings folder as INI
// settings: section "LINGUE", id "0", key "LANG_SCELTA". Without a choice: "English".
#include <string>
#include <vector>

class IAppFolders;

struct SLanguageFile
{
    std::wstring name; // file name without folder and extension
    std::wstring path; // the language's XML file
    std::wstring icon; // empty when it has none
};

class IFilesLingue
{
public:
    // The process-wide instance over the application's folder tree, made on the first call.
    static IFilesLingue& GetInstance();

    // Scans the tree's language folder, then reads the choice file of its user settings folder.
    explicit IFilesLingue(const IAppFolders& folders);
    virtual ~IFilesLingue() = default;
    IFilesLingue(const IFilesLingue&) = delete;
    IFilesLingue& operator=(const IFilesLingue&) = delete;

    // Rebuilds the list from the folder; with no stored choice yet picks the default. True.
    bool ScanLanguages(const std::wstring& languageFolder);
    // True when the choice file held a language name: it becomes the choice and the current
    // language, whether or not such a language is installed.
    bool ReadChoice();
    // Writes the current language into the choice file; the result of the save.
    bool WriteChoice();
    // The record named exactly as the current language, or null.
    const SLanguageFile* FindCurrentLanguage() const;

    const std::vector<SLanguageFile>& GetLanguages() const { return languages_; }
    const std::wstring& GetStoredChoice() const { return storedChoice_; }
    const std::wstring& GetCurrentLanguage() const { return currentLanguage_; }
    void SetCurrentLanguage(const std::wstring& language) { currentLanguage_ = language; }
    const std::wstring& GetChoiceFilePath() const { return choicePath_; }

private:
    void Choose(const std::wstring& language);

    std::vector<SLanguageFile> languages_;
    std::wstring storedChoice_;
    std::wstring currentLanguage_;
    std::wstring choicePath_;
};
