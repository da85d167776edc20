/*
 * Starts programs and hands documents, folders and URLs to the desktop through
 * platform::Processes(). The launch functions meet in LanciaApplicazioneFullSign, which logs the
 * attempt, tests the verb and lets Start choose between opening and running. RunProgram calls
 * Start directly and so leaves no log lines. The manual and folder functions work out their target
 * first, then call the process service themselves, and OpenManualPage falls back to ShellOpen.
 */
#include "kel-lib-utils/src/app-utils/apps-launcher/apps-launcher.h"

#include "kel-lib-util-func/src/files/exe_path_name.h"
#include "kel-lib-util-func/src/files/filesystem.h"
#include "kel-lib-util-func/src/files/path-helpers.h"
#include "kel-lib-util-func/src/text/string-utils.h"
#include "kel-lib-utils/src/utils/app-folders.h"
#include "logging/log.h"
#include "platform/path-separators.h"
#include "platform/process.h"

namespace
{
constexpr const char* kFile = "apps-launcher.cpp";
// Launch log lines carry this one name whichever wrapper was called, OpenManualPage's browser
// attempts included.
constexpr const char* kFunction = "LanciaApplicazioneFullSign";

// The verbs that mean "start it or open it", the only thing the system's launches do.
bool IsOpenVerb(const wchar_t* verb)
{
    if (verb == nullptr || *verb == L'\0')
        return true;
    const wchar_t* open = L"open";
    for (; *verb != L'\0' && *open != L'\0'; ++verb, ++open)
        if (AsciiLower(*verb) != *open)
            return false;
    // Both texts must end together: "op" leaves "en" over and "opens" leaves "s", so both fail,
    // while "OPEN" passes.
    return *verb == L'\0' && *open == L'\0';
}

// A URL, a folder and a file that is not a program go to the desktop's opener; anything else is
// started as a program (a bare name is looked up on the search path).
bool Start(const std::wstring& item, const std::wstring& parameters, bool hidden, bool wait)
{
    platform::ProcessService& processes = platform::Processes();
    if (!item.empty())
    {
        // State 1 is a folder and 0 a file. Any other value means nothing was found there, so a
        // bare name that is no URL falls through to Run.
        const int32_t state = IFileSystem::get_file_state(item);
        // Open takes the item alone: parameters, hidden and wait have no effect on this branch.
        if (platform::IsUrl(item) || state == 1 || (state == 0 && !platform::IsProgram(item)))
            return processes.Open(item);
    }
    return processes.Run(item, platform::SplitCommandLine(parameters), platform::RunOptions{wait, hidden}, nullptr);
}

// `name` is what the log lines show.
bool LoggedLaunch(const std::wstring& name, bool ok)
{
    if (ok)
        LogMessage(klog::kUtils, klog::kInfo, {kFile, kFunction}, L"Launched %s", name.c_str());
    else
        LogMessage(klog::kUtils, klog::kError, {kFile, kFunction}, L"Can't launch %s", name.c_str());
    // Handed back unchanged, so a caller can log and return in one expression.
    return ok;
}

void LogLaunching(const std::wstring& name)
{
    LogMessage(klog::kUtils, klog::kInfo, {kFile, kFunction}, L"Launching %s", name.c_str());
}
} // namespace

bool LanciaApplicazioneFullSign(const std::wstring& program, const std::wstring& parameters, const wchar_t* verb,
                                int32_t showCommand)
{
    LogLaunching(program);
    // A refused verb stops before Start, yet still ends in a "Can't launch" line. Of the show
    // commands, 0 gives hidden = true, while 1 and 5 both give false.
    const bool ok = IsOpenVerb(verb) && Start(program, parameters, showCommand == kShowHidden, false);
    return LoggedLaunch(program, ok);
}

bool LaunchApplication(const std::wstring& program, const std::wstring& parameters)
{
    return LanciaApplicazioneFullSign(program, parameters, L"open", kShowNormal);
}

bool LaunchApplicationDefaultVerb(const std::wstring& program, const std::wstring& parameters)
{
    // The null verb and kShowShow take the same branches as "open" and kShowNormal, so this
    // behaves like LaunchApplication.
    return LanciaApplicazioneFullSign(program, parameters, nullptr, kShowShow);
}

bool ShellOpen(const std::wstring& item) { return LanciaApplicazioneFullSign(item, L"", L"open", kShowNormal); }

bool ShellOpenIfNotEmpty(const std::wstring& item) { return !item.empty() && ShellOpen(item); }

bool LaunchFromExeFolder(const std::wstring& program, const std::wstring& parameters)
{
    // The two texts are joined as they are, so the folder has to end with a separator.
    return LanciaApplicazioneFullSign(CExePathName::GetInstance().GetExeFolderSlashW() + program, parameters, L"open",
                                      kShowNormal);
}

bool RunProgram(const std::wstring& program, const std::wstring& parameters, bool wait)
{
    return Start(program, parameters, true, wait);
}

bool OpenManualPage(const wchar_t* page, size_t length)
{
    const IAppFolders& folders = CAppFolders::GetInstance();
    // Exactly length characters are taken, so the page needs no terminator; null gives an empty
    // name.
    const std::wstring name = page != nullptr ? std::wstring(page, length) : std::wstring();
    const std::wstring url = folders.GetManualUrl(name.c_str());
    std::wstring command = platform::Processes().BrowserCommand();
    // The search below is case-sensitive and its names are lower-case.
    ToLowerWString(command);
    for (const wchar_t* browser : {L"firefox", L"chrome", L"msedge"})
    {
        if (command.find(browser) == std::wstring::npos)
            continue;
        // The URL is one argument, even where the application's folder holds a blank.
        LogLaunching(browser);
        // A failed start is not final: the loop tries the next name and at last the index page.
        if (LoggedLaunch(browser, platform::Processes().Run(browser, {url}, platform::RunOptions{}, nullptr)))
            return true;
    }
    const std::wstring index = folders.GetManualUrl(L"index.html");
    return !index.empty() && ShellOpen(index);
}

bool ShowInFolder(const std::wstring& path)
{
    const int32_t state = IFileSystem::get_file_state(path);
    if (state != 0 && state != 1)
        return false;
    // Without trailing separators "/home/docs/" becomes "/home/docs", so docs is the item shown in
    // its parent. A root shrinks to nothing or, as with "C:\", to a text ending in a colon, which
    // the next test catches.
    std::wstring item = path;
    while (!item.empty() && platform::IsPathSeparator(item.back()))
        item.pop_back();
    // A root has no folder around it: it is shown itself.
    if (item.empty() || item.back() == L':')
        return platform::Processes().ShowItems(path, {});
    std::wstring folder = GetParentFolder(item, true);
    if (folder.empty())
        folder = L"."; // a name in the current folder
    return platform::Processes().ShowItems(folder, {item});
}

bool ShowFilesInFolders(const std::map<std::wstring, std::vector<std::wstring>>& filesByFolder)
{
    bool all = true;
    for (const auto& [folder, names] : filesByFolder)
    {
        if (!IFileSystem::FolderExists(folder))
        {
            all = false;
            continue;
        }
        std::vector<std::wstring> items;
        for (const std::wstring& name : names)
            items.push_back(folder + name);
        // ShowItems stands left of && so that it is called even after an earlier failure; swapped,
        // the first false would suppress the remaining windows.
        all = platform::Processes().ShowItems(folder, items) && all;
    }
    return all;
}
