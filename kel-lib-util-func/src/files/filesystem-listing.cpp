// Folder listings and file information.
#include "kel-lib-util-func/src/files/filesystem.h"

#include "kel-lib-util-func/src/files/filesystem-internal.h"
#include "kel-lib-util-func/src/files/path-helpers.h"
#include "kel-lib-util-func/src/text/calendar-time.h"

#include <cstring>
#include <cwchar>

namespace IFileSystem
{
using detail::Lower;
using platform::fs::FolderEntry;

namespace
{
// Turns the folder entries of the platform layer into lists of names, paths or SFileInfo records,
// and reads the size and time of single files. The pattern listings read one folder, with the
// pattern appended straight to the folder text. The extension listings normalise a mask first and
// then share one recursive walk, which hands each matching file to a callback that stores it.
// Folder texts must end with a separator, because names and patterns are joined to them as they
// are. Results are added to the caller's container without clearing it, which lets the variants
// for several patterns or masks repeat the single one over the same output.
std::vector<FolderEntry> Entries(const std::wstring& searchText)
{
    std::vector<FolderEntry> entries;
    platform::fs::ListFolder(searchText, entries);
    return entries;
}

// The nine fields in their order, for the byte-wise comparisons of the records.
void Pack(const std::tm& t, int32_t (&out)[9])
{
    out[0] = t.tm_sec;
    out[1] = t.tm_min;
    out[2] = t.tm_hour;
    out[3] = t.tm_mday;
    out[4] = t.tm_mon;
    out[5] = t.tm_year;
    out[6] = t.tm_wday;
    out[7] = t.tm_yday;
    out[8] = t.tm_isdst;
}

// Works on packed copies because std::tm may hold padding or extra fields that would spoil memcmp.
// The sign gives a consistent order for sorting, not a chronological one: the seconds come first,
// so 09:00:30 sorts after 10:00:05.
int CompareTimes(const std::tm& a, const std::tm& b)
{
    int32_t x[9], y[9];
    Pack(a, x);
    Pack(b, y);
    return std::memcmp(x, y, sizeof x);
}

SFileInfo Info(std::wstring name, uint64_t size, uint64_t fileTime)
{
    SFileInfo r;
    r.name = std::move(name);
    r.size = size;
    FileTimeToTmUtc(fileTime, r.lastWrite);
    return r;
}

// Walks the tree below folder; calls found(path as listed, entry) for every file whose path
// (lower-cased with the flag) ends with the normalised mask. Links to folders are not followed,
// so a link cycle cannot make the walk endless.
template <class Found>
void Walk(bool lowerCase, const std::wstring& folder, const std::wstring& mask, const Found& found)
{
    // The folder needs its trailing separator here; the recursion adds "/" for each level, so
    // "/data/" and "a" give "/data/a/".
    for (const FolderEntry& e : Entries(folder + L"*.*"))
    {
        std::wstring path = folder + e.name;
        if (e.isFolder)
        {
            if (!e.isLink)
                Walk(lowerCase, path + L"/", mask, found);
            // A folder never reaches the mask test, so one named "x.txt" is entered but not
            // reported.
            continue;
        }
        // The mask is not lowered here, so a caller that sets the flag must pass it in lower case.
        // "/data/A.TXT" is then compared as "/data/a.txt" and matches ".txt".
        std::wstring compared = lowerCase ? Lower(path) : path;
        // An empty mask, which "*" normalises to, accepts every file.
        if (mask.empty() || detail::EndsWith(compared, mask))
            found(path, compared, e);
    }
}
} // namespace

bool operator==(const SFileInfo& a, const SFileInfo& b)
{
    return std::wcscmp(a.name.c_str(), b.name.c_str()) == 0 && a.size == b.size &&
           CompareTimes(a.lastWrite, b.lastWrite) == 0;
}

bool operator!=(const SFileInfo& a, const SFileInfo& b) { return !(a == b); }

// Name decides first, then size, then the packed time, so records with the same name still have a
// fixed order.
bool operator<(const SFileInfo& a, const SFileInfo& b)
{
    if (int c = a.name.compare(b.name); c != 0)
        return c < 0;
    if (a.size != b.size)
        return a.size < b.size;
    return CompareTimes(a.lastWrite, b.lastWrite) < 0;
}

void ListFiles(const std::wstring& folder, std::vector<std::wstring>& out, const std::wstring& pattern)
{
    for (FolderEntry& e : Entries(folder + pattern))
        if (!e.isFolder)
            out.push_back(std::move(e.name));
}

// A file that matches two of the patterns is added twice.
void ListFilesForPatterns(const std::wstring& folder, std::vector<std::wstring>& out,
                          const std::vector<std::wstring>& patterns)
{
    // No patterns means all that "*.*" lists; the loop below then has nothing to do.
    if (patterns.empty())
        ListFiles(folder, out, L"*.*");
    for (const std::wstring& p : patterns)
        ListFiles(folder, out, p);
}

// The set orders the names and drops those it already holds, also from earlier calls.
void ListFilesSorted(const std::wstring& folder, std::set<std::wstring>& out, const std::wstring& pattern)
{
    for (FolderEntry& e : Entries(folder + pattern))
        if (!e.isFolder)
            out.insert(std::move(e.name));
}

void ListSubfolders(bool lowerCase, const std::wstring& folder, std::vector<std::wstring>& out,
                    const std::wstring& pattern)
{
    for (FolderEntry& e : Entries(folder + pattern))
        if (e.isFolder)
            out.push_back(lowerCase ? Lower(std::move(e.name)) : std::move(e.name));
}

// An empty pattern list adds nothing here, unlike in ListFilesForPatterns.
void ListSubfoldersForPatterns(bool lowerCase, const std::wstring& folder, std::vector<std::wstring>& out,
                               const std::vector<std::wstring>& patterns)
{
    for (const std::wstring& p : patterns)
        ListSubfolders(lowerCase, folder, out, p);
}

void ListFilesWithInfo(bool lowerCase, const std::wstring& folder, std::vector<SFileInfo>& out,
                       const std::wstring& pattern)
{
    for (FolderEntry& e : Entries(folder + pattern))
    {
        if (e.isFolder)
            continue;
        // Size and time come from the opened file, not from the folder entry; a file that cannot
        // be opened or queried is left out silently. The open must come before the name is lowered
        // and moved away below.
        platform::fs::File f;
        uint64_t size, time;
        if (!f.Open(folder + e.name, platform::fs::File::Mode::Read) || !f.Info(size, time))
            continue;
        out.push_back(Info(lowerCase ? Lower(std::move(e.name)) : std::move(e.name), size, time));
    }
}

void ListFilesWithInfoForPatterns(bool lowerCase, const std::wstring& folder, std::vector<SFileInfo>& out,
                                  const std::vector<std::wstring>& patterns)
{
    for (const std::wstring& p : patterns)
        ListFilesWithInfo(lowerCase, folder, out, p);
}

// Stores whole paths, not bare names, and in lower case when the flag is set.
void ListFilesByExtension(bool lowerCase, const std::wstring& folder, std::vector<std::wstring>& out, std::wstring mask)
{
    mask = detail::NormalizeMask(std::move(mask));
    if (lowerCase)
        mask = Lower(std::move(mask));
    Walk(lowerCase, folder, mask,
         [&out](const std::wstring&, const std::wstring& compared, const FolderEntry&) { out.push_back(compared); });
}

void ListFilesByExtensions(bool lowerCase, const std::wstring& folder, std::vector<std::wstring>& out,
                           const std::vector<std::wstring>& masks)
{
    for (const std::wstring& m : masks)
        ListFilesByExtension(lowerCase, folder, out, m);
}

// Takes size and time from the folder entry without opening the file, so unreadable files are
// listed too. The name field of each record holds the whole path.
void ListFilesWithInfoByExtension(bool lowerCase, const std::wstring& folder, std::vector<SFileInfo>& out,
                                  std::wstring mask)
{
    mask = detail::NormalizeMask(std::move(mask));
    if (lowerCase)
        mask = Lower(std::move(mask));
    Walk(lowerCase, folder, mask, [&out](const std::wstring&, const std::wstring& compared, const FolderEntry& e) {
        out.push_back(Info(compared, e.size, e.lastWriteTime));
    });
}

void ListFilesWithInfoByExtensions(bool lowerCase, const std::wstring& folder, std::vector<SFileInfo>& out,
                                   const std::vector<std::wstring>& masks)
{
    for (const std::wstring& m : masks)
        ListFilesWithInfoByExtension(lowerCase, folder, out, m);
}

bool GetFileInfo(std::wstring path, SFileInfo& out)
{
    platform::fs::File f;
    uint64_t size, time;
    if (!f.Open(path, platform::fs::File::Mode::Read) || !f.Info(size, time))
        return false;
    const size_t s = FindLastSeparator(path);
    // A bare name without a separator fails even when the file could be opened; out is written
    // only on success.
    if (s == kPathNotFound)
        return false;
    // For "/a/b.txt" the last separator is at 2, so the record's name is "b.txt".
    out = Info(path.substr(s + 1), size, time);
    return true;
}

// Returns 0 on success and -1 when the path cannot be queried, with out left as it was.
int32_t GetLastWriteTime(const std::wstring& path, std::tm& out)
{
    platform::fs::FileStat st;
    if (platform::fs::Stat(path, st) != platform::SysError::None)
        return -1;
    FileTimeToTmUtc(platform::fs::ToFileTime(st.modificationTime, 0), out);
    return 0;
}

uint64_t GetFreeDiskSpace(const std::wstring& path) { return platform::fs::FreeSpace(path); }

namespace detail
{
// Every file of the tree whose path, compared without case, ends with the mask; real paths.
std::vector<std::wstring> FilesEndingWith(const std::wstring& folder, const std::wstring& mask)
{
    std::vector<std::wstring> paths;
    // Mask and path are both lowered for the test, but the callback keeps the path as listed, so
    // callers can open or delete the file where names differ by case.
    Walk(true, folder, Lower(NormalizeMask(mask)),
         [&paths](const std::wstring& path, const std::wstring&, const FolderEntry&) { paths.push_back(path); });
    return paths;
}
} // namespace detail
} // namespace IFileSystem
