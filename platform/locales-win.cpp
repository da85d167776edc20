#include "platform/locales.h"

#include <windows.h>

namespace platform
{
namespace
{
// One text of a locale; empty when it has none.
std::string LocaleText(const wchar_t* name, LCTYPE what)
{
    wchar_t text[128];
    const int n = ::GetLocaleInfoEx(name, what, text, static_cast<int>(sizeof text / sizeof text[0]));
    std::string out;
    // Country codes and English names are ASCII; anything else is not a code.
    for (int i = 0; i + 1 < n; ++i)
        out.push_back(text[i] < 0x80 ? static_cast<char>(text[i]) : '?');
    return out;
}

BOOL CALLBACK AddLocale(LPWSTR name, DWORD, LPARAM list)
{
    auto& locales = *reinterpret_cast<std::vector<SystemLocale>*>(list);
    const std::string code = LocaleText(name, LOCALE_SISO3166CTRYNAME);
    // Two letters: a numeric region ("419", Latin America) is not a country.
    if (code.size() == 2 && code[0] >= 'A' && code[0] <= 'Z' && code[1] >= 'A' && code[1] <= 'Z')
    {
        try
        {
            locales.push_back({code, !LocaleText(name, LOCALE_SENGLISHCOUNTRYNAME).empty()});
        }
        catch (...)
        {
            return FALSE; // out of memory: the list so far
        }
    }
    return TRUE;
}
} // namespace

bool ListSystemLocales(std::vector<SystemLocale>& locales)
{
    const size_t before = locales.size();
    // Specific locales only: a neutral one ("en") names a language, not a country.
    ::EnumSystemLocalesEx(AddLocale, LOCALE_SPECIFICDATA, reinterpret_cast<LPARAM>(&locales), nullptr);
    return locales.size() > before;
}
} // namespace platform
