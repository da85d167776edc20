#pragma once
// Files opened for memory mapping, and views of them.
//
// What the library needs: open a file for reading or for reading and writing (creating it when
// asked), read and set its length, read and write byte ranges at an offset, map a view of a byte
// range, release a view, flush what was written, close. A file open for writing is not opened a
// second time while that handle lives, for reading or for writing, and a file open for reading is
// not opened for writing (readers share).
//
// Every call returns a success flag or a value with a failure marker and stores the cause and the
// system's code in *error when it fails (error may be null).
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/file-handle.h"
#include "platform/system-error.h"

namespace platform
{
enum class FileAccess
{
    Read,
    ReadWrite,
};

enum class FileCreation
{
    OpenExisting, // fail when the file does not exist
    OpenAlways,   // create the file when it does not exist
};

// Granularity of view offsets, in bytes: 65,536 on every platform, so that window sizes and file
// lengths are the same everywhere.
inline constexpr uint32_t kMapGranularity = 65536;

FileHandle OpenMappedFile(const std::wstring& path, FileAccess access, FileCreation creation, SysFailure* error);
bool CloseMappedFile(FileHandle file, SysFailure* error);
bool GetMappedFileSize(FileHandle file, int64_t* size, SysFailure* error);
// What a handle's file is: two handles with the same identity reach the same file, whatever the
// paths they were opened by.
struct MappedFileId
{
    uint64_t device = 0;
    uint64_t inode = 0;
    friend bool operator==(const MappedFileId&, const MappedFileId&) = default;
};
bool GetMappedFileId(FileHandle file, MappedFileId* id, SysFailure* error);
// Sets the length of the file: cuts it, or grows it with zero bytes. Where the file system can,
// the space of the new bytes is reserved without writing them, so a full disk fails here rather
// than at a later write.
bool SetMappedFileSize(FileHandle file, int64_t size, SysFailure* error);
// Reads up to `length` bytes at `offset` into `data`: the count read, fewer only at the end of the
// file; -1 on failure.
int64_t ReadMappedFile(FileHandle file, uint64_t offset, void* data, size_t length, SysFailure* error);
// Writes all `length` bytes of `data` at `offset`; false when any of them could not be written.
bool WriteMappedFile(FileHandle file, uint64_t offset, const void* data, size_t length, SysFailure* error);
// Hands the written data of the file to the system for storing, without waiting for the disk.
bool FlushMappedFile(FileHandle file, SysFailure* error);

// Maps `length` bytes from `offset` (a multiple of kMapGranularity). The range must lie inside
// the file. A small view is faulted in at once, a larger read-only one read ahead. Returns null on
// failure.
void* MapFileView(FileHandle file, FileAccess access, uint64_t offset, size_t length, SysFailure* error);
bool UnmapFileView(void* view, size_t length, SysFailure* error);

// Removes a file by its path; false when it could not be removed.
bool RemoveMappedFile(const std::wstring& path);
} // namespace platform
