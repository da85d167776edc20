// The shared library is built against this machine's glibc and loads into hosts on glibc 2.28 and
// later. What its objects, the static C++ runtime and unwinder and the static libxml2 would ask
// of a newer C library is answered here, in the shared library only: the linker sends every name
// written KEL_WRAPPED(name) to the hidden definition here (CMake reads the names from this file
// and passes --wrap for each).
// - A call that newer libraries gave a new version keeps its older one, which every later library
//   still has: KEL_OLD_VERSION binds it.
// - A name newer libraries added is defined in terms of older calls.
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <dlfcn.h>
#include <fcntl.h>
#include <link.h>
#include <pthread.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#define KEL_HIDDEN __attribute__((visibility("hidden")))
#define KEL_WRAPPED(name) __wrap_##name

// KEL_OLD_VERSION(result, name, version, (parameters), (arguments)): the calls of `name` go to
// name@version.
#define KEL_OLD_VERSION(result, name, version, parameters, arguments)                                                  \
    extern "C" result kel_old_##name parameters;                                                                       \
    __asm__(".symver kel_old_" #name "," #name "@" version);                                                           \
    extern "C" KEL_HIDDEN result KEL_WRAPPED(name) parameters { return kel_old_##name arguments; }

// The threads functions moved from libpthread into the C library in 2.34 under a new version; the
// old one stays. Before 2.34 they live in libpthread, which the shared library names for that.
KEL_OLD_VERSION(int, pthread_create, "GLIBC_2.2.5",
                (pthread_t * thread, const pthread_attr_t* attributes, void* (*start)(void*), void* argument),
                (thread, attributes, start, argument))
KEL_OLD_VERSION(int, pthread_join, "GLIBC_2.2.5", (pthread_t thread, void** result), (thread, result))
KEL_OLD_VERSION(int, pthread_detach, "GLIBC_2.2.5", (pthread_t thread), (thread))
KEL_OLD_VERSION(int, pthread_once, "GLIBC_2.2.5", (pthread_once_t * once, void (*run)()), (once, run))
KEL_OLD_VERSION(int, pthread_key_create, "GLIBC_2.2.5", (pthread_key_t * key, void (*destroy)(void*)), (key, destroy))
// The C++ runtime asks for this one to learn whether threads are there: they always are.
KEL_OLD_VERSION(int, __pthread_key_create, "GLIBC_2.2.5", (pthread_key_t * key, void (*destroy)(void*)), (key, destroy))
KEL_OLD_VERSION(int, pthread_key_delete, "GLIBC_2.2.5", (pthread_key_t key), (key))
KEL_OLD_VERSION(void*, pthread_getspecific, "GLIBC_2.2.5", (pthread_key_t key), (key))
KEL_OLD_VERSION(int, pthread_setspecific, "GLIBC_2.2.5", (pthread_key_t key, const void* value), (key, value))
KEL_OLD_VERSION(int, pthread_rwlock_rdlock, "GLIBC_2.2.5", (pthread_rwlock_t * lock), (lock))
KEL_OLD_VERSION(int, pthread_rwlock_wrlock, "GLIBC_2.2.5", (pthread_rwlock_t * lock), (lock))
KEL_OLD_VERSION(int, pthread_rwlock_unlock, "GLIBC_2.2.5", (pthread_rwlock_t * lock), (lock))

// A wait on a condition until a time of a given clock (2.30), which std::condition_variable's
// steady-clock waits ask for with CLOCK_MONOTONIC. A condition keeps the clock it was made with
// (the runtime's are made with the system clock) and pthread_cond_timedwait measures on that clock
// alone, so a deadline turned into system-clock time would be moved by a change of the system
// clock: cut short when it is put forward, lengthened when it is put back. Instead the waiter
// waits through pthread_cond_timedwait on a condition of its own, made with the asked-for clock
// by pthread_condattr_setclock (2.3.3), with the caller's mutex: the deadline is measured on that
// clock and nothing else. It is listed under the caller's condition while it waits, and a signal
// or broadcast of that condition (wrapped here: the runtime's notify_one and notify_all) also
// signals the condition of each listed waiter. A signal thus still wakes at least one waiter
// (possibly more, which waiters must take as spurious wake-ups anyway) and none is lost: the
// waiter is listed before its pthread_cond_timedwait releases the mutex, so whoever changes
// what it waits for under that mutex and then signals finds it listed and waiting.
extern "C" int kel_cond_signal(pthread_cond_t* condition);
extern "C" int kel_cond_broadcast(pthread_cond_t* condition);
extern "C" int kel_condattr_setclock(pthread_condattr_t* attributes, clockid_t clock);
__asm__(".symver kel_cond_signal,pthread_cond_signal@GLIBC_2.3.2");
__asm__(".symver kel_cond_broadcast,pthread_cond_broadcast@GLIBC_2.3.2");
__asm__(".symver kel_condattr_setclock,pthread_condattr_setclock@GLIBC_2.3.3");

namespace
{
struct ClockWaiter
{
    const pthread_cond_t* condition; // the caller's: only compared, never used
    pthread_cond_t own;
    ClockWaiter* previous;
    ClockWaiter* next;
};

pthread_mutex_t g_clockWaitersLock = PTHREAD_MUTEX_INITIALIZER;
ClockWaiter* g_clockWaiters = nullptr;
// How many are listed: signals skip the lock while there are none.
std::atomic<int> g_clockWaiterCount{0};

// Lists the waiter for the time it waits; on leaving, also when its thread is cancelled in the
// wait, it is taken off before its condition goes.
class ClockWaitListing
{
public:
    explicit ClockWaitListing(ClockWaiter& waiter) : waiter_(waiter)
    {
        pthread_mutex_lock(&g_clockWaitersLock);
        waiter_.next = g_clockWaiters;
        if (g_clockWaiters != nullptr)
            g_clockWaiters->previous = &waiter_;
        g_clockWaiters = &waiter_;
        g_clockWaiterCount.fetch_add(1);
        pthread_mutex_unlock(&g_clockWaitersLock);
    }
    ~ClockWaitListing()
    {
        pthread_mutex_lock(&g_clockWaitersLock);
        (waiter_.previous != nullptr ? waiter_.previous->next : g_clockWaiters) = waiter_.next;
        if (waiter_.next != nullptr)
            waiter_.next->previous = waiter_.previous;
        g_clockWaiterCount.fetch_sub(1);
        pthread_mutex_unlock(&g_clockWaitersLock);
        pthread_cond_destroy(&waiter_.own);
    }
    ClockWaitListing(const ClockWaitListing&) = delete;
    ClockWaitListing& operator=(const ClockWaitListing&) = delete;

private:
    ClockWaiter& waiter_;
};

void SignalClockWaiters(const pthread_cond_t* condition)
{
    if (g_clockWaiterCount.load() == 0)
        return;
    pthread_mutex_lock(&g_clockWaitersLock);
    for (ClockWaiter* waiter = g_clockWaiters; waiter != nullptr; waiter = waiter->next)
        if (waiter->condition == condition)
            kel_cond_signal(&waiter->own);
    pthread_mutex_unlock(&g_clockWaitersLock);
}
} // namespace

extern "C" KEL_HIDDEN int KEL_WRAPPED(pthread_cond_clockwait)(pthread_cond_t* condition, pthread_mutex_t* mutex,
                                                              clockid_t clock, const timespec* until)
{
    ClockWaiter waiter{condition, {}, nullptr, nullptr};
    pthread_condattr_t attributes;
    int failed = pthread_condattr_init(&attributes);
    if (failed != 0)
        return failed;
    // Only the system clock and the monotonic one are taken, as by the newer call.
    failed = kel_condattr_setclock(&attributes, clock);
    if (failed == 0)
        failed = pthread_cond_init(&waiter.own, &attributes);
    pthread_condattr_destroy(&attributes);
    if (failed != 0)
        return failed;
    ClockWaitListing listed(waiter);
    return pthread_cond_timedwait(&waiter.own, mutex, until);
}

extern "C" KEL_HIDDEN int KEL_WRAPPED(pthread_cond_signal)(pthread_cond_t* condition)
{
    const int result = kel_cond_signal(condition);
    SignalClockWaiters(condition);
    return result;
}

extern "C" KEL_HIDDEN int KEL_WRAPPED(pthread_cond_broadcast)(pthread_cond_t* condition)
{
    const int result = kel_cond_broadcast(condition);
    SignalClockWaiters(condition);
    return result;
}

// 2.29 gave these a version without the old error-handling wrapper; the results are the same.
KEL_OLD_VERSION(double, exp, "GLIBC_2.2.5", (double x), (x))
KEL_OLD_VERSION(double, log, "GLIBC_2.2.5", (double x), (x))
KEL_OLD_VERSION(double, pow, "GLIBC_2.2.5", (double x, double y), (x, y))

// stat and its kin are functions of the C library since 2.33; before, the headers made them calls
// of __xstat and its kin, with the layout's version first, and every later library keeps those.
namespace
{
constexpr int kStatLayout = 1; // _STAT_VER_LINUX: the kernel's struct stat on x86-64
}
extern "C" int kel_xstat(int layout, const char* path, struct stat* status);
extern "C" int kel_lxstat(int layout, const char* path, struct stat* status);
extern "C" int kel_fxstat(int layout, int fd, struct stat* status);
extern "C" int kel_fxstatat(int layout, int folder, const char* path, struct stat* status, int flags);
__asm__(".symver kel_xstat,__xstat@GLIBC_2.2.5");
__asm__(".symver kel_lxstat,__lxstat@GLIBC_2.2.5");
__asm__(".symver kel_fxstat,__fxstat@GLIBC_2.2.5");
__asm__(".symver kel_fxstatat,__fxstatat@GLIBC_2.4");
static_assert(sizeof(struct stat) == sizeof(struct stat64), "stat64 is stat on this system");

extern "C" KEL_HIDDEN int KEL_WRAPPED(stat)(const char* path, struct stat* status)
{
    return kel_xstat(kStatLayout, path, status);
}
extern "C" KEL_HIDDEN int KEL_WRAPPED(lstat)(const char* path, struct stat* status)
{
    return kel_lxstat(kStatLayout, path, status);
}
extern "C" KEL_HIDDEN int KEL_WRAPPED(fstat)(int fd, struct stat* status)
{
    return kel_fxstat(kStatLayout, fd, status);
}
extern "C" KEL_HIDDEN int KEL_WRAPPED(fstatat)(int folder, const char* path, struct stat* status, int flags)
{
    return kel_fxstatat(kStatLayout, folder, path, status, flags);
}
// The 64-bit names are the same calls here.
extern "C" KEL_HIDDEN int KEL_WRAPPED(stat64)(const char*, struct stat*) __attribute__((alias("__wrap_stat")));
extern "C" KEL_HIDDEN int KEL_WRAPPED(lstat64)(const char*, struct stat*) __attribute__((alias("__wrap_lstat")));
extern "C" KEL_HIDDEN int KEL_WRAPPED(fstat64)(int, struct stat*) __attribute__((alias("__wrap_fstat")));
extern "C" KEL_HIDDEN int KEL_WRAPPED(fstatat64)(int, const char*, struct stat*, int)
    __attribute__((alias("__wrap_fstatat")));

// Whether the process has a single thread (2.32), read by the C++ runtime to skip atomic
// operations: never claimed, so reference counts stay atomic whatever threads the host runs.
extern "C"
{
    KEL_HIDDEN char KEL_WRAPPED(__libc_single_threaded) = 0;
}

// The static unwinder asks the C library (2.35) which loaded object holds an address, for that
// object's unwind table (PT_GNU_EH_FRAME); the older way to find it is walking the loaded objects.
namespace
{
struct ObjectSearch
{
    std::uintptr_t address;
    std::uintptr_t pageMask;
    dl_find_object* found;
};

int VisitObject(dl_phdr_info* object, std::size_t, void* data)
{
    auto& search = *static_cast<ObjectSearch*>(data);
    std::uintptr_t start = UINTPTR_MAX, end = 0;
    void* unwindTable = nullptr;
    for (ElfW(Half) i = 0; i < object->dlpi_phnum; ++i)
    {
        const ElfW(Phdr)& segment = object->dlpi_phdr[i];
        const std::uintptr_t at = object->dlpi_addr + segment.p_vaddr;
        if (segment.p_type == PT_LOAD)
        {
            start = std::min(start, at & ~search.pageMask);
            end = std::max(end, at + segment.p_memsz);
        }
        else if (segment.p_type == PT_GNU_EH_FRAME)
            unwindTable = reinterpret_cast<void*>(at);
    }
    if (search.address < start || search.address >= end)
        return 0;
    *search.found = {};
    search.found->dlfo_map_start = reinterpret_cast<void*>(start);
    search.found->dlfo_map_end = reinterpret_cast<void*>(end);
    search.found->dlfo_eh_frame = unwindTable;
    return 1;
}
} // namespace

extern "C" KEL_HIDDEN int KEL_WRAPPED(_dl_find_object)(void* address, dl_find_object* found)
{
    const auto pageMask = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE)) - 1;
    ObjectSearch search{reinterpret_cast<std::uintptr_t>(address), pageMask, found};
    return dl_iterate_phdr(VisitObject, &search) == 1 ? 0 : -1;
}

