/*
 * Converts between wide text and UTF-8 through the text conversion helpers, and tests byte texts
 * for blanks.
 */
#include "kel-lib-xml-wrapper/src/XMLWrapper-text.h"

#include "kel-lib-util-func/src/text/text-conversion.h"

namespace xmltext
{
std::string ToUtf8(const std::wstring& text) { return WStringToUtf8(text); }

std::wstring FromUtf8(const std::string& text) { return Utf8ToWString(text); }

std::wstring FromUtf8(const char* text) { return text == nullptr ? std::wstring() : Utf8ToWString(std::string(text)); }

bool IsBlank(const unsigned char* text)
{
    // Null counts as blank, like an empty text, so it is tested before the first read.
    for (; text != nullptr && *text != 0; ++text)
        if (*text != ' ' && *text != '\t' && *text != '\n' && *text != '\r')
            return false;
    return true;
}
} // namespace xmltext
