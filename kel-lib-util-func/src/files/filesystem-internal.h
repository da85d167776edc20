#pragma once
// Helpers shared by the filesystem sources.
#include "kel-lib-util-func/src/text/string-utils.h"
#include "platform/path-separators.h"

#include <cstdint>
#include <string>
#include <vector>

namespace IFileSystem::detail
{

inline std::wstring Lower(std::wstring s)
{
    ToLowerWString(s);
    return s;
}

inline bool EndsWith(const std::wstring& text, const std::wstring& tail)
{
    return tail.size() <= text.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// "txt", "*.txt" and ".txt" all become ".txt"; "a.b" stays; "*" becomes empty.
inline std::wstring NormalizeMask(std::wstring mask)
{
    std::wstring out;
    for (wchar_t c : mask)
        if (c != L'*')
            out.push_back(c);
    if (!out.empty() && out.find(L'.') == std::wstring::npos)
        out.insert(out.begin(), L'.');
    return out;
}

// WriteFileAsBinary for any length, with its messages.
bool WriteBinary(const std::wstring& path, const void* data, size_t length);

// Real paths of the files below folder whose path ends with the mask, compared without case.
std::vector<std::wstring> FilesEndingWith(const std::wstring& folder, const std::wstring& mask);
} // namespace IFileSystem::detail
