/*
 * Reads zip archives through minizip: lists names, looks entries up and unpacks one entry or all
 * of them. Each extraction road ends in ExtractCurrentEntryTo, which works on the entry the handle
 * stands on, so the position inside the unzFile is the state that the calls share. Callers move it
 * first, by locating a name, going to the first entry or stepping to the next. An entry's name is
 * split and checked by SafeComponents before a path is built from it, and the data goes through a
 * FileReplacement that is committed only after the last byte.
 */
#include "kel-lib-zip2/src/zip-archive/zip-archive.h"
#include "kel-lib-zip2/src/zip-archive/zip-internal.h"

#include "platform/fs.h"
#include "platform/path-separators.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

#include <minizip/unzip.h>

using zip_internal::JoinPath;

namespace
{
// Large pieces keep the calls per byte few; small entries get a buffer of their own size.
constexpr uint64_t kTransferBufferSize = uint64_t(256) << 10;

std::wstring Wide(const std::string& path) { return platform::fs::FromSystemPath(path); }

bool IsEmpty(const char* text) { return text == nullptr || *text == '\0'; }

// The whole name: minizip reports its length first.
int CurrentEntry(unzFile archive, unz_file_info64& info, std::string& name)
{
    int code = unzGetCurrentFileInfo64(archive, &info, nullptr, 0, nullptr, 0, nullptr, 0);
    if (code != UNZ_OK)
        return code;
    // The buffer has exactly the length of the name. minizip adds a terminator only where the
    // buffer is larger, so the string ends up with the name and nothing more.
    name.assign(info.size_filename, '\0');
    if (info.size_filename == 0)
        return UNZ_OK;
    code =
        unzGetCurrentFileInfo64(archive, &info, name.data(), static_cast<uLong>(name.size()), nullptr, 0, nullptr, 0);
    return code;
}

// The components of an entry name below the destination, '\' read as '/', "." dropped and ".."
// taking back the one before it. False for a name that is absolute or climbs above its start.
bool SafeComponents(const std::string& name, std::vector<std::string>& parts)
{
    // On false the list may hold components gathered before the bad one, so a caller must look at
    // the result first.
    parts.clear();
    // A copy is changed, and the caller's name keeps its backslashes.
    std::string n = name;
    for (char& c : n)
        if (c == '\\')
            c = '/';
    // Tested after the replacement, so that a leading backslash is refused as well.
    if (!n.empty() && n.front() == '/')
        return false;
    // Example: "a/./b\..\c" becomes "a/./b/../c"; a is pushed, "." dropped, b pushed and taken
    // back, c pushed, which leaves {a, c}.
    size_t start = 0;
    // The bound includes n.size(): a name ending in '/' gives one last empty part, which is
    // skipped, and after the last part start is size + 1, which ends the loop.
    while (start <= n.size())
    {
        size_t end = n.find('/', start);
        if (end == std::string::npos)
            end = n.size();
        const std::string part = n.substr(start, end - start);
        start = end + 1;
        if (part.empty() || part == ".")
            continue;
        if (part == "..")
        {
            // ".." may only cancel what is already in the list: "a/../b" gives b, while
            // "a/../../b" fails at its second "..".
            if (parts.empty())
                return false;
            parts.pop_back();
            continue;
        }
        // A drive, or a path relative to a drive's own current folder ("C:name").
        if (parts.empty() && part.size() >= 2 && part[1] == ':')
            return false;
        parts.push_back(part);
    }
    return true;
}

// Makes the folders of parts[0, count) below the destination; what exists stays.
void MakeFolders(const std::string& destination, const std::vector<std::string>& parts, size_t count)
{
    // For {a, b, c} the folders a, a/b and a/b/c are made in this order, so a parent is there
    // before its child. The result of MakeFolder is not looked at; for a file entry a failure
    // shows when the target is begun again.
    std::string path;
    for (size_t i = 0; i < count; ++i)
    {
        path = path.empty() ? parts[i] : path + "/" + parts[i];
        platform::fs::MakeFolder(Wide(JoinPath(destination, path)));
    }
}
} // namespace

