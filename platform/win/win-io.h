#pragma once
// Helpers the Windows implementation files of the platform layer share; nothing outside them
// includes this header.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <windows.h>
// The layer has a function of this name; Windows's is called by its W name.
#undef CopyFile

#include "platform/file-handle.h"
#include "platform/system-error.h"

namespace platform::win
{
inline HANDLE Handle(FileHandle file) { return reinterpret_cast<HANDLE>(file); }
inline FileHandle ToFileHandle(HANDLE handle) { return reinterpret_cast<FileHandle>(handle); }

// The path as the W functions take it: '\' separators, absolute (. and .. resolved against the
// current folder), and in the \\?\ form where it would pass MAX_PATH. With noTrail the final
// separators go (a root keeps its own). NotFound for an empty path, Invalid for one with a NUL
// (the thread's last error says the same), else None.
SysError NativePath(std::wstring_view path, std::wstring& out, bool noTrail = false);

// CreateFileW, with no error box for a drive that is not ready, tried again for as long as idle
// handles are given up when the process may open no more (SetIdleFileCloser); INVALID_HANDLE_VALUE
// on failure (the thread's last error says why). A FILE_FLAG_BACKUP_SEMANTICS in `flags` opens
// folders too.
HANDLE Open(const std::wstring& native, DWORD access, DWORD share, DWORD disposition,
            DWORD flags = FILE_ATTRIBUTE_NORMAL);
// The cause of a failed Open: a folder where a file is asked for is NotRegular (Windows says
// access denied).
SysFailure OpenFailure(const std::wstring& native);
// True for a disk file: not a folder, a pipe, a console or another device.
bool IsDiskFile(HANDLE handle);
// True for a native path that names a device ("\\.\CON", which a name such as "CON.tlm" in any
// folder resolves to): what is read from files is refused there before the device is opened,
// which may fail for other causes (a console the process lacks) or wait (a serial port).
bool IsDeviceName(std::wstring_view native);

// Reads up to `length` bytes at `offset` (fewer only at the end of the file) into `got`; false on
// an error. The file position moves.
bool ReadAt(HANDLE handle, uint64_t offset, void* data, size_t length, size_t& got);
// Writes all `length` bytes, at `offset` or, with kAtPosition, where the file position is.
inline constexpr uint64_t kAtPosition = UINT64_MAX;
bool WriteAt(HANDLE handle, uint64_t offset, const void* data, size_t length);

// A file time (100-ns units since 1601) as one number, and as seconds since 1970.
uint64_t FileTimeValue(const FILETIME& time);
int64_t UnixSeconds(const FILETIME& time);
} // namespace platform::win
