#pragma once
// Files opened for memory mapping, and views of them.
//
// What the library needs: open a file for reading or for reading and writing (creating it when
// asked), read and set its length, map a view of a byte range for reading or writing, release a
// view, flush what was written, close. A file open for writing is not opened a second time while
// that handle lives, for reading or for writing, and a file open for reading is not opened for
// writing (readers share).
//
// Every call returns a success flag or a value with a failure marker and stores the system error
// code in *error when it fails (error may be null).
#include <cstddef>
#include <cstdint>
#include <string>

namespace platform
{
// An open file; kNoFile when there is none.
using FileHandle = std::intptr_t;
inline constexpr FileHandle kNoFile = -1;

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

FileHandle OpenMappedFile(const std::wstring& path, FileAccess access, FileCreation creation, int* error);
bool CloseMappedFile(FileHandle file, int* error);
bool GetMappedFileSize(FileHandle file, int64_t* size, int* error);
// Sets the length of the file: cuts it, or grows it with zero bytes whose space is reserved (so a
// full disk fails here rather than at a write through a view).
bool SetMappedFileSize(FileHandle file, int64_t size, int* error);
// Hands the written data of the file to the system for storing, without waiting for the disk.
bool FlushMappedFile(FileHandle file, int* error);

// Maps `length` bytes from `offset` (a multiple of kMapGranularity). The range must lie inside
// the file. The pages are faulted in at once (a writable view is expected to be written whole).
// Returns null on failure.
void* MapFileView(FileHandle file, FileAccess access, uint64_t offset, size_t length, int* error);
bool UnmapFileView(void* view, size_t length, int* error);

// Removes a file by its path; false when it could not be removed.
bool RemoveMappedFile(const std::wstring& path);
} // namespace platform
