#include "kel-lib-streams-db/src/formats/SessionBytes.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/fs.h"

namespace
{
// Read rather than mapped: a mapped page past the end of a file that was cut after the mapping
// was made raises SIGBUS in the host, while a read only comes back short. The memory is reserved
// for the whole file but only filled as far as the reader has asked, and given back behind it;
// holes of a sparse file are not read at all, so they cost no memory either.
class CReadSessionFile : public ISessionBytes
{
public:
    // What is read when the bytes are first asked for.
    static constexpr uint64_t kFirstWindow = 8u << 20;

    explicit CReadSessionFile(const std::wstring& path) : path_(path) {}
    ~CReadSessionFile() override { Release(); }
    CReadSessionFile(const CReadSessionFile&) = delete;
    CReadSessionFile& operator=(const CReadSessionFile&) = delete;

    const uint8_t* Data() const override
    {
        Load();
        return data_;
    }
    uint64_t Size() const override
    {
        Load();
        return size_;
    }
    std::wstring Error() const override { return error_; }
    void Release() override
    {
        Drop();
        loaded_ = false;
    }
    uint64_t Reached() const override
    {
        Load();
        return reached_;
    }
    bool Reach(uint64_t end) override
    {
        Load();
        return data_ != nullptr && Fill(std::min(end, size_));
    }
    void Forget(uint64_t offset) override
    {
        // Whole large pages only, so that the page at the window's start stays whole.
        constexpr uint64_t kPage = 2u << 20;
        const uint64_t to = std::min(offset, reached_) / kPage * kPage;
        if (data_ != nullptr && to > forgotten_)
        {
            ::madvise(data_ + forgotten_, static_cast<size_t>(to - forgotten_), MADV_DONTNEED);
            forgotten_ = to;
        }
    }

private:
    void Load() const
    {
        if (loaded_)
            return;
        loaded_ = true;
        size_ = 0;
        reached_ = 0;
        forgotten_ = 0;
        error_.clear();
        fd_ = ::open(platform::fs::ToSystemPath(path_).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd_ < 0)
            return;
        if (::fstat(fd_, &opened_) != 0 || !S_ISREG(opened_.st_mode) || opened_.st_size <= 0 ||
            static_cast<uint64_t>(opened_.st_size) > SIZE_MAX)
        {
            Drop();
            return;
        }
        size_ = static_cast<uint64_t>(opened_.st_size);
        void* p = ::mmap(nullptr, static_cast<size_t>(size_), PROT_READ | PROT_WRITE,
                         MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        if (p == MAP_FAILED)
            return;
        data_ = static_cast<uint8_t*>(p);
        // Large pages: filling small ones costs a fault and a clearing each, which made the read
        // slower than faulting a mapping in.
        ::madvise(p, static_cast<size_t>(size_), MADV_HUGEPAGE);
        Fill(std::min(size_, kFirstWindow));
    }

    // Reads [reached_, end), the data regions only; on a short read, or a file that no longer has
    // the size and last write it was opened with, the bytes are dropped and the error set.
    bool Fill(uint64_t end) const
    {
        if (end <= reached_)
            return true;
        if (!ReadRange(reached_, end) || !Unchanged())
        {
            Drop();
            error_ = L"The session file changed while it was read: " + path_;
            return false;
        }
        reached_ = end;
        if (reached_ == size_)
        {
            ::close(fd_);
            fd_ = -1;
        }
        return true;
    }

    bool ReadRange(uint64_t at, uint64_t end) const
    {
        constexpr uint64_t kPiece = 8u << 20;
        while (at < end)
        {
            // Holes stay as reserved (zero) pages; a system without SEEK_DATA reads them too.
            const off_t data = ::lseek(fd_, static_cast<off_t>(at), SEEK_DATA);
            if (data < 0 && errno == ENXIO)
                return true; // a hole up to the end of the file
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
        return true;
    }

    // The file still has the size and the last write it had when it was opened.
    bool Unchanged() const
    {
        struct stat now
        {
        };
        return ::fstat(fd_, &now) == 0 && now.st_size == opened_.st_size &&
               now.st_mtim.tv_sec == opened_.st_mtim.tv_sec && now.st_mtim.tv_nsec == opened_.st_mtim.tv_nsec;
    }

    void Drop() const
    {
        if (data_ != nullptr)
            ::munmap(data_, static_cast<size_t>(size_));
        if (fd_ >= 0)
            ::close(fd_);
        data_ = nullptr;
        fd_ = -1;
        reached_ = 0;
        forgotten_ = 0;
    }

    std::wstring path_;
    // Read on first use, and again after a Release.
    mutable bool loaded_ = false;
    mutable int fd_ = -1;
    mutable struct stat opened_
    {
    };
    mutable uint8_t* data_ = nullptr;
    mutable uint64_t size_ = 0;
    mutable uint64_t reached_ = 0;
    mutable uint64_t forgotten_ = 0;
    mutable std::wstring error_;
};

class CBorrowedSessionBytes : public ISessionBytes
{
public:
    CBorrowedSessionBytes(const uint8_t* data, size_t size) : data_(data), size_(data != nullptr ? size : 0) {}
    const uint8_t* Data() const override { return data_; }
    uint64_t Size() const override { return size_; }

private:
    const uint8_t* data_;
    uint64_t size_;
};
} // namespace

std::unique_ptr<ISessionBytes> ReadSessionFile(const std::wstring& path)
{
    return std::make_unique<CReadSessionFile>(path);
}

std::unique_ptr<ISessionBytes> BorrowSessionBytes(const uint8_t* data, size_t size)
{
    return std::make_unique<CBorrowedSessionBytes>(data, size);
}
