// A shared library linked as libkelmatlab is (kel_link_for_hosts: the static C++ runtime and
// unwinder, the C library floor's own answers), that uses what those answers serve: exceptions
// thrown and caught across its own frames and the runtime's, threads with shared reference counts,
// once-calls, thread-local destructors, reader-writer locks and timed waits, and
// std::random_device. Each export gives 1 when the behaviour holds (probe_clock_moved: 2 when it
// cannot set the system clock).
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <ctime>
#include <exception>
#include <memory>
#include <mutex>
#include <random>
#include <shared_mutex>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#define PROBE_EXPORT extern "C" __attribute__((visibility("default")))

namespace
{
int g_unwound = 0;

struct CountsUnwinding
{
    ~CountsUnwinding() { ++g_unwound; }
};

[[gnu::noinline]] void ThrowFrom(int depth)
{
    CountsUnwinding counted;
    if (depth == 0)
        throw std::runtime_error("deep");
    ThrowFrom(depth - 1);
}
} // namespace

PROBE_EXPORT int probe_exceptions()
{
    g_unwound = 0;
    bool caught = false;
    try
    {
        ThrowFrom(5);
    }
    catch (const std::exception& e)
    {
        caught = std::string(e.what()) == "deep";
    }
    // Thrown inside the runtime's own frames.
    bool systemError = false;
    try
    {
        std::thread idle;
        idle.join();
    }
    catch (const std::system_error&)
    {
        systemError = true;
    }
    // Thrown on a second thread and carried to this one.
    std::exception_ptr carried;
    std::thread([&] {
        try
        {
            ThrowFrom(3);
        }
        catch (...)
        {
            carried = std::current_exception();
        }
    }).join();
    bool rethrown = false;
    try
    {
        if (carried)
            std::rethrow_exception(carried);
    }
    catch (const std::runtime_error&)
    {
        rethrown = true;
    }
    return caught && systemError && rethrown && g_unwound == 6 + 4;
}

namespace
{
std::atomic<int> g_threadEnds{0};

struct CountsThreadEnd
{
    int uses = 0;
    ~CountsThreadEnd() { g_threadEnds.fetch_add(1); }
};
thread_local CountsThreadEnd t_end;
} // namespace

PROBE_EXPORT int probe_threads()
{
    constexpr int kThreads = 4, kRounds = 20000;
    g_threadEnds = 0;
    auto shared = std::make_shared<int>(7);
    std::atomic<long> sum{0};
    std::once_flag once;
    std::atomic<int> onceRuns{0};
    std::shared_mutex lock;
    long guarded = 0;
    std::mutex mutex;
    std::condition_variable started;
    int running = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&] {
            ++t_end.uses;
            std::call_once(once, [&] { onceRuns.fetch_add(1); });
            for (int i = 0; i < kRounds; ++i)
            {
                std::shared_ptr<int> copy = shared;
                sum.fetch_add(*copy);
                if (i % 100 == 0)
                {
                    std::unique_lock<std::shared_mutex> writing(lock);
                    ++guarded;
                }
                else
                {
                    std::shared_lock<std::shared_mutex> reading(lock);
                    (void)guarded;
                }
            }
            std::lock_guard<std::mutex> hold(mutex);
            ++running;
            started.notify_all();
        });
    {
        // A timed wait on the steady clock, as std::condition_variable does it.
        std::unique_lock<std::mutex> hold(mutex);
        while (!started.wait_for(hold, std::chrono::seconds(1), [&] { return running == kThreads; }))
        {
        }
    }
    for (std::thread& thread : threads)
        thread.join();
    return shared.use_count() == 1 && sum == 7L * kThreads * kRounds && onceRuns == 1 &&
           guarded == kThreads * (kRounds / 100) && g_threadEnds == kThreads;
}

