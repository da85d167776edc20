#include "kel-lib-xml-wrapper/src/xml-handles.h"

#include "platform/fs.h"

#include <libxml/uri.h>
#include <libxml/xmlsave.h>

#include <climits>
#include <exception>

namespace xml
{
namespace
{
// Indentation settings are thread-wide in libxml2; a save uses the standard ones and puts back
// whatever the host had.
class StandardSaveSettings
{
public:
    StandardSaveSettings()
        : indent_(xmlIndentTreeOutput), indentString_(xmlTreeIndentString), noEmptyTags_(xmlSaveNoEmptyTags)
    {
        xmlIndentTreeOutput = 1;
        xmlTreeIndentString = "  ";
        xmlSaveNoEmptyTags = 0;
    }
    ~StandardSaveSettings()
    {
        xmlIndentTreeOutput = indent_;
        xmlTreeIndentString = indentString_;
        xmlSaveNoEmptyTags = noEmptyTags_;
    }
    StandardSaveSettings(const StandardSaveSettings&) = delete;
    StandardSaveSettings& operator=(const StandardSaveSettings&) = delete;

private:
    int indent_;
    const char* indentString_;
    int noEmptyTags_;
};
} // namespace

DocumentText DumpIndented(xmlDocPtr doc, const char* encoding)
{
    const StandardSaveSettings settings;
    return DumpDocument(doc, encoding, true);
}

bool WriteDocumentText(const DocumentText& text, const std::string& systemPath)
{
    return text.size > 0 && platform::fs::ReplaceFileContents(systemPath, text.data(), static_cast<size_t>(text.size));
}

bool ReadRegularFile(std::wstring_view path, std::string& bytes, platform::SysError* cause)
{
    bytes.clear();
    platform::SysError why = platform::SysError::OutOfMemory;
    try
    {
        why = platform::fs::ReadRegularFile(path, bytes);
        // libxml2 takes no more than INT_MAX bytes from memory.
        if (why == platform::SysError::None && bytes.size() > static_cast<size_t>(INT_MAX))
            why = platform::SysError::FileTooLarge;
    }
    catch (const std::exception&)
    {
    }
    if (cause != nullptr)
        *cause = why;
    if (why == platform::SysError::None)
        return true;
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

Doc ReadFile(std::wstring_view path, int options, xmlParserCtxtPtr context, platform::SysError* readError)
{
    std::string bytes;
    if (!ReadRegularFile(path, bytes, readError))
        return nullptr;
    const String url(xmlCanonicPath(ToXml(platform::fs::ToSystemPath(path))));
    return ParseMemory(bytes, FromXml(url.get()), options, context);
}
} // namespace xml
