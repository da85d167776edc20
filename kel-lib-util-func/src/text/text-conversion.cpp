#include "kel-lib-util-func/src/text/text-conversion.h"

#include "kel-lib-util-func/src/text/text-conversion-utf8.h"
#include "platform/codepage.h"

#include <cstring>

namespace
{
constexpr unsigned kCodePageShiftJis = 932;

bool SystemIsUtf8() { return platform::SystemCodePage() == platform::kCodePageUtf8; }
} // namespace

std::wstring Utf8ToWString(const std::string& text)
{
    std::wstring out;
    if (text.empty())
        return out;
    // A code point never takes fewer bytes than wide units.
    out.resize(text.size());
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text.data());
    const unsigned char* end = p + text.size();
    size_t n = 0;
    while (p != end)
        out[n++] = *p < 0x80 ? static_cast<wchar_t>(*p++) : static_cast<wchar_t>(textcodec::DecodeUtf8(p, end));
    out.resize(n);
    return out;
}

std::string WStringToUtf8(const std::wstring& text)
{
    std::string out;
    if (text.empty())
        return out;
    const wchar_t* begin = text.data();
    const wchar_t* end = begin + text.size();
    size_t bytes = 0;
    for (const wchar_t* p = begin; p != end;)
        bytes += textcodec::Utf8Length(textcodec::NextWide(p, end));
    out.resize(bytes);
    char* o = out.data();
    for (const wchar_t* p = begin; p != end;)
        o += textcodec::EncodeUtf8(textcodec::NextWide(p, end), o);
    return out;
}

std::wstring AnsiToWString(const std::string& text)
{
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
    if (!platform::CodePageToWide(kCodePageShiftJis, std::string_view(text.c_str(), std::strlen(text.c_str())), true,
                                  out))
        out.clear();
    out.push_back(L'\0');
    return out;
}

std::wstring CopyWString(const std::wstring& text) { return text; }
