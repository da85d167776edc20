#include "platform/codepage.h"

#include "platform/detail/system.h"

#include <climits>
#include <windows.h>

namespace platform
{
namespace
{
// Code pages whose conversions take no flags (so cannot report an invalid or missing character):
// the ISO-2022 forms, ISCII, UTF-7 and the symbol page.
bool TakesNoFlags(unsigned codePage)
{
    return (codePage >= 50220 && codePage <= 50229) || (codePage >= 57002 && codePage <= 57011) || codePage == 65000 ||
           codePage == 42;
}

// UTF-8 and GB18030 report invalid characters, but take neither a default character nor
// WC_NO_BEST_FIT_CHARS.
bool IsUnicodeForm(unsigned codePage) { return codePage == kCodePageUtf8 || codePage == 54936; }

bool ToWide(unsigned codePage, std::string_view text, DWORD flags, std::wstring& out)
{
    const int n = ::MultiByteToWideChar(codePage, flags, text.data(), static_cast<int>(text.size()), nullptr, 0);
    if (n <= 0)
        return false;
    out.resize(static_cast<size_t>(n));
    return ::MultiByteToWideChar(codePage, flags, text.data(), static_cast<int>(text.size()), out.data(), n) == n;
}

// A lenient conversion in which what the page cannot read becomes U+FFFD, as on every system:
// Windows would put the page's own default character there (U+30FB in 932). Pages of one byte read
// every byte, and pages of longer sequences than two keep the system's replacement.
bool ToWideReplacing(unsigned codePage, std::string_view text, std::wstring& out)
{
    if (ToWide(codePage, text, MB_ERR_INVALID_CHARS, out))
        return true;
    CPINFO info;
    if (codePage == kCodePageUtf8 || !::GetCPInfo(codePage, &info) || info.MaxCharSize != 2)
        return ToWide(codePage, text, 0, out);
    out.clear();
    std::wstring piece;
    for (size_t at = 0; at < text.size();)
    {
        const bool lead = ::IsDBCSLeadByteEx(codePage, static_cast<BYTE>(text[at])) && at + 1 < text.size();
        const size_t n = lead ? 2 : 1;
        if (ToWide(codePage, text.substr(at, n), MB_ERR_INVALID_CHARS, piece))
        {
            out += piece;
            at += n;
        }
        else
        {
            out += L'\uFFFD'; // the next byte may begin a character of its own
            ++at;
        }
    }
    return true;
}

bool ToNarrow(unsigned codePage, std::wstring_view text, DWORD flags, const char* fill, BOOL* usedFill,
              std::string& out)
{
    const int n =
        ::WideCharToMultiByte(codePage, flags, text.data(), static_cast<int>(text.size()), nullptr, 0, fill, usedFill);
    if (n <= 0)
        return false;
    out.resize(static_cast<size_t>(n));
    return ::WideCharToMultiByte(codePage, flags, text.data(), static_cast<int>(text.size()), out.data(), n, fill,
                                 usedFill) == n;
}

// One UTF-16 unit's character type bits (CT_CTYPE1); 0 for none.
WORD CharType(wchar_t c)
{
    WORD type = 0;
    return ::GetStringTypeW(CT_CTYPE1, &c, 1, &type) ? type : 0;
}

wchar_t MapCase(wchar_t c, DWORD how)
{
    // The invariant locale: the mapping does not follow the user's language.
    wchar_t mapped = c;
    return ::LCMapStringEx(LOCALE_NAME_INVARIANT, how, &c, 1, &mapped, 1, nullptr, nullptr, 0) == 1 ? mapped : c;
}
} // namespace

unsigned SystemCodePage() { return ::GetACP(); }

bool SystemTextToWide(std::string_view text, std::wstring& out)
{
    out.clear();
    if (text.empty())
        return true;
    if (text.size() <= INT_MAX && ToWide(CP_ACP, text, MB_ERR_INVALID_CHARS, out))
        return true;
    out.clear();
    return false;
}

bool detail::SystemToWide(unsigned codePage, std::string_view text, bool strict, std::wstring& out)
{
    if (text.size() > INT_MAX || !::IsValidCodePage(codePage))
        return false;
    const bool report = !TakesNoFlags(codePage);
    if (!(strict || !report ? ToWide(codePage, text, strict && report ? MB_ERR_INVALID_CHARS : 0, out)
                            : ToWideReplacing(codePage, text, out)))
        return false;
    // A page that cannot say what it could not read: what does not come back the same was not read.
    std::string back;
    return !strict || report || (ToNarrow(codePage, out, 0, nullptr, nullptr, back) && back == text);
}

bool detail::SystemFromWide(unsigned codePage, std::wstring_view text, bool strict, std::string& out)
{
    if (text.size() > INT_MAX || !::IsValidCodePage(codePage))
        return false;
    if (TakesNoFlags(codePage))
    {
        std::wstring back;
        return ToNarrow(codePage, text, 0, nullptr, nullptr, out) &&
               (!strict || (ToWide(codePage, out, 0, back) && back == text));
    }
    if (IsUnicodeForm(codePage))
        return ToNarrow(codePage, text, strict ? WC_ERR_INVALID_CHARS : 0, nullptr, nullptr, out);
    // No best fit: a character the page lacks is '?', never a look-alike ('a' for U+0101).
    BOOL usedFill = FALSE;
    return ToNarrow(codePage, text, WC_NO_BEST_FIT_CHARS, "?", &usedFill, out) && !(strict && usedFill);
}

wchar_t UnicodeToLower(wchar_t c) { return MapCase(c, LCMAP_LOWERCASE); }

wchar_t UnicodeToUpper(wchar_t c) { return MapCase(c, LCMAP_UPPERCASE); }

bool detail::SystemIsSpace(wchar_t c) { return (CharType(c) & C1_SPACE) != 0; }

bool detail::SystemIsPrintable(wchar_t c)
{
    return (CharType(c) & (C1_ALPHA | C1_DIGIT | C1_PUNCT | C1_XDIGIT | C1_BLANK)) != 0;
}
} // namespace platform
