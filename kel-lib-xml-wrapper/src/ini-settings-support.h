#pragma once
// The file services of the INI settings.
#include <cstdint>
#include <string>

#include "platform/system-error.h"

namespace inisupport
{
// None for a regular file, NotFound when nothing or no regular file is at the path, else why it
// cannot be told now.
platform::SysError FileState(const std::wstring& path);
// The missing folders of the path's parent: 0 done (or nothing missing), else a failure.
int32_t CreateFoldersOfPath(const std::wstring& path);
// Renames the file to path + ".bad" (or ".bad1", ".bad2", ...: the first free name) without
// replacing anything; the new path in `movedTo`.
bool MoveAside(const std::wstring& path, std::wstring& movedTo);
} // namespace inisupport
