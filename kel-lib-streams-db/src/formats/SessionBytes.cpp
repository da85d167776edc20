#include "kel-lib-streams-db/src/formats/SessionBytes.h"

#include "kel-lib-util-func/src/memory-mapped-array.h"

namespace
{
class CMappedSessionFile : public ISessionBytes
{
public:
    explicit CMappedSessionFile(const std::wstring& path) : mapping_(path, 1, MemoryMappedArray::kModeReadWhole, false)
    {
    }
    const uint8_t* Data() const override { return mapping_.GetWholeView(); }
    uint64_t Size() const override { return mapping_.GetWholeSize(); }

private:
    MemoryMappedArray mapping_;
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

std::unique_ptr<ISessionBytes> MapSessionFile(const std::wstring& path)
{
    return std::make_unique<CMappedSessionFile>(path);
}

std::unique_ptr<ISessionBytes> BorrowSessionBytes(const uint8_t* data, size_t size)
{
    return std::make_unique<CBorrowedSessionBytes>(data, size);
}
