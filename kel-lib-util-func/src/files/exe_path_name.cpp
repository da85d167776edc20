/*
 * Works out the executable's path, name and folders once and keeps them for the getters, in wide
 * and narrow text handled side by side by the same templates. The system's module path, or one
 * given to the constructor, goes through Fill, which removes dot sub-paths and splits the result
 * with '/' as separator. DeriveBaseFolder must run after that, because it cuts a trailing "64"
 * from the folders Fill has stored and copies the outcome as the base folder. Relative paths are
 * later measured against that shortened folder.
 */
#include "kel-lib-util-func/src/files/exe_path_name.h"

#include "kel-lib-util-func/src/text/string-utils.h"
#include "logging/log.h"
#include "platform/known-folders.h"
#include "platform/path-separators.h"

#include <cstdint>
#include <vector>

namespace
{
template <class Ch>
std::basic_string<Ch> LowerAscii(std::basic_string<Ch> s)
{
    for (Ch& c : s)
        c = AsciiLower(c);
    return s;
}

// Removes "\.\" and then "\..\" sub-paths; '/' counts as '\'. Logs each removal as the caller's.
template <class Ch>
size_t EliminaDots(Ch* buffer, size_t capacity, const klog::Site& caller)
{
    if (buffer == nullptr || capacity == 0)
        return 0;
    size_t len = 0;
    while (len < capacity && buffer[len] != Ch(0))
        ++len;
    std::basic_string<Ch> t(buffer, len);

    // This pass comes first so that "a\b\.\..\c" becomes "a\b\..\c" and the next pass removes "b"
    // rather than ".". The size test guards the unsigned subtraction, which would wrap for a text
    // under three characters.
    for (size_t pos = 0; t.size() >= 3 && pos <= t.size() - 3;)
    {
        size_t k = pos;
        while (k + 2 < t.size() &&
               !(platform::IsPathSeparator(t[k]) && t[k + 1] == Ch('.') && platform::IsPathSeparator(t[k + 2])))
            ++k;
        if (k + 2 >= t.size() || k == 0)
            break;
        // The first separator stays and the dot goes with the second one: in "C:\a\.\b" k is 4,
        // and erasing two characters from 5 leaves "C:\a\b".
        t.erase(k + 1, 2);
        LogMessage(klog::kUtilFunc, klog::kDebug, caller, L"Presence of '\\.\\' subpath !!! ");
        pos = k + 1;
    }

    for (size_t pos = 0; t.size() >= 4 && pos <= t.size() - 4;)
    {
        size_t k = pos;
        while (k + 3 < t.size() && !(platform::IsPathSeparator(t[k]) && t[k + 1] == Ch('.') && t[k + 2] == Ch('.') &&
                                     platform::IsPathSeparator(t[k + 3])))
            ++k;
        if (k + 3 >= t.size() || k == 0)
            break;
        // The component before the "\..\" goes with it; the search back never passes the start
        // of the text, and with no separator before it the whole leading component goes.
        size_t from = 0;
        for (size_t b = k - 1; b-- > 0;)
            if (platform::IsPathSeparator(t[b]))
            {
                from = b + 1;
                break;
            }
        t.erase(from, k + 4 - from);
        LogMessage(klog::kUtilFunc, klog::kDebug, caller, L"Presence of '\\..\\' subpath !!! ");
        // The search resumes on the separator before the removed part, as it may now start another
        // match: "a\b\c\..\..\d" first becomes "a\b\..\d" and then "a\d".
        pos = from == 0 ? 0 : from - 1;
    }

    // Removals only shorten the text, so it fits. If no terminator was found within capacity and
    // nothing was removed, the last character gives way to the terminator.
    const size_t n = t.size() < capacity ? t.size() : capacity - 1;
    for (size_t i = 0; i < n; ++i)
        buffer[i] = t[i];
    buffer[n] = Ch(0);
    return n;
}

struct Split
{
    template <class Ch>
    static void Do(std::basic_string<Ch> text, std::basic_string<Ch>& full, std::basic_string<Ch>& name,
                   std::basic_string<Ch>& folder, std::basic_string<Ch>& folderSlash)
    {
        for (Ch& c : text)
            if (c == Ch('\\'))
                c = Ch('/');
        full = text;
        // "C:/app/x.exe" gives the name "x.exe", the folder "C:/app" and the slash form "C:/app/".
        // Without a separator the whole text is the name and both folders are empty.
        const size_t s = text.rfind(Ch('/'));
        if (s == std::basic_string<Ch>::npos)
        {
            name = text;
            folder.clear();
            folderSlash.clear();
            return;
        }
        name = text.substr(s + 1);
        folderSlash = text.substr(0, s + 1);
        folder = text.substr(0, s);
    }
};

template <class Ch>
bool EndsWith(const std::basic_string<Ch>& s, const Ch* tail, size_t n)
{
    return s.size() >= n && s.compare(s.size() - n, n, tail) == 0;
}

template <class Ch>
std::basic_string<Ch> Relative(const std::basic_string<Ch>& folder, const std::basic_string<Ch>& path)
{
    // Only letter case is evened out, so path must use '/' like the stored folder. With "C:/App/",
    // the path "C:/App/Data/X.xml" gives "data/x.xml". An empty folder matches everything.
    const std::basic_string<Ch> f = LowerAscii(folder), p = LowerAscii(path);
    if (p.compare(0, f.size(), f) != 0)
        return {};
    return p.substr(f.size());
}
} // namespace

