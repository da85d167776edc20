#include "platform/read-ahead.h"

#include "platform/win/win-io.h"

#include <algorithm>
#include <cstddef>

namespace platform
{
namespace
{
constexpr uint64_t kSmallPage = 4096;

uint64_t RoundUp(uint64_t n, uint64_t unit) { return (n + unit - 1) / unit * unit; }

// Size and last write of an open file; the write time is kept whole, as a file time.
bool SizeAndWrite(FileHandle file, uint64_t& size, int64_t& written)
{
    BY_HANDLE_FILE_INFORMATION info;
    if (!::GetFileInformationByHandle(win::Handle(file), &info))
        return false;
    size = (static_cast<uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    written = static_cast<int64_t>(win::FileTimeValue(info.ftLastWriteTime));
    return true;
}
} // namespace

// Windows cannot move pages from one place to another as POSIX does: the window is reserved for
// the whole file, its pages are committed as they are read and decommitted when forgotten.

bool ReadAheadFile::Open(std::wstring_view path)
{
    Close();
    error_ = SysError::None;
    memoryRefused_ = false;
    std::wstring native;
    const SysError named = win::NativePath(path, native);
    if (named != SysError::None)
        return FailOpen(named, false);
    if (win::IsDeviceName(native))
        return FailOpen(SysError::NotRegular, false);
    const HANDLE h =
        win::Open(native, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, OPEN_EXISTING);
    if (h == INVALID_HANDLE_VALUE)
        return FailOpen(win::OpenFailure(native).cause, false);
    file_ = win::ToFileHandle(h);
    uint64_t length = 0;
    if (!win::IsDiskFile(h))
        return FailOpen(SysError::NotRegular, false);
    if (!SizeAndWrite(file_, length, modifiedSeconds_))
        return FailOpen(LastSysError(), false);
    if (length == 0)
        return FailOpen(SysError::None, false);
    if (length > SIZE_MAX - 2 * kLargePage)
        return FailOpen(SysError::OutOfMemory, true, length);
    void* const m =
        ::VirtualAlloc(nullptr, static_cast<size_t>(RoundUp(length, kSmallPage)), MEM_RESERVE, PAGE_NOACCESS);
    if (m == nullptr)
        return FailOpen(LastSysError(), true, length);
    data_ = static_cast<uint8_t*>(m);
    size_ = length;
    modifiedNanoseconds_ = 0;
    return true;
}

bool ReadAheadFile::Read(uint64_t at, uint64_t end)
{
    constexpr uint64_t kPiece = 8u << 20;
    error_ = SysError::None;
    if (file_ == kNoFile || data_ == nullptr || end > size_)
        return false;
    if (at >= end)
        return Unchanged();
    const uint64_t first = at / kSmallPage * kSmallPage;
    if (::VirtualAlloc(data_ + first, static_cast<size_t>(RoundUp(end, kSmallPage) - first), MEM_COMMIT,
                       PAGE_READWRITE) == nullptr)
    {
        error_ = LastSysError();
        return false;
    }
    while (at < end)
    {
        const size_t n = static_cast<size_t>(std::min(kPiece, end - at));
        size_t got = 0;
        if (!win::ReadAt(win::Handle(file_), at, data_ + at, n, got))
        {
            error_ = LastSysError();
            return false;
        }
        if (got != n)
            return false;
        at += got;
    }
    return Unchanged();
}

uint64_t ReadAheadFile::LastWriteTime() const { return static_cast<uint64_t>(modifiedSeconds_); }

bool ReadAheadFile::Unchanged() const
{
    uint64_t size = 0;
    int64_t written = 0;
    return SizeAndWrite(file_, size, written) && size == size_ && written == modifiedSeconds_;
}

void ReadAheadFile::Discard(uint64_t from, uint64_t to)
{
    if (data_ == nullptr || from >= to || to > size_)
        return;
    // Whole pages only: the pages at both ends may hold bytes still wanted, but the file's last
    // page holds nothing past it.
    const uint64_t first = RoundUp(from, kSmallPage);
    const uint64_t last = to == size_ ? RoundUp(to, kSmallPage) : to / kSmallPage * kSmallPage;
    if (first < last)
        ::VirtualFree(data_ + first, static_cast<size_t>(last - first), MEM_DECOMMIT);
}

void ReadAheadFile::CloseFile()
{
    if (file_ != kNoFile)
        ::CloseHandle(win::Handle(file_));
    file_ = kNoFile;
}

void ReadAheadFile::Release() { ::VirtualFree(data_, 0, MEM_RELEASE); }
} // namespace platform
