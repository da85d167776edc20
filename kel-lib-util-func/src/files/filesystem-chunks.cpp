// File copies and chunk files.
#include "kel-lib-progress-msgs/src/IGestInfoWIP.h"
#include "kel-lib-util-func/src/files/filesystem-internal.h"
#include "kel-lib-util-func/src/files/filesystem.h"
#include "kel-lib-util-func/src/files/path-helpers.h"
#include "kel-lib-util-func/src/text/format-string.h"
#include "logging/log.h"

#include <algorithm>
#include <memory>
#include <new>

namespace IFileSystem
{
using platform::fs::File;

namespace
{
constexpr const char* kChunk = "IFileSystem::CreateFileChunk";
constexpr const char* kSplit = "IFileSystem::SplitFileIntoChunks";
// SplitFileIntoChunks logs trouble with reading its source under this name; kSplit is used for a
// zero chunk size.
constexpr const char* kBinaryRead = "IFileSystem::LeggiFileAsBinary";

std::wstring ChunkPath(const std::wstring& folder, uint64_t number, const std::wstring& source)
{
    // The number is padded to at least four digits, so names sort in chunk order up to 9999:
    // folder "out", number 7 and file name "data.bin" give "out/0007-data.bin".
    std::wstring path;
    FormatWString(path, L"%s/%04d-%s", folder.c_str(), static_cast<int32_t>(static_cast<uint32_t>(number)),
                  GetFileName(source).c_str());
    return path;
}

void LogZeroChunkSize(const std::wstring& source, const klog::Site& caller)
{
    LogMessage(klog::kUtilFunc, klog::kError, caller, L"Chunk size of 0 bytes for file %s", source.c_str());
}

// True when the folder `path` is the folder `ancestor` or would lie below it. The part of the
// path that exists is resolved by the system, as the copy's own calls will be (links and ".."
// followed); the rest names folders still to be made, which cannot be the ancestor, and its ".."
// steps only undo those. The new folders then lie below the resolved part, so that part and the
// folders above it, climbed through "..", decide.
bool IsInside(const std::wstring& path, const std::wstring& ancestor)
{
    // Quietly: a folder still to be made is no failure here.
    auto isFolder = [](const std::wstring& p) {
        platform::fs::FileStat st;
        return platform::fs::Stat(p, st) == platform::SysError::None && st.isFolder;
    };
    const std::wstring absolute = platform::fs::AbsolutePath(path);
    std::wstring resolved = L"/";
    // Works as a stack of names below the resolved part. Once it holds a name, later names are
    // pushed without being looked up, since their parent does not exist yet; ".." steps must empty
    // it before the resolved part can grow again. With only "/data" present, "/data/new/../x"
    // leaves "/data/" resolved and "x" to make.
    std::vector<std::wstring> toMake;
    for (size_t at = 0; at < absolute.size();)
    {
        size_t end = at;
        while (end < absolute.size() && !platform::IsPathSeparator(absolute[end]))
            ++end;
        const std::wstring part = absolute.substr(at, end - at);
        at = end + 1;
        // Leading or doubled separators give empty parts, which like "." change nothing.
        if (part.empty() || part == L".")
            continue;
        // With no pending name to undo, "../" is appended as text instead of cutting the last name
        // off. The system then climbs from where a link leads, not from where the link lies.
        if (part == L"..")
        {
            if (!toMake.empty())
                toMake.pop_back();
            else
                resolved += L"../";
        }
        else if (toMake.empty() && isFolder(resolved + part))
            resolved += part + L"/";
        else
            toMake.push_back(part);
    }
    // Each step names the parent of the last; the root is its own parent.
    for (std::wstring p = resolved; isFolder(p); p += L"../")
    {
        // The ancestor is compared before the root test below, so a root folder given as the
        // ancestor is still recognised.
        if (platform::fs::IsSameFile(p, ancestor))
            return true;
        if (platform::fs::IsSameFile(p, p + L".."))
            return false;
    }
    return false;
}

bool CopyTree(const std::wstring& source, const std::wstring& destination)
{
    // The source is tested first, so a source that is refused leaves no new destination folder
    // behind. Names are joined to both paths as they are, so both must end in a separator; the
    // recursion adds it for subfolders.
    if (get_file_state(source) != 1 || CreateFoldersOfPath(destination, true) != 0)
        return false;
    std::vector<std::wstring> files, folders;
    ListFiles(source, files, L"*.*");
    ListSubfolders(false, source, folders, L"*.*");
    // One failed file or subfolder makes the result false but does not stop the rest from being
    // copied.
    bool ok = true;
    for (const std::wstring& name : files)
        if (!platform::fs::CopyFile(source + name, destination + name, false))
            ok = false;
    for (const std::wstring& name : folders)
    {
        // A link could lead back above the source, and the copy would then never end.
        if (platform::fs::IsSymbolicLink(source + name))
            continue;
        if (!CopyTree(source + name + L"/", destination + name + L"/"))
            ok = false;
    }
    return ok;
}
} // namespace

bool CopySingleFile(const std::wstring& existingPath, const std::wstring& newPath, bool failIfExists)
{
    return platform::fs::CopyFile(existingPath, newPath, failIfExists);
}

bool CopyMatchingFiles(const std::wstring& sourceFolder, const std::wstring& destinationFolder,
                       const std::wstring& pattern)
{
    std::vector<std::wstring> names;
    ListFiles(sourceFolder, names, pattern);
    // The names are checked before the folder is made, so a pattern without matches returns false
    // and creates nothing. Both folders must end in a separator, as the names are appended
    // directly.
    if (names.empty() || CreateFoldersOfPath(destinationFolder, true) != 0)
        return false;
    bool ok = true;
    for (const std::wstring& name : names)
        if (!name.empty() && !platform::fs::CopyFile(sourceFolder + name, destinationFolder + name, false))
            ok = false;
    return ok;
}

bool CopyFolderTree(const std::wstring& sourceFolder, const std::wstring& destinationFolder)
{
    // A destination inside the source, such as "a/b/" for "a/", would be listed as part of the
    // source and copied into itself without end. The test is needed once, here, because CopyTree
    // descends in both trees by the same names.
    if (get_file_state(sourceFolder) != 1 || IsInside(destinationFolder, sourceFolder))
        return false;
    return CopyTree(sourceFolder, destinationFolder);
}

bool CreateFileChunk(const std::wstring& sourcePath, const std::wstring& destinationFolder, uint64_t chunkNumber,
                     uint64_t chunkSize, std::wstring& chunkPath)
{
    // Chunk numbers count from 0. A 10-byte file with chunk size 4 has chunk 0 at offset 0, chunk
    // 1 at 4 and chunk 2 at 8 with 2 bytes; chunk 3 would start at 12 and is refused. chunkPath is
    // assigned only after the chunk has been written.
    if (chunkSize == 0)
    {
        LogZeroChunkSize(sourcePath, kChunk);
        return false;
    }
    File f;
    int64_t size;
    if (!f.Open(sourcePath, File::Mode::ReadRegular) || (size = f.Size()) < 0)
    {
        LogMessage(klog::kUtilFunc, klog::kError, kChunk, L"Can't open file %s", sourcePath.c_str());
        return false;
    }
    if (size == 0)
    {
        LogMessage(klog::kUtilFunc, klog::kError, kChunk, L"Zero length file %s", sourcePath.c_str());
        return false;
    }
    const auto fileSize = static_cast<uint64_t>(size);
    uint64_t offset;
    // A product that overflows is set to the largest value. No file size taken from a signed
    // 64-bit number reaches it, so the next test refuses the chunk instead of reading from a
    // wrapped offset.
    if (__builtin_mul_overflow(chunkNumber, chunkSize, &offset))
        offset = UINT64_MAX;
    if (offset > fileSize)
    {
        LogMessage(klog::kUtilFunc, klog::kError, kChunk, L"%s is shorter than %llu bytes", sourcePath.c_str(),
                   static_cast<unsigned long long>(offset));
        return false;
    }
    // An offset equal to the file size passes the test above and gives length 0: chunk 2 of an
    // 8-byte file with chunk size 4.
    const uint64_t length = std::min(chunkSize, fileSize - offset);
    std::unique_ptr<uint8_t[]> buffer;
    if (length > 0)
    {
        // A length beyond size_t would be cut by the cast, so it is treated like a failed
        // allocation; nothrow turns the latter into a null pointer that can be logged.
        buffer.reset(length <= SIZE_MAX ? new (std::nothrow) uint8_t[static_cast<size_t>(length)] : nullptr);
        if (!buffer)
        {
            LogMessage(klog::kUtilFunc, klog::kError, kChunk, L"Can't alloc %llu bytes while reading file %s",
                       static_cast<unsigned long long>(length), sourcePath.c_str());
            return false;
        }
        if (!f.Seek(static_cast<int64_t>(offset)) || !f.ReadExact(buffer.get(), static_cast<size_t>(length)))
        {
            LogMessage(klog::kUtilFunc, klog::kError, kChunk, L"Can't read file %s", sourcePath.c_str());
            return false;
        }
    }
    f.Close();
    CreateMissingFolders(destinationFolder, true);
    const std::wstring path = ChunkPath(destinationFolder, chunkNumber, sourcePath);
    // A chunk at the very end of the file has no bytes: the writer refuses it, and so does this.
    if (!detail::WriteBinary(path, buffer.get(), static_cast<size_t>(length)))
    {
        LogMessage(klog::kUtilFunc, klog::kError, kChunk, L"Can't create chunk %s\nof file %s", path.c_str(),
                   sourcePath.c_str());
        return false;
    }
    LogMessage(klog::kUtilFunc, klog::kDebug, kChunk, L"Created chunk %s\nof file %s", path.c_str(),
               sourcePath.c_str());
    chunkPath = path;
    return true;
}

bool SplitFileIntoChunks(IGestInfoWIP& progress, const std::wstring& sourcePath, const std::wstring& destinationFolder,
                         uint32_t chunkSize, std::vector<std::wstring>& chunkPaths)
{
    bool killed = false;
    // The outer level has two steps, opening the source and writing the chunks. Each exit from
    // here on must end the levels it has opened, the inner one before the outer. Ending with false
    // marks a stop by the user or a zero chunk size; a file error shows in the return value
    // instead.
    const uint32_t outer = progress.InizioLivello(killed, 2, 1);
    if (killed)
    {
        progress.FineLivello(outer, false);
        return false;
    }
    chunkPaths.clear();
    if (chunkSize == 0)
    {
        LogZeroChunkSize(sourcePath, kSplit);
        progress.FineLivello(outer, false);
        return false;
    }

    // The source is read one chunk at a time, so a file of any size needs one chunk of memory.
    File f;
    int64_t size = -1;
    // The size is asked for only once the file is open; otherwise it stays -1.
    bool readable = f.Open(sourcePath, File::Mode::ReadRegular) && (size = f.Size()) >= 0;
    if (!readable)
        LogMessage(klog::kUtilFunc, klog::kDebug, kBinaryRead, L"Can't open file %s", sourcePath.c_str());
    else if (size == 0)
    {
        LogMessage(klog::kUtilFunc, klog::kDebug, kBinaryRead, L"Zero length file %s", sourcePath.c_str());
        readable = false;
    }
    if (!progress.EseguitoStepLivello(outer, 1))
    {
        progress.FineLivello(outer, false);
        return false;
    }

    bool ok = readable;
    if (readable)
    {
        const auto fileSize = static_cast<uint64_t>(size);
        // 10 bytes in chunks of 4 give 2 + 1 = 3 steps, one per chunk. An exact multiple such as 8
        // bytes also gives 3, one more than its chunks. The count is capped below because the
        // level takes 32 bits.
        const uint64_t steps = fileSize / chunkSize + 1;
        const uint32_t inner =
            progress.InizioLivello(killed, static_cast<uint32_t>(std::min<uint64_t>(steps, UINT32_MAX)), 1);
        if (killed)
        {
            progress.FineLivello(inner, false);
            progress.FineLivello(outer, false);
            return false;
        }
        CreateMissingFolders(destinationFolder, true);
        // A chunk size larger than the file needs no more memory than the file itself. The size is
        // above 0 here, so the buffer is never empty.
        std::unique_ptr<uint8_t[]> buffer(new (std::nothrow) uint8_t[std::min<uint64_t>(chunkSize, fileSize)]);
        if (!buffer)
            ok = false;
        // The reads follow one another without a seek, so the file position keeps pace with
        // offset. For 10 bytes and chunk size 4 the lengths are 4, 4 and 2. The loop ends as soon
        // as offset reaches the size, so no empty chunk is handed to the writer.
        for (uint64_t number = 0, offset = 0; ok && offset < fileSize; ++number, offset += chunkSize)
        {
            const size_t length = static_cast<size_t>(std::min<uint64_t>(chunkSize, fileSize - offset));
            const std::wstring path = ChunkPath(destinationFolder, number, sourcePath);
            const bool read = f.ReadExact(buffer.get(), length);
            if (!read)
                LogMessage(klog::kUtilFunc, klog::kDebug, kBinaryRead, L"Can't read file %s", sourcePath.c_str());
            // After a failed read the write is skipped, as the buffer may hold bytes of the
            // previous chunk.
            if (!read || !detail::WriteBinary(path, buffer.get(), length))
            {
                // The list is emptied, but chunk files already written remain on disk.
                chunkPaths.clear();
                ok = false;
                break;
            }
            chunkPaths.push_back(path);
            // A stop requested here leaves the list holding the chunks written so far, including
            // this one.
            if (!progress.EseguitoStepLivello(inner, static_cast<uint32_t>(number + 1)))
            {
                progress.FineLivello(inner, false);
                progress.FineLivello(outer, false);
                return false;
            }
        }
        progress.FineLivello(inner, true);
    }
    if (!progress.EseguitoStepLivello(outer, 2))
    {
        progress.FineLivello(outer, false);
        return false;
    }
    progress.FineLivello(outer, true);
    return ok;
}
} // namespace IFileSystem
