/*
 * Keeps language files in step with the source code. A scan cuts string literals out of source
 * lines and gathers them in the manager's engine, so ScanSources has to run before
 * UpdateLanguageFiles, which merges that collection into each XML file through a temporary engine.
 * The editor works apart from this on a single file: Open loads it, accepted translations set a
 * modified flag, and Save writes only when that flag is set.
 */
#include "kel-lib-gettext-2/src/lang-file-tools.h"

#include "kel-lib-util-func/src/files/filesystem.h"
#include "kel-lib-util-func/src/text/text-conversion.h"

namespace
{
// Besides empty texts, this drops a stretch that ran past its own literal: if the first closing
// text on the line belongs to a later call, the stretch contains that call's _KEL_T.
bool Unwanted(const std::string& text)
{
    return text.empty() || text.find("/*") != std::string::npos || text.find("*/") != std::string::npos ||
           text.find("_KEL_T") != std::string::npos;
}

bool ScanFile(const std::wstring& path, const std::vector<SSourcePattern>& patterns, CEngine& into)
{
    std::vector<std::string> lines;
    if (!IFileSystem::LeggiFileAsTextLines(path, lines))
        return false;
    for (const std::string& line : lines)
        ScanSourceLine(line, patterns, into);
    return true;
}

// The files of the tree with the extension exactly as written (the listing ignores case).
void ListByExtension(const std::wstring& folder, const std::wstring& extension, std::vector<std::wstring>& out)
{
    std::vector<std::wstring> found;
    IFileSystem::ListFilesByExtension(false, folder, found, extension);
    // The dot is part of the comparison, so for "c" the tail is ".c" and "a.C" or "abc" is
    // dropped. The size test keeps the subtraction from wrapping on short paths.
    const std::wstring tail = L"." + extension;
    for (std::wstring& path : found)
        if (path.size() >= tail.size() && path.compare(path.size() - tail.size(), tail.size(), tail) == 0)
            out.push_back(std::move(path));
}

std::string Narrow(std::wstring_view text) { return WStringToUtf8(std::wstring(text)); }
} // namespace

// The two starts cannot match at the same place, since "_noop" separates "gettext" from the
// parenthesis, so no call is collected through both.
const std::vector<SSourcePattern> kMarkedPatterns = {
    {"gettext(_KEL_T(\"", "\"))"},
    {"gettext_noop(_KEL_T(\"", "\"))"},
};
const std::vector<SSourcePattern> kNoopPatterns = {
    {"gettext_noop(\"", "\")"},
};

void ScanSourceLine(const std::string& line, const std::vector<SSourcePattern>& patterns, CEngine& into)
{
    const size_t comment = line.size() < 2 ? std::string::npos : line.find("//");
    for (const SSourcePattern& p : patterns)
    {
        const std::string start = p.start, end = p.end;
        size_t at = line.find(start);
        // Only the first occurrence is compared with the comment: once it lies before it, later
        // occurrences on the line are taken too.
        if (at == std::string::npos || (comment != std::string::npos && at >= comment))
            continue;
        // Example: in f(gettext(_KEL_T("Hi"))); the start is found at 2 and is 16 long, so the
        // text runs from 18 to 20 and the search resumes at 23, behind the closing text.
        while (at != std::string::npos)
        {
            const size_t from = at + start.size();
            const size_t stop = line.find(end, from);
            // A literal not closed on this line ends the search for this pattern only; the next
            // pattern is still tried.
            if (stop == std::string::npos)
                break;
            const std::string text = line.substr(from, stop - from);
            if (!Unwanted(text))
                into.AddKey(text);
            at = line.find(start, stop + end.size());
        }
    }
}

bool ScanSourceFileForMarkedTexts(const std::wstring& path, CEngine& into)
{
    return ScanFile(path, kMarkedPatterns, into);
}

bool ScanSourceFileForNoopTexts(const std::wstring& path, CEngine& into) { return ScanFile(path, kNoopPatterns, into); }

