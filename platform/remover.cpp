#include "platform/remover.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <utility>

#include "platform/detail/remover-thread.h"
#include "platform/fs.h"
#include "platform/lock.h"
#include "platform/mapped-file.h"
#include "platform/path-separators.h"

namespace platform
{
namespace
{
struct SQueue
{
    // Jobs in the order asked; the first stays in while it runs, so that a job the system ended
    // with its thread is done again by StopRemovals.
    std::deque<std::function<void()>> jobs;
    std::condition_variable_any changed; // a job ended, or the thread did
    detail::RemoverThread* thread = nullptr;
    bool running = false; // the thread is in Loop; it leaves only with the queue empty
};

// Constant-initialised and never destroyed: usable from any static constructor or destructor.
Lock g_lock;
SQueue* g_queue = nullptr; // made at the first request, freed by StopRemovals
bool g_stopped = false;
std::atomic<uint64_t> g_asideCount{0};

void RunJob(std::function<void()>& job) noexcept
{
    try
    {
        job();
    }
    catch (...)
    {
        // Jobs do not throw; one that does has at least not stopped the others.
    }
}

void Loop()
{
    std::unique_lock<Lock> lock(g_lock);
    SQueue& q = *g_queue;
    while (!q.jobs.empty())
    {
        // Deque elements stay where they are while others are added behind them.
        std::function<void()>& job = q.jobs.front();
        lock.unlock();
        RunJob(job);
        lock.lock();
        q.jobs.pop_front();
        q.changed.notify_all();
    }
    q.running = false;
    q.changed.notify_all();
}

// A forked child has no thread of the parent's, and the parent's jobs are the parent's own: the
// child starts with an empty queue. The lock is held across the fork, so no thread holds it in the
// child.
void BeforeFork() { g_lock.lock(); }
void AfterForkInParent() { g_lock.unlock(); }
void AfterForkInChild()
{
    if (g_queue != nullptr)
    {
        g_queue->jobs.clear();
        g_queue->running = false;
        g_queue->thread = nullptr; // not the child's: it is left as it is
    }
    g_lock.unlock();
}

// Ends a thread that has left Loop; under the lock (it holds it no more).
void EndThread(SQueue& q)
{
    if (q.thread != nullptr)
        detail::EndRemoverThread(q.thread);
    q.thread = nullptr;
}

// ".~" <process> "-".
std::wstring AsideMark() { return L".~" + std::to_wstring(detail::CurrentProcessNumber()) + L"-"; }
} // namespace

bool IsMovedAside(std::wstring_view name)
{
    // The mark, then digits, at the end.
    size_t i = name.size();
    const auto digitsBefore = [&] {
        const size_t end = i;
        while (i > 0 && name[i - 1] >= L'0' && name[i - 1] <= L'9')
            --i;
        return i < end;
    };
    if (!digitsBefore())
        return false;
    const std::wstring mark = AsideMark();
    return i >= mark.size() && name.substr(i - mark.size(), mark.size()) == mark;
}

bool MoveAside(const std::wstring& path, std::wstring* aside)
{
    std::wstring from = path;
    while (from.size() > 1 && IsPathSeparator(from.back()))
        from.pop_back();
    if (from.empty() || IsPathSeparator(from.back()))
        return false;
    // The process's number and a count: no other process and no other call of this one makes
    // the name, and the opens' own names never end so. An existing one is still never replaced.
    const std::wstring stem = from + AsideMark();
    for (int attempt = 0; attempt < 3; ++attempt)
    {
        std::wstring to = stem + std::to_wstring(g_asideCount.fetch_add(1, std::memory_order_relaxed) + 1);
        if (fs::RenameNoReplace(from, to))
        {
            *aside = std::move(to);
            return true;
        }
    }
    return false;
}

void RunLater(std::function<void()> job) noexcept
{
    try
    {
        std::unique_lock<Lock> lock(g_lock);
        if (!g_stopped)
        {
            if (g_queue == nullptr)
            {
                g_queue = new SQueue;
                static const bool armed =
                    (detail::CallAroundForks(BeforeFork, AfterForkInParent, AfterForkInChild), true);
                (void)armed;
            }
            SQueue& q = *g_queue;
            q.jobs.push_back(std::move(job));
            if (q.running)
                return;
            // The last thread has left Loop: it is ended before the next one starts.
            EndThread(q);
            q.thread = detail::StartRemoverThread(Loop);
            if (q.thread != nullptr)
            {
                q.running = true;
                return;
            }
            job = std::move(q.jobs.back());
            q.jobs.pop_back();
        }
    }
    catch (...)
    {
        // No memory for the queue: the job is done here.
    }
    RunJob(job);
}

bool RemoveFileLater(const std::wstring& path)
{
    std::wstring aside;
    if (!MoveAside(path, &aside))
        return RemoveMappedFile(path);
    try
    {
        RunLater([aside] { RemoveMappedFile(aside); });
        return true;
    }
    catch (...)
    {
        return RemoveMappedFile(aside); // no memory for the job
    }
}

bool WaitForRemovals() noexcept
{
    std::unique_lock<Lock> lock(g_lock);
    if (g_queue == nullptr || !g_queue->running)
        return false;
    SQueue& q = *g_queue;
    while (q.running && !detail::RemoverThreadKilled(q.thread))
        q.changed.wait_for(lock, std::chrono::milliseconds(50));
    return true;
}

void StopRemovals() noexcept
{
    std::unique_lock<Lock> lock(g_lock);
    g_stopped = true;
    SQueue* q = g_queue;
    if (q == nullptr)
        return;
    // A thread the system ended at the exit never leaves Loop: what it left is done here. One still
    // busy past the bound (a file system that does not answer) must not hold the process up: it
    // keeps its queue, and what it has not removed stays.
    const auto bound = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (q->running)
    {
        if (detail::RemoverThreadKilled(q->thread))
            break;
        if (std::chrono::steady_clock::now() >= bound)
        {
            g_queue = nullptr;
            return;
        }
        q->changed.wait_for(lock, std::chrono::milliseconds(50));
    }
    g_queue = nullptr;
    lock.unlock();
    EndThread(*q);
    for (std::function<void()>& job : q->jobs)
        RunJob(job);
    delete q;
}

namespace
{
// Removals still queued when the platform layer's statics go (a program that never stopped the
// remover) are done then.
struct SStopAtExit
{
    ~SStopAtExit() { StopRemovals(); }
} g_stopAtExit;
} // namespace
} // namespace platform
