#pragma once
// Other programs: start one from an argument vector (never through a shell), optionally wait for
// its end; open a document, folder or URL with the desktop's opener; show items in the file
// manager; read the command the desktop uses for web pages. Everything that starts something goes
// through the current ProcessService, which a test may replace to record the calls instead.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform
{
struct RunOptions
{
    bool wait = false;   // return only once the program has ended
    bool hidden = false; // no window (Windows); nothing elsewhere
};

class ProcessService
{
public:
    virtual ~ProcessService() = default;
    // Starts `program` (a path, or a bare name looked up on the search path) with `args` after
    // it. True when the program was started; with wait, once it has ended, and `exitCode` (when
    // given) holds its exit code, or nothing when it ended without one (a signal) or the system
    // reaped it first. A program not waited for is reaped by the system, not by a signal handler.
    virtual bool Run(const std::wstring& program, const std::vector<std::wstring>& args, const RunOptions& options,
                     std::optional<int>* exitCode) = 0;
    // Opens a document, folder or URL with the desktop's opener; true when the opener started.
    virtual bool Open(const std::wstring& item) = 0;
    // Opens `folder` in the file manager; Windows selects `items` (full paths inside it), elsewhere
    // the desktop's opener shows the folder alone.
    virtual bool ShowItems(const std::wstring& folder, const std::vector<std::wstring>& items) = 0;
    // The command the desktop starts for web pages as a text (POSIX: $BROWSER, else what
    // xdg-settings names; Windows: the "open" command of the http association); empty when none.
    virtual std::wstring BrowserCommand() = 0;
};

// The service in use: the system's unless a test has put another in place.
ProcessService& Processes();

// Puts `service` in place of the system's until the object ends, then the previous one back.
// The service must outlive it; one replacement at a time per test, from one thread.
class ScopedProcessService
{
public:
    explicit ScopedProcessService(ProcessService& service);
    ~ScopedProcessService();
    ScopedProcessService(const ScopedProcessService&) = delete;
    ScopedProcessService& operator=(const ScopedProcessService&) = delete;

private:
    ProcessService* previous_;
};

// True for an existing regular file the system would run as a program (POSIX: executable for
// the caller; Windows: a ".exe" or ".com" file; command scripts are opened, never started with
// arguments, since cmd.exe parses them by other rules).
bool IsProgram(std::wstring_view path);
// True for a text that begins with a URL scheme ("https:", "file:"); a drive letter is none.
bool IsUrl(std::wstring_view text);

// The Windows command-line rules of the C runtime, which programs there use to read their
// arguments: blanks separate, double quotes group and '\' escapes a quote ("\\\"" is '\' and '"'),
// two quotes inside quotes are one. A text split and joined again gives the same arguments.
std::vector<std::wstring> SplitCommandLine(std::wstring_view text);
// The arguments as one text that SplitCommandLine (and the C runtime) splits back into them.
std::wstring JoinCommandLine(const std::vector<std::wstring>& args);
} // namespace platform
