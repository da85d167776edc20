// File services made of the system-specific ones.
#include "platform/fs.h"

namespace platform::fs
{
bool WriteTextFileIfMissing(std::wstring_view path, std::span<const char* const> lines)
{
    File file;
    if (!file.Open(path, File::Mode::CreateNew))
        return false;
    std::string text;
    for (const char* line : lines)
    {
        text += line;
        text += "\r\n";
    }
    const bool written = file.WriteAll(text.data(), text.size());
    return file.Close() && written;
}
} // namespace platform::fs
