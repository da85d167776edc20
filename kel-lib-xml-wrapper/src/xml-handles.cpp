#include "kel-lib-xml-wrapper/src/xml-handles.h"

#include "platform/fs.h"

#include <libxml/uri.h>

#include <climits>
#include <exception>

namespace xml
{
bool ReadRegularFile(std::wstring_view path, std::string& bytes)
{
    bytes.clear();
    try
    {
        // libxml2 takes no more than INT_MAX bytes from memory.
        if (platform::fs::ReadRegularFile(path, bytes) == platform::SysError::None &&
            bytes.size() <= static_cast<size_t>(INT_MAX))
            return true;
    }
    catch (const std::exception&)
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
