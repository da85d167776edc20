#pragma once
// File-system services the library needs: what a path names, folder listings with the Windows
// patterns, folder creation and removal, moves that never replace, copies, free space, the
// current folder and the few attribute bits the library reads. Paths are wide texts in which
// '\' and '/' are both separators; they reach a POSIX system as UTF-8 with '/' only, Windows as
// UTF-16 with '\' only (in the long form \\?\ where they would pass MAX_PATH).
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file-handle.h"
#include "platform/system-error.h"

namespace platform::fs
{
// The narrow form of a path (the system's on POSIX, what libraries taking UTF-8 paths get on
// Windows): '\' becomes '/', the text is encoded as UTF-8; units that FromSystemPath made of
// undecodable bytes become those bytes again.
std::string ToSystemPath(std::wstring_view path);
// A system path or name as wide text. Bytes that are not valid UTF-8 become U+DC80 + byte, so
// a listed name always opens again through ToSystemPath.
std::wstring FromSystemPath(std::string_view bytes);

struct FileStat
{
    uint64_t device = 0;
    uint64_t fileNumber = 0;
    uint32_t mode = 0; // POSIX mode bits
    uint64_t linkCount = 0;
    uint32_t user = 0;
    uint32_t group = 0;
    uint64_t rawDevice = 0;
    int64_t size = 0;
    int64_t accessTime = 0; // seconds since 1970-01-01 UTC
    int64_t modificationTime = 0;
    int64_t statusChangeTime = 0;
    bool isFolder = false;
    bool isRegular = false;
};

// Follows symbolic links, as the C runtime's stat does. An empty path is NotFound, one with a
// NUL Invalid.
SysError Stat(std::wstring_view path, FileStat& out);
// True when both paths name the same file (links followed; a hard link is the same file); false
// when either names nothing.
bool IsSameFile(std::wstring_view a, std::wstring_view b);
// True when the path itself (trailing separators cut) is a symbolic link.
bool IsSymbolicLink(std::wstring_view path);
// True for a path that names the root folder: one or more separators and nothing else.
bool IsRootPath(std::wstring_view path);

// Windows-style attribute word; only these bits have a meaning here.
constexpr uint32_t kAttrReadOnly = 0x1; // no write permission for the owner
constexpr uint32_t kAttrHidden = 0x2;   // the name begins with '.' (cannot be changed)
constexpr uint32_t kAttrDirectory = 0x10;
constexpr uint32_t kAttrArchive = 0x20;       // every regular file
constexpr uint32_t kAttrReparsePoint = 0x400; // a symbolic link (its own attributes)
constexpr uint32_t kInvalidAttributes = 0xFFFFFFFFu;
// Attributes of the item itself (a link is not followed); kInvalidAttributes on failure.
uint32_t GetAttributes(std::wstring_view path);
// Applies the read-only bit of `attributes` to the item; the other bits are ignored. A symbolic
// link is never followed (nothing changes, true).
bool SetAttributes(std::wstring_view path, uint32_t attributes);

// 100-ns units since 1601-01-01 UTC from seconds and nanoseconds since 1970.
uint64_t ToFileTime(int64_t seconds, int64_t nanoseconds);

struct FolderEntry
{
    std::wstring name;
    bool isFolder = false; // the entry is (or, as a link, points to) a folder
    bool isLink = false;   // the entry is a symbolic link
    uint64_t size = 0;
    uint64_t lastWriteTime = 0; // file time (see ToFileTime)
};

// Lists what a Windows search text would find: the text up to its last separator names the
// folder (the current folder when there is none), the rest is the pattern. '*' and '?' match
// without regard to ASCII case, "*.*" and "*" match every name, a final ".*" also matches names
// without that part. "." and ".." never appear. The entries come back sorted the way the Windows
// file system enumerates them (ASCII letters folded to upper case, then by code unit).
// With noFollow the folder itself must not be a symbolic link, entries are described without
// following links (a link to a folder is then not a folder), and no link is resolved.
// Returns false when the folder cannot be read.
bool ListFolder(std::wstring_view searchText, std::vector<FolderEntry>& out, bool noFollow = false);
// True when `name` matches `pattern` under the rules of ListFolder.
bool MatchesPattern(std::wstring_view pattern, std::wstring_view name);

// Creates one folder (mode 0777 less the umask); false when it exists or cannot be made.
bool MakeFolder(std::wstring_view path);
// Removes one empty folder; a symbolic link is not removed through this call.
bool RemoveFolder(std::wstring_view path);
// Removes one file or symbolic link (the link, never its target); folders are refused.
bool RemoveFile(std::wstring_view path);
// Moves a file to a new name that must not exist yet, also across file systems; an existing
// target is never replaced.
bool MoveNoReplace(std::wstring_view from, std::wstring_view to);
// Gives a file or folder a new name that must not exist yet, on its own file system only: it is
// never copied (false where that would be needed), and an existing target is never replaced.
bool RenameNoReplace(std::wstring_view from, std::wstring_view to);
// Copies a regular file's bytes and permission bits. With failIfExists an existing target is
// kept and the copy fails; otherwise the target is replaced.
bool CopyFile(std::wstring_view from, std::wstring_view to, bool failIfExists);
// Replaces a file's whole contents (path already in the system encoding): a FileReplacement
// given the bytes. On failure `failure`, when given, receives its text.
bool ReplaceFileContents(const std::string& systemPath, const void* data, size_t size, std::wstring* failure = nullptr);

// The test seam of a full disk, on every system: from now on a write to a file that would end past
// `bytes` from its start fails as on a full disk; a negative value gives the disk back.
void SetDiskFullPastForTest(int64_t bytes);

// Reads a regular file whole into `out` (replaced), opened without waiting: anything else (a
// folder, a FIFO, a device) is NotRegular and nothing is read from it.
SysError ReadRegularFile(std::wstring_view path, std::string& out);

// Writes a new file of these lines, each ended as text mode ends a line (CR LF), only when
// nothing is at the path: a file there, readable or not, keeps what it holds. True when the file
// was made and written whole; else nothing of it is left.
bool WriteTextFileIfMissing(std::wstring_view path, std::span<const char* const> lines);

// Length in bytes of a file open as a C run-time descriptor; the position is left where it was.
// -1 when the descriptor cannot seek.
int64_t DescriptorLength(int descriptor);

// Free bytes of the file system holding the path: those available to the caller, or, when
// that is 0, all free bytes; 0 on failure.
uint64_t FreeSpace(std::wstring_view path);

// The current folder as the system gives it; empty on failure.
std::wstring CurrentFolder();
// The path itself when it is absolute, else the current folder joined with it; empty when the
// current folder cannot be had. Nothing is resolved or required to exist.
std::wstring AbsolutePath(std::wstring_view path);
bool SetCurrentFolder(std::wstring_view path);
// Sets a file's last-write time (seconds since 1970 UTC) and keeps its last-access time; false on
// failure. There is no creation time to set here.
bool SetLastWriteTime(std::wstring_view path, int64_t seconds);

// A file opened whole for reading or writing; closed by the destructor. Opening never waits for
// a peer: a FIFO that nobody writes reads as empty, one that nobody reads cannot be opened.
class File
{
public:
    enum class Mode
    {
        Read,          // an existing file that is not a folder (on Windows a disk file: a console
                       // or a pipe would hold the read until its peer writes)
        ReadRegular,   // an existing regular file: a FIFO, a device or a folder is NotRegular
        WriteTruncate, // created or emptied
        CreateNew,     // created, for writing and reading back; fails (Exists) when anything is at the
                       // path, a dangling link too
        Append,        // created when missing; every write goes to the end
        ReadWrite,     // an existing file that is not a folder, for reading and writing in place
    };
    File() = default;
    ~File();
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    // False on failure; Error() then says why.
    bool Open(std::wstring_view path, Mode mode);
    bool IsOpen() const { return handle_ != kNoFile; }
    // Why the last Open failed, None after one that succeeded; then why the first read, write,
    // seek, copy or close since failed, as the system said it (None when it said nothing, as for
    // a short read or a source that ended).
    SysError Error() const { return error_; }
    // True when the path names the open file (links followed).
    bool IsSameFile(std::wstring_view path) const;
    // Size of an open file; -1 on failure.
    int64_t Size() const;
    // Size and last write time (file time) of an open file.
    bool Info(uint64_t& size, uint64_t& lastWriteTime) const;
    // Reads up to `size` bytes; the count read, 0 at the end of the file, -1 on an error.
    int64_t Read(void* data, size_t size);
    // Reads up to `size` bytes, fewer only at the end of the file; -1 on an error.
    int64_t ReadFull(void* data, size_t size);
    // Reads exactly `size` bytes from the current position; false on an error or a short read.
    bool ReadExact(void* data, size_t size);
    // Moves the position to `offset` bytes from the start; false on an error.
    bool Seek(int64_t offset);
    // Writes all bytes; false when any could not be written.
    bool WriteAll(const void* data, size_t size);
    // Writes `length` bytes of `source`, read from `sourceAt` on (its position stays, also for
    // another thread that reads it meanwhile), at this
    // file's position, inside the system where it can; false when any could not be copied, the
    // source ending before them included. Never throws.
    bool CopyFrom(const File& source, int64_t sourceAt, uint64_t length) noexcept;
    // Stores what was written on the disk itself; false when the system reports an error.
    bool Flush();
    // Closes the file; false when the system reports an error (a write not stored).
    bool Close();

private:
    // Keeps the cause of a failed call, the system's unless given, when no earlier one is kept;
    // false.
    bool Failed(SysError cause = LastSysError());

