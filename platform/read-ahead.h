#pragma once
// A regular file read into memory reserved for all of it, never mapped: a mapped page past the end
// of a file that another process cut raises SIGBUS in the host, while a read only comes back
// short. Only what is asked for is filled; holes of a sparse file are not read and cost nothing.
#include <cstdint>
#include <string_view>

namespace platform
{
class ReadAheadFile
{
public:
    ReadAheadFile() = default;
    ~ReadAheadFile() { Close(); }
    ReadAheadFile(const ReadAheadFile&) = delete;
    ReadAheadFile& operator=(const ReadAheadFile&) = delete;

    // Opens without waiting and reserves memory for the whole file; false when the path is not a
    // non-empty regular file or the memory cannot be reserved.
    bool Open(std::wstring_view path);
    uint8_t* Data() const { return data_; }
    uint64_t Size() const { return size_; }
    // Reads [from, to); false on a short read, or when the file no longer has the size and last
    // write it was opened with.
    bool Read(uint64_t from, uint64_t to);
    // Gives back the memory of [from, to) (page-aligned by the caller); it reads as zeros after.
    void Discard(uint64_t from, uint64_t to);
    // The descriptor only: the bytes read stay.
    void CloseFile();
    void Close();

private:
    bool Unchanged() const;

    int fd_ = -1;
    uint8_t* data_ = nullptr;
    uint64_t size_ = 0;
    int64_t modifiedSeconds_ = 0;
    int64_t modifiedNanoseconds_ = 0;
};
} // namespace platform
