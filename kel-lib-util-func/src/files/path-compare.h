#pragma once
// Character comparers for paths and the searches built on them. my_equal compares without
// regard to case under a given locale; my_equal_xPath also takes '\' and '/' as the same.
#include <locale>
#include <string>

char NormalizePathChar(char c);
wchar_t NormalizePathWChar(wchar_t c);

template <class Ch>
class my_equal
{
public:
    explicit my_equal(const std::locale& loc) : loc_(loc) {}
    virtual ~my_equal() = default;
    virtual bool operator()(Ch a, Ch b) const
    {
        const auto& f = std::use_facet<std::ctype<Ch>>(loc_);
        return f.toupper(a) == f.toupper(b);
    }

protected:
    const std::locale& loc_;
};

template <class Ch>
class my_equal_xPath : public my_equal<Ch>
{
public:
    explicit my_equal_xPath(const std::locale& loc) : my_equal<Ch>(loc) {}
    bool operator()(Ch a, Ch b) const override { return Normalize(a) == Normalize(b); }

private:
    static Ch Normalize(Ch c)
    {
        if constexpr (sizeof(Ch) == sizeof(char))
            return static_cast<Ch>(NormalizePathChar(static_cast<char>(c)));
        else
            return static_cast<Ch>(NormalizePathWChar(static_cast<wchar_t>(c)));
    }
};

// Position of the first occurrence of piece in text, or npos.
size_t my_find(const std::string& text, const std::string& piece, const std::locale& loc);
size_t my_find(const std::wstring& text, const std::wstring& piece, const std::locale& loc);
size_t my_find_xPath(const std::string& text, const std::string& piece, const std::locale& loc);
size_t my_find_xPath(const std::wstring& text, const std::wstring& piece, const std::locale& loc);
// True when text ends with piece under my_equal_xPath (an empty piece always matches).
bool my_ends_with_xPath(const std::string& text, const std::string& piece);
bool my_ends_with_xPath(const std::wstring& text, const std::wstring& piece);
