#include "kel-lib-xml-wrapper/src/xml-handles.h"

#include "platform/fs.h"

#include <libxml/uri.h>

#include <climits>
#include <new>

namespace xml
{
bool ReadRegularFile(std::wstring_view path, std::string& bytes)
{
    bytes.clear();
    // Opening does not wait, but reading a FIFO that has a writer would: only a regular file is
    // opened at all.
    platform::fs::FileStat status;
    if (platform::fs::Stat(path, status) != platform::fs::StatError::None || !status.isRegular)
        return false;
    platform::fs::File file;
    if (!file.Open(path, platform::fs::File::Mode::Read))
        return false;
    try
    {
        const int64_t size = file.Size();
        if (size > 0 && size <= INT_MAX)
            bytes.reserve(static_cast<size_t>(size));
        // Read to the end rather than to the size first seen: a file that grows meanwhile is
        // read as libxml2 itself would read it.
        char chunk[1 << 16];
        for (;;)
        {
            const int64_t n = file.Read(chunk, sizeof chunk);
            if (n == 0)
                return true;
            // libxml2 takes no more than INT_MAX bytes from memory.
            if (n < 0 || bytes.size() + static_cast<size_t>(n) > static_cast<size_t>(INT_MAX))
                break;
            bytes.append(chunk, static_cast<size_t>(n));
        }
    }
    catch (const std::bad_alloc&)
    {
    }
    bytes.clear();
    return false;
}

Doc ParseMemory(std::string_view bytes, const char* url, int options, xmlParserCtxtPtr context)
{
    if (bytes.empty() || bytes.size() > static_cast<size_t>(INT_MAX))
        return nullptr;
    const int size = static_cast<int>(bytes.size());
    if (context != nullptr)
        return Doc(xmlCtxtReadMemory(context, bytes.data(), size, url, nullptr, options));
    return Doc(xmlReadMemory(bytes.data(), size, url, nullptr, options));
}

Doc ReadFile(std::wstring_view path, int options, xmlParserCtxtPtr context)
{
    std::string bytes;
    if (!ReadRegularFile(path, bytes))
        return nullptr;
    const String url(xmlCanonicPath(ToXml(platform::fs::ToSystemPath(path))));
    return ParseMemory(bytes, FromXml(url.get()), options, context);
}
} // namespace xml
