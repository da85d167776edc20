#include "platform/fs.h"

#include "platform/detail/system.h"
#include "platform/path-separators.h"
#include "platform/win/win-io.h"

#include <io.h>

#include <algorithm>
#include <memory>
#include <new>
#include <vector>

namespace platform::fs
{
using win::Handle;
using win::NativePath;

namespace
{
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
// The attributes SetFileAttributesW takes.
constexpr DWORD kSettable = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                            FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED | FILE_ATTRIBUTE_OFFLINE |
                            FILE_ATTRIBUTE_TEMPORARY;
// POSIX mode bits, as the C runtime's stat makes them up.
constexpr uint32_t kModeFolder = 0040000, kModeRegular = 0100000, kModeDevice = 0020000, kModeFifo = 0010000;

bool IsDriveLetter(wchar_t c) { return (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z'); }

// A symbolic link or a junction; other reparse points (a file kept in the cloud) are files.
bool IsLinkEntry(const WIN32_FIND_DATAW& entry)
{
    return (entry.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 &&
           (entry.dwReserved0 == IO_REPARSE_TAG_SYMLINK || entry.dwReserved0 == IO_REPARSE_TAG_MOUNT_POINT);
}

// The entry a native path (without a final separator) names, its links not followed.
bool FindEntry(const std::wstring& native, WIN32_FIND_DATAW& entry)
{
    // A name with wildcards would be searched for, not named.
    if (native.find_first_of(L"*?", native.compare(0, 4, L"\\\\?\\") == 0 ? 4 : 0) != std::wstring::npos)
        return false;
    const HANDLE find = ::FindFirstFileExW(native.c_str(), FindExInfoBasic, &entry, FindExSearchNameMatch, nullptr, 0);
    if (find == INVALID_HANDLE_VALUE)
        return false;
    ::FindClose(find);
    return true;
}

bool IsLinkPath(const std::wstring& native)
{
    WIN32_FIND_DATAW entry;
    return FindEntry(native, entry) && IsLinkEntry(entry);
}

// Opens what the path names, links followed, to read its attributes; folders too.
HANDLE OpenForInfo(const std::wstring& native)
{
    return win::Open(native, FILE_READ_ATTRIBUTES, kShareAll, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS);
}

SysError FillStat(HANDLE h, FileStat& out)
{
    const DWORD type = ::GetFileType(h);
    if (type != FILE_TYPE_DISK)
    {
        // A device or a pipe: nothing but what it is.
        out = FileStat{};
        out.mode = type == FILE_TYPE_PIPE ? kModeFifo : kModeDevice;
        return SysError::None;
    }
    BY_HANDLE_FILE_INFORMATION info;
    if (!::GetFileInformationByHandle(h, &info))
        return LastSysError();
    const bool folder = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    const bool readOnly = (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0;
    out.device = info.dwVolumeSerialNumber;
    out.fileNumber = (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    out.mode = (folder ? kModeFolder | 0555 : kModeRegular | 0444) | (readOnly ? 0 : 0222);
    out.linkCount = info.nNumberOfLinks;
    out.user = 0;
    out.group = 0;
    out.rawDevice = info.dwVolumeSerialNumber;
    out.size = folder ? 0 : static_cast<int64_t>((static_cast<uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow);
    out.accessTime = win::UnixSeconds(info.ftLastAccessTime);
    out.modificationTime = win::UnixSeconds(info.ftLastWriteTime);
    out.statusChangeTime = win::UnixSeconds(info.ftCreationTime); // the C runtime's "change" time
    out.isFolder = folder;
    out.isRegular = !folder;
    return SysError::None;
}

// Identity of an open file: volume serial and file index.
bool FileId(HANDLE h, uint64_t& volume, uint64_t& index)
{
    BY_HANDLE_FILE_INFORMATION info;
    if (!::GetFileInformationByHandle(h, &info))
        return false;
    volume = info.dwVolumeSerialNumber;
    index = (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    return true;
}

// True when the path names a disk file (links followed), so a copy never reads a device.
bool IsDiskFilePath(const std::wstring& native)
{
    const HANDLE h = win::Open(native, FILE_READ_ATTRIBUTES, kShareAll, OPEN_EXISTING);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    const bool disk = win::IsDiskFile(h);
    ::CloseHandle(h);
    return disk;
}

// The file a link names, as a native path; the path itself when it is no link or cannot be
// followed.
std::wstring Resolved(const std::wstring& native)
{
    if (!IsLinkPath(native))
        return native;
    const HANDLE h = OpenForInfo(native);
    if (h == INVALID_HANDLE_VALUE)
        return native;
    std::wstring out(MAX_PATH, L'\0');
    DWORD n = ::GetFinalPathNameByHandleW(h, out.data(), static_cast<DWORD>(out.size()), FILE_NAME_NORMALIZED);
    if (n >= out.size())
    {
        out.resize(n);
        n = ::GetFinalPathNameByHandleW(h, out.data(), static_cast<DWORD>(out.size()), FILE_NAME_NORMALIZED);
    }
    ::CloseHandle(h);
    if (n == 0 || n >= out.size())
        return native;
    out.resize(n);
    return out;
}

} // namespace

SysError Stat(std::wstring_view path, FileStat& out)
{
    std::wstring native;
    if (const SysError e = NativePath(path, native); e != SysError::None)
        return e;
    const HANDLE h = OpenForInfo(native);
    if (h == INVALID_HANDLE_VALUE)
        return LastSysError();
    const SysError e = FillStat(h, out);
    ::CloseHandle(h);
    return e;
}

bool IsSymbolicLink(std::wstring_view path)
{
    std::wstring native;
    return NativePath(path, native, true) == SysError::None && IsLinkPath(native);
}

bool IsRootPath(std::wstring_view path)
{
    if (path.size() >= 2 && IsDriveLetter(path[0]) && path[1] == L':')
        path.remove_prefix(2);
    return !path.empty() && std::all_of(path.begin(), path.end(), IsPathSeparator<wchar_t>);
}

bool detail::IsAbsolute(std::wstring_view path)
{
    return (!path.empty() && IsPathSeparator(path.front())) ||
           (path.size() >= 3 && IsDriveLetter(path[0]) && path[1] == L':' && IsPathSeparator(path[2]));
}

uint32_t GetAttributes(std::wstring_view path)
{
    std::wstring native;
    if (NativePath(path, native, true) != SysError::None)
        return kInvalidAttributes;
    return ::GetFileAttributesW(native.c_str());
}

bool SetAttributes(std::wstring_view path, uint32_t attributes)
{
    std::wstring native;
    if (NativePath(path, native, true) != SysError::None)
        return false;
    const DWORD now = ::GetFileAttributesW(native.c_str());
    if (now == INVALID_FILE_ATTRIBUTES)
        return false;
    if (IsLinkPath(native))
        return true; // never through a link
    const DWORD was = now & kSettable;
    const DWORD want = (was & ~DWORD(FILE_ATTRIBUTE_READONLY)) | (attributes & FILE_ATTRIBUTE_READONLY);
    return want == was || ::SetFileAttributesW(native.c_str(), want != 0 ? want : FILE_ATTRIBUTE_NORMAL);
}

bool detail::ReadFolder(std::wstring_view folder, std::wstring_view pattern, bool noFollow,
                        std::vector<FolderEntry>& out)
{
    std::wstring native;
    if (NativePath(folder, native, true) != SysError::None || (noFollow && IsLinkPath(native)))
        return false;
    const DWORD attributes = ::GetFileAttributesW(native.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0)
        return false;
    std::wstring prefix = native;
    if (prefix.back() != L'\\')
        prefix.push_back(L'\\');
    WIN32_FIND_DATAW entry;
    const HANDLE find = ::FindFirstFileExW((prefix + L"*").c_str(), FindExInfoBasic, &entry, FindExSearchNameMatch,
                                           nullptr, FIND_FIRST_EX_LARGE_FETCH);
    if (find == INVALID_HANDLE_VALUE)
        return ::GetLastError() == ERROR_FILE_NOT_FOUND; // an empty drive has not even "."
    do
    {
        const std::wstring_view name = entry.cFileName;
        if (name == L"." || name == L".." || !MatchesPattern(pattern, name))
            continue;
        FolderEntry fe;
        fe.name = name;
        fe.isLink = IsLinkEntry(entry);
        fe.isFolder = !fe.isLink && (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        uint64_t size = (static_cast<uint64_t>(entry.nFileSizeHigh) << 32) | entry.nFileSizeLow;
        FILETIME written = entry.ftLastWriteTime;
        if (fe.isLink && !noFollow)
        {
            // What the link names; a dangling link stays a file entry. The folder's path and the
            // name together may pass MAX_PATH.
            std::wstring linkPath;
            const HANDLE h =
                NativePath(prefix + fe.name, linkPath) == SysError::None ? OpenForInfo(linkPath) : INVALID_HANDLE_VALUE;
            BY_HANDLE_FILE_INFORMATION info;
            if (h != INVALID_HANDLE_VALUE && ::GetFileInformationByHandle(h, &info))
            {
                fe.isFolder = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
                size = (static_cast<uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
                written = info.ftLastWriteTime;
            }
            if (h != INVALID_HANDLE_VALUE)
                ::CloseHandle(h);
        }
        fe.size = fe.isFolder ? 0 : size;
        fe.lastWriteTime = win::FileTimeValue(written);
        out.push_back(std::move(fe));
    } while (::FindNextFileW(find, &entry));
    ::FindClose(find);
    return true;
}

bool MakeFolder(std::wstring_view path)
{
    std::wstring native;
    return NativePath(path, native) == SysError::None && ::CreateDirectoryW(native.c_str(), nullptr);
}

bool RemoveFolder(std::wstring_view path)
{
    std::wstring native;
    if (NativePath(path, native, true) != SysError::None)
        return false;
    const DWORD attributes = ::GetFileAttributesW(native.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0 || IsLinkPath(native))
        return false;
    return ::RemoveDirectoryW(native.c_str());
}

bool RemoveFile(std::wstring_view path)
{
    std::wstring native;
    if (NativePath(path, native) != SysError::None)
        return false;
    const DWORD attributes = ::GetFileAttributesW(native.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return false;
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
        // A link to a folder is removed as a folder; the folder it names stays.
        return IsLinkPath(native) && ::RemoveDirectoryW(native.c_str());
    return ::DeleteFileW(native.c_str());
}

bool RenameNoReplace(std::wstring_view from, std::wstring_view to)
{
    std::wstring f, t;
    if (NativePath(from, f, true) != SysError::None || NativePath(to, t, true) != SysError::None)
        return false;
    // Without MOVEFILE_COPY_ALLOWED a move to another volume fails instead of copying.
    return ::MoveFileExW(f.c_str(), t.c_str(), 0);
}

bool MoveNoReplace(std::wstring_view from, std::wstring_view to)
{
    std::wstring f, t;
    if (NativePath(from, f, true) != SysError::None || NativePath(to, t, true) != SysError::None)
        return false;
    // Without MOVEFILE_REPLACE_EXISTING an existing target fails the move; to another volume the
    // file is copied and the source removed.
    return ::MoveFileExW(f.c_str(), t.c_str(), MOVEFILE_COPY_ALLOWED);
}

bool CopyFile(std::wstring_view from, std::wstring_view to, bool failIfExists)
{
    std::wstring f, t;
    if (NativePath(from, f) != SysError::None || NativePath(to, t) != SysError::None || !IsDiskFilePath(f))
        return false;
    if (failIfExists)
        // The copy takes the attributes (the read-only bit) with the bytes.
        return ::CopyFileW(f.c_str(), t.c_str(), TRUE);
    const DWORD attributes = ::GetFileAttributesW(f.c_str());
    return detail::CopyReplacing(from, to) &&
           (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_READONLY) == 0 ||
            ::SetFileAttributesW(t.c_str(), (::GetFileAttributesW(t.c_str()) | FILE_ATTRIBUTE_READONLY) & kSettable));
}

std::wstring detail::ReplacedPath(std::wstring_view path)
{
    std::wstring native;
    if (NativePath(path, native) != SysError::None)
        return std::wstring(path);
    return Resolved(native);
}

// The attributes go with the rename (below).
void detail::TakePermissions(std::wstring_view, std::wstring_view) {}

SysError detail::MoveOver(std::wstring_view fresh, std::wstring_view replaced)
{
    std::wstring from, to;
    if (const SysError e = NativePath(fresh, from); e != SysError::None)
        return e;
    if (const SysError e = NativePath(replaced, to); e != SysError::None)
        return e;
    // The new file takes the old one's attributes, then its name in one rename: a reader meets
    // the old file or the new one, never none. A read-only file refuses the rename and stays.
    const DWORD old = ::GetFileAttributesW(to.c_str());
    if (old != INVALID_FILE_ATTRIBUTES && (old & kSettable & ~DWORD(FILE_ATTRIBUTE_READONLY)) != 0)
        ::SetFileAttributesW(from.c_str(), old & kSettable & ~DWORD(FILE_ATTRIBUTE_READONLY));
    return ::MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) ? SysError::None
                                                                                                       : LastSysError();
}

int64_t DescriptorLength(int descriptor)
{
    const int64_t here = ::_lseeki64(descriptor, 0, SEEK_CUR);
    if (here < 0)
        return -1;
    const int64_t end = ::_lseeki64(descriptor, 0, SEEK_END);
    ::_lseeki64(descriptor, here, SEEK_SET);
    return end < 0 ? -1 : end;
}

uint64_t FreeSpace(std::wstring_view path)
{
    std::wstring native;
    if (NativePath(path, native) != SysError::None || ::GetFileAttributesW(native.c_str()) == INVALID_FILE_ATTRIBUTES)
        return 0;
    // The volume holding the path (a folder mounted inside another volume has its own).
    std::wstring volume(native.size() + 2, L'\0');
    if (!::GetVolumePathNameW(native.c_str(), volume.data(), static_cast<DWORD>(volume.size())))
        return 0;
    ULARGE_INTEGER available, total, free;
    if (!::GetDiskFreeSpaceExW(volume.c_str(), &available, &total, &free))
        return 0;
    return available.QuadPart != 0 ? available.QuadPart : free.QuadPart;
}

std::wstring CurrentFolder()
{
    for (int attempt = 0; attempt < 4; ++attempt)
    {
        const DWORD need = ::GetCurrentDirectoryW(0, nullptr);
        if (need == 0)
            return {};
        std::wstring here(need, L'\0');
        const DWORD n = ::GetCurrentDirectoryW(need, here.data());
        if (n == 0)
            return {};
        if (n < need)
        {
            here.resize(n);
            return here;
        }
        // Changed by another thread in between: asked again.
    }
    return {};
}

bool SetCurrentFolder(std::wstring_view path)
{
    // The current folder takes no \\?\ form: the path as given, with Windows separators.
    if (path.empty() || path.find(L'\0') != std::wstring_view::npos)
        return false;
    std::wstring native(path);
    std::replace(native.begin(), native.end(), L'/', L'\\');
    return ::SetCurrentDirectoryW(native.c_str());
}

bool SetLastWriteTime(std::wstring_view path, int64_t seconds)
{
    std::wstring native;
    if (path.empty() || NativePath(path, native) != SysError::None)
        return false;
    const HANDLE h = win::Open(native, FILE_WRITE_ATTRIBUTES, kShareAll, OPEN_EXISTING);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    // Seconds since 1970 as 100 ns ticks since 1601; a null access time keeps it.
    const uint64_t ticks = static_cast<uint64_t>(seconds + 11644473600LL) * 10000000u;
    FILETIME written;
    written.dwLowDateTime = static_cast<DWORD>(ticks);
    written.dwHighDateTime = static_cast<DWORD>(ticks >> 32);
    const bool ok = ::SetFileTime(h, nullptr, nullptr, &written) != 0;
    ::CloseHandle(h);
    return ok;
}

File::~File()
{
    if (handle_ != kNoFile)
        ::CloseHandle(Handle(handle_));
}

bool File::Open(std::wstring_view path, Mode mode)
{
    if (handle_ != kNoFile)
        Close();
    std::wstring native;
    error_ = NativePath(path, native);
    const bool reads = mode == Mode::Read || mode == Mode::ReadRegular || mode == Mode::ReadWrite;
    if (error_ == SysError::None && reads && win::IsDeviceName(native))
    {
        error_ = SysError::NotRegular;
        ::SetLastError(static_cast<DWORD>(ToErrorCode(error_)));
    }
    if (error_ != SysError::None)
        return false;
    // Others may read, write and remove the file meanwhile, as on POSIX.
    DWORD access = GENERIC_WRITE | FILE_READ_ATTRIBUTES, disposition = OPEN_EXISTING;
    switch (mode)
    {
    case Mode::Read:
    case Mode::ReadRegular: access = GENERIC_READ; break;
    case Mode::ReadWrite: access = GENERIC_READ | GENERIC_WRITE; break;
    case Mode::WriteTruncate: disposition = CREATE_ALWAYS; break;
    // CREATE_NEW refuses a symbolic link at the path, dangling or not.
    case Mode::CreateNew:
        access = GENERIC_READ | GENERIC_WRITE;
        disposition = CREATE_NEW;
        break;
    // Without FILE_WRITE_DATA every write goes to the end.
    case Mode::Append:
        access = FILE_APPEND_DATA | FILE_READ_ATTRIBUTES | SYNCHRONIZE;
        disposition = OPEN_ALWAYS;
        break;
    }
    const HANDLE h = win::Open(native, access, kShareAll, disposition);
    if (h == INVALID_HANDLE_VALUE)
    {
        error_ = win::OpenFailure(native).cause;
        return false;
    }
    // Reading a console or a pipe would wait for its peer: only disk files are read.
    if (reads && !win::IsDiskFile(h))
    {
        ::CloseHandle(h);
        error_ = SysError::NotRegular;
        ::SetLastError(static_cast<DWORD>(ToErrorCode(error_)));
        return false;
    }
    handle_ = win::ToFileHandle(h);
    return true;
}

bool File::IsSameFile(std::wstring_view path) const
{
    FileStat other;
    uint64_t volume = 0, index = 0;
    return handle_ != kNoFile && FileId(Handle(handle_), volume, index) && Stat(path, other) == SysError::None &&
           other.device == volume && other.fileNumber == index;
}

int64_t File::Size() const
{
    LARGE_INTEGER n;
    if (handle_ == kNoFile || !::GetFileSizeEx(Handle(handle_), &n))
        return -1;
    return n.QuadPart;
}

bool File::Info(uint64_t& size, uint64_t& lastWriteTime) const
{
    BY_HANDLE_FILE_INFORMATION info;
    if (handle_ == kNoFile || !::GetFileInformationByHandle(Handle(handle_), &info))
        return false;
    size = (static_cast<uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    lastWriteTime = win::FileTimeValue(info.ftLastWriteTime);
    return true;
}

int64_t File::Read(void* data, size_t size)
{
    if (handle_ == kNoFile)
        return -1;
    DWORD n = 0;
    if (::ReadFile(Handle(handle_), data, static_cast<DWORD>(std::min<size_t>(size, 1u << 30)), &n, nullptr))
        return n;
    const DWORD code = ::GetLastError();
    if (code == ERROR_HANDLE_EOF || code == ERROR_BROKEN_PIPE)
        return 0;
    Failed();
    return -1;
}

bool File::Seek(int64_t offset)
{
    LARGE_INTEGER at;
    at.QuadPart = offset;
    return handle_ != kNoFile && offset >= 0 &&
           (::SetFilePointerEx(Handle(handle_), at, nullptr, FILE_BEGIN) || Failed());
}

bool File::WriteAll(const void* data, size_t size)
{
    return handle_ != kNoFile && (win::WriteAt(Handle(handle_), win::kAtPosition, data, size) || Failed());
}

bool File::CopyFrom(const File& source, int64_t sourceAt, uint64_t length) noexcept
{
    if (handle_ == kNoFile || source.handle_ == kNoFile || sourceAt < 0)
        return false;
    // Windows copies no range between two open files: through a buffer. A read at an offset moves
    // the position of the handle it reads through, which another thread may be reading the source
    // from: the copy reads through a handle of its own, or, where none can be had, puts the
    // position back.
    const HANDLE own = ::ReOpenFile(Handle(source.handle_), GENERIC_READ, kShareAll, 0);
    const HANDLE in = own != INVALID_HANDLE_VALUE ? own : Handle(source.handle_);
    LARGE_INTEGER zero{}, position;
    if (own == INVALID_HANDLE_VALUE && !::SetFilePointerEx(in, zero, &position, FILE_CURRENT))
        return Failed();
    // Never throws: a worker thread copies with it.
    const size_t room = static_cast<size_t>(std::min<uint64_t>(std::max<uint64_t>(length, 1), 1u << 18));
    const std::unique_ptr<char[]> buffer(new (std::nothrow) char[room]);
    bool ok = buffer != nullptr || Failed(SysError::OutOfMemory);
    uint64_t from = static_cast<uint64_t>(sourceAt);
    while (ok && length > 0)
    {
        size_t got = 0;
        if (!win::ReadAt(in, from, buffer.get(), static_cast<size_t>(std::min<uint64_t>(length, room)), got) ||
            (got != 0 && !win::WriteAt(Handle(handle_), win::kAtPosition, buffer.get(), got)))
            ok = Failed();
        else
            ok = got != 0; // the source ended first
        from += got;
        length -= got;
    }
    if (own != INVALID_HANDLE_VALUE)
        ::CloseHandle(own);
    else
        ::SetFilePointerEx(in, position, nullptr, FILE_BEGIN);
    return ok;
}

bool File::Flush() { return handle_ != kNoFile && (::FlushFileBuffers(Handle(handle_)) || Failed()); }

bool File::Close()
{
    if (handle_ == kNoFile)
        return false;
    const bool closed = ::CloseHandle(Handle(handle_)) || Failed();
    handle_ = kNoFile;
    return closed;
}
} // namespace platform::fs
