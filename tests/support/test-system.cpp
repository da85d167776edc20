/*
 * Gives tests one interface to system facilities that differ between Windows and POSIX:
 * environment, clocks, guarded memory, awkward files, resource limits, child processes and
 * processor affinity. Much of this is state of the whole process, so the scoped types record the
 * old value on construction, change it, and put it back in their destructors. Where a platform
 * lacks a facility, the function returns a neutral result such as false, 0 or an empty path, or a
 * constant holds the reason as text. Code that must not disturb the test process, such as a
 * lowered descriptor limit, runs in a forked child that sends its result back through a pipe.
 */
#include "tests/support/test-system.h"

#include "tests/support/temp-dir.h"

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

#if defined(_WIN32)
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <fcntl.h>
#include <io.h>
#include <process.h>
#else
#include <csignal>
#include <fcntl.h>
#include <sched.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace testsupport
{
// The C runtime caches the time zone, so it is read again after each change; otherwise a new TZ
// might not reach local time conversions.
void SetEnv(const char* name, const std::string& value)
{
#if defined(_WIN32)
    _putenv_s(name, value.c_str());
    _tzset();
#else
    setenv(name, value.c_str(), 1);
    tzset();
#endif
}

void UnsetEnv(const char* name)
{
#if defined(_WIN32)
    _putenv_s(name, ""); // an empty value removes the variable
    _tzset();
#else
    unsetenv(name);
    tzset();
#endif
}

// Copies the text, because a later change of the environment may invalidate the pointer getenv
// returns. An unset variable gives nullopt, which PutEnv turns back into an unset one.
static std::optional<std::string> GetEnv(const char* name)
{
    const char* value = std::getenv(name);
    return value ? std::optional<std::string>(value) : std::nullopt;
}

static void PutEnv(const char* name, const std::optional<std::string>& value)
{
    if (value)
        SetEnv(name, *value);
    else
        UnsetEnv(name);
}

ScopedEnv::ScopedEnv(const char* name, const std::optional<std::string>& value) : name_(name), old_(GetEnv(name))
{
    PutEnv(name, value);
}

ScopedEnv::~ScopedEnv() { PutEnv(name_.c_str(), old_); }

// Leaves old_ alone, so however often the value changes, the destructor restores the one from
// before construction.
void ScopedEnv::Set(const std::optional<std::string>& value) { PutEnv(name_.c_str(), value); }

std::tm UtcTime(std::time_t t)
{
    std::tm out{};
#if defined(_WIN32)
    gmtime_s(&out, &t);
#else
    gmtime_r(&t, &out);
#endif
    return out;
}

// Reads the fields as UTC whatever TZ says. The record is taken by value because the conversion
// may normalise its fields in place.
std::time_t UtcSeconds(std::tm record)
{
#if defined(_WIN32)
    return _mkgmtime(&record);
#else
    return timegm(&record);
#endif
}

static size_t PageSize()
{
#if defined(_WIN32)
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    return info.dwPageSize;
#else
    return static_cast<size_t>(sysconf(_SC_PAGESIZE));
#endif
}

// Places the bytes at the end of whole pages, so that with a guard the first byte past them
// faults. With 4096-byte pages and size 5000, span is 8192, the guarded area 12288 and data_
// starts at offset 3192; its last byte is at 8191 and the guard begins at 8192. The start
// therefore has no particular alignment.
PageBytes::PageBytes(size_t size, bool guarded)
{
    const size_t page = PageSize();
    const size_t span = (size + page - 1) / page * page;
    areaSize_ = span + (guarded ? page : 0);
#if defined(_WIN32)
    area_ = VirtualAlloc(nullptr, areaSize_, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
    DWORD old = 0;
    if (area_ && guarded && !VirtualProtect(static_cast<uint8_t*>(area_) + span, page, PAGE_NOACCESS, &old))
    {
        VirtualFree(area_, 0, MEM_RELEASE);
        area_ = nullptr;
    }
#else
    // MAP_NORESERVE asks for no swap to be set aside, so a large area that is barely touched can
    // still be mapped. Failure is MAP_FAILED, not null, and is turned into null for the checks
    // that follow.
    area_ = mmap(nullptr, areaSize_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (area_ == MAP_FAILED)
        area_ = nullptr;
    else if (guarded && mprotect(static_cast<uint8_t*>(area_) + span, page, PROT_NONE) != 0)
    {
        munmap(area_, areaSize_);
        area_ = nullptr;
    }
#endif
    if (area_)
        data_ = static_cast<uint8_t*>(area_) + span - size;
}

PageBytes::~PageBytes()
{
    if (!area_)
        return;
#if defined(_WIN32)
    VirtualFree(area_, 0, MEM_RELEASE);
#else
    munmap(area_, areaSize_);
#endif
}

// Shared by the owner and the waiting thread; cancelled is read and written only under lock.
struct Watchdog::State
{
    std::mutex lock;
    std::condition_variable done;
    bool cancelled = false;
    std::thread thread;
};

Watchdog::Watchdog(unsigned seconds) : state_(new State)
{
    state_->thread = std::thread([s = state_, seconds] {
        std::unique_lock<std::mutex> hold(s->lock);
        // The predicate covers both a wake-up without cause and a cancel that comes before the
        // thread starts waiting. The result is false only when the time is up and nobody
        // cancelled.
        if (!s->done.wait_for(hold, std::chrono::seconds(seconds), [s] { return s->cancelled; }))
        {
            std::fprintf(stderr, "watchdog: the test still runs after %u seconds\n", seconds);
            std::fflush(stderr);
            // Ends the whole process without running destructors or exit handlers, since the stuck
            // test could block those too. That is why stderr is flushed first.
            std::_Exit(3);
        }
    });
}

Watchdog::~Watchdog()
{
    {
        // Setting the flag under the lock keeps the notification from falling between the thread's
        // check and its sleep, which would leave join waiting for the full time.
        std::lock_guard<std::mutex> hold(state_->lock);
        state_->cancelled = true;
    }
    state_->done.notify_one();
    // The thread still uses the state until it returns, so it must be joined before the delete.
    state_->thread.join();
    delete state_;
}

ReadDescriptor::ReadDescriptor(const std::filesystem::path& path)
{
#if defined(_WIN32)
    fd_ = _wopen(path.c_str(), _O_RDONLY | _O_BINARY);
#else
    fd_ = open(path.c_str(), O_RDONLY);
#endif
}

ReadDescriptor::~ReadDescriptor()
{
    if (fd_ < 0)
        return;
#if defined(_WIN32)
    _close(fd_);
#else
    close(fd_);
#endif
}

int64_t ReadDescriptor::Seek(int64_t offset)
{
#if defined(_WIN32)
    return _lseeki64(fd_, offset, SEEK_SET);
#else
    return lseek(fd_, offset, SEEK_SET);
#endif
}

// Seeks by 0 from the current place, which reports the offset without moving it.
int64_t ReadDescriptor::Position() const
{
#if defined(_WIN32)
    return _lseeki64(fd_, 0, SEEK_CUR);
#else
    return lseek(fd_, 0, SEEK_CUR);
#endif
}

// Space taken on disk rather than the file's length: a sparse 1 MiB file with 8 blocks in use
// gives 8 x 512 = 4096. Returns -1 when the file cannot be queried.
int64_t AllocatedBytes(const std::filesystem::path& path)
{
#if defined(_WIN32)
    DWORD high = 0;
    const DWORD low = GetCompressedFileSizeW(path.c_str(), &high);
    // The low half of a valid size may equal INVALID_FILE_SIZE, so only the last error tells a
    // failure from such a size.
    if (low == INVALID_FILE_SIZE && GetLastError() != NO_ERROR)
        return -1;
    return static_cast<int64_t>((uint64_t{high} << 32) | low);
#else
    struct stat st;
    if (stat(path.c_str(), &st) != 0)
        return -1;
    return static_cast<int64_t>(st.st_blocks) * 512;
#endif
}

bool SetLastWriteTime(const std::filesystem::path& path, int64_t seconds)
{
    // Seconds are counted from the Unix epoch; the file clock may have another epoch and tick,
    // hence the conversion and the cast.
    const auto when = std::chrono::sys_seconds(std::chrono::seconds(seconds));
    std::error_code ec;
    std::filesystem::last_write_time(path,
                                     std::chrono::time_point_cast<std::filesystem::file_time_type::duration>(
                                         std::chrono::file_clock::from_sys(when)),
                                     ec);
    return !ec;
}

// Root passes ordinary permission checks, so a file without read rights can still be opened by it.
bool RunningAsRoot()
{
#if defined(_WIN32)
    return false;
#else
    return geteuid() == 0;
#endif
}

#if defined(_WIN32)
const char* const kNoResourceLimits = "Windows has no per-process limits of file size, open files or address space";
#else
const char* const kNoResourceLimits = nullptr;
#endif

// Opening a FIFO for reading waits until some writer opens it, which is what blocks here. An empty
// path means it could not be made, for instance because the name exists already. Windows ignores
// the given path and uses the console device.
std::filesystem::path BlockingSpecialFile(const std::filesystem::path& path)
{
#if defined(_WIN32)
    (void)path;
    return "CON";
#else
    return mkfifo(path.c_str(), 0600) == 0 ? path : std::filesystem::path();
#endif
}

UnreadableEntry::UnreadableEntry(const std::filesystem::path& path)
{
#if defined(_WIN32)
    // Share mode 0 makes other opens fail while this handle is held. CREATE_ALWAYS empties a file
    // that is already there.
    handle_ = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                          nullptr);
    ok_ = handle_ != INVALID_HANDLE_VALUE;
    if (!ok_)
        handle_ = nullptr;
#else
    ok_ = mkfifo(path.c_str(), 0600) == 0;
#endif
}

UnreadableEntry::~UnreadableEntry()
{
#if defined(_WIN32)
    if (handle_)
        CloseHandle(handle_);
#endif
}

#if defined(_WIN32)
const char* const kNoFifos = "Windows has no FIFOs in its file system";
#else
const char* const kNoFifos = nullptr;
#endif

// Holding both ends lets others open the FIFO without waiting, while their reads find neither data
// nor an end of file. The reader must be opened first: a non-blocking open for writing fails when
// no reader exists.
HeldFifo::HeldFifo(const std::filesystem::path& path)
{
#if defined(_WIN32)
    (void)path;
#else
    if (mkfifo(path.c_str(), 0600) != 0)
        return;
    reader_ = open(path.c_str(), O_RDONLY | O_NONBLOCK); // lets the writer open at once
    writer_ = open(path.c_str(), O_WRONLY | O_NONBLOCK);
#endif
}

// Once the writer held here is closed and no other is left, a blocked read sees the end of file.
// Each descriptor is set to -1, so a second call does nothing.
void HeldFifo::Release() const
{
#if !defined(_WIN32)
    for (int* fd : {&writer_, &reader_})
        if (*fd >= 0)
        {
            close(*fd);
            *fd = -1;
        }
#endif
}

UnreadableFile::UnreadableFile(const std::filesystem::path& path) : path_(path)
{
#if defined(_WIN32)
    handle_ = CreateFileW(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ok_ = handle_ != INVALID_HANDLE_VALUE;
    if (!ok_)
        handle_ = nullptr;
#else
    std::error_code ec;
    // Replaces the whole mode with write permission for the owner, so reading is refused to anyone
    // bound by permissions. The destructor then grants the owner all rights, whatever the mode was
    // before.
    std::filesystem::permissions(path, std::filesystem::perms::owner_write, ec);
    ok_ = !ec;
#endif
}

UnreadableFile::~UnreadableFile()
{
#if defined(_WIN32)
    if (handle_)
        CloseHandle(handle_);
#else
    std::error_code ec;
    if (ok_)
        std::filesystem::permissions(path_, std::filesystem::perms::owner_all, ec);
#endif
}

// Finds out by making a link, whose target need not exist. The probe is removed again because a
// leftover would make the next call fail and report that links are impossible. Null means links
// work.
const char* NoSymlinksIn(const std::filesystem::path& folder)
{
    const std::filesystem::path probe = folder / "kel-link-probe";
    std::error_code ec;
    std::filesystem::create_symlink(folder / "kel-link-target", probe, ec);
    if (ec)
        return "symbolic links cannot be made here (wine, for one, does not make them)";
    std::filesystem::remove(probe, ec);
    return nullptr;
}

bool MakeUnwritableFile(const std::filesystem::path& path)
{
    std::error_code ec;
#if defined(_WIN32)
    std::ofstream(path, std::ios::binary).flush();
    std::filesystem::permissions(path, std::filesystem::perms::owner_read, ec);
#else
    // Opening the link for writing fails because its target lies in a folder that does not exist.
    // Unlike missing permissions, this stops root as well.
    std::filesystem::create_symlink(path.parent_path() / "no-such-folder" / path.filename(), path, ec);
#endif
    return !ec;
}

#if !defined(_WIN32)
static int Resource(Limit limit)
{
    switch (limit)
    {
    case Limit::kFileSize: return RLIMIT_FSIZE;
    case Limit::kOpenFiles: return RLIMIT_NOFILE;
    case Limit::kAddressSpace: break;
    }
    return RLIMIT_AS;
}
#endif

// Changes only the soft limit and keeps the hard one, so the old value can be set again later. A
// value above the hard limit is refused before anything is changed.
bool SetSoftLimit(Limit limit, uint64_t soft)
{
#if defined(_WIN32)
    (void)limit;
    (void)soft;
    return false;
#else
    // A write past the file size limit then fails with EFBIG instead of ending the process.
    if (limit == Limit::kFileSize)
        std::signal(SIGXFSZ, SIG_IGN);
    rlimit current{};
    if (getrlimit(Resource(limit), &current) != 0 || (current.rlim_max != RLIM_INFINITY && soft > current.rlim_max))
        return false;
    current.rlim_cur = soft;
    return setrlimit(Resource(limit), &current) == 0;
#endif
}

ScopedLimit::ScopedLimit(Limit limit, uint64_t soft) : limit_(limit)
{
#if !defined(_WIN32)
    rlimit current{};
    if (getrlimit(Resource(limit), &current) != 0)
        return;
    // Must be read before SetSoftLimit replaces it. When either step fails ok_ is not set to true
    // here, and the destructor then leaves the limit alone.
    old_ = current.rlim_cur;
#endif
    ok_ = SetSoftLimit(limit, soft);
}

ScopedLimit::~ScopedLimit()
{
    if (!ok_)
        return;
    SetSoftLimit(limit_, old_);
#if !defined(_WIN32)
    // Has to follow SetSoftLimit, which sets the signal to ignored again even when it restores the
    // old limit.
    if (limit_ == Limit::kFileSize)
        std::signal(SIGXFSZ, SIG_DFL);
#endif
}

// Works because a descriptor limit of N allows only numbers below N. With 0, 1, 2 and 4 open and
// spare = 2, the free numbers 3 and 5 are passed over and 6 is returned; under that limit exactly
// 3 and 5 can still be opened.
uint64_t FileLimitWithSpare(int spare)
{
#if defined(_WIN32)
    (void)spare;
    return 0;
#else
    // The free descriptor after the first `spare` free ones: below it exactly those are free.
    for (int fd = 0, found = 0;; ++fd)
        if (fcntl(fd, F_GETFD) < 0 && found++ == spare)
            return static_cast<uint64_t>(fd);
#endif
}

size_t OpenDescriptors()
{
#if defined(_WIN32)
    // Under wine "/proc/self/fd" is found, but lists wine's descriptors, not the C runtime's.
    return 0;
#endif
    // The count includes the descriptor that the listing itself holds open, so it suits comparing
    // two calls rather than exact totals. Without /proc it is 0.
    size_t n = 0;
    std::error_code ec;
    for (std::filesystem::directory_iterator it("/proc/self/fd", ec), end; !ec && it != end; it.increment(ec))
        ++n;
    return n;
}

uint64_t AddressSpaceInUse()
{
#if defined(_WIN32)
    return 0;
#else
    std::ifstream statm("/proc/self/statm");
    uint64_t pages = 0;
    statm >> pages;
    return pages * PageSize();
#endif
}

// Runs body in a forked child and returns its text, so crashes and limits stay out of the test
// process. On Windows body runs in this process and signal stays 0. Failures come back as texts in
// parentheses.
std::string InChild(const std::function<std::string()>& body, int* signal)
{
    if (signal)
        *signal = 0;
#if defined(_WIN32)
    return body();
#else
    int channel[2];
    if (pipe(channel) != 0)
        return "(no pipe)";
    const pid_t child = fork();
    if (child < 0)
        return "(no child)";
    if (child == 0)
    {
        close(channel[0]);
        const std::string text = body();
        // The child ends without its exit handlers: what the library was given to remove is
        // waited for here instead.
        WaitForRemovalsUnder(std::filesystem::temp_directory_path());
        // A pipe may take only part of the text in one write, so the rest is sent in further
        // rounds.
        for (size_t at = 0; at < text.size();)
        {
            const ssize_t n = write(channel[1], text.data() + at, text.size() - at);
            if (n <= 0)
                break;
            at += static_cast<size_t>(n);
        }
        std::_Exit(0);
    }
    // The parent's copy of the write end must go before the reading starts, or the read would
    // never see the end of file.
    close(channel[1]);
    std::string text;
    char buffer[4096];
    // The pipe is drained before waitpid: a child with more text than the pipe holds would block
    // in write and never exit.
    for (ssize_t n; (n = read(channel[0], buffer, sizeof buffer)) > 0;)
        text.append(buffer, static_cast<size_t>(n));
    close(channel[0]);
    int status = 0;
    const bool waited = waitpid(child, &status, 0) == child;
    if (waited && WIFSIGNALED(status) && signal)
        *signal = WTERMSIG(status);
    // Text from a child that was killed or ended with a non-zero code is dropped, since it may be
    // incomplete.
    if (!waited || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return "(the child did not end normally)";
    return text;
#endif
}

std::string InChildWithSpareFiles(int spare, const std::function<std::string()>& body)
{
    return InChild([&] {
        // The limit is worked out and set inside the child, where the pipe's write end already
        // counts as open and the parent's own limit is not touched.
        if (!SetSoftLimit(Limit::kOpenFiles, FileLimitWithSpare(spare)))
            return std::string("no limit");
        return body();
    });
}

// Waits for the program and returns its exit code, or -1 when it could not be started or, on
// POSIX, was ended by a signal. A failed execv shows as 127, because the fork had already
// succeeded.
int RunProgram(const std::filesystem::path& program, const std::vector<std::string>& arguments,
               const std::vector<std::pair<std::string, std::optional<std::string>>>& environment)
{
#if defined(_WIN32)
    // The child inherits this process's environment: change it around the run.
    std::vector<std::unique_ptr<ScopedEnv>> changed;
    for (const auto& [name, value] : environment)
        changed.push_back(std::make_unique<ScopedEnv>(name.c_str(), value));
    // The arguments are joined into one command line: quote those that hold a space.
    std::vector<std::wstring> texts{L"\"" + program.wstring() + L"\""};
    for (const std::string& a : arguments)
    {
        const std::wstring wide = std::filesystem::path(a).wstring();
        texts.push_back(a.find(' ') == std::string::npos ? wide : L"\"" + wide + L"\"");
    }
    std::vector<const wchar_t*> argv;
    for (const std::wstring& t : texts)
        argv.push_back(t.c_str());
    argv.push_back(nullptr);
    const intptr_t status = _wspawnv(_P_WAIT, program.c_str(), argv.data());
    return status < 0 ? -1 : static_cast<int>(status);
#else
    const pid_t pid = fork();
    if (pid < 0)
        return -1;
    if (pid == 0)
    {
        // Runs after the fork, so only the child's copy of the environment changes.
        for (const auto& [name, value] : environment)
            if (value)
                setenv(name.c_str(), value->c_str(), 1);
            else
                unsetenv(name.c_str());
        std::vector<char*> argv{const_cast<char*>(program.c_str())};
        for (const std::string& a : arguments)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    int status = 0;
    // A signal handled in this process may interrupt the wait; giving up then would leave the
    // child unreaped.
    while (waitpid(pid, &status, 0) < 0)
        if (errno != EINTR)
            return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
#endif
}

std::filesystem::path ThisProgram()
{
#if defined(_WIN32)
    std::wstring path(MAX_PATH, L'\0');
    for (;;)
    {
        const DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        // A result equal to the buffer size means the path was cut off, so the buffer doubles,
        // from 260 to 520 and so on. A failure gives n = 0 and thus an empty path.
        if (n < path.size())
            return std::filesystem::path(path.substr(0, n));
        path.resize(path.size() * 2);
    }
#else
    std::error_code ec;
    return std::filesystem::read_symlink("/proc/self/exe", ec);
#endif
}

NarrowedProcessors::NarrowedProcessors(unsigned count)
{
#if defined(_WIN32)
    DWORD_PTR before = 0, system = 0;
    if (!::GetProcessAffinityMask(::GetCurrentProcess(), &before, &system))
        return;
    DWORD_PTR narrow = 0;
    // Takes the lowest set bit each round and then clears it: from 1100 with count = 1, narrow
    // becomes 0100.
    for (DWORD_PTR rest = before; rest != 0 && count > 0; rest &= rest - 1, --count)
        narrow |= rest & (~rest + 1);
    // A count left above 0 means fewer processors were available than asked for; nothing is
    // changed then.
    if (count != 0 || !::SetProcessAffinityMask(::GetCurrentProcess(), narrow))
        return;
    before_.assign(reinterpret_cast<const unsigned char*>(&before),
                   reinterpret_cast<const unsigned char*>(&before) + sizeof before);
#else
    // The affinity in a set as large as the machine needs (the default one refuses more than
    // CPU_SETSIZE processors), kept as its bytes.
    for (int processors = CPU_SETSIZE; processors <= (1 << 20) && before_.empty(); processors *= 2)
    {
        std::vector<unsigned char> set(CPU_ALLOC_SIZE(processors));
        // EINVAL here means the set is too small for the machine, so the loop tries twice the
        // size; another error gives up. The call concerns the calling thread, and threads it
        // starts later inherit the narrowed set.
        if (::sched_getaffinity(0, set.size(), reinterpret_cast<cpu_set_t*>(set.data())) == 0)
            before_ = std::move(set);
        else if (errno != EINVAL)
            return;
    }
    const size_t size = before_.size();
    std::vector<unsigned char> narrow(size, 0);
    const auto* all = reinterpret_cast<const cpu_set_t*>(before_.data());
    auto* some = reinterpret_cast<cpu_set_t*>(narrow.data());
    for (size_t cpu = 0; cpu < size * 8 && count > 0; ++cpu)
        if (CPU_ISSET_S(cpu, size, all))
        {
            CPU_SET_S(cpu, size, some);
            --count;
        }
    if (size == 0 || count != 0 || ::sched_setaffinity(0, size, some) != 0)
    {
        // Runs before ok_ is set, so the destructor does not try to restore an affinity that never
        // changed.
        before_.clear();
        return;
    }
#endif
    ok_ = true;
}

NarrowedProcessors::~NarrowedProcessors()
{
    if (!ok_)
        return;
#if defined(_WIN32)
    DWORD_PTR before = 0;
    std::memcpy(&before, before_.data(), sizeof before);
    const bool restored = ::SetProcessAffinityMask(::GetCurrentProcess(), before) != 0;
#else
    const bool restored =
        ::sched_setaffinity(0, before_.size(), reinterpret_cast<const cpu_set_t*>(before_.data())) == 0;
#endif
    // The tests after this one would run narrowed and measure something else than they say.
    if (!restored)
        std::fprintf(stderr, "NarrowedProcessors: the processors could not be given back\n");
}
} // namespace testsupport
