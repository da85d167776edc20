/*
 * Finds the executable through /proc and the user's folders through environment variables and the
 * user-dirs.dirs file. Paths taken from the system are handled as narrow bytes and turned wide by
 * fs::FromSystemPath at the end. The folder functions assign `out` only on success, and none of
 * them checks that the folder exists.
 */
#include "platform/known-folders.h"

#include "platform/fs.h"

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <unistd.h>
#include <vector>

namespace platform
{
namespace
{
// An empty variable counts as unset, so on success `out` holds at least one character and the
// callers' fallbacks cover both cases.
bool Env(const char* name, std::string& out)
{
    const char* v = std::getenv(name);
    if (v == nullptr || *v == '\0')
        return false;
    out = v;
    return true;
}

std::wstring NoFinalSeparator(std::string path)
{
    // The size test keeps the root: "/" stays "/", while "/home/u//" becomes "/home/u".
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return fs::FromSystemPath(path);
}

// $XDG_CONFIG_HOME when it is absolute, else $HOME/.config.
bool ConfigHome(std::string& out)
{
    std::string v;
    if (Env("XDG_CONFIG_HOME", v) && v[0] == '/')
    {
        out = v;
        return true;
    }
    if (!Env("HOME", v))
        return false;
    out = v + "/.config";
    return true;
}

// A user folder from user-dirs.dirs (lines such as XDG_DOCUMENTS_DIR="$HOME/Documents"), else
// $HOME/<fallback>.
bool UserDir(const char* key, const char* fallback, std::wstring& out)
{
    std::string home;
    if (!Env("HOME", home))
        return false;
    std::string config;
    if (ConfigHome(config))
    {
        std::ifstream f(config + "/user-dirs.dirs");
        std::string line, prefix = std::string(key) + "=\"";
        // The first usable entry wins. A missing file yields no lines and so ends at the fallback
        // below.
        while (std::getline(f, line))
        {
            if (line.compare(0, prefix.size(), prefix) != 0)
                continue;
            size_t end = line.rfind('"');
            // With only the opening quote, `end` is prefix.size() - 1 and the unsigned length
            // below would wrap.
            if (end == std::string::npos || end < prefix.size())
                continue;
            std::string value = line.substr(prefix.size(), end - prefix.size());
            // With HOME=/home/u, "$HOME/Docs/" gives "/home/u/Docs"; a relative value is skipped.
            if (value.compare(0, 5, "$HOME") == 0)
                value = home + value.substr(5);
            else if (value.empty() || value[0] != '/')
                continue;
            out = NoFinalSeparator(value);
            return true;
        }
    }
    out = NoFinalSeparator(home + "/" + fallback);
    return true;
}
} // namespace

std::string ExecutablePathNarrow()
{
    std::vector<char> buf(256);
    for (;;)
    {
        ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size());
        if (n < 0)
            return {};
        // readlink cuts a long path without an error, so a full buffer may hold only part of it:
        // retry with twice the size, up to 2 MiB.
        if (static_cast<size_t>(n) < buf.size())
            return std::string(buf.data(), static_cast<size_t>(n));
        if (buf.size() > (1u << 20))
            return {};
        buf.resize(buf.size() * 2);
    }
}

std::wstring ExecutablePath() { return fs::FromSystemPath(ExecutablePathNarrow()); }

std::wstring TempFolder()
{
    std::string v;
    if (!Env("TMPDIR", v))
        return L"/tmp/";
    std::wstring t = fs::FromSystemPath(v);
    if (t.back() != L'/' && t.back() != L'\\')
        t.push_back(L'/');
    return t;
}

bool DocumentsFolder(std::wstring& out) { return UserDir("XDG_DOCUMENTS_DIR", "Documents", out); }

bool DesktopFolder(std::wstring& out) { return UserDir("XDG_DESKTOP_DIR", "Desktop", out); }

bool StartupFolder(std::wstring& out)
{
    std::string config;
    if (!ConfigHome(config))
        return false;
    out = NoFinalSeparator(config + "/autostart");
    return true;
}

bool ProgramFilesFolder(std::wstring&) { return false; }

bool ProgramFilesX86Folder(std::wstring&) { return false; }
} // namespace platform