PROBE_EXPORT int probe_random()
{
    // The kernel's generator through the C library's arc4random, and the runtime's default.
    for (const char* token : {"arc4random", "default"})
    {
        std::random_device device(token);
        unsigned bitsSet = 0, first = device(), same = 0;
        for (int i = 0; i < 64; ++i)
        {
            const unsigned word = device();
            bitsSet |= word;
            same += word == first;
        }
        if (bitsSet != 0xffffffffu || same == 64)
            return 0;
    }
    return 1;
}

namespace
{
using Steady = std::chrono::steady_clock;
using std::chrono::milliseconds;

// How late a thread may run on a busy machine: far less than the clock moves below.
constexpr milliseconds kLateness{1500};

bool TookAbout(Steady::duration took, milliseconds expected) { return took >= expected && took < expected + kLateness; }

// One steady-clock wait that nothing notifies, while `during` runs on this thread: it must end
// once, by its time-out, after the time asked for.
template <class During>
bool WaitsItsTime(milliseconds wait, During during)
{
    std::mutex mutex;
    std::condition_variable condition;
    int returns = 0;
    std::cv_status status = std::cv_status::no_timeout;
    Steady::duration took{};
    std::thread waiter([&] {
        std::unique_lock<std::mutex> hold(mutex);
        const Steady::time_point start = Steady::now();
        do
        {
            status = condition.wait_until(hold, start + wait);
            ++returns;
        } while (status == std::cv_status::no_timeout);
        took = Steady::now() - start;
    });
    during();
    waiter.join();
    return returns == 1 && TookAbout(took, wait);
}

// Moves the system clock by `seconds`: 0, else the error.
int MoveSystemClock(int seconds)
{
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    now.tv_sec += seconds;
    return clock_settime(CLOCK_REALTIME, &now) == 0 ? 0 : errno;
}

// A steady-clock waiter with a time-out far beyond the test's and `untimed` waiters without one,
// all on one condition: a notification finds nothing ready (they wait on), the next one wakes
// each of them to what is ready now, long before the time-out.
bool WokenBeforeTimeOut(int untimed, bool all)
{
    std::mutex mutex;
    std::condition_variable condition;
    bool ready = false, timedOut = false;
    int woken = 0;
    std::vector<std::thread> waiters;
    for (int i = 0; i <= untimed; ++i)
        waiters.emplace_back([&, i] {
            std::unique_lock<std::mutex> hold(mutex);
            if (i > 0)
                condition.wait(hold, [&] { return ready; });
            else if (!condition.wait_for(hold, std::chrono::seconds(30), [&] { return ready; }))
                timedOut = true;
            ++woken;
        });
    const Steady::time_point start = Steady::now();
    for (bool now : {false, true})
    {
        std::this_thread::sleep_for(milliseconds(50));
        {
            std::lock_guard<std::mutex> hold(mutex);
            ready = now;
        }
        if (all)
            condition.notify_all();
        else
            condition.notify_one();
    }
    for (std::thread& waiter : waiters)
        waiter.join();
    return woken == untimed + 1 && !timedOut && Steady::now() - start < std::chrono::seconds(5);
}
} // namespace

PROBE_EXPORT int probe_waits()
{
    // Runs into its time-out, also one already past; woken before it by notify_one alone and by
    // notify_all beside a waiter without a time-out.
    return WaitsItsTime(milliseconds(200), [] {}) && WaitsItsTime(milliseconds(0), [] {}) &&
           WokenBeforeTimeOut(0, false) && WokenBeforeTimeOut(1, true);
}

PROBE_EXPORT int probe_clock_moved()
{
    // Put back, a deadline on the system clock would come that much later; put forward (which
    // undoes the first move), it would come at once.
    constexpr int kMove = 4;
    int failed = 0;
    bool held = true;
    for (int move : {-kMove, kMove})
        held = WaitsItsTime(milliseconds(600),
                            [&] {
                                std::this_thread::sleep_for(milliseconds(200));
                                if (failed == 0)
                                    failed = MoveSystemClock(move);
                            }) &&
               held;
    if (failed != 0)
        return failed == EPERM ? 2 : 0;
    return held ? 1 : 0;
}
