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
// Read into memory rather than mapped: a mapped page past the end of a file that was cut after
// the mapping was made raises SIGBUS in the host, while a read only comes back short. The memory
// is reserved untouched, and holes of a sparse file are not read, so they cost no memory.
class CReadSessionFile : public ISessionBytes
{
public:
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
        if (data_ != nullptr)
            ::munmap(data_, static_cast<size_t>(size_));
        data_ = nullptr;
        loaded_ = false;
    }

private:
    void Load() const
    {
        if (loaded_)
            return;
        loaded_ = true;
        size_ = 0;
        error_.clear();
        const int fd = ::open(platform::fs::ToSystemPath(path_).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            return;
        struct stat before
        {
        };
        if (::fstat(fd, &before) == 0 && S_ISREG(before.st_mode) && before.st_size > 0 &&
            static_cast<uint64_t>(before.st_size) <= SIZE_MAX)
        {
            size_ = static_cast<uint64_t>(before.st_size);
            void* p = ::mmap(nullptr, static_cast<size_t>(size_), PROT_READ | PROT_WRITE,
                             MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
            if (p != MAP_FAILED)
            {
                data_ = static_cast<uint8_t*>(p);
                // Large pages: filling small ones costs a fault and a clearing each, which made
                // the read slower than faulting a mapping in.
                ::madvise(p, static_cast<size_t>(size_), MADV_HUGEPAGE);
                if (!ReadAll(fd) || !Unchanged(fd, before))
                {
                    ::munmap(data_, static_cast<size_t>(size_));
                    data_ = nullptr;
                    error_ = L"The session file changed while it was read: " + path_;
                }
            }
        }
        ::close(fd);
    }

    // Every byte up to size_, the data regions only; false on a short read.
    bool ReadAll(int fd) const
    {
        constexpr uint64_t kPiece = 8u << 20;
        for (uint64_t at = 0; at < size_;)
        {
            // Holes stay as reserved (zero) pages; a system without SEEK_DATA reads them too.
            const off_t data = ::lseek(fd, static_cast<off_t>(at), SEEK_DATA);
            if (data < 0 && errno == ENXIO)
                return true; // a hole up to the end
            uint64_t end = size_;
            if (data >= 0)
            {
                at = static_cast<uint64_t>(data);
                const off_t hole = ::lseek(fd, data, SEEK_HOLE);
                if (hole > data)
                    end = std::min(size_, static_cast<uint64_t>(hole));
            }
            for (; at < end;)
            {
                const size_t n = static_cast<size_t>(std::min(kPiece, end - at));
                const ssize_t got = ::pread(fd, data_ + at, n, static_cast<off_t>(at));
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
    bool Unchanged(int fd, const struct stat& before) const
    {
        struct stat after
        {
        };
        return ::fstat(fd, &after) == 0 && after.st_size == before.st_size &&
               after.st_mtim.tv_sec == before.st_mtim.tv_sec && after.st_mtim.tv_nsec == before.st_mtim.tv_nsec;
    }

    std::wstring path_;
    // Read on first use, and again after a Release.
    mutable bool loaded_ = false;
    mutable uint8_t* data_ = nullptr;
    mutable uint64_t size_ = 0;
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
