/*
 * Loads track files whole into memory and replaces them whole, so callers never deal with partial
 * contents. A failed read logs under the caller's level and site and leaves the buffer empty.
 */
#include "kel-lib-tkk/src/tkk/tkk-io.h"

#include "kel-lib-util-func/src/files/path-helpers.h"
#include "platform/fs.h"

#include <new>

namespace tkkio
{
bool ReadWholeFile(const std::wstring& path, std::vector<uint8_t>& bytes, int32_t level, const klog::Site& site)
{
    bytes.clear();
    platform::fs::File file;
    // A failed open and a failed size query both become -1, so one branch reports them.
    const int64_t size = file.Open(path, platform::fs::File::Mode::ReadRegular) ? file.Size() : -1;
    if (size < 0)
    {
        LogMessage(klog::kTkk, level, site, L"Can't open file %s", path.c_str());
        return false;
    }
    if (size == 0)
    {
        LogMessage(klog::kTkk, level, site, L"Zero length file %s", path.c_str());
        return false;
    }
    try
    {
        bytes.resize(static_cast<size_t>(size));
    }
    catch (const std::bad_alloc&)
    {
        // The size is above zero here, so an empty buffer fails the comparison below and an
        // allocation failure is logged like a read failure.
        bytes.clear();
    }
    // A file that shrank underneath or cannot be held is one that could not be read.
    if (bytes.size() != static_cast<uint64_t>(size) || !file.ReadExact(bytes.data(), bytes.size()))
    {
        bytes.clear();
        LogMessage(klog::kTkk, level, site, L"Can't open file %s", path.c_str());
        return false;
    }
    return true;
}

bool ReplaceWholeFile(const std::wstring& path, const void* data, size_t size)
{
    return platform::fs::ReplaceFileContents(platform::fs::ToSystemPath(path), data, size);
}

size_t NameStart(const std::wstring& path)
{
    const size_t at = FindLastSeparator(path);
    // For "a/b.x" the separator is at 1 and the name starts at 2; a path ending in a separator
    // gives its own length.
    return at == std::wstring::npos ? 0 : at + 1;
}
} // namespace tkkio
