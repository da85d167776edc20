#pragma once
// The translation engine: display texts (keys) mapped to their translation in the user's
// language, read from one XML language file per language ("<language>.xml" in a folder).
//
// Translations are often used as printf-style formats in place of their key, so a translation is
// taken only when it reads the same arguments as its key (the placeholder check, plus a check of
// every conversion against the formatting engine); otherwise the key stands for itself.
//
// libxml2 may also be used by the host process: the engine parses and saves with per-document
// options and never changes libxml2's process-wide settings or calls its global clean-up.
#include "kel-lib-util-func/src/text/string-utils.h"

#include <cstdint>
#include <list>
#include <map>
#include <set>
#include <string>
#include <string_view>

struct SPlaceholderCheck
{
    bool ok = true;
    std::wstring message; // empty when ok
};

class CEngine
{
public:
    using StringMap = std::map<std::wstring, std::wstring, Utf16Less>;

    CEngine() = default;
    virtual ~CEngine() = default;
    CEngine(const CEngine&) = delete;
    CEngine& operator=(const CEngine&) = delete;

    // The translation of the text (up to its first NUL), owned by the engine and valid until the
    // map next changes; the very address received when the text has no translation.
    const wchar_t* Translate(std::wstring_view text) const;

    // Each stores its argument(s) and reads the language file again; false without reading when
    // nothing changes.
    bool SetFolderAndLanguage(const std::string& folder, const std::string& language);
    bool SetFolder(const std::string& folder);
    bool SetLanguage(const std::string& language);
    // False (map untouched) when the folder or the language is empty; else LeggiXML of the path.
    bool Reload();
    // folder + language + ".xml", with a '/' between when the folder has no final separator;
    // empty without a folder.
    std::string GetFilePath() const;
    void GetErrors(std::list<std::wstring>& out) const;
    const std::string& GetFolder() const { return folder_; }
    const std::string& GetLanguage() const { return language_; }
    const std::string& GetLastFile() const { return lastFile_; }
    const StringMap& GetStrings() const { return strings_; }
    std::set<std::wstring, Utf16Less>& ExcludedKeys() { return excludedKeys_; }

    // Reads the file (path in UTF-8) into the map, replacing it; true when no message arose.
    bool LeggiXML(const std::string& path);
    // True when the last read met a file that is there but could not be read (too many open files,
    // a lock, no permission): what the map holds is not the file's, and nothing may replace it.
    bool CouldNotRead() const { return couldNotRead_; }
    // One entry as read from a file (UTF-8, escaped); false only for an empty key. The first
    // entry of a key wins.
    bool AddString(const std::string& key, const std::string& text);
    // The unescaped text as its own translation; an empty text adds nothing.
    void AddKey(const std::string& text);
    void SetTranslation(const std::wstring& key, std::wstring_view translation);
    // Copies every entry of `source` whose key this map lacks.
    void AddMissingKeys(const CEngine& source);
    // The excluded keys become exactly the keys of this map that `source` lacks.
    void CollectObsoleteKeys(const CEngine& source);
    static void EscapeText(std::wstring& text);
    static void UnescapeText(std::wstring& text);
    // Writes the map (without empty and excluded keys) to the file; true when libxml2 wrote it.
    bool ScriviXML(const std::wstring& path) const;
    // Moves the current file aside to its backup name, then writes the map to it; false, with
    // nothing done, when the file was there but could not be read.
    bool Save() const;

private:
    StringMap strings_;
    std::string folder_;
    std::string language_;
    std::string lastFile_;
    std::list<std::wstring> errors_;
    std::set<std::wstring, Utf16Less> excludedKeys_;
    bool couldNotRead_ = false;
};

// Renames the file to path + "." + UTC time stamp (YYYYMMDD_hhmmss) + ".backup"; a missing file
// gets no backup and an existing backup of the same name is never replaced.
void BackupLanguageFile(const std::wstring& path);
// Backs the file up as BackupLanguageFile does and writes the engine's strings in its place; when
// the write fails the backup takes the file's name again, so the file is as it was.
bool ReplaceLanguageFile(const CEngine& engine, const std::wstring& path);

// Compares the printf placeholders of the key and its translation: the same number of each of
// "%s", "%d", "%u", "%f", "%ld", "%lu", "%lf", "%lld", "%llu", "%llf", "%.0f" and the same order.
SPlaceholderCheck CheckPlaceholders(std::wstring_view key, std::wstring_view translation);

// True when the translation, used as a format in place of the key, reads no argument that the
// key does not read (same kinds, same order; fewer is allowed), is accepted by the formatting
// engine whenever its key is (so no %n) and asks for no absurd field width.
bool IsSafeFormatSubstitute(std::wstring_view key, std::wstring_view translation);

// ---- the process-wide engine ----

CEngine& GetEngine();
const wchar_t* gettext(std::wstring_view text);
bool GettextSetFolderAndLanguage(const std::string& folder, const std::string& language);
bool GettextSetFolder(const std::string& folder);
bool GettextSetLanguage(const std::string& language);
std::string GettextGetFolder();
std::string GettextGetLanguage();
std::string GettextGetFilePath();
void GettextGetErrors(std::list<std::wstring>& out);
