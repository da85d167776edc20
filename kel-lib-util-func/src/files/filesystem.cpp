// What a path names, folders, deletion, moves and free names.
#include "kel-lib-util-func/src/files/filesystem.h"

#include "kel-lib-progress-msgs/src/IGestInfoWIP.h"
#include "kel-lib-util-func/src/files/filesystem-internal.h"
#include "kel-lib-util-func/src/files/path-compare.h"
#include "kel-lib-util-func/src/files/path-helpers.h"
#include "kel-lib-util-func/src/text/string-utils.h"
#include "logging/log.h"

#include <algorithm>
#include <deque>
#include <source_location>

namespace IFileSystem
{
namespace pfs = platform::fs;

namespace
{
// The path less its trailing separators; a path made only of separators is the root.
std::wstring StatPath(const std::wstring& path)
{
    // "/a/b//" gives "/a/b" and "//" gives "/". An empty path would give the root too, so callers
    // must turn it away first.
    size_t n = path.size();
    while (n > 0 && platform::IsPathSeparator(path[n - 1]))
        --n;
    return n == 0 ? std::wstring(L"/") : path.substr(0, n);
}

// Logged as the caller's.
void LogStatError(platform::SysError e, const klog::Site& caller, const wchar_t* notFound, const std::wstring& path)
{
    // A missing path is a normal answer for existence tests and free-name searches, so it is
    // logged at debug level and other failures as errors.
    if (e == platform::SysError::NotFound)
        LogMessage(klog::kUtilFunc, klog::kDebug, caller, notFound, path.c_str());
    else if (e == platform::SysError::Invalid)
        LogMessage(klog::kUtilFunc, klog::kError, caller, L"Invalid parameter to _stat (%s)", path.c_str());
    else
        LogMessage(klog::kUtilFunc, klog::kError, caller, L"Unexpected error in _stat (%s)", path.c_str());
}

// A folder made by a concurrent creator counts as made.
bool MakeOneFolder(const std::wstring& path) { return pfs::MakeFolder(path) || get_file_state(path) == 1; }

// Appends name to a folder text with one '/' between them.
std::wstring Child(const std::wstring& folder, const std::wstring& name)
{
    // Keeps the root from doubling its separator: "/" and "a" give "/a".
    if (!folder.empty() && platform::IsPathSeparator(folder.back()))
        return folder + name;
    return folder + L"/" + name;
}

// Expects a folder text that ends with '/'. Texts under four characters, such as "/a/", are
// refused, and "/temp/" anywhere in the path lifts the check on the endings. So "/data/user/" is
// refused, while "/data/user/x/" and "/temp/user/" are not.
bool IsDangerous(const std::wstring& folder)
{
    if (folder.size() < 4)
        return true;
    std::locale loc;
    if (my_find_xPath(folder, std::wstring(L"/temp/"), loc) != std::wstring::npos)
        return false;
    return my_ends_with_xPath(folder, std::wstring(L"/user/")) || my_ends_with_xPath(folder, std::wstring(L"/TN3/"));
}

void SetOut(std::wstring* out, const std::wstring& value)
{
    if (out)
        *out = value;
}

// Logged at the caller's line.
bool RefuseDangerous(const std::wstring& folder, std::wstring* out,
                     std::source_location where = std::source_location::current())
{
    if (!IsDangerous(folder))
        return false;
    LogMessage(klog::kUtilFunc, klog::kEmergency, {"IFileSystem::RemovePathsWIP", where},
               L"Skipped Remove Paths due the dangerous path: %s", folder.c_str());
    SetOut(out, folder);
    return true;
}

// The parent of a folder text that ends with '/', with its separator.
std::wstring ParentOfFolder(const std::wstring& folder)
{
    // The separator goes first so that the last folder is what gets cut off: "/a/b/" becomes
    // "/a/b" and then "/a/".
    return GetParentFolder(RemoveTrailingSeparator(folder), true);
}

// Removes the content of folder F (ending with '/') and, with removeFolder, F itself. The folder
// is read without following links: a link inside is removed as a link, and a folder that was
// swapped for a link after it was listed cannot be read, so nothing outside the tree is touched.
bool RemoveTree(IGestInfoWIP& progress, bool lowerCase, const std::wstring& F, bool removeFolder, std::wstring* out)
{
    // Runs again for every nested folder, so a subfolder with a refused ending stops the whole
    // removal, not just its own part.
    if (RefuseDangerous(F, out))
        return false;
    std::vector<pfs::FolderEntry> entries;
    if (!pfs::ListFolder(F + L"*.*", entries, true))
    {
        SetOut(out, F);
        return false;
    }
    // These pointers refer into entries, which must stay unchanged until both loops are done.
    std::vector<const pfs::FolderEntry*> files, folders;
    for (const pfs::FolderEntry& e : entries)
        (e.isFolder ? folders : files).push_back(&e);

    // An empty folder opens no progress level. Once a level is open, each way out has to close it
    // with FineLivello, true for success and false for a stop or failure.
    const size_t count = files.size() + folders.size();
    uint32_t level = IGestInfoWIP::kNoLevel;
    if (count > 0)
    {
        bool killed = false;
        level = progress.InizioLivello(killed, static_cast<uint32_t>(count), 1);
        if (killed)
        {
            progress.FineLivello(level, false);
            return false;
        }
    }
    // The step count runs on through both loops: with 3 files and 2 folders, the files take steps
    // 1 to 3 and the folders 4 and 5.
    uint32_t step = 0;
    for (const pfs::FolderEntry* e : files)
    {
        const std::wstring P = F + e->name;
        // Read-only and hidden are cleared so they do not block the deletion. The result is
        // ignored because RemoveFile below decides.
        ChangeAttributes(P, pfs::kAttrReadOnly | pfs::kAttrHidden, true);
        // A false answer is a request to stop: the level is closed and out is not set at this
        // depth.
        if (!progress.EseguitoStepLivello(level, ++step))
        {
            progress.FineLivello(level, false);
            return false;
        }
        if (!pfs::RemoveFile(P))
        {
            progress.FineLivello(level, false);
            SetOut(out, P);
            return false;
        }
    }
    for (const pfs::FolderEntry* e : folders)
    {
        if (!progress.EseguitoStepLivello(level, ++step))
        {
            progress.FineLivello(level, false);
            return false;
        }
        // An empty name would lead back into F itself and recurse without end.
        if (e->name.empty())
            continue;
        // Nested folders always go completely, even when the top folder is kept. The null out
        // hides the exact place of a failure: if "/data/a/b/x" cannot be removed from "/data/",
        // the caller of the top level gets "/data/a".
        if (!RemoveTree(progress, lowerCase, F + e->name + L"/", true, nullptr))
        {
            progress.FineLivello(level, false);
            SetOut(out, F + e->name);
            return false;
        }
    }
    if (count > 0)
        progress.FineLivello(level, true);
    // Set before the folder itself is removed, so a failed RemoveFolder still reports F; only
    // after success does out move up to the parent.
    SetOut(out, F);
    if (removeFolder)
    {
        // The folder goes even when it is the current folder; the current folder never moves.
        if (!pfs::RemoveFolder(F))
            return false;
        SetOut(out, ParentOfFolder(F));
    }
    return true;
}
} // namespace

// Returns 0 for a regular file, 1 for a folder, 2 for an empty path or another kind of item, and 3
// when the query fails for whatever reason.
int32_t get_file_state(const std::wstring& path)
{
    if (path.empty())
        return 2;
    pfs::FileStat st;
    platform::SysError e = pfs::Stat(StatPath(path), st);
    if (e != platform::SysError::None)
    {
        LogStatError(e, "IFileSystem::get_file_state", L"Item not found (%s)", path);
        return 3;
    }
    return st.isFolder ? 1 : st.isRegular ? 0 : 2;
}

bool get_file_stat(const std::wstring& path, SFileStat64& out)
{
    if (path.empty())
        return false;
    platform::SysError e = pfs::Stat(StatPath(path), out);
    if (e != platform::SysError::None)
    {
        LogStatError(e, "IFileSystem::get_file_stat", L"File not found (%s)", path);
        return false;
    }
    return true;
}

bool FileExists(const std::wstring& path) { return get_file_state(path) == 0; }

std::wstring FindFileNoCase(const std::wstring& path)
{
    // An exact match wins, and the folder is read only when there is none.
    if (FileExists(path))
        return path;
    // Finds the position just after the last separator: "/a/B.txt" splits into "/a/" and "B.txt".
    // A bare name leaves the folder empty, and a path that ends with a separator leaves no name
    // and finds nothing.
    size_t cut = path.size();
    while (cut > 0 && !platform::IsPathSeparator(path[cut - 1]))
        --cut;
    const std::wstring folder = path.substr(0, cut);
    const std::wstring name = path.substr(cut);
    if (name.empty())
        return {};
    std::vector<pfs::FolderEntry> entries;
    // Every name of the folder: the file's own name may hold pattern characters.
    if (!pfs::ListFolder(folder + L"*", entries))
        return {};
    for (const pfs::FolderEntry& e : entries)
    {
        // The equal length is needed by the std::equal below, which reads as many characters from
        // the entry as name has.
        if (e.isFolder || e.name.size() != name.size())
            continue;
        // The first entry that matches and is a regular file is returned, spelled as the folder
        // holds it.
        if (std::equal(name.begin(), name.end(), e.name.begin(),
                       [&](wchar_t a, wchar_t b) { return AsciiLower(a) == AsciiLower(b); }) &&
            FileExists(folder + e.name))
            return folder + e.name;
    }
    return {};
}

bool FolderExists(const std::wstring& path) { return get_file_state(path) == 1; }

bool IsUsableDrive(const std::wstring& path) { return pfs::IsRootPath(path); }

uint32_t GetAttributes(const std::wstring& path) { return pfs::GetAttributes(ToBackslashes(path)); }

uint32_t GetAttributesAsIs(const std::wstring& path) { return pfs::GetAttributes(path); }

bool ChangeAttributes(const std::wstring& path, uint32_t mask, bool clear)
{
    const std::wstring p = ToBackslashes(path);
    const uint32_t old = pfs::GetAttributes(p);
    // The failure value is not a set of flags, so it must be caught before the mask is applied.
    if (old == pfs::kInvalidAttributes)
        return false;
    const uint32_t word = clear ? (old & ~mask) : (old | mask);
    if (word == 0)
        return true;
    return pfs::SetAttributes(p, word);
}

std::wstring GetCurrentFolder() { return JoinPath(ToForwardSlashes(pfs::CurrentFolder()), L"", L'/'); }

bool SetCurrentFolder(const std::wstring& path) { return pfs::SetCurrentFolder(path); }

// Works in two passes: climb until an existing folder is found while noting the missing names,
// then create them downwards. Returns 0 when the folders exist at the end, 1 when one could not be
// made, and 2 when the path is empty or has no existing start.
int32_t CreateMissingFolders(const std::wstring& path, bool isFolder)
{
    if (path.empty())
        return 2;
    std::wstring work = path;
    if (isFolder)
    {
        // The length test keeps "/" from becoming empty.
        if (platform::IsPathSeparator(work.back()) && work.size() > 1)
            work.pop_back();
    }
    else if (size_t s = FindLastSeparator(work); s != kPathNotFound)
        work.resize(s == 0 ? 1 : s); // "/name" lies in the root
    std::deque<std::wstring> missing;
    // With only "/a" present, "/a/b/c" notes c and then puts b in front, leaving work at "/a" and
    // missing as b, c.
    while (get_file_state(work) != 1)
    {
        // Ends the climb at a root even if it is not seen as a folder; cutting "/" gives "/"
        // again, so the loop would not stop.
        if (IsUsableDrive(work))
            break;
        const size_t s = FindLastSeparator(work);
        // A relative path with no existing folder in it ends here, before anything has been
        // created.
        if (s == kPathNotFound)
            return 2;
        missing.push_front(work.substr(s + 1));
        work.resize(s == 0 ? 1 : s); // a leading '/' is the root, never dropped
    }
    for (const std::wstring& name : missing)
    {
        // Doubled separators leave empty names, which add no folder.
        if (name.empty())
            continue;
        work = Child(work, name);
        // Folders made before a failure are left in place.
        if (!MakeOneFolder(work))
            return 1;
    }
    return 0;
}

// Uses the same result codes as CreateMissingFolders, but builds the path from its split
// components, which are stored last first.
int32_t CreateFoldersOfPath(const std::wstring& path, bool includeLast)
{
    if (path.empty())
        return 2;
    std::vector<std::wstring> components;
    SplitPathComponents(path, components, includeLast);
    if (components.empty())
        return 2;
    // Saves the component walk when the wanted folders are already there.
    if (FolderExists(GetParentFolder(path, true)) && (!includeLast || FolderExists(path)))
        return 0;
    // A path that starts at the root creates its first folder too; otherwise the first component
    // is a drive or a folder that must exist.
    const bool rooted = platform::IsPathSeparator(path.front());
    std::wstring work = rooted ? std::wstring(L"/") : components.back() + L"/";
    // Counts down because the first folder has the highest index. With three components a rooted
    // path creates 2, 1, 0; otherwise component 2 is the starting text and only 1 and 0 are
    // created.
    for (size_t i = components.size() - (rooted ? 0 : 1); i-- > 0;)
    {
        work = JoinPath(work, components[i], L'/');
        if (!FolderExists(work) && !MakeOneFolder(work))
            return 1;
    }
    return 0;
}

bool DeleteFilePath(const std::wstring& path) { return pfs::RemoveFile(path); }

bool RemoveFile(const std::wstring& path) { return pfs::RemoveFile(path); }

// Only regular files are renamed. No separate test of newPath is made: that is left to the move
// itself, so no gap opens between test and move.
bool RenameIfFree(const std::wstring& oldPath, const std::wstring& newPath)
{
    if (get_file_state(oldPath) != 0)
        return false;
    return pfs::MoveNoReplace(oldPath, newPath);
}

bool DeleteToRecycleBin(const std::wstring&, bool) { return false; }

bool RecyclePath(const std::wstring& path) { return DeleteToRecycleBin(path, false); }

bool RecyclePathSilently(const std::wstring& path) { return DeleteToRecycleBin(path, true); }

namespace
{
// On return paths holds just the ones that were not recycled, in their old order. True means none
// are left, which includes an empty list.
bool Recycle(std::vector<std::wstring>& paths, bool silent)
{
    bool all = true;
    std::vector<std::wstring> left;
    for (std::wstring& p : paths)
        if (!DeleteToRecycleBin(p, silent))
        {
            all = false;
            left.push_back(std::move(p));
        }
    paths.swap(left);
    return all;
}
} // namespace

bool RecyclePaths(std::vector<std::wstring>& paths) { return Recycle(paths, false); }

bool RecyclePathsSilently(std::vector<std::wstring>& paths) { return Recycle(paths, true); }

// Sorts the path by kind: nothing there, a link, a single file or a folder tree. outPath may be
// null; on success it names what remains above the removed item, and on a failed deletion the item
// that could not be removed.
bool RemovePathsWIP(IGestInfoWIP& progress, bool lowerCase, const std::wstring& path, bool removeFolder,
                    std::wstring* outPath)
{
    if (path.empty())
    {
        SetOut(outPath, std::wstring());
        return false;
    }
    const int32_t state = get_file_state(path);
    // Nothing to remove counts as success, and outPath is not touched.
    if (state == 3)
        return true;
    if (state == 2)
        return false;
    // Must come before the file and folder cases, which would otherwise treat the link as the item
    // it points to.
    if (pfs::IsSymbolicLink(path))
    {
        // A link is removed as a link; what it points to is outside the tree.
        const std::wstring parent = GetParentFolder(StatPath(path), true);
        // Emptying a folder through a link would touch content outside the tree, so it is refused.
        if (state == 1 && !removeFolder)
            return false;
        // The trailing separator has to go, since "/a/link/" names the target folder and "/a/link"
        // the link.
        if (!pfs::RemoveFile(StatPath(path)))
        {
            SetOut(outPath, path);
            return false;
        }
        SetOut(outPath, parent);
        return true;
    }
    if (state == 0)
    {
        // A file path removes that file, not the content of the folder that holds it.
        const std::wstring folder = JoinPath(GetParentFolder(path, false), L"", L'/');
        // The folder that holds the file is checked, so "/data/user/a.txt" is refused because of
        // "/data/user/".
        if (RefuseDangerous(folder, outPath))
            return false;
        bool killed = false;
        // A single file is one level with one step, so progress looks the same as for a tree.
        const uint32_t level = progress.InizioLivello(killed, 1, 1);
        if (killed)
        {
            progress.FineLivello(level, false);
            return false;
        }
        ChangeAttributes(path, pfs::kAttrReadOnly | pfs::kAttrHidden, true);
        if (!progress.EseguitoStepLivello(level, 1))
        {
            progress.FineLivello(level, false);
            return false;
        }
        if (!pfs::RemoveFile(path))
        {
            progress.FineLivello(level, false);
            SetOut(outPath, path);
            return false;
        }
        progress.FineLivello(level, true);
        SetOut(outPath, folder);
        return true;
    }
    // Joining an empty name supplies the final '/' that RemoveTree relies on when it appends
    // names.
    return RemoveTree(progress, lowerCase, JoinPath(path, L"", L'/'), removeFolder, outPath);
}

// The shared null progress object lets the same removal code run without a display.
bool RemovePaths(bool lowerCase, const std::wstring& path, bool removeFolder, std::wstring* outPath)
{
    return RemovePathsWIP(CNullGestInfoWIP::GetInstance(), lowerCase, path, removeFolder, outPath);
}

// The whole list is gathered before the first deletion, so the walk is not disturbed. An empty
// mask or "*" selects every file of the tree. A failed deletion does not stop the rest, and no
// match gives true.
bool DeleteFilesByExtension(const std::wstring& folder, const std::wstring& mask)
{
    bool all = true;
    for (const std::wstring& p : detail::FilesEndingWith(folder, mask))
        if (!DeleteFilePath(p))
            all = false;
    return all;
}

bool DeleteFilesLike(const std::wstring& path)
{
    // The files of the path's folder whose names match name*.ext* (or the path's own name when
    // it already holds both wildcards), matched as a listing pattern in that folder alone.
    std::wstring folder, name, ext;
    SplitPath(path, &folder, &name, &ext);
    std::wstring pattern;
    const std::wstring fileName = GetFileName(path);
    // Both wildcards must be present for the name to serve as the pattern; otherwise "a.txt"
    // becomes "a*.txt*" and a name without extension, "a", becomes "a*".
    if (fileName.find(L'?') != std::wstring::npos && fileName.find(L'*') != std::wstring::npos)
        pattern = fileName;
    else
        pattern = name + L"*" + (ext.empty() ? std::wstring() : L"." + ext + L"*");
    std::vector<std::wstring> names;
    ListFiles(folder, names, pattern);
    bool all = true;
    // The folder part keeps its separator, so names are appended directly. Deletion goes on after
    // a failure, which only turns the result false.
    for (const std::wstring& n : names)
        if (!DeleteFilePath(folder + n))
            all = false;
    return all;
}

// Base comes in without extension and goes out as the full free name. If "/d/a.txt" and
// "/d/a1.txt" exist, "/d/a" becomes "/d/a2.txt". The number is always added to the original base,
// so digits do not pile up. The name is only tested, not reserved.
void MakeFreeFileName(std::wstring& base, const std::wstring& extension)
{
    std::wstring candidate = base + L"." + extension;
    for (uint64_t n = 1; get_file_state(candidate) == 0; ++n)
        candidate = base + std::to_wstring(n) + L"." + extension;
    base = std::move(candidate);
}

// Only the name and extension of path are used; folder must end with its separator.
std::wstring GetFreeFileName(const std::wstring& folder, const std::wstring& path)
{
    std::wstring name, ext;
    SplitPath(path, nullptr, &name, &ext);
    std::wstring base = folder + name;
    MakeFreeFileName(base, ext);
    return base;
}

// Pass the folder without a trailing separator, as the number is appended to the text: if "/d/new"
// exists, the result is "/d/new1/", with the separator added only after the search.
void MakeFreeFolderName(std::wstring& folder)
{
    std::wstring candidate = folder;
    for (uint64_t n = 1; get_file_state(candidate) == 1; ++n)
        candidate = folder + std::to_wstring(n);
    folder = candidate + L"/";
}
} // namespace IFileSystem