bool UpdateLanguageFile(const CEngine& collected, const std::wstring& path)
{
    // A missing file or one that does not parse counts as empty, the backup keeping what it held;
    // one that cannot be read now is left as it is.
    CEngine file;
    // The result is ignored because any message makes it false; only CouldNotRead decides whether
    // the file may be replaced.
    file.LeggiXML(WStringToUtf8(path));
    if (file.CouldNotRead())
        return false;
    file.AddMissingKeys(collected);
    // With A and B in the file and B and C collected, the map now holds A, B and C, and A becomes
    // excluded. B and C are written, B with the translation it had.
    file.CollectObsoleteKeys(collected);
    return ReplaceLanguageFile(file, path);
}

std::unique_ptr<IXmlLangFileEditor> IXmlLangFileEditor::createMe() { return std::make_unique<CXmlLangFileEditor>(); }

void CXmlLangFileEditor::Open(std::wstring_view folder, std::wstring_view language)
{
    engine_.SetFolderAndLanguage(Narrow(folder), Narrow(language));
}

SPlaceholderCheck CXmlLangFileEditor::SetTranslation(std::wstring_view key, std::wstring_view translation)
{
    SPlaceholderCheck check = CheckPlaceholders(key, translation);
    if (check.ok)
    {
        // A rejected translation reaches neither the map nor the flag, so the caller only gets the
        // message.
        engine_.SetTranslation(std::wstring(key), translation);
        modified_ = true;
    }
    return check;
}

bool CXmlLangFileEditor::Save()
{
    if (!modified_)
        return true;
    // On failure the flag stays set, so a later call tries again.
    if (!engine_.Save())
        return false;
    modified_ = false;
    return true;
}

void CXmlLangFileEditor::GetFilesWithBackup(std::wstring_view folder, std::set<std::wstring>& out) const
{
    std::set<std::wstring> files, backups;
    IFileSystem::ListFilesSorted(std::wstring(folder), files, L"*.xml");
    IFileSystem::ListFilesSorted(std::wstring(folder), backups, L"*.backup");
    // A backup's name starts with the full name of its file, so a prefix comparison pairs them;
    // one match is enough.
    for (const std::wstring& file : files)
        for (const std::wstring& backup : backups)
            if (backup.compare(0, file.size(), file) == 0)
            {
                out.insert(file);
                break;
            }
}

void CXmlLangFileEditor::GetBackupFiles(std::wstring_view folder, std::set<std::wstring>& out) const
{
    IFileSystem::ListFilesSorted(std::wstring(folder), out, L"*.backup");
}

std::unique_ptr<IXmlLangFilesManager> IXmlLangFilesManager::createMe(ILangScanObserver* observer)
{
    return std::make_unique<CXmlLangFilesManager>(observer);
}

bool CXmlLangFilesManager::ScanSources(const std::wstring& folder)
{
    const std::wstring base = folder + L"/";
    bool ok = true;
    // Headers are listed in both passes, as they may hold either form, and are therefore notified
    // twice. An unreadable file makes the result false but does not stop the scan.
    const struct
    {
        const wchar_t* first;
        bool (*scan)(const std::wstring&, CEngine&);
    } passes[] = {{L"cpp", ScanSourceFileForMarkedTexts}, {L"c", ScanSourceFileForNoopTexts}};
    for (const auto& pass : passes)
    {
        std::vector<std::wstring> paths;
        ListByExtension(base, pass.first, paths);
        ListByExtension(base, L"h", paths);
        for (const std::wstring& path : paths)
        {
            Notify(path);
            if (!pass.scan(path, engine_))
                ok = false;
        }
    }
    return ok;
}

bool CXmlLangFilesManager::UpdateLanguageFiles(const std::wstring& folder)
{
    std::vector<std::wstring> names;
    IFileSystem::ListFiles(folder + L"/", names, L"*.xml");
    if (names.empty())
        return UpdateLanguageFile(engine_, folder + L"/" + L"Kel-default.xml");
    bool ok = true;
    for (const std::wstring& name : names)
    {
        const std::wstring path = folder + L"/" + name;
        Notify(path);
        // The update stands left of && so that it still runs for the remaining files after one has
        // failed.
        ok = UpdateLanguageFile(engine_, path) && ok;
    }
    return ok;
}
