/*
 * Compares the files listed under watched folders with those the caller says it knows, and sorts
 * them into new, missing and unchanged. Extensions, folders and known files have to be set before
 * a scan; the getters then show the results until the next scan clears them. ScanAll and ScanPath
 * both go through Scan, which only appends, so clearing is left to them. With no extension added
 * nothing is listed, and the known files of a scanned folder come out as missing.
 */
#include "kel-lib-utils/src/app-utils/path-monitoring.h"

#include "kel-lib-util-func/src/files/filesystem.h"

#include <algorithm>

namespace
{
// A text shorter than the prefix compares unequal, and a text is a prefix of itself.
bool StartsWith(const std::wstring& text, const std::wstring& prefix)
{
    return text.compare(0, prefix.size(), prefix) == 0;
}

// Sorted, each path once: two forms of one extension ("txt" and ".txt") find the same files, and
// the caller may know a file under two folders; a second copy must not come out as new or missing.
void SortUnique(std::vector<std::wstring>& paths)
{
    std::sort(paths.begin(), paths.end(), Utf16Less());
    paths.erase(std::unique(paths.begin(), paths.end()), paths.end());
}
} // namespace

std::unique_ptr<IPathMonitoring> IPathMonitoring::createMe(bool createFolders)
{
    return std::make_unique<CPathMonitoring>(createFolders);
}

void CPathMonitoring::AddExtension(const std::wstring& extension)
{
    if (std::find(extensions_.begin(), extensions_.end(), extension) == extensions_.end())
        extensions_.push_back(extension);
}

bool CPathMonitoring::AddPath(const std::wstring& folder, std::vector<std::wstring>& inside, bool& added)
{
    added = false;
    // The folder is compared and stored as given, so it must arrive lower-cased: RemovePath looks
    // only for the lower-cased form.
    if (watched_.count(folder) != 0)
        return true;
    bool covered = false;
    for (const std::wstring& w : watched_)
    {
        if (StartsWith(w, folder))
            inside.push_back(w);
        // A plain text test: it matches folders only because folder texts end with a separator.
        else if (StartsWith(folder, w))
            covered = true;
    }
    if (covered)
        return true;
    if (!IFileSystem::FolderExists(folder))
    {
        // The return value is true here as well, so only `added` tells the caller that the folder
        // is not being watched.
        if (!createFolders_)
            return true;
        if (IFileSystem::CreateFoldersOfPath(folder, true) != 0)
            return false;
    }
    watched_.insert(folder);
    added = true;
    return true;
}

void CPathMonitoring::RemovePath(const std::wstring& folder)
{
    std::wstring lower = folder;
    ToLowerWString(lower);
    watched_.erase(lower);
}

void CPathMonitoring::ClearResults()
{
    newFiles_.clear();
    missingFiles_.clear();
    unchangedFiles_.clear();
}

bool CPathMonitoring::ScanAll()
{
    ClearResults();
    bool ok = true;
    // Scan stands before && so that it runs for each folder even after an earlier one has failed.
    for (const std::wstring& folder : watched_)
        ok = Scan(folder) && ok;
    return ok;
}

bool CPathMonitoring::ScanPath(const std::wstring& folder, const std::vector<std::wstring>& files)
{
    if (watched_.count(folder) == 0)
        return false;
    ClearResults();
    // The other folders' known files are dropped too; call SetKnownFiles again before a ScanAll
    // that should compare against them.
    knownFiles_.clear();
    knownFiles_.emplace(folder, files);
    return Scan(folder);
}

void CPathMonitoring::GetPaths(std::vector<std::wstring>& folders) const
{
    folders.assign(watched_.begin(), watched_.end());
}

bool CPathMonitoring::Scan(const std::wstring& folder)
{
    if (watched_.count(folder) == 0)
        return false;
    std::vector<std::wstring> found;
    for (const std::wstring& extension : extensions_)
        IFileSystem::ListFilesByExtension(true, folder, found, extension);
    std::vector<std::wstring> known;
    // Files recorded under a subfolder count as known for this folder; those recorded under a
    // parent folder do not.
    for (const auto& [key, files] : knownFiles_)
        if (StartsWith(key, folder))
            known.insert(known.end(), files.begin(), files.end());

    if (known.empty())
    {
        // Everything is new, in listing order, each file once.
        PathSet seen;
        // The set keeps its own copy of the path, so the original can still be moved into the
        // results.
        for (std::wstring& path : found)
            if (seen.insert(path).second)
                newFiles_.push_back(std::move(path));
        return true;
    }
    SortUnique(found);
    SortUnique(known);
    const Utf16Less less;
    auto f = found.begin();
    auto k = known.begin();
    // Walks both sorted lists in step, the smaller front element being the one the other list
    // lacks. Found a, c against known b, c gives a new, b missing and c unchanged. Both lists must
    // be sorted by the same Utf16Less used here.
    while (f != found.end() && k != known.end())
    {
        if (less(*f, *k))
            newFiles_.push_back(*f++);
        else if (less(*k, *f))
            missingFiles_.push_back(*k++);
        else
        {
            unchangedFiles_.insert(*f);
            ++f;
            ++k;
        }
    }
    // At most one list has anything left: remaining found files are new, remaining known ones
    // missing.
    newFiles_.insert(newFiles_.end(), f, found.end());
    missingFiles_.insert(missingFiles_.end(), k, known.end());
    return true;
}
