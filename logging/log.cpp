// Placeholder until the logger lands: keeps every caller linking and silent.
#include "logging/log.h"

#include <string>

namespace
{
std::string& LogPath()
{
    static std::string path;
    return path;
}
} // namespace

void SetLogFilePath(const char* path)
{
    if (path != nullptr && path != LogPath().c_str())
        LogPath() = path;
}

void LogMessage(uint32_t, int32_t, const char*, int32_t, const char*, const wchar_t*, ...)
{
    if (LogPath().empty())
        return;
}
