#pragma once
// What the system-independent files of the platform layer ask of the system's files, and the
// checks both systems' files make alike; nothing outside the platform layer includes this header.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

#include "platform/clock.h"
#include "platform/fs.h"

namespace platform
{
class ProcessService;
}

namespace platform::detail
{
// The time a test has set for the process clock, -1 while it runs on the system's clock.
inline std::atomic<int64_t> processClockForTest{-1};
inline uint64_t ProcessClock(uint64_t now, uint64_t loadedAt)
{
    const int64_t set = processClockForTest.load(std::memory_order_relaxed);
    return set >= 0 ? static_cast<uint64_t>(set) : now - loadedAt;
}

// Where a test has made the disk full: a write to a file that would end past this many bytes fails
// as on a full disk; -1 while the disk is the system's.
inline std::atomic<int64_t> diskFullPastForTest{-1};
// True when a write of `size` bytes from `at` meets the full disk a test has made.
inline bool MeetsDiskFullForTest(int64_t at, size_t size)
{
    const int64_t past = diskFullPastForTest.load(std::memory_order_relaxed);
    return past >= 0 && at >= 0 && at + static_cast<int64_t>(size) > past;
}

// The large page of the processors the library runs on.
inline constexpr size_t kLargePage = size_t{2} << 20;

// Memory of `length` bytes (a multiple of kLargePage) starting on a large-page boundary; null when
// there is none. Freed by UnmapLargeBuffer with the same length.
void* MapLargeBuffer(size_t length) noexcept;
void UnmapLargeBuffer(void* at, size_t length) noexcept;

// Conversions of a text that is not empty, as CodePageToWide and WideToCodePage make them; `out`
// may hold a part when they fail.
bool SystemToWide(unsigned codePage, std::string_view text, bool strict, std::wstring& out);
bool SystemFromWide(unsigned codePage, std::wstring_view text, bool strict, std::string& out);

// The character classes of one character outside ASCII.
bool SystemIsSpace(wchar_t c);
bool SystemIsPrintable(wchar_t c);

// A conversion of a time value into a calendar record: false (record untouched) when it fails.
template <class Break>
bool BreakTime(int64_t t, std::tm& out, Break convert)
{
    std::tm r;
    if (!convert(t, r))
        return false;
    out = r;
    return true;
}

// A conversion of a calendar record into a time value in the 64-bit range, the record brought into
// range with it; -1, the record unchanged, outside the range.
template <class Make>
int64_t MakeTime(std::tm& record, Make convert)
{
    std::tm copy = record;
    const int64_t v = convert(copy);
    if (v < 0 || v > kMaxTime64)
        return -1;
    record = copy;
    return v;
}

// The service that starts programs on this system.
ProcessService& SystemProcesses();

// Asks the registered closer (SetIdleFileCloser) to close an idle descriptor, for an open the
// system refused for too many open files: true when one was closed and the open may be tried
// again.
bool CloseIdleFile() noexcept;
} // namespace platform::detail

namespace platform::fs::detail
{
// True for a path that does not depend on the current folder.
bool IsAbsolute(std::wstring_view path);
// Appends the folder's entries whose names match `pattern` (MatchesPattern), in the system's
// order; false when the folder cannot be read. With noFollow as for ListFolder.
bool ReadFolder(std::wstring_view folder, std::wstring_view pattern, bool noFollow, std::vector<FolderEntry>& out);

// The file a replacement of `path` replaces: the path itself, or the file a link there names.
std::wstring ReplacedPath(std::wstring_view path);
// Gives the fresh file of a replacement the permissions of the file it replaces, before it holds
// anything (where the system keeps them with the file rather than with its name).
void TakePermissions(std::wstring_view replaced, std::wstring_view fresh);
// Copies a regular file's bytes and permissions over `to` through a FileReplacement.
bool CopyReplacing(std::wstring_view from, std::wstring_view to);
// Renames `fresh` over `replaced` in one step; the cause when it could not be done.
SysError MoveOver(std::wstring_view fresh, std::wstring_view replaced);
} // namespace platform::fs::detail
