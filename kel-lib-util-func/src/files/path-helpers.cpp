/*
 * Cuts and joins paths purely as text, mostly by finding the last separator and the last '.' and
 * comparing their positions: a '.' before the last separator belongs to a folder, not to an
 * extension. The splitting functions build on GetParentFolder, GetFileName and GetFileExtension,
 * so a change to one of these reaches SplitPath, SplitPathComponents, EnsureExtension and
 * HasExtension too. Inputs are not modified, and a part that is absent usually comes back as empty
 * text. ResolveRelativePath stands apart in treating only '/' as a separator.
 */
#include "kel-lib-util-func/src/files/path-helpers.h"

#include "kel-lib-util-func/src/text/string-utils.h"
#include "platform/path-separators.h"

namespace
{

std::wstring LowerCopy(std::wstring s)
{
    ToLowerWString(s);
    return s;
}

bool EqualNoCase(const std::wstring& a, const std::wstring& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (AsciiLower(a[i]) != AsciiLower(b[i]))
            return false;
    return true;
}
} // namespace

size_t FindLastSeparator(const std::wstring& path) { return platform::FindLastPathSeparator(path); }

size_t FindFirstSeparator(const std::wstring& path) { return path.find_first_of(L"/\\"); }

std::wstring JoinPath(const std::wstring& first, const std::wstring& second, wchar_t separator)
{
    size_t n = first.size();
    while (n > 0 && platform::IsPathSeparator(first[n - 1]))
        --n;
    size_t i = 0;
    while (i < second.size() && platform::IsPathSeparator(second[i]))
        ++i;
    // The test is on first itself, not on n: a first of '/' has n = 0 but still names the root, so
    // '/' and 'b' give '/b' and not 'b'.
    if (first.empty())
        return second.substr(i);
    std::wstring out;
    out.reserve(n + 1 + second.size() - i);
    out.append(first, 0, n);
    out.push_back(separator);
    out.append(second, i, std::wstring::npos);
    return out;
}

std::wstring AppendSlash(const std::wstring& path) { return path + L"/"; }

std::wstring GetParentFolder(const std::wstring& path, bool keepSeparator)
{
    const size_t s = FindLastSeparator(path);
    if (s == kPathNotFound)
        return {};
    // Steps back over a whole run of separators, so that 'C:/data//run.tlm' gives 'C:/data', or
    // 'C:/data/' with keepSeparator, and never a doubled separator at the end.
    size_t b = s;
    while (b > 0 && platform::IsPathSeparator(path[b - 1]))
        --b;
    if (keepSeparator && b + 1 != path.size())
        ++b;
    return path.substr(0, b);
}

std::wstring TextAfterIndex(const std::wstring& text, size_t index)
{
    // Without the kPathNotFound test, index + 1 would wrap to 0 and the whole text would be
    // returned.
    if (index == kPathNotFound || index + 1 >= text.size())
        return {};
    return text.substr(index + 1);
}

std::wstring GetFileName(const std::wstring& path)
{
    const size_t s = FindLastSeparator(path);
    return s == kPathNotFound ? path : TextAfterIndex(path, s);
}

std::wstring GetFileExtension(const std::wstring& path)
{
    const size_t d = path.rfind(L'.');
    const size_t s = FindLastSeparator(path);
    if (d != std::wstring::npos && (s == kPathNotFound || d > s))
        return TextAfterIndex(path, d);
    return {};
}

std::wstring GetFileNameNoExt(const std::wstring& path)
{
    const size_t s = FindLastSeparator(path);
    const size_t a = s == kPathNotFound ? 0 : s + 1;
    const size_t d = path.rfind(L'.');
    // A '.' before a belongs to a folder: 'C:/v1.2/run' gives 'run'. A '.' at a itself counts, so
    // '.hidden' has an empty name and the extension 'hidden'.
    if (d != std::wstring::npos && d >= a)
        return path.substr(a, d - a);
    return path.substr(a);
}

// Null outputs are skipped. The outputs are written one after another while path is still being
// read, so neither folder nor name may point to path itself.
void SplitPath(const std::wstring& path, std::wstring* folder, std::wstring* name, std::wstring* extension)
{
    if (folder)
        *folder = GetParentFolder(path, true);
    if (name)
        *name = GetFileNameNoExt(path);
    if (extension)
        *extension = GetFileExtension(path);
}

