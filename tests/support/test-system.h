#pragma once
// What the tests need of the operating system beyond the library's own platform layer, in one
// form for each system, so that no test calls the system itself.
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace testsupport
{
// The environment variable the system's temporary folder comes from.
#if defined(_WIN32)
inline constexpr const char* kTempFolderVariable = "TMP";
#else
inline constexpr const char* kTempFolderVariable = "TMPDIR";
#endif

// Environment changes; the C library's time zone follows TZ at once.
void SetEnv(const char* name, const std::string& value);
void UnsetEnv(const char* name);

// Sets or removes a variable while it lives and puts the previous state back.
class ScopedEnv
{
public:
    ScopedEnv(const char* name, const std::optional<std::string>& value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;
    void Set(const std::optional<std::string>& value);

private:
    std::string name_;
    std::optional<std::string> old_;
};

// The calendar record of `t` in UTC, and the seconds since 1970 of a record read as UTC.
std::tm UtcTime(std::time_t t);
std::time_t UtcSeconds(std::tm record);

// `size` bytes of fresh pages that take memory only once touched. When `guarded`, the bytes end
// where an inaccessible page begins, so a read one byte past them faults. data() is null when the
// address space could not be had.
class PageBytes
{
public:
    PageBytes(size_t size, bool guarded);
    ~PageBytes();
    PageBytes(const PageBytes&) = delete;
    PageBytes& operator=(const PageBytes&) = delete;
    uint8_t* data() const { return data_; }

private:
    void* area_ = nullptr;
    size_t areaSize_ = 0;
    uint8_t* data_ = nullptr;
};

// Ends the process with a message when it is still alive `seconds` from now: a test that could
// block for good in a regression fails instead of hanging the run.
class Watchdog
{
public:
    explicit Watchdog(unsigned seconds);
    ~Watchdog();
    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;

private:
    struct State;
    State* state_;
};

// A read-only descriptor of the C runtime on `path`; fd() is -1 when it could not be opened.
class ReadDescriptor
{
public:
    explicit ReadDescriptor(const std::filesystem::path& path);
    ~ReadDescriptor();
    ReadDescriptor(const ReadDescriptor&) = delete;
    ReadDescriptor& operator=(const ReadDescriptor&) = delete;
    int fd() const { return fd_; }
    // Moves to `offset` from the start and gives the new position; -1 on failure.
    int64_t Seek(int64_t offset);
    int64_t Position() const;

private:
    int fd_ = -1;
};

// Bytes the file system has allocated to a file (less than its length when it is sparse); -1 when
// unknown.
int64_t AllocatedBytes(const std::filesystem::path& path);

// Whether the system refuses to cut or remove a file that another handle or a mapped view holds
// (Windows does; POSIX lets it change underneath).
#if defined(_WIN32)
inline constexpr bool kOpenFilesResistChange = true;
#else
inline constexpr bool kOpenFilesResistChange = false;
#endif

// Sets a file's last write time, in seconds since 1970 UTC.
bool SetLastWriteTime(const std::filesystem::path& path, int64_t seconds);

// Whether file permissions do not bind this process (the super-user). Always false on Windows,
// where a read-only file binds everyone.
bool RunningAsRoot();

// A name that is no regular file and whose reading could wait for good: a FIFO made at `path`;
// on Windows, which has no FIFOs, the console device "CON" (`path` is not used). Empty when it
// could not be made.
std::filesystem::path BlockingSpecialFile(const std::filesystem::path& path);

// An entry at `path` that its folder lists but that cannot be read as a regular file while this
// lives: a FIFO; on Windows a file another handle holds without sharing it. ok() says whether it
// was made.
class UnreadableEntry
{
public:
    explicit UnreadableEntry(const std::filesystem::path& path);
    ~UnreadableEntry();
    UnreadableEntry(const UnreadableEntry&) = delete;
    UnreadableEntry& operator=(const UnreadableEntry&) = delete;
    bool ok() const { return ok_; }

private:
    void* handle_ = nullptr;
    bool ok_ = false;
};

// Makes the existing file `path` unreadable while this lives: without its read permission (which
// binds all but the super-user); on Windows, where a file's owner keeps the right to read it,
// held by another handle without sharing. ok() says whether it was done.
class UnreadableFile
{
public:
    explicit UnreadableFile(const std::filesystem::path& path);
    ~UnreadableFile();
    UnreadableFile(const UnreadableFile&) = delete;
    UnreadableFile& operator=(const UnreadableFile&) = delete;
    bool ok() const { return ok_; }

private:
    std::filesystem::path path_;
    void* handle_ = nullptr;
    bool ok_ = false;
};

// A FIFO at `path` with a writer that stays while this lives: reading it would wait for as long
// as the writer lives. ok() is false where the system has no FIFOs (kNoFifos says why).
class HeldFifo
{
public:
    explicit HeldFifo(const std::filesystem::path& path);
    ~HeldFifo() { Release(); }
    HeldFifo(const HeldFifo&) = delete;
    HeldFifo& operator=(const HeldFifo&) = delete;
    bool ok() const { return writer_ >= 0; }
    // Lets a reader that waits on it end.
    void Release() const;

private:
    mutable int reader_ = -1;
    mutable int writer_ = -1;
};
extern const char* const kNoFifos;

// Why symbolic links cannot be made in `folder` (tried there), or null when they can. Wine, for
// one, makes none.
const char* NoSymlinksIn(const std::filesystem::path& folder);
#define KEL_SKIP_WITHOUT_SYMLINKS(folder)                                                                              \
    if (const char* whyNot = testsupport::NoSymlinksIn(folder))                                                        \
    GTEST_SKIP() << whyNot

// Makes `path` a file no write reaches, whoever runs: a link into a folder that does not exist
// (permissions do not bind the super-user); on Windows, where links need a privilege, a read-only
// file.
bool MakeUnwritableFile(const std::filesystem::path& path);

// Per-process resource limits. Where the system has none, kNoResourceLimits says so (null where
// there are limits) and every setter fails.
enum class Limit
{
    kFileSize,
    kOpenFiles,
    kAddressSpace,
};
extern const char* const kNoResourceLimits;
#define KEL_SKIP_WITHOUT_RESOURCE_LIMITS()                                                                             \
    if (testsupport::kNoResourceLimits)                                                                                \
    GTEST_SKIP() << testsupport::kNoResourceLimits

// The sanitizers' own memory checks open pipes (a vptr check tells readable memory by writing it
// to one), so with no descriptor to spare they report faults that are none.
// Defined where AddressSanitizer instruments the build: g++ says so by a macro, clang by a feature.
#if defined(__SANITIZE_ADDRESS__)
#define KEL_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KEL_ADDRESS_SANITIZER 1
#endif
#endif
#if defined(KEL_ADDRESS_SANITIZER)
#define KEL_SKIP_UNDER_SANITIZERS_WITHOUT_DESCRIPTORS()                                                                \
    GTEST_SKIP() << "the sanitizers' own memory checks open pipes, so they fail with no descriptor to spare"
#else
#define KEL_SKIP_UNDER_SANITIZERS_WITHOUT_DESCRIPTORS() static_cast<void>(0)
#endif

// Sets the soft limit; false when it cannot be set. A file size limit lets writes past it fail
// rather than end the process.
bool SetSoftLimit(Limit limit, uint64_t soft);

// Lowers a soft limit while it lives and puts the old one back; ok() says whether it was set.
class ScopedLimit
{
public:
    ScopedLimit(Limit limit, uint64_t soft);
    ~ScopedLimit();
    ScopedLimit(const ScopedLimit&) = delete;
    ScopedLimit& operator=(const ScopedLimit&) = delete;
    bool ok() const { return ok_; }

private:
    Limit limit_;
    uint64_t old_ = 0;
    bool ok_ = false;
};

// The limit of open files that leaves exactly `spare` descriptors free (descriptors above it stay
// usable).
uint64_t FileLimitWithSpare(int spare);

// The descriptors the process holds; 0 where the system does not list them.
size_t OpenDescriptors();

// The bytes of address space the process has taken.
uint64_t AddressSpaceInUse();

// Runs `body` in a child process where the system can fork one (limits lowered there bind the
// child alone), else in this process, and gives back the text it returned; "(the child did not end
// normally)" when it died, with the signal that ended it in `signal` (0 when none did).
std::string InChild(const std::function<std::string()>& body, int* signal = nullptr);

// InChild with a limit of open files that leaves the child `spare` descriptors (FileLimitWithSpare):
// the text `body` returned, or "no limit" when the limit could not be set.
std::string InChildWithSpareFiles(int spare, const std::function<std::string()>& body);

// Runs `program` with `arguments` and the environment changed by `environment` (a value of
// nullopt removes the variable), waits for it and gives its exit status; -1 when it could not be
// run or did not end normally.
int RunProgram(const std::filesystem::path& program, const std::vector<std::string>& arguments,
               const std::vector<std::pair<std::string, std::optional<std::string>>>& environment);

// The running program's file.
std::filesystem::path ThisProgram();

// Narrows where the calling thread runs (on Windows the whole process) to `count` of the
// processors it may run on now, and widens it again at the end; ok() is false when that could
// not be done.
class NarrowedProcessors
{
public:
    explicit NarrowedProcessors(unsigned count);
    ~NarrowedProcessors();
    NarrowedProcessors(const NarrowedProcessors&) = delete;
    NarrowedProcessors& operator=(const NarrowedProcessors&) = delete;
    bool ok() const { return ok_; }

private:
    bool ok_ = false;
    std::vector<unsigned char> before_; // the affinity as the system keeps it
};
} // namespace testsupport
