#pragma once
// The whole-file reads and writes of the track files, with the log lines their callers name.
#include "logging/log.h"

#include <cstdint>
#include <string>
#include <vector>

namespace tkkio
{
// Reads a regular file whole. A file that cannot be opened or read logs "Can't open file %s", an
// empty one "Zero length file %s", both at `level` under the caller's site; false then, with the
// bytes emptied.
bool ReadWholeFile(const std::wstring& path, std::vector<uint8_t>& bytes, int32_t level, const klog::Site& site);
// Replaces the file's contents (an empty file for no bytes); the old file stays whole when the new
// bytes cannot be stored.
bool ReplaceWholeFile(const std::wstring& path, const void* data, size_t size);
// The position after the last '/' or '\', 0 when there is none.
size_t NameStart(const std::wstring& path);
} // namespace tkkio
