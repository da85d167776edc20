#pragma once
// Tools that maintain the language files: an editor of one file's translations, and a manager
// that collects the translatable texts of source trees and brings the language files of a folder
// up to date with them. Each holds an engine of its own, never the process-wide one.
#include "kel-lib-gettext-2/src/Engine.h"

#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

class ILangScanObserver
{
public:
    virtual ~ILangScanObserver() = default;
    // The full path of the file about to be processed.
    virtual void OnFile(const std::wstring& path) = 0;
};

class IXmlLangFileEditor
{
public:
    static std::unique_ptr<IXmlLangFileEditor> createMe();
    virtual ~IXmlLangFileEditor() = default;
    // Reads folder/language.xml into the editor's engine (nothing when both are unchanged).
    virtual void Open(std::wstring_view folder, std::wstring_view language) = 0;
    virtual const CEngine::StringMap& GetStrings() const = 0;
    // Sets the translation only when its placeholders agree with the key's.
    virtual SPlaceholderCheck SetTranslation(std::wstring_view key, std::wstring_view translation) = 0;
    // When modified: moves the file aside to its backup and writes the map. The edits count as
    // saved (not modified) only once the write succeeded; true then, and when nothing changed.
    virtual bool Save() = 0;
    // Folders end with a separator. Adds the language files that have a backup / the backups.
    virtual void GetFilesWithBackup(std::wstring_view folder, std::set<std::wstring>& out) const = 0;
    virtual void GetBackupFiles(std::wstring_view folder, std::set<std::wstring>& out) const = 0;
    virtual bool IsModified() const = 0;
};

class CXmlLangFileEditor final : public IXmlLangFileEditor
{
public:
    void Open(std::wstring_view folder, std::wstring_view language) override;
    const CEngine::StringMap& GetStrings() const override { return engine_.GetStrings(); }
    SPlaceholderCheck SetTranslation(std::wstring_view key, std::wstring_view translation) override;
    bool Save() override;
    void GetFilesWithBackup(std::wstring_view folder, std::set<std::wstring>& out) const override;
    void GetBackupFiles(std::wstring_view folder, std::set<std::wstring>& out) const override;
    bool IsModified() const override { return modified_; }
    const CEngine& GetEngine() const { return engine_; }

private:
    CEngine engine_;
    bool modified_ = false;
};

class IXmlLangFilesManager
{
public:
    // The observer (may be null) is not owned and must outlive the manager.
    static std::unique_ptr<IXmlLangFilesManager> createMe(ILangScanObserver* observer);
    virtual ~IXmlLangFilesManager() = default;
    // Adds the translatable texts of the folder tree (".cpp", ".h" and ".c" files, extensions as
    // written) to those already collected; true when every file could be read.
    virtual bool ScanSources(const std::wstring& folder) = 0;
    // Every "*.xml" of the folder gets the collected texts it lacks and loses the keys no longer
    // collected, after a backup; a folder without one gets "Kel-default.xml". True when every
    // file was written.
    virtual bool UpdateLanguageFiles(const std::wstring& folder) = 0;
};

class CXmlLangFilesManager final : public IXmlLangFilesManager
{
public:
    explicit CXmlLangFilesManager(ILangScanObserver* observer) : observer_(observer) {}
    bool ScanSources(const std::wstring& folder) override;
    bool UpdateLanguageFiles(const std::wstring& folder) override;
    const CEngine& GetCollected() const { return engine_; }

private:
    void Notify(const std::wstring& path) const
    {
        if (observer_ != nullptr)
            observer_->OnFile(path);
    }

    ILangScanObserver* observer_;
    CEngine engine_;
};

// A translatable text: a string literal between a start and an end text on one line.
struct SSourcePattern
{
    const char* start;
    const char* end;
};
// gettext(_KEL_T("…")) and gettext_noop(_KEL_T("…")), for ".cpp" and ".h" files.
extern const std::vector<SSourcePattern> kMarkedPatterns;
// gettext_noop("…"), for ".c" and ".h" files.
extern const std::vector<SSourcePattern> kNoopPatterns;

// Adds the texts of one source line to the engine, each as its own translation.
void ScanSourceLine(const std::string& line, const std::vector<SSourcePattern>& patterns, CEngine& into);
// The same for every line of a file; false (nothing added) when it cannot be read.
bool ScanSourceFileForMarkedTexts(const std::wstring& path, CEngine& into);
bool ScanSourceFileForNoopTexts(const std::wstring& path, CEngine& into);
// Brings one language file up to date with the collected texts; true when it was written.
bool UpdateLanguageFile(const CEngine& collected, const std::wstring& path);
