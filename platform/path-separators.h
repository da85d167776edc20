#pragma once
// The one home of what separates the components of a path: both '/' and '\' on input, whatever the
// system, narrow or wide. Everything above asks here rather than spelling the two characters.
#include <string_view>

namespace platform
{
template <class Ch>
constexpr bool IsPathSeparator(Ch c)
{
    return c == Ch('/') || c == Ch('\\');
}

// The position of the last separator of `path`, npos when it has none.
template <class Ch>
constexpr size_t FindLastPathSeparator(std::basic_string_view<Ch> path)
{
    for (size_t i = path.size(); i > 0; --i)
        if (IsPathSeparator(path[i - 1]))
            return i - 1;
    return std::basic_string_view<Ch>::npos;
}
inline size_t FindLastPathSeparator(std::string_view path) { return FindLastPathSeparator<char>(path); }
inline size_t FindLastPathSeparator(std::wstring_view path) { return FindLastPathSeparator<wchar_t>(path); }
} // namespace platform
