#include "platform/read-ahead.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <string>

#include "platform/fs.h"
#include "platform/posix-io.h"

namespace platform
{
bool ReadAheadFile::Open(std::wstring_view path)
{
    Close();
    const std::string p = fs::ToSystemPath(path);
    fd_ = posix::OpenNoWait(p.c_str(), O_RDONLY);
    if (fd_ < 0)
        return false;
    struct stat st;
    if (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size <= 0 ||
        static_cast<uint64_t>(st.st_size) > SIZE_MAX)
    {
        Close();
        return false;
    }
    void* m = ::mmap(nullptr, static_cast<size_t>(st.st_size), PROT_READ | PROT_WRITE,
                     MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (m == MAP_FAILED)
    {
        Close();
        return false;
    }
    data_ = static_cast<uint8_t*>(m);
    size_ = static_cast<uint64_t>(st.st_size);
    modifiedSeconds_ = st.st_mtim.tv_sec;
    modifiedNanoseconds_ = st.st_mtim.tv_nsec;
    // Large pages: filling small ones costs a fault and a clearing each, which made the read
    // slower than faulting a mapping in.
    ::madvise(m, static_cast<size_t>(size_), MADV_HUGEPAGE);
    return true;
}

bool ReadAheadFile::Read(uint64_t at, uint64_t end)
{
    constexpr uint64_t kPiece = 8u << 20;
    if (fd_ < 0 || data_ == nullptr || end > size_)
        return false;
    while (at < end)
    {
        // Holes stay as reserved (zero) pages; a system without SEEK_DATA reads them too.
        const off_t data = ::lseek(fd_, static_cast<off_t>(at), SEEK_DATA);
        if (data < 0 && errno == ENXIO)
            break; // a hole up to the end of the file
        uint64_t stop = end;
        if (data >= 0)
        {
            at = std::min(end, static_cast<uint64_t>(data));
            const off_t hole = ::lseek(fd_, data, SEEK_HOLE);
            if (hole > data)
                stop = std::min(end, static_cast<uint64_t>(hole));
        }
        while (at < stop)
        {
            const size_t n = static_cast<size_t>(std::min(kPiece, stop - at));
            const ssize_t got = ::pread(fd_, data_ + at, n, static_cast<off_t>(at));
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                return false;
            at += static_cast<uint64_t>(got);
        }
    }
    return Unchanged();
}

bool ReadAheadFile::Unchanged() const
{
    struct stat now
    {
    };
    return ::fstat(fd_, &now) == 0 && static_cast<uint64_t>(now.st_size) == size_ &&
           now.st_mtim.tv_sec == modifiedSeconds_ && now.st_mtim.tv_nsec == modifiedNanoseconds_;
}

void ReadAheadFile::Discard(uint64_t from, uint64_t to)
{
    if (data_ != nullptr && from < to && to <= size_)
        ::madvise(data_ + from, static_cast<size_t>(to - from), MADV_DONTNEED);
}

void ReadAheadFile::CloseFile()
{
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
}

void ReadAheadFile::Close()
{
    if (data_ != nullptr)
        ::munmap(data_, static_cast<size_t>(size_));
    data_ = nullptr;
    size_ = 0;
    CloseFile();
}
} // namespace platform
