/*
 * Wide text is the hub here: narrow-to-narrow conversions decode to it, then encode again. UTF-8
 * goes through the textcodec templates and other encodings through the platform code page calls.
 * The system code page is asked for on each call that depends on it, so nothing is cached.
 */
#include "kel-lib-util-func/src/text/text-conversion.h"

#include "kel-lib-util-func/src/text/text-conversion-utf8.h"
#include "platform/codepage.h"

#include <cstring>

namespace
{
constexpr unsigned kCodePageShiftJis = 932;

bool SystemIsUtf8() { return platform::SystemCodePage() == platform::kCodePageUtf8; }
} // namespace

std::wstring Utf8ToWString(const std::string& text) { return textcodec::FromUtf8<wchar_t>(text); }

std::string WStringToUtf8(const std::wstring& text) { return textcodec::ToUtf8<wchar_t>(text); }

std::wstring AnsiToWString(const std::string& text)
{
    // With UTF-8 as the system code page, malformed bytes follow the same U+FFFD rule as
    // Utf8ToWString.
    if (SystemIsUtf8())
        return Utf8ToWString(text);
    std::wstring out;
    platform::CodePageToWide(platform::SystemCodePage(), text, false, out);
    return out;
}

std::string WStringToAnsi(const std::wstring& text)
{
    if (SystemIsUtf8())
        return WStringToUtf8(text);
    std::string out;
    platform::WideToCodePage(platform::SystemCodePage(), text, false, out);
    return out;
}

std::string AnsiToUtf8(const std::string& text)
{
    std::wstring wide = AnsiToWString(text);
    return wide.empty() ? std::string() : WStringToUtf8(wide);
}

std::string Utf8ToAnsi(const std::string& text)
{
    std::wstring wide = Utf8ToWString(text);
    return wide.empty() ? std::string() : WStringToAnsi(wide);
}

std::wstring ShiftJisToWString(const std::string& text)
{
    std::wstring out;
    // The strlen bound drops an embedded NUL and what follows: "A\0B" converts just "A".
    if (!platform::CodePageToWide(kCodePageShiftJis, std::string_view(text.c_str(), std::strlen(text.c_str())), true,
                                  out))
        out.clear();
    // Appended after the clear, so a failure still has length 1.
    out.push_back(L'\0');
    return out;
}

std::wstring CopyWString(const std::wstring& text) { return text; }