// Random words (2.36), for std::random_device: the kernel's generator, through getrandom (2.25)
// or, where that call is refused, /dev/urandom; a clock-seeded mix only if both are unavailable,
// since the caller has no way to hear of a failure.
namespace
{
// The bytes that `take` (a getrandom or read call) gives until there are `size` or it fails.
template <class Take>
std::size_t Fill(unsigned char* bytes, std::size_t size, Take take)
{
    std::size_t done = 0;
    while (done < size)
    {
        const ssize_t n = take(bytes + done, size - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += static_cast<std::size_t>(n);
    }
    return done;
}

bool KernelRandom(unsigned char* bytes, std::size_t size)
{
    std::size_t done = Fill(bytes, size, [](unsigned char* at, std::size_t n) { return getrandom(at, n, 0); });
    if (done == size)
        return true;
    const int fd = open("/dev/urandom", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    done += Fill(bytes + done, size - done, [fd](unsigned char* at, std::size_t n) { return read(fd, at, n); });
    close(fd);
    return done == size;
}
} // namespace

extern "C" KEL_HIDDEN std::uint32_t KEL_WRAPPED(arc4random)()
{
    std::uint32_t word = 0;
    const int savedErrno = errno;
    if (!KernelRandom(reinterpret_cast<unsigned char*>(&word), sizeof word))
    {
        static std::atomic<std::uint64_t> state{0};
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        std::uint64_t z = state.fetch_add(0x9e3779b97f4a7c15ULL) ^ static_cast<std::uint64_t>(now.tv_nsec) ^
                          (static_cast<std::uint64_t>(now.tv_sec) << 30);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
        word = static_cast<std::uint32_t>(z ^ (z >> 31));
    }
    errno = savedErrno;
    return word;
}