void SplitPathComponents(const std::wstring& path, std::vector<std::wstring>& components, bool withFileName)
{
    // The list is emptied before path is read, so path must not be an element of components.
    components.clear();
    if (withFileName)
    {
        std::wstring name = GetFileName(path);
        if (!name.empty())
            components.push_back(std::move(name));
    }
    std::wstring work = GetParentFolder(path, false);
    while (!work.empty())
    {
        const size_t s = FindLastSeparator(work);
        if (s == kPathNotFound)
        {
            components.push_back(work);
            break;
        }
        components.push_back(work.substr(s + 1));
        // Dropping the whole run keeps empty components out of the list. Since t is at most s,
        // work gets shorter on each pass and the loop ends; for '/opt/x' it ends with work empty
        // after 'opt'.
        size_t t = s;
        while (t > 0 && platform::IsPathSeparator(work[t - 1]))
            --t;
        work.resize(t);
    }
}

std::wstring GetFirstComponent(const std::wstring& path, bool keepSeparator)
{
    const size_t b = FindFirstSeparator(path);
    if (b == kPathNotFound)
        return {};
    return path.substr(0, keepSeparator ? b + 1 : b);
}

std::wstring GetAncestorFolder(const std::wstring& path, bool keepSeparator, int32_t levels)
{
    if (levels < 1)
        return path;
    // Positions are signed because start can fall below 0, as it does at once for paths shorter
    // than two characters. Starting at size - 2 makes a trailing separator not count as a level,
    // and a separator at index 0 is never taken. For 'C:/a/b/c' and two levels, p goes to 6 and
    // then to 4, which gives 'C:/a', or 'C:/a/' with keepSeparator.
    int64_t p = 0;
    int64_t start = static_cast<int64_t>(path.size()) - 2;
    for (int32_t level = 0; level < levels; ++level)
    {
        int64_t found = -1;
        for (int64_t i = start; i >= 1; --i)
            if (platform::IsPathSeparator(path[static_cast<size_t>(i)]))
            {
                found = i;
                break;
            }
        if (found < 0)
        {
            p = 0;
            break;
        }
        p = found;
        start = found - 2;
    }
    return path.substr(0, static_cast<size_t>(keepSeparator ? p + 1 : p));
}

std::wstring RemoveTrailingSeparator(const std::wstring& path)
{
    if (!path.empty() && platform::IsPathSeparator(path.back()))
        return path.substr(0, path.size() - 1);
    return path;
}

std::wstring AppendToLastComponent(const std::wstring& path, const std::wstring& suffix)
{
    if (path.empty())
        return {};
    return RemoveTrailingSeparator(path) + suffix;
}

std::wstring ReplaceExtension(const std::wstring& path, const std::wstring& extension)
{
    std::wstring c = path;
    const size_t d = c.rfind(L'.');
    // The extension comes without its dot, so c must end in exactly the dot to use: one is added
    // if there is none, a final one is reused, and otherwise the file name is cut just after its
    // last one. In 'C:/v1.2/run' the dot is in a folder, so 'tlm' gives 'C:/v1.2/run.tlm'.
    if (d == std::wstring::npos)
        c.push_back(L'.');
    else if (d + 1 != c.size())
    {
        const size_t s = FindLastSeparator(c);
        if (s == kPathNotFound || d > s)
            c.resize(d + 1);
        else
            c.push_back(L'.');
    }
    return c + extension;
}

std::wstring EnsureExtension(const std::wstring& path, const std::wstring& extension)
{
    if (EqualNoCase(GetFileExtension(path), extension))
        return path;
    // The added dot is the last character, so ReplaceExtension keeps all before it: 'run.txt' with
    // 'tlm' becomes 'run.txt.tlm', not 'run.tlm'.
    return ReplaceExtension(path + L".", extension);
}

bool HasExtension(const std::wstring& path, const std::wstring& extension, bool foldCase)
{
    const std::wstring own = GetFileExtension(path);
    return foldCase ? EqualNoCase(own, extension) : own == extension;
}

std::wstring ChangeExtension(const std::wstring& path, const std::wstring& extension)
{
    const size_t sep = FindLastSeparator(path);
    const size_t dot = path.rfind(L'.');
    if (dot == std::wstring::npos || (sep != kPathNotFound && dot < sep))
        return path + extension;
    return path.substr(0, dot) + extension;
}

