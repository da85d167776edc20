#include "platform/read-ahead.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <string>

#include "platform/fs.h"
#include "platform/posix/posix-io.h"

namespace platform
{
namespace
{
constexpr uint64_t kSmallPage = 4096;

uint64_t RoundUp(uint64_t n, uint64_t unit) { return (n + unit - 1) / unit * unit; }
} // namespace

bool ReadAheadFile::Open(std::wstring_view path)
{
    Close();
    error_ = SysError::None;
    memoryRefused_ = false;
    const std::string p = fs::ToSystemPath(path);
    const int fd = posix::OpenNoWait(p.c_str(), O_RDONLY);
    if (fd < 0)
        return FailOpen(LastSysError(), false);
    file_ = fd;
    struct stat st;
    if (::fstat(fd, &st) != 0)
        return FailOpen(LastSysError(), false);
    if (!S_ISREG(st.st_mode))
        return FailOpen(SysError::NotRegular, false);
    if (st.st_size <= 0)
        return FailOpen(SysError::None, false);
    if (static_cast<uint64_t>(st.st_size) > SIZE_MAX - 2 * kLargePage)
        return FailOpen(SysError::OutOfMemory, true, static_cast<uint64_t>(st.st_size));
    // One large page more than the file, so that the reservation can start on a large page:
    // whole large pages then move from behind the window to its front (see Discard).
    const uint64_t length = static_cast<uint64_t>(st.st_size);
    const size_t reserved = static_cast<size_t>(RoundUp(length, kSmallPage) + kLargePage);
    void* m = ::mmap(nullptr, reserved, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (m == MAP_FAILED)
        return FailOpen(LastSysError(), true, length);
    auto* const base = static_cast<uint8_t*>(m);
    const size_t skip = static_cast<size_t>((kLargePage - reinterpret_cast<uintptr_t>(base) % kLargePage) % kLargePage);
    const size_t kept = static_cast<size_t>(RoundUp(length, kSmallPage));
    if (skip != 0)
        ::munmap(base, skip);
    if (reserved - skip - kept != 0)
        ::munmap(base + skip + kept, reserved - skip - kept);
    data_ = base + skip;
    size_ = length;
    modifiedSeconds_ = st.st_mtim.tv_sec;
    modifiedNanoseconds_ = st.st_mtim.tv_nsec;
    // Large pages: filling small ones costs a fault and a clearing each, which made the read
    // slower than faulting a mapping in.
    ::madvise(data_, kept, MADV_HUGEPAGE);
    return true;
}

bool ReadAheadFile::Reserve(uint64_t from, uint64_t to)
{
    if (::mmap(data_ + from, static_cast<size_t>(to - from), PROT_READ | PROT_WRITE,
               MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_FIXED, -1, 0) == MAP_FAILED)
    {
        error_ = LastSysError();
        memoryRefused_ = true;
        return false;
    }
    // Only a hint: a system without large pages refuses it and the read goes on in small ones.
    ::madvise(data_ + from, static_cast<size_t>(to - from), MADV_HUGEPAGE);
    return true;
}

bool ReadAheadFile::Recycle(uint64_t at, uint64_t end)
{
    // Whole large pages that nothing has touched yet, inside the file.
    uint64_t to = std::min(RoundUp(end, kLargePage), size_ / kLargePage * kLargePage);
    uint64_t into = std::max(RoundUp(at, kLargePage), recycledTo_);
    while (into < to && spareFrom_ < spareTo_)
    {
        const uint64_t n = std::min(to - into, spareTo_ - spareFrom_);
        // The pages themselves move: nothing is cleared or copied, and the place they leave is
        // reserved again (it reads as zeros).
        if (::mremap(data_ + spareFrom_, static_cast<size_t>(n), static_cast<size_t>(n), MREMAP_MAYMOVE | MREMAP_FIXED,
                     data_ + into) == MAP_FAILED)
            break;
        if (!Reserve(spareFrom_, spareFrom_ + n))
            return false;
        spareFrom_ += n;
        into += n;
        recycledTo_ = into;
    }
    return true;
}

void ReadAheadFile::Zero(uint64_t from, uint64_t to)
{
    // Pages that came back from behind the window hold old bytes; fresh ones are zeros already.
    to = std::min(to, recycledTo_);
    if (from < to)
        std::memset(data_ + from, 0, static_cast<size_t>(to - from));
}

bool ReadAheadFile::Read(uint64_t at, uint64_t end)
{
    constexpr uint64_t kPiece = 8u << 20;
    error_ = SysError::None;
    memoryRefused_ = false;
    if (file_ == kNoFile || data_ == nullptr || end > size_)
        return false;
    const int fd = posix::Fd(file_);
    if (!Recycle(at, end))
        return false;
    while (at < end)
    {
        // Holes stay as reserved (zero) pages; a system without SEEK_DATA reads them too.
        const off_t data = ::lseek(fd, static_cast<off_t>(at), SEEK_DATA);
        if (data < 0 && errno == ENXIO)
        {
            Zero(at, end); // a hole up to the end of the file
            break;
        }
        uint64_t stop = end;
        if (data >= 0)
        {
            const uint64_t next = std::min(end, static_cast<uint64_t>(data));
            Zero(at, next);
            at = next;
            const off_t hole = ::lseek(fd, data, SEEK_HOLE);
            if (hole > data)
                stop = std::min(end, static_cast<uint64_t>(hole));
        }
        while (at < stop)
        {
            const size_t n = static_cast<size_t>(std::min(kPiece, stop - at));
            const ssize_t got = ::pread(fd, data_ + at, n, static_cast<off_t>(at));
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0)
                error_ = LastSysError();
            if (got <= 0)
                return false;
            at += static_cast<uint64_t>(got);
        }
    }
    return Unchanged();
}

uint64_t ReadAheadFile::LastWriteTime() const { return fs::ToFileTime(modifiedSeconds_, modifiedNanoseconds_); }

bool ReadAheadFile::Unchanged() const
{
    struct stat now
    {
    };
    return ::fstat(posix::Fd(file_), &now) == 0 && static_cast<uint64_t>(now.st_size) == size_ &&
           now.st_mtim.tv_sec == modifiedSeconds_ && now.st_mtim.tv_nsec == modifiedNanoseconds_;
}

void ReadAheadFile::Discard(uint64_t from, uint64_t to)
{
    if (data_ == nullptr || from >= to || to > size_)
        return;
    // Whole large pages are kept for the window's front, as much as one window; the rest is
    // given back.
    const uint64_t keepFrom = RoundUp(from, kLargePage);
    const uint64_t keepTo = to / kLargePage * kLargePage;
    if (keepFrom >= keepTo || keepFrom != spareTo_)
    {
        DropSpare();
        if (keepFrom < keepTo)
            spareFrom_ = keepFrom;
    }
    if (keepFrom < keepTo)
        spareTo_ = keepTo;
    if (spareTo_ - spareFrom_ > kSpareMost)
    {
        ::madvise(data_ + spareFrom_, static_cast<size_t>(spareTo_ - kSpareMost - spareFrom_), MADV_DONTNEED);
        spareFrom_ = spareTo_ - kSpareMost;
    }
    if (keepFrom >= keepTo)
    {
        // No whole large page: all of it goes back, on both sides of a large-page edge too.
        ::madvise(data_ + from, static_cast<size_t>(to - from), MADV_DONTNEED);
        return;
    }
    if (from < keepFrom)
        ::madvise(data_ + from, static_cast<size_t>(keepFrom - from), MADV_DONTNEED);
    if (to > keepTo)
        ::madvise(data_ + keepTo, static_cast<size_t>(to - keepTo), MADV_DONTNEED);
}

void ReadAheadFile::DropSpare()
{
    if (spareFrom_ < spareTo_)
        ::madvise(data_ + spareFrom_, static_cast<size_t>(spareTo_ - spareFrom_), MADV_DONTNEED);
    spareFrom_ = 0;
    spareTo_ = 0;
}

void ReadAheadFile::CloseFile()
{
    if (file_ != kNoFile)
        ::close(posix::Fd(file_));
    file_ = kNoFile;
}

void ReadAheadFile::Release() { ::munmap(data_, static_cast<size_t>(RoundUp(size_, kSmallPage))); }
} // namespace platform
