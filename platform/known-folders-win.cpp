#include "platform/known-folders.h"

#include "platform/codepage.h"

#include <windows.h>

#include <knownfolders.h>
#include <shlobj.h>

namespace platform
{
namespace
{
bool KnownFolder(REFKNOWNFOLDERID id, std::wstring& out)
{
    wchar_t* path = nullptr;
    // The folder as it is now, whether or not it exists yet (KF_FLAG_DONT_VERIFY).
    const HRESULT hr = ::SHGetKnownFolderPath(id, KF_FLAG_DONT_VERIFY, nullptr, &path);
    const bool ok = SUCCEEDED(hr) && path != nullptr && *path != L'\0';
    if (ok)
        out = path;
    ::CoTaskMemFree(path);
    return ok;
}
} // namespace

std::wstring ExecutablePath()
{
    std::wstring path(MAX_PATH, L'\0');
    for (;;)
    {
        const DWORD n = ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (n == 0)
            return {};
        if (n < path.size())
        {
            path.resize(n);
            return path;
        }
        if (path.size() >= 32768) // longer than any path Windows has
            return {};
        path.resize(path.size() * 2);
    }
}

std::string ExecutablePathNarrow()
{
    // As the ANSI functions give it: characters the system code page lacks become '?'.
    std::string out;
    WideToCodePage(SystemCodePage(), ExecutablePath(), false, out);
    return out;
}

std::wstring TempFolder()
{
    std::wstring path(MAX_PATH + 1, L'\0');
    DWORD n = ::GetTempPathW(static_cast<DWORD>(path.size()), path.data());
    if (n > path.size())
    {
        path.resize(n);
        n = ::GetTempPathW(static_cast<DWORD>(path.size()), path.data());
    }
    if (n == 0 || n > path.size())
        return L".\\"; // never seen: Windows falls back to its own folder itself
    path.resize(n);
    if (path.back() != L'\\' && path.back() != L'/')
        path.push_back(L'\\');
    return path;
}

bool DocumentsFolder(std::wstring& out) { return KnownFolder(FOLDERID_Documents, out); }

bool DesktopFolder(std::wstring& out) { return KnownFolder(FOLDERID_Desktop, out); }

bool StartupFolder(std::wstring& out) { return KnownFolder(FOLDERID_Startup, out); }

bool ProgramFilesFolder(std::wstring& out) { return KnownFolder(FOLDERID_ProgramFiles, out); }

bool ProgramFilesX86Folder(std::wstring& out) { return KnownFolder(FOLDERID_ProgramFilesX86, out); }
} // namespace platform