// Extracts the entry the archive stands on and leaves the position there. The result is 0, a
// minizip code or a kZip code. overwrite is a reference but is only read: 0 keeps a file that
// exists, other values replace it.
int zip_internal::ExtractCurrentEntryTo(void* archive, const std::string& destination, int withoutFolders,
                                        int& overwrite, const char* password, std::string& nameOut)
{
    if (archive == nullptr)
        return kZipBadArgument;
    unz_file_info64 info{};
    std::string name;
    int code = CurrentEntry(archive, info, name);
    if (code != UNZ_OK)
        return code;
    // Set before the checks that follow, so the caller learns the name of an entry that is refused
    // or fails later.
    nameOut = name;
    std::vector<std::string> parts;
    if (!SafeComponents(name, parts))
        return kZipBadArgument; // would be written outside the destination
    // A name ending in a separator stands for a folder. A name such as "a/.." has no components
    // left and takes the same way, since parts.back() below needs at least one.
    const bool folderEntry = name.empty() || platform::IsPathSeparator(name.back());
    if (folderEntry || parts.empty())
    {
        // Without folders such an entry creates nothing and still counts as success, so a walk
        // over all entries goes on.
        if (!withoutFolders)
            MakeFolders(destination, parts, parts.size());
        return 0;
    }
    // Folder entries have returned by now, so a password stops the call only at a file entry. An
    // empty password that is not null counts as given.
    if (password != nullptr)
        return kZipBadArgument; // this reader has no decryption
    code = unzOpenCurrentFilePassword(archive, nullptr);
    if (code != UNZ_OK)
    {
        unzCloseCurrentFile(archive);
        return code;
    }
    std::string relative;
    // "docs/img/a.png" becomes "a.png" here and keeps its folders otherwise. Entries from
    // different folders can thus share a target: with overwrite 0 the first one stays, otherwise
    // the last one wins.
    if (withoutFolders)
        relative = parts.back();
    else
        for (const auto& p : parts)
            relative = relative.empty() ? p : relative + "/" + p;
    const std::wstring target = Wide(JoinPath(destination, relative));

    {
        platform::fs::File existing;
        // Opening for reading is the test for existence. If it succeeds, the entry is closed
        // unread and the file stays as it is.
        if (overwrite == 0 && existing.Open(target, platform::fs::File::Mode::Read))
        {
            existing.Close();
            return unzCloseCurrentFile(archive);
        }
    }
    // A file that is there already stays whole until the entry is extracted whole.
    platform::fs::FileReplacement file;
    // The target is tried first, and the parent folders are made only if that fails. With a single
    // component there is no parent to make.
    if (!file.Begin(target) && !withoutFolders && parts.size() > 1)
    {
        MakeFolders(destination, parts, parts.size() - 1);
        file.Begin(target);
    }
    // Decides for both tries, as the result of the second Begin is not kept.
    if (!file.Out().IsOpen())
    {
        unzCloseCurrentFile(archive);
        return kZipIoError;
    }
    // The size in the directory is a hint only: minizip stops at it whatever the buffer holds.
    const auto size = static_cast<size_t>(std::clamp<uint64_t>(info.uncompressed_size, 1, kTransferBufferSize));
    // By the clamp above, an entry of 1000 bytes gets 1000, one of 1 MiB gets 262144, and an empty
    // one gets 1, so a read is never asked for zero bytes.
    const auto buffer = std::make_unique_for_overwrite<char[]>(size);
    code = 0;
    for (;;)
    {
        const int n = unzReadCurrentFile(archive, buffer.get(), static_cast<unsigned>(size));
        if (n < 0)
        {
            code = n;
            break;
        }
        if (n == 0)
            break;
        if (!file.Write(buffer.get(), static_cast<size_t>(n)))
        {
            code = kZipIoError;
            break;
        }
    }
    // Read, write and commit failures all leave through the Discard below, and the first code is
    // the one returned.
    if (code == 0 && !file.Commit())
        code = kZipIoError;
    if (code != 0)
    {
        file.Discard();
        unzCloseCurrentFile(archive);
        return code;
    }
    // Comes after Commit because the target does not hold the new contents earlier. The result is
    // ignored: a date that cannot be set does not fail the extraction.
    SetFileTimesFromDos(platform::fs::ToSystemPath(target).c_str(), static_cast<uint32_t>(info.dosDate));
    return unzCloseCurrentFile(archive);
}

