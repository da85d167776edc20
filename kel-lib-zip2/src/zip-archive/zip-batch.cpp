/*
 * Runs whole zip jobs, unpacking an archive into a folder or packing lists of folders and files,
 * and reports success as a bool. The public functions check their arguments at most and then hand
 * over to one of three workers: Unzip, UnzipListing or RunBatch. Unzip and RunBatch open a
 * progress level, where the user can stop the work, and must close it on each way out.
 * UnzipListing walks the entries itself so that it can report their names. Paths stay wide here
 * except for the narrow folder and names of that walk.
 */
#include "kel-lib-zip2/src/zip-archive/zip-archive.h"
#include "kel-lib-zip2/src/zip-archive/zip-internal.h"

#include "kel-lib-progress-msgs/src/IGestInfoWIP.h"
#include "kel-lib-util-func/src/files/filesystem.h"
#include "kel-lib-util-func/src/files/path-helpers.h"
#include "kel-lib-util-func/src/text/text-conversion.h"
#include "platform/fs.h"
#include "platform/path-separators.h"

#include <minizip/unzip.h>

namespace
{
// A null pointer becomes the shared do-nothing instance, so the workers call progress without
// testing for it.
IGestInfoWIP& Progress(IGestInfoWIP* progress)
{
    return progress != nullptr ? *progress : CNullGestInfoWIP::GetInstance();
}

// Removes one slash at most and leaves "/" alone, since cutting the root would give an empty path.
// "out/" becomes "out"; a trailing backslash stays.
void CutTrailingSlash(std::wstring& path)
{
    if (path.size() > 1 && path.back() == L'/')
        path.pop_back();
}

// Removes what the archive's top-level names would replace; names that are not one plain
// component of the destination are left alone.
void RemoveTopLevelItems(const std::wstring& destination, const std::vector<std::wstring>& names)
{
    for (const auto& name : names)
    {
        // The listing fills all its slots, so an archive with 3 top-level names and 50 slots
        // brings 47 empty strings. An empty name would make the item the destination itself, and
        // ".." its parent, and both would be deleted.
        if (name.empty() || name == L"." || name == L".." || name.find_first_of(L"/\\") != std::wstring::npos)
            continue;
        const std::wstring item = destination + L"/" + name;
        // A symbolic link goes to RemoveFile even when it points to a folder, so the link is
        // removed and not the tree behind it.
        if (!platform::fs::IsSymbolicLink(item) && IFileSystem::FolderExists(item))
            IFileSystem::RemovePaths(false, item, true);
        else
            platform::fs::RemoveFile(item);
    }
}

// With flat set, entries are extracted without their folders. Existing files are overwritten
// whether or not clean is set; clean additionally deletes what stands under the archive's
// top-level names first.
bool Unzip(IGestInfoWIP* manager, const std::wstring& archivePath, std::wstring destination, bool clean, bool flat)
{
    IGestInfoWIP& progress = Progress(manager);
    bool killed = false;
    const uint32_t level = progress.InizioLivello(killed, 13, 1);
    if (killed || archivePath.empty() || destination.empty())
    {
        progress.FineLivello(level, false);
        return false;
    }
    CutTrailingSlash(destination);
    const bool made =
        IFileSystem::FolderExists(destination) || (flat ? IFileSystem::CreateMissingFolders(destination, true)
                                                        : IFileSystem::CreateFoldersOfPath(destination, true)) == 0;
    if (!made)
    {
        progress.FineLivello(level, false);
        return false;
    }
    // The names are read before anything is deleted, so an archive that cannot be listed leaves
    // the destination as it was. At most 50 names are requested, so items beyond those are not
    // removed beforehand.
    if (clean)
    {
        std::vector<std::wstring> names;
        if (ListZipTopLevelNames(archivePath, 50, names) != 0)
        {
            progress.FineLivello(level, false);
            return false;
        }
        RemoveTopLevelItems(destination, names);
    }
    const bool result = ExtractZipToFolder(archivePath, flat ? 1 : 0, 1, destination, nullptr) == 0;
    // The level ends with true whatever the extraction returned; a failed extraction shows only in
    // the return value.
    progress.FineLivello(level, true);
    return result;
}

// Extracts every entry and hands each extracted name to `take`.
template <typename Take>
bool UnzipListing(const std::wstring& archivePath, std::wstring destination, Take take)
{
    if (archivePath.empty() || destination.empty())
        return false;
    CutTrailingSlash(destination);
    // The archive is opened before the destination is created, so one that does not open leaves no
    // new folder behind.
    UnzipHandle archive = OpenZipArchive(archivePath);
    if (archive == nullptr)
        return false;
    unz_global_info64 global{};
    const bool ready =
        (IFileSystem::FolderExists(destination) || IFileSystem::CreateMissingFolders(destination, true) == 0) &&
        unzGetGlobalInfo64(archive, &global) == UNZ_OK;
    if (!ready)
    {
        CloseZipForReading(archive);
        return false;
    }
    const std::string folder = WStringToAnsi(destination);
    bool result = true;
    // Passed by reference, so a value changed while extracting one entry holds for the ones after
    // it.
    int overwrite = 1;
    for (uint64_t i = 0; i < global.number_entry; ++i)
    {
        // A failed entry makes the result false but the walk goes on, unlike ExtractZipToFolder,
        // which ends at the first failure. Its name is not handed to take.
        std::string name;
        if (zip_internal::ExtractCurrentEntryTo(archive, folder, 0, overwrite, nullptr, name) == 0)
            take(AnsiToWString(name));
        else
            result = false;
        // Opening leaves minizip on the first entry, so the move comes after the extraction. It is
        // skipped after the last one, where it would report the end of the list.
        if (i + 1 < global.number_entry && unzGoToNextFile(archive) != UNZ_OK)
            break;
    }
    CloseZipForReading(archive);
    return result;
}

// How a file item is named in the archive.
enum class Naming
{
    AfterSlash,     // after the last '/', '\' turned into '/' first
    AfterBackslash, // after the last '\'
    LastComponent,  // after the last '/' or '\'
};

// Without the separator sought, the whole path is the name: AfterBackslash turns "d\a.txt" into
// "a.txt" but keeps "d/a.txt". The prefix is compared after the cut, case-sensitively, and removed
// once: "x_x_a.txt" without "x_" is "x_a.txt".
std::wstring EntryName(std::wstring path, Naming naming, const std::wstring& prefix)
{
    size_t cut = std::wstring::npos;
    switch (naming)
    {
    case Naming::AfterSlash: cut = path.rfind(L'/'); break;
    case Naming::AfterBackslash: cut = path.rfind(L'\\'); break;
    case Naming::LastComponent: cut = platform::FindLastPathSeparator(path); break;
    }
    std::wstring name = cut == std::wstring::npos ? path : path.substr(cut + 1);
    if (!prefix.empty() && name.compare(0, prefix.size(), prefix) == 0)
        name.erase(0, prefix.size());
    return name;
}

std::wstring Slashes(std::wstring path)
{
    for (wchar_t& c : path)
        if (c == L'\\')
            c = L'/';
    return path;
}

// One packing job for RunBatch. baseLength goes only to the folders, while naming and prefix
// affect only the files.
struct Batch
{
    std::vector<std::wstring> folders;
    std::vector<std::wstring> files;
    int baseLength = 0;
    Naming naming = Naming::AfterSlash;
    std::wstring prefix;
    bool openFirst = true; // the archive opened before the progress level (else a level step opens it)
};

// Adds folders first, then files, one progress step each. An item that cannot be added makes the
// result false but the rest are still tried; a refused step ends the batch at once.
bool RunBatch(IGestInfoWIP* manager, const Batch& batch, const std::wstring& archivePath)
{
    IGestInfoWIP& progress = Progress(manager);
    bool killed = false;
    uint32_t level = IGestInfoWIP::kNoLevel;
    bool levelOpen = false;
    uint32_t step = 0;
    ZipWriter writer;
    int mode = 0;
    // Shared exit for failures. It can run before the archive is open or the level started, hence
    // the levelOpen test.
    auto fail = [&]() {
        CloseZipWriter(writer);
        if (levelOpen)
            progress.FineLivello(level, false);
        return false;
    };
    const uint32_t items = static_cast<uint32_t>(batch.folders.size() + batch.files.size());
    if (batch.openFirst)
    {
        writer = OpenZipWriter(archivePath, mode);
        // With nothing to add, this order returns false before a level is started; the other order
        // accepts an empty list.
        if (writer.archive == nullptr || items == 0)
            return fail();
        level = progress.InizioLivello(killed, items, 1);
        levelOpen = true;
        if (killed)
            return fail();
    }
    else
    {
        // Opening counts as a step of its own: 3 files give 4 steps, and the first file reports
        // step 2.
        level = progress.InizioLivello(killed, items + 1, 1);
        levelOpen = true;
        if (killed)
            return fail();
        writer = OpenZipWriter(archivePath, mode);
        if (writer.archive == nullptr || !progress.EseguitoStepLivello(level, ++step))
            return fail();
    }
    bool result = true;
    for (const auto& folder : batch.folders)
    {
        // Level -1 is zlib's default compression.
        if (ZipWriterAddFolder(writer, Slashes(folder), batch.baseLength, -1, nullptr) != 0)
            result = false;
        if (!progress.EseguitoStepLivello(level, ++step))
            return fail();
    }
    for (const auto& file : batch.files)
    {
        // AfterSlash looks for '/' alone, so backslashes must be turned before EntryName. The
        // converted path is also the one the file is read from.
        const std::wstring path = batch.naming == Naming::AfterSlash ? Slashes(file) : file;
        if (ZipWriterAddFile(writer, EntryName(path, batch.naming, batch.prefix), path, -1, nullptr) != 0)
            result = false;
        if (!progress.EseguitoStepLivello(level, ++step))
            return fail();
    }
    progress.FineLivello(level, true);
    // The close stands left of && so that it runs even when an item failed. Its result counts
    // because the platform stream gives the new archive its name only then, and that can fail.
    return CloseZipWriter(writer) == 0 && result;
}

// Looks at the first element of each list only: a list starting with an empty string counts as not
// given, whatever follows it.
bool NothingGiven(const std::vector<std::wstring>& folders, const std::vector<std::wstring>& files)
{
    const bool noFolders = folders.empty() || folders.front().empty();
    const bool noFiles = files.empty() || files.front().empty();
    return noFolders && noFiles;
}
} // namespace