std::wstring GetSessionStem(const std::wstring& path)
{
    const size_t sep = FindLastSeparator(path);
    const size_t dot = path.rfind(L'.');
    if (sep == kPathNotFound || dot == std::wstring::npos)
        return {};
    if (dot < sep)
        return path.substr(sep + 1);
    return path.substr(sep + 1, dot - sep - 1);
}

std::wstring TextAfterSubPath(const std::wstring& path, const std::wstring& part)
{
    // The match is made on lowered copies, but its index is used on the original path to keep the
    // case of the result. This holds only while lowering leaves the length unchanged.
    const size_t k = LowerCopy(path).find(LowerCopy(part));
    if (k == std::wstring::npos)
        return {};
    return path.substr(k + part.size());
}

std::wstring TextBeforeSubPath(const std::wstring& path, const std::wstring& part, bool firstOccurrence)
{
    const std::wstring lp = LowerCopy(path), lpart = LowerCopy(part);
    size_t k = lp.find(lpart);
    if (k == std::wstring::npos)
        return {};
    // Searching on from k + 1 rather than past the match also finds overlapping occurrences, and k
    // ends at the last one.
    if (!firstOccurrence)
        for (size_t next = lp.find(lpart, k + 1); next != std::wstring::npos; next = lp.find(lpart, k + 1))
            k = next;
    return path.substr(0, k);
}

std::wstring TruncateText(const std::wstring& text, uint64_t count)
{
    // A count of 0 means no limit, not an empty result.
    if (count > 0 && count < text.size())
        return text.substr(0, static_cast<size_t>(count));
    return text;
}

// Counts the leading dot segments, takes that many components off the end of base, and joins what
// is left to the rest of relative. For '../x.txt' and the folder 'C:/a/b', levels is 1, i stops at
// 3 and cur at 3, giving 'C:/a/x.txt'. Text that does not start with a dot segment is returned as
// given.
std::wstring ResolveRelativePath(const std::wstring& relative, const std::wstring& base, bool baseIsFolder,
                                 const std::wstring* prefix)
{
    const size_t len = relative.size();
    size_t i = 0;
    while (i < len && relative[i] == L'/')
        ++i;
    if (i + 3 >= len)
        return relative;
    int levels = 0;
    bool readSegment = false;
    while (i + 3 < len)
    {
        if (relative[i] != L'.')
        {
            if (!readSegment)
                return relative;
            break;
        }
        size_t j = i;
        while (j < len && relative[j] == L'.')
            ++j;
        // A name that merely begins with '.' ('.hidden/x') is not a dot segment: it stays whole.
        if (j < len && relative[j] != L'/')
        {
            if (!readSegment)
                return relative;
            break;
        }
        if (j - i >= 2)
            ++levels;
        readSegment = true;
        i = j;
        if (i >= len)
            break;
        while (i < len && relative[i] == L'/')
            ++i;
    }
    // One more level takes off the file name when base is a file. For a folder ending in '/', it
    // takes off only that final '/', since the join below adds its own.
    if (!baseIsFolder || (!base.empty() && base.back() == L'/'))
        ++levels;
    int64_t cur = static_cast<int64_t>(base.size()) - 1;
    for (int l = 0; l < levels && cur >= 0; ++l)
    {
        const size_t slash = base.rfind(L'/', static_cast<size_t>(cur));
        if (slash == std::wstring::npos)
            break;
        cur = static_cast<int64_t>(slash) - 1;
    }
    size_t start = 0;
    if (prefix != nullptr && base.compare(0, prefix->size(), *prefix) == 0)
        start = prefix->size();
    std::wstring out;
    // This test keeps the unsigned length in the other branch from wrapping when cur lies before
    // the end of the prefix.
    if (cur < static_cast<int64_t>(start))
        out = base.substr(start);
    else
        out = base.substr(start, static_cast<size_t>(cur) + 1 - start);
    out.push_back(L'/');
    out.append(relative, i, std::wstring::npos);
    return out;
}

std::wstring ToBackslashes(const std::wstring& path)
{
    std::wstring out = path;
    for (wchar_t& c : out)
        if (c == L'/')
            c = L'\\';
    return out;
}
