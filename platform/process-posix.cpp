#include "platform/process.h"

#include "platform/codepage.h"
#include "platform/detail/system.h"
#include "platform/fs.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace platform
{
namespace
{
// How long the desktop's settings tool may take to name the browser before it is stopped.
constexpr auto kSettingsToolLimit = std::chrono::seconds(5);

bool HasNul(std::wstring_view text) { return text.find(L'\0') != std::wstring_view::npos; }

std::string SystemText(std::wstring_view text)
{
    std::string out;
    if (!text.empty())
        WideToCodePage(SystemCodePage(), text, false, out);
    return out;
}

bool IsExecutableFile(const std::string& path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

// The file the system runs for `program`: the path itself when it names a folder, else the first
// executable of that name on the search path (an empty entry is the current folder).
bool Resolve(const std::string& program, std::string& out)
{
    if (program.empty())
        return false;
    if (program.find('/') != std::string::npos)
    {
        out = program;
        return true;
    }
    const char* env = std::getenv("PATH");
    const std::string dirs = env != nullptr && *env != '\0' ? env : "/bin:/usr/bin";
    for (size_t begin = 0; begin <= dirs.size();)
    {
        size_t end = dirs.find(':', begin);
        if (end == std::string::npos)
            end = dirs.size();
        const std::string dir = end > begin ? dirs.substr(begin, end - begin) : ".";
        const std::string candidate = dir + "/" + program;
        if (IsExecutableFile(candidate))
        {
            out = candidate;
            return true;
        }
        begin = end + 1;
    }
    return false;
}

// An argument vector as exec takes it; its texts live as long as the object.
class ArgVector
{
public:
    ArgVector(const std::string& program, const std::vector<std::wstring>& args)
    {
        texts_.push_back(program);
        for (const std::wstring& a : args)
            texts_.push_back(SystemText(a));
        for (std::string& t : texts_)
            pointers_.push_back(t.data());
        pointers_.push_back(nullptr);
    }
    char* const* get() { return pointers_.data(); }

private:
    std::vector<std::string> texts_;
    std::vector<char*> pointers_;
};

// Waits for the child; its exit code when it exited. A host that ignores SIGCHLD or reaps every
// child itself leaves nothing to wait for: the program has ended then, its code unknown.
std::optional<int> Reap(pid_t pid)
{
    int status = 0;
    pid_t r;
    do
        r = ::waitpid(pid, &status, 0);
    while (r < 0 && errno == EINTR);
    if (r == pid && WIFEXITED(status))
        return WEXITSTATUS(status);
    return std::nullopt;
}

// Attributes that give the program default signal handling and no blocked signals, whatever
// the host's thread has set.
class CleanSignals
{
public:
    CleanSignals()
    {
        ok_ = ::posix_spawnattr_init(&attr_) == 0;
        if (!ok_)
            return;
        sigset_t none, all;
        sigemptyset(&none);
        sigfillset(&all);
        ok_ = ::posix_spawnattr_setsigmask(&attr_, &none) == 0 && ::posix_spawnattr_setsigdefault(&attr_, &all) == 0 &&
              ::posix_spawnattr_setflags(&attr_, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF) == 0;
    }
    ~CleanSignals() { ::posix_spawnattr_destroy(&attr_); }
    CleanSignals(const CleanSignals&) = delete;
    CleanSignals& operator=(const CleanSignals&) = delete;
    const posix_spawnattr_t* get() const { return ok_ ? &attr_ : nullptr; }

private:
    posix_spawnattr_t attr_;
    bool ok_ = false;
};

bool SpawnAndWait(const std::string& path, ArgVector& argv, std::optional<int>* exitCode)
{
    CleanSignals attr;
    pid_t pid;
    if (::posix_spawn(&pid, path.c_str(), nullptr, attr.get(), argv.get(), environ) != 0)
        return false;
    const std::optional<int> code = Reap(pid);
    if (exitCode != nullptr)
        *exitCode = code;
    return true;
}

// Starts the program from an intermediate child that exits at once, so the program becomes the
// init process's child and is reaped there. Everything the child needs is made before the fork
// (the host may have other threads); the child only spawns, reports through the pipe and exits.
bool SpawnDetached(const std::string& path, ArgVector& argv)
{
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0)
        return false;
    CleanSignals attr;
    char* const* args = argv.get();
    const pid_t middle = ::fork();
    if (middle == 0)
    {
        pid_t program;
        const int error = ::posix_spawn(&program, path.c_str(), nullptr, attr.get(), args, environ);
        [[maybe_unused]] const ssize_t n = ::write(report[1], &error, sizeof error);
        ::_exit(0);
    }
    ::close(report[1]);
    int error = -1;
    if (middle > 0)
    {
        Reap(middle);
        ssize_t n;
        do
            n = ::read(report[0], &error, sizeof error);
        while (n < 0 && errno == EINTR);
        if (n != sizeof error)
            error = -1;
    }
    ::close(report[0]);
    return error == 0;
}

// Runs a tool and gives what it writes to standard output; false when it cannot be started,
// fails, or takes longer than `limit` (it is killed then).
bool CaptureOutput(const std::string& tool, const std::vector<std::wstring>& args, std::chrono::milliseconds limit,
                   std::string& out)
{
    std::string path;
    if (!Resolve(tool, path))
        return false;
    int pipe[2];
    if (::pipe2(pipe, O_CLOEXEC) != 0)
        return false;
    posix_spawn_file_actions_t actions;
    if (::posix_spawn_file_actions_init(&actions) != 0)
    {
        ::close(pipe[0]);
        ::close(pipe[1]);
        return false;
    }
    bool ok = ::posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0) == 0 &&
              ::posix_spawn_file_actions_adddup2(&actions, pipe[1], 1) == 0 &&
              ::posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0) == 0;
    ArgVector argv(path, args);
    CleanSignals attr;
    pid_t pid = -1;
    ok = ok && ::posix_spawn(&pid, path.c_str(), &actions, attr.get(), argv.get(), environ) == 0;
    ::posix_spawn_file_actions_destroy(&actions);
    ::close(pipe[1]);
    if (!ok)
    {
        ::close(pipe[0]);
        return false;
    }
    const auto deadline = std::chrono::steady_clock::now() + limit;
    bool finished = false;
    for (;;)
    {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            break;
        struct pollfd p = {pipe[0], POLLIN, 0};
        const int r = ::poll(&p, 1, static_cast<int>(left.count()));
        if (r < 0 && errno == EINTR)
            continue;
        if (r <= 0)
            break;
        char buf[4096];
        const ssize_t n = ::read(pipe[0], buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
        {
            finished = n == 0;
            break;
        }
        if (out.size() < (size_t{1} << 16)) // a browser's name, not a stream
            out.append(buf, static_cast<size_t>(n));
    }
    ::close(pipe[0]);
    if (!finished)
        ::kill(pid, SIGKILL);
    const std::optional<int> code = Reap(pid);
    return finished && code == 0;
}

class SystemProcessService final : public ProcessService
{
public:
    bool Run(const std::wstring& program, const std::vector<std::wstring>& args, const RunOptions& options,
             std::optional<int>* exitCode) override
    {
        if (exitCode != nullptr)
            *exitCode = std::nullopt;
        if (HasNul(program))
            return false;
        for (const std::wstring& a : args)
            if (HasNul(a))
                return false; // it would be cut short
        const std::string name = fs::ToSystemPath(program);
        std::string path;
        if (!Resolve(name, path))
            return false;
        ArgVector argv(name, args);
        return options.wait ? SpawnAndWait(path, argv, exitCode) : SpawnDetached(path, argv);
    }

    bool Open(const std::wstring& item) override
    {
        if (item.empty())
            return false;
        // The opener takes a leading '-' for one of its options.
        std::wstring target = IsUrl(item) || item.front() != L'-' ? item : L"./" + item;
        if (!IsUrl(item))
            target = fs::FromSystemPath(fs::ToSystemPath(target));
        return Run(L"xdg-open", {target}, RunOptions{}, nullptr);
    }

    bool ShowItems(const std::wstring& folder, const std::vector<std::wstring>&) override { return Open(folder); }

    std::wstring BrowserCommand() override
    {
        if (const char* browser = std::getenv("BROWSER"); browser != nullptr && *browser != '\0')
            return fs::FromSystemPath(browser);
        std::string out;
        if (!CaptureOutput("xdg-settings", {L"get", L"default-web-browser"}, kSettingsToolLimit, out))
            return {};
        while (!out.empty() && (out.back() == '\n' || out.back() == '\r' || out.back() == ' '))
            out.pop_back();
        return fs::FromSystemPath(out);
    }
};
} // namespace

bool IsProgram(std::wstring_view path)
{
    return !path.empty() && !HasNul(path) && IsExecutableFile(fs::ToSystemPath(path));
}

ProcessService& detail::SystemProcesses()
{
    static SystemProcessService service;
    return service;
}
} // namespace platform