bool UnzipToFolder(IGestInfoWIP* progress, const std::wstring& archivePath, const std::wstring& destination, bool clean)
{
    return Unzip(progress, archivePath, destination, clean, false);
}

bool UnzipToFolderFlat(IGestInfoWIP* progress, const std::wstring& archivePath, const std::wstring& destination,
                       bool clean)
{
    return Unzip(progress, archivePath, destination, clean, true);
}

bool UnzipAndListNames(const std::wstring& archivePath, const std::wstring& destination,
                       std::vector<std::wstring>& names)
{
    names.clear();
    return UnzipListing(archivePath, destination, [&](const std::wstring& name) { names.push_back(name); });
}

// names starts empty, but stems is kept and extended, so a set reused over several calls also
// hides stems met in earlier archives. Entry order matters: if extension matches "a.txt", a later
// "a.bin" is not listed, whereas "a.bin" coming first is listed too.
bool UnzipAndListNewNames(const std::wstring& archivePath, const std::wstring& destination,
                          const std::wstring& extension, std::set<std::wstring>& stems,
                          std::vector<std::wstring>& names)
{
    names.clear();
    return UnzipListing(archivePath, destination, [&](const std::wstring& name) {
        const std::wstring stem = GetFileNameNoExt(name);
        if (stems.count(stem) != 0)
            return; // extracted all the same, not listed
        names.push_back(name);
        if (GetFileExtension(name) == extension)
            stems.insert(stem);
    });
}

