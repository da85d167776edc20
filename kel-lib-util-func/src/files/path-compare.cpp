/*
 * Searches for one text inside another, or at its end, through a comparer object that decides when
 * two characters are equal. Narrow and wide overloads share the same templates, so both behave
 * alike, and the public function called fixes which comparer is used. For paths, both characters
 * first go through the normalizers, which turn '\' into '/' and lower the rest, so 'A\b' matches
 * 'a/B'.
 */
#include "kel-lib-util-func/src/files/path-compare.h"

#include "kel-lib-util-func/src/text/string-utils.h"
namespace
{
template <class Ch, class Eq>
size_t Find(const std::basic_string<Ch>& text, const std::basic_string<Ch>& piece, const Eq& eq)
{
    // The size test also keeps the unsigned subtraction below from wrapping. An empty piece is
    // found at 0, except in an empty text, where nothing is found.
    if (text.empty() || piece.size() > text.size())
        return std::basic_string<Ch>::npos;
    const size_t last = text.size() - piece.size();
    for (size_t start = 0; start <= last; ++start)
    {
        size_t i = 0;
        while (i < piece.size() && eq(text[start + i], piece[i]))
            ++i;
        if (i == piece.size())
            return start;
    }
    return std::basic_string<Ch>::npos;
}

template <class Ch>
bool EndsWith(const std::basic_string<Ch>& text, const std::basic_string<Ch>& piece)
{
    if (piece.size() > text.size())
        return false;
    // The comparer keeps only a reference to the locale, so loc must be a named object that
    // outlives eq.
    std::locale loc;
    my_equal_xPath<Ch> eq(loc);
    const size_t off = text.size() - piece.size();
    for (size_t i = 0; i < piece.size(); ++i)
        if (!eq(text[off + i], piece[i]))
            return false;
    return true;
}
} // namespace

char NormalizePathChar(char c) { return c == '\\' ? '/' : AsciiLower(c); }

wchar_t NormalizePathWChar(wchar_t c) { return c == L'\\' ? L'/' : AsciiLower(c); }

size_t my_find(const std::string& text, const std::string& piece, const std::locale& loc)
{
    return Find(text, piece, my_equal<char>(loc));
}

size_t my_find(const std::wstring& text, const std::wstring& piece, const std::locale& loc)
{
    return Find(text, piece, my_equal<wchar_t>(loc));
}

size_t my_find_xPath(const std::string& text, const std::string& piece, const std::locale& loc)
{
    return Find(text, piece, my_equal_xPath<char>(loc));
}

size_t my_find_xPath(const std::wstring& text, const std::wstring& piece, const std::locale& loc)
{
    return Find(text, piece, my_equal_xPath<wchar_t>(loc));
}

bool my_ends_with_xPath(const std::string& text, const std::string& piece) { return EndsWith(text, piece); }

bool my_ends_with_xPath(const std::wstring& text, const std::wstring& piece) { return EndsWith(text, piece); }
