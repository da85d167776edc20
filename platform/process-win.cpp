/*
 * Starts programs, opens items through the shell and looks up the browser's command. Run tries
 * CreateProcessW first and turns to ShellExecuteExW for a bare name that was not found; both ways
 * end in Finish, which waits when asked and closes the process handle. Open and ShowItems leave
 * the work to the shell, with COM begun for the length of the call. The service itself keeps no
 * state between calls.
 */
#include "platform/process.h"

#include "platform/detail/system.h"
#include "platform/win/win-io.h"

#include <objbase.h>
#include <shellapi.h>
#include <shlobj.h>
#include <shlwapi.h>

namespace platform
{
namespace
{
bool HasNul(std::wstring_view text) { return text.find(L'\0') != std::wstring_view::npos; }

bool HasExtension(std::wstring_view path, std::wstring_view extension)
{
    // The path must be longer than the extension, so ".bat" alone does not match and the
    // subtraction below cannot wrap. Case is ignored: "RUN.BAT" matches ".bat".
    return path.size() > extension.size() &&
           ::CompareStringOrdinal(path.data() + path.size() - extension.size(), static_cast<int>(extension.size()),
                                  extension.data(), static_cast<int>(extension.size()), TRUE) == CSTR_EQUAL;
}

// Windows hands these to cmd.exe, which reads the arguments by rules of its own (and expands
// them): no quoting makes that safe.
bool IsCommandScript(std::wstring_view path) { return HasExtension(path, L".bat") || HasExtension(path, L".cmd"); }

std::wstring BackslashPath(std::wstring path)
{
    for (wchar_t& c : path)
        if (c == L'/')
            c = L'\\';
    return path;
}

// The shell wants COM on the calling thread. A thread the host has put in the multithreaded
// apartment keeps it (the shell works there too); only what this call began is undone.
class ComScope
{
public:
    ComScope() : hr_(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE)) {}
    ~ComScope()
    {
        // S_FALSE, given when the thread already had COM in this mode, counts as success and needs
        // its own CoUninitialize. RPC_E_CHANGED_MODE is a failure and began nothing, so nothing is
        // undone.
        if (SUCCEEDED(hr_))
            ::CoUninitialize();
    }
    ComScope(const ComScope&) = delete;
    ComScope& operator=(const ComScope&) = delete;

private:
    HRESULT hr_;
};

// Takes over the process handle, which is null when the shell started no new process. The result
// is true even if the wait or the exit code fails, because the program has been started by then;
// *exitCode keeps the empty value Run gave it.
bool Finish(HANDLE process, bool wait, std::optional<int>* exitCode)
{
    // The test of exitCode comes last, so the wait takes place even when the caller does not ask
    // for the code.
    if (wait && process != nullptr && ::WaitForSingleObject(process, INFINITE) == WAIT_OBJECT_0 && exitCode != nullptr)
    {
        DWORD code = 0;
        if (::GetExitCodeProcess(process, &code))
            *exitCode = static_cast<int>(code);
    }
    if (process != nullptr)
        ::CloseHandle(process);
    return true;
}

// A bare name the search path does not hold may still be one the shell knows (its App Paths,
// where browsers register): the shell starts it with the same arguments.
bool ShellRun(const std::wstring& program, const std::wstring& parameters, const RunOptions& options,
              std::optional<int>* exitCode)
{
    ComScope com;
    SHELLEXECUTEINFOW info = {};
    info.cbSize = sizeof info;
    // NOCLOSEPROCESS yields the handle that Finish needs, and NOASYNC makes the call complete its
    // work before it returns, since COM may be released on this thread right after.
    info.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_FLAG_NO_UI | SEE_MASK_NOASYNC;
    info.lpFile = program.c_str();
    info.lpParameters = parameters.empty() ? nullptr : parameters.c_str();
    info.nShow = options.hidden ? SW_HIDE : SW_SHOWNORMAL;
    if (!::ShellExecuteExW(&info))
        return false;
    return Finish(info.hProcess, options.wait, exitCode);
}

bool OpenWithShell(const std::wstring& item)
{
    ComScope com;
    const HINSTANCE r = ::ShellExecuteW(nullptr, L"open", item.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
    // The returned value is no real handle: above 32 means success, anything up to 32 is an error
    // code.
    return reinterpret_cast<INT_PTR>(r) > 32;
}

// An item identifier list of a path; null when the shell cannot parse it. Freed by CoTaskMemFree.
PIDLIST_ABSOLUTE ParsePath(const std::wstring& path)
{
    std::wstring native;
    if (win::NativePath(path, native, true) != SysError::None)
        return nullptr;
    // The shell parses display names, not the long \\?\ form.
    if (native.compare(0, 4, L"\\\\?\\") == 0 && native.size() < MAX_PATH + 4)
        native.erase(0, 4);
    PIDLIST_ABSOLUTE list = nullptr;
    SFGAOF attributes = 0;
    if (FAILED(::SHParseDisplayName(native.c_str(), nullptr, &list, SFGAO_FILESYSTEM, &attributes)))
        return nullptr;
    return list;
}

class SystemProcessService final : public ProcessService
{
public:
    bool Run(const std::wstring& program, const std::vector<std::wstring>& args, const RunOptions& options,
             std::optional<int>* exitCode) override
    {
        if (exitCode != nullptr)
            *exitCode = std::nullopt;
        // The program's name is read up to the next quote, without escapes: it cannot hold one.
        if (program.empty() || HasNul(program) || program.find(L'"') != std::wstring::npos || IsCommandScript(program))
            return false;
        // The command line ends at its first null, so an argument holding one would lose its rest
        // and all arguments after it.
        for (const std::wstring& a : args)
            if (HasNul(a))
                return false;
        const std::wstring name = BackslashPath(program);
        const std::wstring parameters = JoinCommandLine(args);
        // The quotes keep a name with spaces whole; without them "C:\My Tools\a.exe" could be
        // tried as "C:\My" first.
        std::wstring commandLine = L"\"" + name + L"\"";
        if (!args.empty())
            commandLine += L" " + parameters;
        STARTUPINFOW startup = {};
        startup.cb = sizeof startup;
        DWORD flags = 0;
        if (options.hidden)
        {
            // SW_HIDE covers a program that shows windows, CREATE_NO_WINDOW the console of a
            // console program.
            startup.dwFlags = STARTF_USESHOWWINDOW;
            startup.wShowWindow = SW_HIDE;
            flags |= CREATE_NO_WINDOW;
        }
        PROCESS_INFORMATION process = {};
        // With no separate application name, the system takes the program from the command line
        // and searches for a bare name. The buffer must be writable, as CreateProcessW may change
        // it.
        if (!::CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, flags, nullptr, nullptr, &startup,
                              &process))
        {
            const DWORD error = ::GetLastError();
            // "tool" is bare; "bin\tool" and "C:tool" name a place, so a failure to find them is
            // final.
            const bool bareName = name.find_first_of(L"\\:") == std::wstring::npos;
            if (bareName && (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND))
                return ShellRun(name, parameters, options, exitCode);
            return false;
        }
        ::CloseHandle(process.hThread);
        return Finish(process.hProcess, options.wait, exitCode);
    }

    bool Open(const std::wstring& item) override
    {
        if (item.empty() || HasNul(item))
            return false;
        // A URL keeps its forward slashes, which belong to it.
        return OpenWithShell(IsUrl(item) ? item : BackslashPath(item));
    }

    bool ShowItems(const std::wstring& folder, const std::vector<std::wstring>& items) override
    {
        if (items.empty())
            return Open(folder);
        ComScope com;
        PIDLIST_ABSOLUTE folderList = ParsePath(folder);
        if (folderList == nullptr)
            return false;
        std::vector<PIDLIST_ABSOLUTE> itemLists;
        std::vector<PCUITEMID_CHILD> children;
        for (const std::wstring& item : items)
            if (PIDLIST_ABSOLUTE list = ParsePath(item); list != nullptr)
            {
                itemLists.push_back(list);
                // The last ID names the item relative to its parent, so items are expected to lie
                // directly in `folder`. It points into `list`, which therefore must stay allocated
                // until the shell call is done. Items that cannot be parsed are left out.
                children.push_back(::ILFindLastID(reinterpret_cast<PCUIDLIST_RELATIVE>(list)));
            }
        const bool ok =
            !children.empty() &&
            SUCCEEDED(::SHOpenFolderAndSelectItems(folderList, static_cast<UINT>(children.size()), children.data(), 0));
        for (PIDLIST_ABSOLUTE list : itemLists)
            ::CoTaskMemFree(list);
        ::CoTaskMemFree(folderList);
        return ok;
    }

    std::wstring BrowserCommand() override
    {
        DWORD length = 0;
        // Without a buffer the call only reports the length needed, and S_FALSE is its normal
        // answer then.
        const HRESULT sized = ::AssocQueryStringW(ASSOCF_NONE, ASSOCSTR_COMMAND, L"http", L"open", nullptr, &length);
        if ((sized != S_OK && sized != S_FALSE) || length == 0)
            return {};
        std::wstring text(length + 1, L'\0');
        DWORD size = static_cast<DWORD>(text.size());
        if (FAILED(::AssocQueryStringW(ASSOCF_NONE, ASSOCSTR_COMMAND, L"http", L"open", text.data(), &size)))
            return {};
        // Drops the terminating null and the spare characters after it, so the string's size is
        // that of the command.
        text.resize(text.find(L'\0'));
        return text;
    }
};
} // namespace

bool IsProgram(std::wstring_view path)
{
    std::wstring native;
    if (path.empty() || win::NativePath(path, native, true) != SysError::None)
        return false;
    const DWORD attributes = ::GetFileAttributesW(native.c_str());
    // Judged by attributes and name, without reading the file: a folder called "x.exe" is no
    // program, and neither is a script.
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0 &&
           (HasExtension(native, L".exe") || HasExtension(native, L".com"));
}

ProcessService& detail::SystemProcesses()
{
    static SystemProcessService service;
    return service;
}
} // namespace platform
