#include "platform/mapped-file.h"

#include "platform/fs.h"
#include "platform/posix/posix-io.h"
#include "platform/remover.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform
{
namespace
{
#ifdef MADV_POPULATE_WRITE
constexpr int kPopulateWrite = MADV_POPULATE_WRITE;
constexpr int kPopulateRead = MADV_POPULATE_READ;
#else
constexpr int kPopulateWrite = 23;
constexpr int kPopulateRead = 22;
#endif
constexpr size_t kPopulateReadLimit = size_t(4) << 20;

void SetError(SysFailure* error, int code)
{
    if (error != nullptr)
        *error = {ToSysError(code), code};
}

// The system form of a path (platform::fs::ToSystemPath). An empty text names no file, and one
// with a NUL would name another file than the one asked for: both are refused.
bool SystemPathOf(const std::wstring& path, std::string& out)
{
    if (path.empty() || path.find(L'\0') != std::wstring::npos)
        return false;
    out = fs::ToSystemPath(path);
    return true;
}
} // namespace

FileHandle OpenMappedFile(const std::wstring& path, FileAccess access, FileCreation creation, SysFailure* error)
{
    std::string sys;
    if (!SystemPathOf(path, sys))
    {
        SetError(error, path.empty() ? ENOENT : EINVAL);
        return kNoFile;
    }
    int flags = O_CLOEXEC | O_NONBLOCK | (access == FileAccess::ReadWrite ? O_RDWR : O_RDONLY);
    if (creation == FileCreation::OpenAlways)
        flags |= O_CREAT;
    const int fd = posix::OpenRetry(sys.c_str(), flags, 0666);
    if (fd < 0)
    {
        SetError(error, errno);
        return kNoFile;
    }
    struct stat st;
    const bool statOk = ::fstat(fd, &st) == 0;
    if (!statOk || !S_ISREG(st.st_mode))
    {
        const int code = statOk ? EISDIR : errno;
        ::close(fd);
        SetError(error, code);
        return kNoFile;
    }
    // Sharing rule: one writer and no reader, or any number of readers. flock locks belong to the
    // open file description, so two opens in one process exclude each other too.
    const int lock = (access == FileAccess::ReadWrite ? LOCK_EX : LOCK_SH) | LOCK_NB;
    int rc;
    do
        rc = ::flock(fd, lock);
    while (rc != 0 && errno == EINTR);
    if (rc != 0 && errno == EWOULDBLOCK)
    {
        ::close(fd);
        SetError(error, EBUSY);
        return kNoFile;
    }
    // Any other lock failure (a file system without locks) leaves the file usable unguarded.
    return static_cast<FileHandle>(fd);
}

bool CloseMappedFile(FileHandle file, SysFailure* error)
{
    if (file == kNoFile)
    {
        SetError(error, EBADF);
        return false;
    }
    // The lock goes with the descriptor. close is not retried on EINTR: the descriptor is gone.
    if (::close(posix::Fd(file)) != 0 && errno != EINTR)
    {
        SetError(error, errno);
        return false;
    }
    return true;
}

bool GetMappedFileSize(FileHandle file, int64_t* size, SysFailure* error)
{
    struct stat st;
    if (file == kNoFile || ::fstat(posix::Fd(file), &st) != 0)
    {
        SetError(error, file == kNoFile ? EBADF : errno);
        return false;
    }
    *size = static_cast<int64_t>(st.st_size);
    return true;
}

bool GetMappedFileId(FileHandle file, MappedFileId* id, SysFailure* error)
{
    struct stat st;
    if (file == kNoFile || ::fstat(posix::Fd(file), &st) != 0)
    {
        SetError(error, file == kNoFile ? EBADF : errno);
        return false;
    }
    id->device = static_cast<uint64_t>(st.st_dev);
    id->inode = static_cast<uint64_t>(st.st_ino);
    return true;
}

bool SetMappedFileSize(FileHandle file, int64_t size, SysFailure* error)
{
    struct stat st;
    if (file == kNoFile || size < 0 || ::fstat(posix::Fd(file), &st) != 0)
    {
        SetError(error, file == kNoFile ? EBADF : size < 0 ? EINVAL : errno);
        return false;
    }
    if (size == st.st_size)
        return true;
    const int fd = posix::Fd(file);
    int rc;
    if (size > st.st_size)
    {
        // Growing reserves the space (without writing it where the file system allows), as when
        // a mapping extends a file on Windows: a full disk fails here, not at a later write.
        int code;
        do
        {
            rc = ::fallocate(fd, 0, static_cast<off_t>(st.st_size), static_cast<off_t>(size - st.st_size));
            code = rc == 0 ? 0 : errno;
            // Space that closed files still hold comes back once the remover has done its work.
        } while (code == EINTR || ((code == ENOSPC || code == EDQUOT) && WaitForRemovals()));
        if (rc == 0)
            return true;
        if (code != EOPNOTSUPP && code != ENOSYS)
        {
            SetError(error, code);
            return false;
        }
        // A file system without reservations: the new bytes are a hole.
    }
    do
        rc = ::ftruncate(fd, static_cast<off_t>(size));
    while (rc != 0 && errno == EINTR);
    if (rc != 0)
    {
        SetError(error, errno);
        return false;
    }
    return true;
}

int64_t ReadMappedFile(FileHandle file, uint64_t offset, void* data, size_t length, SysFailure* error)
{
    if (file == kNoFile || offset > static_cast<uint64_t>(INT64_MAX))
    {
        SetError(error, file == kNoFile ? EBADF : EINVAL);
        return -1;
    }
    auto* at = static_cast<uint8_t*>(data);
    size_t done = 0;
    while (done < length)
    {
        const ssize_t r = ::pread(posix::Fd(file), at + done, length - done, static_cast<off_t>(offset + done));
        if (r < 0 && errno == EINTR)
            continue;
        if (r < 0)
        {
            SetError(error, errno);
            return -1;
        }
        if (r == 0)
            break; // the end of the file
        done += static_cast<size_t>(r);
    }
    return static_cast<int64_t>(done);
}

bool WriteMappedFile(FileHandle file, uint64_t offset, const void* data, size_t length, SysFailure* error)
{
    if (file == kNoFile || offset > static_cast<uint64_t>(INT64_MAX))
    {
        SetError(error, file == kNoFile ? EBADF : EINVAL);
        return false;
    }
    const auto* at = static_cast<const uint8_t*>(data);
    size_t done = 0;
    while (done < length)
    {
        const ssize_t w = ::pwrite(posix::Fd(file), at + done, length - done, static_cast<off_t>(offset + done));
        if (w < 0 && errno == EINTR)
            continue;
        if (w <= 0)
        {
            SetError(error, w < 0 ? errno : ENOSPC);
            return false;
        }
        done += static_cast<size_t>(w);
    }
    return true;
}

bool FlushMappedFile(FileHandle file, SysFailure* error)
{
    // Written data is in the page cache, which every reader of the file sees. Waiting for the
    // disk (fdatasync) would make the scratch backing files, which no later run reads, cost a
    // disk write per window: three times the whole append. The write-back is left to the system.
    struct stat st;
    if (file == kNoFile || ::fstat(posix::Fd(file), &st) != 0)
    {
        SetError(error, file == kNoFile ? EBADF : errno);
        return false;
    }
    return true;
}

void* MapFileView(FileHandle file, FileAccess access, uint64_t offset, size_t length, SysFailure* error)
{
    if (file == kNoFile || length == 0 || offset % kMapGranularity != 0)
    {
        SetError(error, file == kNoFile ? EBADF : EINVAL);
        return nullptr;
    }
    const int prot = access == FileAccess::ReadWrite ? (PROT_READ | PROT_WRITE) : PROT_READ;
    void* p = ::mmap(nullptr, length, prot, MAP_SHARED, posix::Fd(file), static_cast<off_t>(offset));
    if (p == MAP_FAILED)
    {
        SetError(error, errno);
        return nullptr;
    }
    // Fault the view in with one call: page faults one page at a time cost far more than the
    // copying they serve (a virtual machine's exceptions above all). A writable view is written
    // whole (records are appended or rewritten in place); a small read-only view is read whole.
    // A larger read-only view (a whole file) is read ahead instead. Hints only: an older system
    // without them simply faults the pages on first use.
    if (access == FileAccess::ReadWrite)
    {
        // A page that cannot be stored would be a fault at the first write: such a view fails.
        int rc;
        do
            rc = ::madvise(p, length, kPopulateWrite);
        while (rc != 0 && (errno == EINTR || errno == EAGAIN));
        if (rc != 0 && errno != EINVAL && errno != ENOSYS)
        {
            SetError(error, errno);
            ::munmap(p, length);
            return nullptr;
        }
    }
    else if (length <= kPopulateReadLimit)
        ::madvise(p, length, kPopulateRead);
    else
        ::madvise(p, length, MADV_WILLNEED);
    return p;
}

bool UnmapFileView(void* view, size_t length, SysFailure* error)
{
    if (view == nullptr || ::munmap(view, length) != 0)
    {
        SetError(error, view == nullptr ? EINVAL : errno);
        return false;
    }
    return true;
}

bool RemoveMappedFile(const std::wstring& path)
{
    std::string sys;
    return SystemPathOf(path, sys) && ::unlink(sys.c_str()) == 0;
}
} // namespace platform