CExePathName& CExePathName::GetInstance()
{
    static CExePathName instance;
    return instance;
}

CExePathName::CExePathName()
{
    // A failure is only logged: the values then stay empty, and so does the base folder.
    kelGetDir();
    DeriveBaseFolder();
}

CExePathName::CExePathName(const std::wstring& modulePathW, const std::string& modulePathA)
{
    Fill(modulePathW, modulePathA);
    DeriveBaseFolder();
}

int CExePathName::kelGetDir()
{
    std::wstring w = platform::ExecutablePath();
    std::string a = platform::ExecutablePathNarrow();
    // Both forms must be available, otherwise Fill is not run and neither set of values changes.
    if (w.empty() || a.empty())
    {
        LogMessage(klog::kUtilFunc, klog::kError, "CExePathName::kelGetDir", L"Unavailable current path directory");
        return -1;
    }
    Fill(w, a);
    return 0;
}

void CExePathName::Fill(const std::wstring& modulePathW, const std::string& modulePathA)
{
    // The dot removal works in place on null-terminated text, so each path is copied into a
    // writable buffer and cut to the returned length.
    std::vector<wchar_t> w(modulePathW.begin(), modulePathW.end());
    w.push_back(L'\0');
    const size_t nw = EliminaDotInPath(w.data(), w.size());
    Split::Do(std::wstring(w.data(), nw), fullPathW_, exeNameW_, exeFolderW_, exeFolderSlashW_);

    std::vector<char> a(modulePathA.begin(), modulePathA.end());
    a.push_back('\0');
    const size_t na = EliminaDotInPath8(a.data(), a.size());
    Split::Do(std::string(a.data(), na), fullPathA_, exeNameA_, exeFolderA_, exeFolderSlashA_);
}

void CExePathName::DeriveBaseFolder()
{
    // Three characters go in both forms: "C:/app/64" becomes "C:/app", and "C:/app/64/" becomes
    // "C:/app/", keeping its closing slash. The full path is left with its "64" part.
    if (EndsWith(exeFolderW_, L"/64", 3))
        exeFolderW_.resize(exeFolderW_.size() - 3);
    if (EndsWith(exeFolderA_, "/64", 3))
        exeFolderA_.resize(exeFolderA_.size() - 3);
    if (EndsWith(exeFolderSlashW_, L"/64/", 4))
        exeFolderSlashW_.resize(exeFolderSlashW_.size() - 3);
    if (EndsWith(exeFolderSlashA_, "/64/", 4))
        exeFolderSlashA_.resize(exeFolderSlashA_.size() - 3);
    baseFolderW_ = exeFolderSlashW_;
    baseFolderA_ = exeFolderSlashA_;
}

std::wstring CExePathName::GetRelativeToExeFolderW(const std::wstring& path) const
{
    return Relative(exeFolderSlashW_, path);
}

std::string CExePathName::GetRelativeToExeFolderA(const std::string& path) const
{
    return Relative(exeFolderSlashA_, path);
}

size_t CExePathName::EliminaDotInPath(wchar_t* buffer, size_t capacity)
{
    return EliminaDots(buffer, capacity, "CExePathName::EliminaDotInPath");
}

size_t CExePathName::EliminaDotInPath8(char* buffer, size_t capacity)
{
    return EliminaDots(buffer, capacity, "CExePathName::EliminaDotInPath8");
}
