#pragma once
// File and folder services: whole-file reads and writes, what a path names, folder creation and
// removal, free names, folder listings and file information. Free functions, no state; failures
// are results (and log lines of module 11), never exceptions.
//
// Paths are wide texts with '\' or '/' as separators. The file system here is case-sensitive:
// the lower-case flags lower-case the texts handed back (so they compare as on a case-blind
// system) and make the matching blind to case, but every item is reached by its real name.
#include "platform/fs.h"

#include <cstdint>
#include <ctime>
#include <set>
#include <string>
#include <vector>

class IGestInfoWIP;

namespace IFileSystem
{
// ---- whole files -------------------------------------------------------------------------

// Reads open only regular files, without waiting: a folder, a FIFO or a device is a failure.
// Binary reads. The buffer form allocates with new[] (release with delete[]); the length is set
// as soon as the size is known, also to 0. The string and vector forms append to what the
// container holds. On failure the container is untouched (a short read is a failure too).
bool LeggiFileAsBinary(const std::wstring& path, uint8_t*& buffer, uint32_t& length);
bool LeggiFileAsBinary(const std::wstring& path, std::string& bytes);
bool LeggiFileAsBinary(const std::wstring& path, std::vector<uint8_t>& bytes);
// Text reads: CR LF arrives as LF. The wide form gives one character per byte (0x00-0xFF).
bool LeggiFileAsText(const std::wstring& path, std::string& text);
bool LeggiFileAsText(const std::wstring& path, std::wstring& text);
// The lines between LFs; a final LF gives a last empty line, an empty file one empty line.
bool LeggiFileAsTextLines(const std::wstring& path, std::vector<std::string>& lines);
// Text writes: LF is written as CR LF. The list form writes each non-empty line and an LF, then
// one more LF. The wide form writes one byte per character and refuses characters above U+00FF.
// False when the file cannot be opened or the text cannot be stored whole.
bool ScriviTextSuFile(const std::wstring& path, const std::string& text);
bool ScriviTextSuFile(const std::wstring& path, const std::vector<std::string>& lines);
bool ScriviTextSuFile(const std::wstring& path, const std::wstring& text);
// The text added at the end of the file (created when missing), LF written as CR LF.
bool AppendTextToFile(const std::wstring& path, const std::string& text);
// Exactly `length` bytes; false (no file touched) for an empty path, null data or length 0.
bool WriteFileAsBinary(const std::wstring& path, const void* data, uint32_t length);

// ---- file state, folders and deletion ----------------------------------------------------

// 0 regular file, 1 folder, 2 empty path or another kind of item, 3 nothing there.
// Trailing separators are ignored; a path made only of separators is the root folder.
int32_t get_file_state(const std::wstring& path);
using SFileStat64 = platform::fs::FileStat;
bool get_file_stat(const std::wstring& path, SFileStat64& out);
bool FileExists(const std::wstring& path);
// The regular file that `path` names, its file name compared without regard to ASCII case within
// its folder: the path itself when it names one, else the first match in listing order; empty
// when there is none.
std::wstring FindFileNoCase(const std::wstring& path);
bool FolderExists(const std::wstring& path);
// True for the root folder, the one drive this platform has.
bool IsUsableDrive(const std::wstring& path);
// Attribute words (platform::fs::kAttr...; all bits set on failure).
uint32_t GetAttributes(const std::wstring& path);
uint32_t GetAttributesAsIs(const std::wstring& path);
// Sets (clear false) or clears (clear true) the bits of mask.
bool ChangeAttributes(const std::wstring& path, uint32_t mask, bool clear);
// The current folder with '/' separators and one final '/'.
std::wstring GetCurrentFolder();
bool SetCurrentFolder(const std::wstring& path);

// Folder creation results: 0 done (also nothing missing), 1 a folder could not be created,
// 2 nothing to do with this path.
int32_t CreateMissingFolders(const std::wstring& path, bool isFolder);
int32_t CreateFoldersOfPath(const std::wstring& path, bool includeLast);

bool DeleteFilePath(const std::wstring& path);
bool RemoveFile(const std::wstring& path);
// Moves a regular file to a name that is still free; an existing new name is never replaced.
bool RenameIfFree(const std::wstring& oldPath, const std::wstring& newPath);
// There is no recycle bin here: nothing is deleted and the result is false.
bool DeleteToRecycleBin(const std::wstring& path, bool silent);
bool RecyclePath(const std::wstring& path);
bool RecyclePathSilently(const std::wstring& path);
bool RecyclePaths(std::vector<std::wstring>& paths);
bool RecyclePathsSilently(std::vector<std::wstring>& paths);

// Removes the content of a folder (and with removeFolder the folder), reporting one progress
// level. A path that names a file removes that file alone. Symbolic links inside are removed as
// links, never followed; the current folder is never changed. Refuses paths shorter than 4
// characters and folders ending in "/user/" or "/TN3/" outside a "/temp/" folder, at every
// level. outPath receives where the removal ended or stopped.
bool RemovePathsWIP(IGestInfoWIP& progress, bool lowerCase, const std::wstring& path, bool removeFolder,
                    std::wstring* outPath = nullptr);
// The same without progress reporting.
bool RemovePaths(bool lowerCase, const std::wstring& path, bool removeFolder, std::wstring* outPath = nullptr);
// Deletes every file of the folder tree whose path ends with the mask (as ListFilesByExtension,
// blind to case); true when every deletion succeeded.
bool DeleteFilesByExtension(const std::wstring& folder, const std::wstring& mask);
// Deletes the files that look like the path's name and extension (see DeleteFilesByExtension).
bool DeleteFilesLike(const std::wstring& path);

// base + ".ext", base + "1.ext", ...: the first that is not an existing file replaces base.
void MakeFreeFileName(std::wstring& base, const std::wstring& extension);
// A free file name in the folder (ending with a separator) for the path's name and extension.
std::wstring GetFreeFileName(const std::wstring& folder, const std::wstring& path);
// folder, folder + "1", ...: the first that is not an existing folder, followed by "/".
void MakeFreeFolderName(std::wstring& folder);

// ---- folder listings and file information -------------------------------------------------

struct SFileInfo
{
    std::wstring name; // bare name or full path, by the function that filled it
    uint64_t size = 0;
    std::tm lastWrite{}; // UTC
};
bool operator==(const SFileInfo& a, const SFileInfo& b);
bool operator!=(const SFileInfo& a, const SFileInfo& b);
bool operator<(const SFileInfo& a, const SFileInfo& b);

// The folder is given with its final separator; the pattern uses '*' and '?' ("*.*" is all).
// Every function appends to its container in the listing order (sorted by name).
void ListFiles(const std::wstring& folder, std::vector<std::wstring>& out, const std::wstring& pattern);
void ListFilesForPatterns(const std::wstring& folder, std::vector<std::wstring>& out,
                          const std::vector<std::wstring>& patterns);
void ListFilesSorted(const std::wstring& folder, std::set<std::wstring>& out, const std::wstring& pattern);
void ListSubfolders(bool lowerCase, const std::wstring& folder, std::vector<std::wstring>& out,
                    const std::wstring& pattern);
void ListSubfoldersForPatterns(bool lowerCase, const std::wstring& folder, std::vector<std::wstring>& out,
                               const std::vector<std::wstring>& patterns);
void ListFilesWithInfo(bool lowerCase, const std::wstring& folder, std::vector<SFileInfo>& out,
                       const std::wstring& pattern);
void ListFilesWithInfoForPatterns(bool lowerCase, const std::wstring& folder, std::vector<SFileInfo>& out,
                                  const std::vector<std::wstring>& patterns);
// Full paths of the files of the whole tree whose path ends with the mask ("txt", "*.txt" and
// ".txt" all mean ".txt"; an empty mask or "*" matches every file). Depth first.
void ListFilesByExtension(bool lowerCase, const std::wstring& folder, std::vector<std::wstring>& out,
                          std::wstring mask);
void ListFilesByExtensions(bool lowerCase, const std::wstring& folder, std::vector<std::wstring>& out,
                           const std::vector<std::wstring>& masks);
void ListFilesWithInfoByExtension(bool lowerCase, const std::wstring& folder, std::vector<SFileInfo>& out,
                                  std::wstring mask);
void ListFilesWithInfoByExtensions(bool lowerCase, const std::wstring& folder, std::vector<SFileInfo>& out,
                                   const std::vector<std::wstring>& masks);
// The record of one file (bare name); false when it cannot be opened or the path has no separator.
bool GetFileInfo(std::wstring path, SFileInfo& out);
// 0 with the UTC record filled; -1 when the path cannot be queried.
int32_t GetLastWriteTime(const std::wstring& path, std::tm& out);
uint64_t GetFreeDiskSpace(const std::wstring& path);

// ---- file copies and chunk files ----------------------------------------------------------

// Folders given to the copies end with a separator; names are appended to them directly.
bool CopySingleFile(const std::wstring& existingPath, const std::wstring& newPath, bool failIfExists);
// Every file of the source folder that matches the pattern, overwriting; false when none matched,
// the destination could not be made or any copy failed (the others are still made).
bool CopyMatchingFiles(const std::wstring& sourceFolder, const std::wstring& destinationFolder,
                       const std::wstring& pattern);
// All files and, recursively, all sub-folders. Refused (false, nothing made) when the
// destination is the source or lies inside it; symbolic links to folders are not descended.
bool CopyFolderTree(const std::wstring& sourceFolder, const std::wstring& destinationFolder);

// Chunk k of a file holds its bytes from k × chunkSize, chunkSize long (the last one up to the
// end), in destinationFolder + "/" + "%04d-" + the file's name. The folder has no final separator.
// True only when the chunk was written; chunkPath then receives its path, else it is unchanged.
// A chunk size of 0 and a chunk at or beyond the end of the file are refused.
bool CreateFileChunk(const std::wstring& sourcePath, const std::wstring& destinationFolder, uint64_t chunkNumber,
                     uint64_t chunkSize, std::wstring& chunkPath);
// Writes every chunk, one at a time (memory held to one chunk), reporting two outer steps and one
// inner step per chunk. True when the source was read and every chunk written; the list holds the
// chunk paths in order, and nothing after a failure. A chunk size of 0 is refused.
bool SplitFileIntoChunks(IGestInfoWIP& progress, const std::wstring& sourcePath, const std::wstring& destinationFolder,
                         uint32_t chunkSize, std::vector<std::wstring>& chunkPaths);
} // namespace IFileSystem
