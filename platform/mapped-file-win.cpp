#include "platform/mapped-file.h"

#include "platform/remover.h"
#include "platform/win/win-io.h"

namespace platform
{
namespace
{
using win::Handle;

void SetError(SysFailure* error, SysFailure failure)
{
    if (error != nullptr)
        *error = failure;
}

// The thread's last error, stored.
void SetLastFailure(SysFailure* error) { SetError(error, LastSysFailure()); }

// A system call's success; its failure stored.
bool Succeeded(bool ok, SysFailure* error)
{
    if (!ok)
        SetLastFailure(error);
    return ok;
}

// True (an invalid argument stored) when the argument cannot be right.
bool Refused(bool wrong, SysFailure* error)
{
    if (wrong)
        SetError(error, FailureOf(SysError::Invalid));
    return wrong;
}

bool NoFile(FileHandle file, SysFailure* error) { return Refused(file == kNoFile, error); }

// The view's pages are read in with one request rather than one fault at a time. Only a hint: a
// system without it simply faults them on first use.
void Prefetch(void* view, size_t length)
{
    WIN32_MEMORY_RANGE_ENTRY range{view, length};
    ::PrefetchVirtualMemory(::GetCurrentProcess(), 1, &range, 0);
}
} // namespace

FileHandle OpenMappedFile(const std::wstring& path, FileAccess access, FileCreation creation, SysFailure* error)
{
    std::wstring native;
    if (win::NativePath(path, native) != SysError::None)
    {
        SetLastFailure(error);
        return kNoFile;
    }
    if (win::IsDeviceName(native))
    {
        SetError(error, FailureOf(SysError::NotRegular));
        return kNoFile;
    }
    // Sharing rule: one writer and no reader, or any number of readers, kept by the system for
    // every opener of this kind, this process's too: each shares reading only, so a writer meets
    // no other opener of the file and a reader no writer. Another program may still read a file
    // while it is written, as long as it lets others write. Removing the file stays allowed (it
    // goes at the last close).
    const bool writer = access == FileAccess::ReadWrite;
    const HANDLE h =
        win::Open(native, writer ? GENERIC_READ | GENERIC_WRITE : GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE,
                  creation == FileCreation::OpenAlways ? OPEN_ALWAYS : OPEN_EXISTING);
    if (h == INVALID_HANDLE_VALUE)
    {
        SetError(error, win::OpenFailure(native));
        return kNoFile;
    }
    if (!win::IsDiskFile(h))
    {
        ::CloseHandle(h);
        SetError(error, FailureOf(SysError::NotRegular));
        return kNoFile;
    }
    return win::ToFileHandle(h);
}

bool CloseMappedFile(FileHandle file, SysFailure* error)
{
    return !NoFile(file, error) && Succeeded(::CloseHandle(Handle(file)), error);
}

bool GetMappedFileSize(FileHandle file, int64_t* size, SysFailure* error)
{
    LARGE_INTEGER n;
    if (NoFile(file, error) || !Succeeded(::GetFileSizeEx(Handle(file), &n), error))
        return false;
    *size = n.QuadPart;
    return true;
}

bool GetMappedFileId(FileHandle file, MappedFileId* id, SysFailure* error)
{
    BY_HANDLE_FILE_INFORMATION info;
    if (NoFile(file, error) || !Succeeded(::GetFileInformationByHandle(Handle(file), &info), error))
        return false;
    id->device = info.dwVolumeSerialNumber;
    id->inode = (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    return true;
}

bool SetMappedFileSize(FileHandle file, int64_t size, SysFailure* error)
{
    if (NoFile(file, error) || Refused(size < 0, error))
        return false;
    // The end of file moves with its space: a file grown here has its clusters, so a full disk
    // fails here rather than at a later write. A view of the file refuses a cut (busy).
    LARGE_INTEGER at;
    at.QuadPart = size;
    bool ok;
    do
    {
        ok = ::SetFilePointerEx(Handle(file), at, nullptr, FILE_BEGIN) && ::SetEndOfFile(Handle(file));
        // Space that closed files still hold comes back once the remover has done its work.
    } while (!ok && ::GetLastError() == ERROR_DISK_FULL && WaitForRemovals());
    return Succeeded(ok, error);
}

int64_t ReadMappedFile(FileHandle file, uint64_t offset, void* data, size_t length, SysFailure* error)
{
    if (NoFile(file, error) || Refused(offset > static_cast<uint64_t>(INT64_MAX), error))
        return -1;
    size_t got = 0;
    return Succeeded(win::ReadAt(Handle(file), offset, data, length, got), error) ? static_cast<int64_t>(got) : -1;
}

bool WriteMappedFile(FileHandle file, uint64_t offset, const void* data, size_t length, SysFailure* error)
{
    if (NoFile(file, error) || Refused(offset > static_cast<uint64_t>(INT64_MAX), error))
        return false;
    return Succeeded(win::WriteAt(Handle(file), offset, data, length), error);
}

bool FlushMappedFile(FileHandle file, SysFailure* error)
{
    // What was written is in the system's cache, which every reader of the file sees. Waiting for
    // the disk (FlushFileBuffers) would cost the scratch files, which no later run reads, a disk
    // write per window; the write-back is left to the system.
    LARGE_INTEGER n;
    return !NoFile(file, error) && Succeeded(::GetFileSizeEx(Handle(file), &n), error);
}

void* MapFileView(FileHandle file, FileAccess access, uint64_t offset, size_t length, SysFailure* error)
{
    if (NoFile(file, error) || Refused(length == 0 || offset % kMapGranularity != 0, error))
        return nullptr;
    const bool writable = access == FileAccess::ReadWrite;
    // The mapping object lives as long as its view: its handle is closed at once.
    const HANDLE mapping =
        ::CreateFileMappingW(Handle(file), nullptr, writable ? PAGE_READWRITE : PAGE_READONLY, 0, 0, nullptr);
    if (mapping == nullptr)
    {
        SetLastFailure(error);
        return nullptr;
    }
    void* const view = ::MapViewOfFile(mapping, writable ? FILE_MAP_WRITE : FILE_MAP_READ,
                                       static_cast<DWORD>(offset >> 32), static_cast<DWORD>(offset), length);
    const SysFailure failure = LastSysFailure();
    ::CloseHandle(mapping);
    if (view == nullptr)
    {
        SetError(error, failure);
        return nullptr;
    }
    Prefetch(view, length);
    return view;
}

bool UnmapFileView(void* view, size_t, SysFailure* error)
{
    return !Refused(view == nullptr, error) && Succeeded(::UnmapViewOfFile(view), error);
}

bool RemoveMappedFile(const std::wstring& path)
{
    std::wstring native;
    return win::NativePath(path, native) == SysError::None && ::DeleteFileW(native.c_str());
}
} // namespace platform