bool ZipFolderWithProgress(IGestInfoWIP* progress, const std::wstring& folderPath, const std::wstring& archivePath)
{
    // The folder is a single item, so progress makes one step for the whole tree. An empty
    // folderPath is refused by NothingGiven.
    return ZipFoldersAndFiles(progress, {folderPath}, {}, static_cast<int>(folderPath.size()), archivePath);
}

bool ZipFoldersAndFiles(IGestInfoWIP* progress, const std::vector<std::wstring>& folders,
                        const std::vector<std::wstring>& files, int baseLength, const std::wstring& archivePath)
{
    if (NothingGiven(folders, files) || archivePath.empty())
        return false;
    // Files are named by their last component, so "a/x.txt" and "b/x.txt" are both passed on as
    // "x.txt".
    Batch batch{folders, files, baseLength, Naming::AfterSlash, {}, true};
    return RunBatch(progress, batch, archivePath);
}

bool ZipFileList(IGestInfoWIP* progress, const std::vector<std::wstring>& folders,
                 const std::vector<std::wstring>& files, const std::wstring& archivePath)
{
    if (NothingGiven(folders, files) || archivePath.empty())
        return false;
    Batch batch{{}, files, 0, Naming::AfterBackslash, {}, true};
    return RunBatch(progress, batch, archivePath);
}

bool ZipFileListByName(IGestInfoWIP* progress, const std::vector<std::wstring>& files, const std::wstring& archivePath)
{
    // An empty list is not refused here: the archive is still opened and closed, and the result is
    // that of the close.
    Batch batch{{}, files, 0, Naming::LastComponent, {}, false};
    return RunBatch(progress, batch, archivePath);
}

bool ZipFileListWithoutPrefix(IGestInfoWIP* progress, const std::vector<std::wstring>& files,
                              const std::wstring& archivePath, const std::wstring& prefix)
{
    Batch batch{{}, files, 0, Naming::AfterBackslash, prefix, false};
    return RunBatch(progress, batch, archivePath);
}