UnzipHandle OpenZipForReading(const char* path)
{
    if (IsEmpty(path))
        return nullptr;
    // minizip copies this table into its own state, so a local one may go out of scope while the
    // archive stays open.
    zlib_filefunc64_def functions = zip_internal::PlatformFileFunctions();
    unzFile archive = unzOpen2_64(path, &functions);
    if (archive == nullptr)
    {
        // The path as given has priority: "data" is tried first, then "data.zip". The extension is
        // added whatever the name already ends in.
        const std::string withExtension = std::string(path) + ".zip";
        archive = unzOpen2_64(withExtension.c_str(), &functions);
    }
    return archive;
}

UnzipHandle OpenZipArchive(const char* path) { return OpenZipForReading(path); }

int CloseZipForReading(UnzipHandle archive) { return archive == nullptr ? kZipBadArgument : unzClose(archive); }

// Collects the distinct first components in order of appearance. Entries "a/x", "a/y" and "b.txt"
// with count 4 give "a", "b.txt" and two empty strings, because names has count slots from the
// start. After an error it holds what was found so far.
int ListZipTopLevelNames(const char* path, int count, std::vector<std::string>& names)
{
    names.assign(count > 0 ? static_cast<size_t>(count) : 0, std::string());
    if (IsEmpty(path))
        return kZipBadArgument;
    unzFile archive = OpenZipForReading(path);
    if (archive == nullptr)
        return kZipBadArchive;
    unz_global_info64 global{};
    int code = unzGetGlobalInfo64(archive, &global);
    size_t found = 0;
    for (uint64_t i = 0; code == UNZ_OK && i < global.number_entry && found < names.size(); ++i)
    {
        unz_file_info64 info{};
        std::string name;
        code = CurrentEntry(archive, info, name);
        if (code != UNZ_OK)
            break;
        const std::string first = name.substr(0, name.find_first_of("/\\"));
        bool seen = false;
        for (size_t s = 0; s < found && !seen; ++s)
            seen = names[s] == first;
        if (!seen)
            names[found++] = first;
        // No step is made past the last entry, as the end-of-list code would be returned as an
        // error.
        if (i + 1 < global.number_entry)
        {
            code = unzGoToNextFile(archive);
            if (code != UNZ_OK)
                std::printf("error %d with zipfile in unzGoToNextFile\n", code);
        }
    }
    unzClose(archive);
    return code;
}

int ChangeToFolderUnchecked(const char* path)
{
    // The empty test must come first: Wide takes a std::string, which cannot be made from a null
    // pointer.
    return !IsEmpty(path) && platform::fs::SetCurrentFolder(Wide(path)) ? 0 : kZipBadArgument;
}

int ChangeToFolder(const char* path) { return IsEmpty(path) ? kZipBadArgument : ChangeToFolderUnchecked(path); }

int LeaveFolder() { return platform::fs::SetCurrentFolder(L"..") ? 0 : kZipBadArgument; }

int ExtractCurrentZipEntry(UnzipHandle archive, int withoutFolders, int& overwrite, const char* password,
                           std::string& nameOut)
{
    return zip_internal::ExtractCurrentEntryTo(archive, std::string(), withoutFolders, overwrite, password, nameOut);
}