    FileHandle handle_ = kNoFile;
    SysError error_ = SysError::None;
};

// The one replace-on-write of the library. What is written goes to a fresh file beside the one
// replaced, made with its permissions; Commit flushes it to the disk and gives it the old file's
// name in one rename, so a reader meets the old file or the new one, never a part. On any failure
// the old file is as it was and nothing is left beside it: nothing ever writes over the old file,
// also where no new file may be made beside it. A link keeps naming the file it names, which is
// the one replaced.
class FileReplacement
{
public:
    FileReplacement() = default;
    // Discards a replacement that was not committed.
    ~FileReplacement();
    FileReplacement(const FileReplacement&) = delete;
    FileReplacement& operator=(const FileReplacement&) = delete;

    // Makes the fresh file for `path`, open for writing and reading back, with the permissions of
    // the old file or, when given, of `permissionsOf`; false when it cannot be made (Failure names
    // the folder and the cause).
    bool Begin(std::wstring_view path, std::wstring_view permissionsOf = {});
    // The fresh file, for the writes, seeks and reads of a writer that streams.
    File& Out() { return file_; }
    // Writes all bytes at the position; false (and the failure kept) when any could not be written.
    bool Write(const void* data, size_t size);
    // Puts the fresh file in the old one's place; false when any write since Begin failed or the
    // file cannot be stored or renamed, the fresh file then removed.
    bool Commit();
    // Removes the fresh file; the old one stays.
    void Discard();
    // What failed, naming the file or folder and the cause; empty while nothing failed.
    const std::wstring& Failure() const { return failure_; }
    // The cause of that failure; None while nothing failed.
    SysError Cause() const { return cause_; }

private:
    bool Fail(const std::wstring& what, SysError cause);

    File file_;
    std::wstring target_; // the file replaced, a link resolved
    std::wstring fresh_;  // the file beside it while it is written
    std::wstring failure_;
    SysError cause_ = SysError::None;
};
} // namespace platform::fs
