#include "kel-lib-xml-wrapper/src/XMLWrapper-text.h"

#include "kel-lib-util-func/src/text/text-conversion.h"

namespace xmltext
{
std::string ToUtf8(const std::wstring& text) { return WStringToUtf8(text); }

std::wstring FromUtf8(const std::string& text) { return Utf8ToWString(text); }

std::wstring FromUtf8(const char* text) { return text == nullptr ? std::wstring() : Utf8ToWString(std::string(text)); }

bool IsBlank(const unsigned char* text)
{
    for (; text != nullptr && *text != 0; ++text)
        if (*text != ' ' && *text != '\t' && *text != '\n' && *text != '\r')
            return false;
    return true;
}

bool IsXmlText(const std::string& utf8)
{
    const auto* p = reinterpret_cast<const unsigned char*>(utf8.data());
    const auto* end = p + utf8.size();
    for (; p != end; ++p)
    {
        if (*p < 0x20 && *p != '\t' && *p != '\n' && *p != '\r')
            return false;
        // U+FFFE and U+FFFF are EF BF BE and EF BF BF.
        if (*p == 0xEF && end - p >= 3 && p[1] == 0xBF && (p[2] == 0xBE || p[2] == 0xBF))
            return false;
    }
    return true;
}
} // namespace xmltext