namespace
{
// Entry after entry from the current one; the first non-zero code ends the walk.
int ExtractAllTo(unzFile archive, const std::string& destination, int withoutFolders, int overwrite,
                 const char* password)
{
    for (;;)
    {
        std::string name;
        const int code =
            zip_internal::ExtractCurrentEntryTo(archive, destination, withoutFolders, overwrite, password, name);
        // Entries extracted before the failing one stay on disk.
        if (code != 0)
            return code;
        const int next = unzGoToNextFile(archive);
        if (next == UNZ_END_OF_LIST_OF_FILE)
            return 0;
        if (next != UNZ_OK)
            return next;
    }
}

bool IsFolder(const char* path)
{
    platform::fs::FileStat st;
    return platform::fs::Stat(Wide(path), st) == platform::SysError::None && st.isFolder;
}
} // namespace

// Starts where the handle stands: after a lookup that stopped at the third entry, the first two
// are left out.
int ExtractAllZipEntries(UnzipHandle archive, int withoutFolders, int overwrite, const char* password)
{
    if (archive == nullptr)
        return kZipBadArgument;
    return ExtractAllTo(archive, std::string(), withoutFolders, overwrite, password);
}

namespace
{
// The position moves to the entry found. The name must match the whole stored name, folders
// included.
int ExtractByNameTo(unzFile archive, const char* entryName, const std::string& destination, int withoutFolders,
                    int overwrite, const char* password)
{
    if (archive == nullptr || IsEmpty(entryName))
        return kZipBadArgument;
    // 2: ASCII letters compared without regard to case, on every system (0 would be
    // case-sensitive here).
    if (unzLocateFile(archive, entryName, 2) != UNZ_OK)
        return kZipEntryNotFound;
    std::string name;
    return zip_internal::ExtractCurrentEntryTo(archive, destination, withoutFolders, overwrite, password, name);
}
} // namespace

int ExtractZipEntryByName(UnzipHandle archive, const char* entryName, int withoutFolders, int overwrite,
                          const char* password)
{
    return ExtractByNameTo(archive, entryName, std::string(), withoutFolders, overwrite, password);
}

// The destination has to exist as a folder; it is not created.
int ExtractZipEntryToFolder(UnzipHandle archive, const char* entryName, const char* destination, int withoutFolders,
                            int overwrite, const char* password)
{
    if (IsEmpty(destination) || !IsFolder(destination))
        return kZipBadArgument;
    return ExtractByNameTo(archive, entryName, destination, withoutFolders, overwrite, password);
}

int ExtractZipToFolder(const char* archivePath, int withoutFolders, int overwrite, const char* destination,
                       const char* password)
{
    if (IsEmpty(archivePath) || IsEmpty(destination))
        return kZipBadArgument;
    unzFile archive = OpenZipForReading(archivePath);
    if (archive == nullptr)
        return kZipBadArchive;
    // This value is the answer for a destination that is no folder. An archive without entries
    // leaves the UNZ_OK of the info call, so it counts as success.
    int code = kZipBadArgument;
    unz_global_info64 global{};
    if (IsFolder(destination))
    {
        code = unzGetGlobalInfo64(archive, &global);
        if (code == UNZ_OK && global.number_entry > 0)
        {
            code = unzGoToFirstFile(archive);
            if (code == UNZ_OK)
                code = ExtractAllTo(archive, destination, withoutFolders, overwrite, password);
        }
    }
    unzClose(archive);
    return code;
}

// Steps through the directory records without unpacking anything. Reaching the end of the list is
// turned into 0; other codes report where the walk broke off.
int WalkZipEntries(UnzipHandle archive)
{
    if (archive == nullptr)
        return kZipBadArgument;
    int code = unzGoToFirstFile(archive);
    while (code == UNZ_OK)
        code = unzGoToNextFile(archive);
    return code == UNZ_END_OF_LIST_OF_FILE ? 0 : code;
}
