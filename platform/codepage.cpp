// What the code-page services promise on every system; the conversions and the classes outside
// ASCII come from the system.
#include "platform/codepage.h"

#include "platform/detail/system.h"

namespace platform
{
// An empty text converts in every code page, one the system lacks too; a failed conversion leaves
// nothing behind.
bool CodePageToWide(unsigned codePage, std::string_view text, bool strict, std::wstring& out)
{
    out.clear();
    const bool ok = text.empty() || detail::SystemToWide(codePage, text, strict, out);
    if (!ok)
        out.clear();
    return ok;
}

bool WideToCodePage(unsigned codePage, std::wstring_view text, bool strict, std::string& out)
{
    out.clear();
    const bool ok = text.empty() || detail::SystemFromWide(codePage, text, strict, out);
    if (!ok)
        out.clear();
    return ok;
}

bool UnicodeIsSpace(wchar_t c)
{
    if (c < 0x80)
        return c == L' ' || (c >= 0x09 && c <= 0x0D);
    return detail::SystemIsSpace(c);
}

bool UnicodeIsPrintable(wchar_t c)
{
    if (c < 0x80)
        return (c >= 0x20 && c < 0x7F) || c == L'\t';
    return detail::SystemIsPrintable(c);
}
} // namespace platform
