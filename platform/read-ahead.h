#pragma once
// A regular file read into memory reserved for all of it, never mapped: a mapped page past the end
// of a file that another process cut raises SIGBUS in the host, while a read only comes back
// short. Only what is asked for is filled; holes of a sparse file are not read and cost nothing.
#include <cstdint>
#include <string_view>

#include "platform/file-handle.h"
#include "platform/system-error.h"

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
    // The file's size; kept when the memory for it could not be reserved.
    uint64_t Size() const { return size_; }
    // The last write (a file time, as platform::fs gives it) the file was opened with.
    uint64_t LastWriteTime() const;
    // Why the last Open or Read failed: None after a success, for an empty file and for a read
    // that came back short or found the file changed.
    SysError Error() const { return error_; }
    // The last Open or Read failed because memory for the file could not be reserved, not at the
    // file.
    bool MemoryRefused() const { return memoryRefused_; }
    // Reads [from, to); false on a short read, or when the file no longer has the size and last
    // write it was opened with. Only [from, to) is defined after: memory past it that a Discard
    // handed on may hold old bytes until it is read.
    bool Read(uint64_t from, uint64_t to);
    // [from, to) is not read again. Its whole large pages (up to kSpareMost of them) are kept and
    // moved to where the next reads go, so that a reader going forward fills the same memory
    // again instead of having fresh pages cleared by the system; the rest is given back. Windows,
    // which cannot move pages, gives back every whole page of it.
    void Discard(uint64_t from, uint64_t to);
    // The descriptor only: the bytes read stay.
    void CloseFile();
    void Close();

    // The large page: the unit Discard keeps and moves.
    static constexpr uint64_t kLargePage = 2u << 20;

private:
    static constexpr uint64_t kSpareMost = 16u << 20;

    bool Unchanged() const;
    // Gives back all the memory reserved for the file.
    void Release();
    // Reserves [from, to) again, without memory (after its pages moved away).
    bool Reserve(uint64_t from, uint64_t to);
    // Moves kept pages to the untouched large pages of [at, end); false when the place they left
    // could not be reserved again.
    bool Recycle(uint64_t at, uint64_t end);
    // Clears what a hole of the file left unread in [from, to), where pages were moved in.
    void Zero(uint64_t from, uint64_t to);
    void DropSpare();
    // Closes, then keeps why the open failed.
    bool FailOpen(SysError error, bool memory, uint64_t size = 0);

    FileHandle file_ = kNoFile;
    SysError error_ = SysError::None;
    bool memoryRefused_ = false;
    uint8_t* data_ = nullptr;
    uint64_t size_ = 0;
    int64_t modifiedSeconds_ = 0;
    int64_t modifiedNanoseconds_ = 0;
    // Kept pages [spareFrom_, spareTo_), and the end of those moved in front of the window.
    uint64_t spareFrom_ = 0;
    uint64_t spareTo_ = 0;
    uint64_t recycledTo_ = 0;
};
} // namespace platform
