// A shared library linked as libkelmatlab is (kel_link_for_hosts: the static C++ runtime and
// unwinder, the C library floor's own answers), that uses what those answers serve: exceptions
// thrown and caught across its own frames and the runtime's, threads with shared reference counts,
// once-calls, thread-local destructors, reader-writer locks and timed waits, and
// std::random_device. Each export gives 1 when the behaviour holds.
#include <atomic>
#include <condition_variable>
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
