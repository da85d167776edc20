// Placeholder engine over the C library, rewriting the width rule; replaced by the project's own engine.
#include "kel-lib-util-func/src/format-string.h"

#include <cstdio>
#include <cwchar>
#include <vector>

namespace
{
// Turns the legacy width rule into the C library's: a plain %s becomes %ls in a wide format, and
// %S becomes %ls in a narrow one. The flag wide must agree with Ch, because it picks the literal
// that is then read as Ch.
template <class Ch> std::basic_string<Ch> Rewrite(const Ch* f, bool wide)
{
    std::basic_string<Ch> out;
    for (; *f; ++f)
    {
        out.push_back(*f);
        if (*f != '%')
            continue;
        ++f;
        while (*f && std::basic_string<Ch>(1, *f).find_first_of(reinterpret_cast<const Ch*>(wide ? (const void*)L"sScCdiouxXeEfFgGaApn%" : (const void*)"sScCdiouxXeEfFgGaApn%")) == std::basic_string<Ch>::npos)
            out.push_back(*f++);
        // The format ended inside a specifier; going on would step past the terminator.
        if (!*f)
            break;
        Ch c = *f;
        if (c == 's' || c == 'c')
        {
            if (wide) out.push_back('l');
            out.push_back(c);
        }
        else if (c == 'S' || c == 'C')
        {
            if (!wide) out.push_back('l');
            out.push_back(c == 'S' ? 's' : 'c');
        }
        else
            out.push_back(c);
    }
    return out;
}
} // namespace

void FormatStringV(std::string& target, const char* format, va_list args)
{
    if (!format)
        return;
    std::string f = Rewrite(format, false);
    // The measuring pass consumes its argument list, so it gets a copy and args stays fresh for
    // the real pass.
    va_list a2;
    va_copy(a2, args);
    int n = std::vsnprintf(nullptr, 0, f.c_str(), a2);
    va_end(a2);
    if (n < 0)
        return;
    // The extra unit holds the terminator that vsnprintf writes, and pop_back removes it again.
    target.assign(static_cast<size_t>(n) + 1, '\0');
    std::vsnprintf(target.data(), target.size(), f.c_str(), args);
    target.pop_back();
}

void FormatString(std::string& target, const char* format, ...)
{
    va_list a;
    va_start(a, format);
    FormatStringV(target, format, a);
    va_end(a);
}

size_t FormatWBufferV(wchar_t* buffer, size_t capacity, const wchar_t* format, va_list args)
{
    if (capacity == 0 || !format)
        return 0;
    std::wstring t;
    FormatWStringV(t, format, args);
    // Leaves room for the terminator: "abcdef" with capacity 4 stores "abc" and returns 3.
    size_t n = t.size() < capacity ? t.size() : capacity - 1;
    wmemcpy(buffer, t.data(), n);
    buffer[n] = 0;
    return n;
}

void FormatWStringV(std::wstring& target, const wchar_t* format, va_list args)
{
    if (!format)
        return;
    std::wstring f = Rewrite(format, true);
    std::vector<wchar_t> buf(256);
    // vswprintf does not report the size it needs, so the buffer doubles until the text fits.
    for (;;)
    {
        va_list a2;
        va_copy(a2, args);
        int n = std::vswprintf(buf.data(), buf.size(), f.c_str(), a2);
        va_end(a2);
        if (n >= 0 && static_cast<size_t>(n) < buf.size())
        {
            target.assign(buf.data(), static_cast<size_t>(n));
            return;
        }
        // Bad input fails at any size, so this cap ends the loop, leaving target untouched.
        if (buf.size() > (1u << 24))
            return;
        buf.resize(buf.size() * 2);
    }
}

void FormatWString(std::wstring& target, const wchar_t* format, ...)
{
    va_list a;
    va_start(a, format);
    FormatWStringV(target, format, a);
    va_end(a);
}
