/*
 * Queues tasks and runs them one at a time, first pending one first, on a worker thread that
 * executes Esecuzione. lock_ guards the queue, stop_ and the tasks' bookkeeping flags, and the
 * worker releases it during a run. changed_ signals new work to the worker and finished work to
 * waiting submitters. AccodaTask applies the refusal test and may block until its task is over,
 * while PushTask only appends. The flags claimed_, waited_ and keepAfterRun_ settle who deletes a
 * task.
 */
#include "kel-lib-utils/src/app-utils/kel-thread-scheduler/kel-thread-scheduler.h"

#include "kel-lib-progress-msgs/src/IGestInfoWIP.h"
#include "logging/log.h"

#include <chrono>

namespace
{
constexpr const char* kFile = "kel-thread-scheduler.cpp";
// Recheck interval for a waiting submitter whose task leaves the WaitForMe argument unwritten.
constexpr uint32_t kDefaultWaitMs = 100;
} // namespace

std::unique_ptr<CKelThreadScheduler> CKelThreadScheduler::createMe(const std::wstring& name, uint32_t pollPeriodMs)
{
    auto scheduler = std::make_unique<CKelThreadScheduler>(name, pollPeriodMs);
    // The constructor drops Start's result, so a failed start shows only here.
    if (!scheduler->IsWorkerRunning())
        return nullptr;
    return scheduler;
}

CKelThreadScheduler::CKelThreadScheduler(const std::wstring& name, uint32_t pollPeriodMs)
    : name_(name), pollPeriodMs_(pollPeriodMs)
{
    Start();
}

bool CKelThreadScheduler::Start()
{
    return worker_.Start([this] { Esecuzione(); });
}

CKelThreadScheduler::~CKelThreadScheduler()
{
    {
        std::lock_guard<std::mutex> hold(lock_);
        // Set under the lock, so the worker cannot miss it between testing its condition and going
        // to sleep.
        stop_ = true;
    }
    changed_.notify_all();
    // The lock must be free here, since the worker takes it again when its run ends. Deleting the
    // queue has to wait for the join, because that run still uses its task.
    worker_.Join();
    std::lock_guard<std::mutex> hold(lock_);
    for (IKelThreadTask* task : queue_)
        delete task;
    queue_.clear();
}

IKelThreadTask* CKelThreadScheduler::FirstPendingLocked() const
{
    // Finished tasks may still be queued until their submitter removes them, so they are skipped.
    for (IKelThreadTask* task : queue_)
        if (IsPendingTask(task))
            return task;
    return nullptr;
}

void CKelThreadScheduler::EraseLocked(std::deque<IKelThreadTask*>::iterator at)
{
    IKelThreadTask* task = *at;
    // Asked before the delete below; removing an exclusive task raises the flag that AccodaTask
    // lowered.
    if (task != nullptr && task->IsExclusive())
        free_.store(true, std::memory_order_release);
    queue_.erase(at);
    delete task;
}

bool CKelThreadScheduler::RemoveLocked(IKelThreadTask* task)
{
    for (auto it = queue_.begin(); it != queue_.end(); ++it)
        if (*it == task)
        {
            EraseLocked(it);
            return true;
        }
    LogMessage(klog::kUtils, klog::kError, {kFile, "CKelThreadScheduler::del_task_da_elenco"},
               L"Impossible to find the task %s (%p) that was asked to delete", task->GetName().c_str(),
               static_cast<void*>(task));
    return false;
}

bool CKelThreadScheduler::AccodaTask(IKelThreadTask* task)
{
    if (task == nullptr)
    {
        LogMessage(klog::kUtils, klog::kError, {kFile, "CKelThreadScheduler::AccodaTask"}, L"Bad param in %s",
                   name_.c_str());
        return false;
    }
    // Asked before the task is queued: once queued, the worker may run it and, when nobody waits,
    // delete it.
    uint32_t intervalMs = kDefaultWaitMs;
    const bool wait = task->WaitForMe(&intervalMs);
    const bool exclusive = task->IsExclusive();
    std::unique_lock<std::mutex> hold(lock_);
    for (IKelThreadTask* queued : queue_)
    {
        if (queued == nullptr || !queued->Forbids(task))
            continue;
        // Must come before the delete: the newcomer's progress manager dies with it.
        queued->MergeDestinationsOf(task);
        // From here the iteration over queue_ is unprotected, so this branch has to return. The
        // newcomer was never queued, so the worker cannot know it.
        hold.unlock();
        LogMessage(klog::kUtils, klog::kDebug, {kFile, "CKelThreadScheduler::AccodaTask"},
                   L"At least one of existing tasks in %s forbids %s", name_.c_str(), task->GetName().c_str());
        delete task;
        return true;
    }
    // The test and the append in one section: no task it forbids can slip in between.
    if (exclusive)
        free_.store(false, std::memory_order_release);
    // Both flags are set before the append: keepAfterRun_ tells the worker not to delete the task,
    // waited_ tells RemoveWhere to pass it over.
    task->keepAfterRun_ = wait;
    task->waited_ = wait;
    queue_.push_back(task);
    changed_.notify_all();
    if (!wait)
        return true;
    // A zero interval is raised to 1 ms so that the loop does not spin.
    const auto interval = std::chrono::milliseconds(intervalMs == 0 ? 1 : intervalMs);
    // Done alone is not enough: esegui sets it before the worker has retaken the lock and cleared
    // claimed_. Deleting in that gap would leave the worker writing to a freed task.
    while (!task->IsDone() || task->claimed_)
        changed_.wait_for(hold, interval);
    RemoveLocked(task);
    return true;
}

void CKelThreadScheduler::PushTask(IKelThreadTask* task)
{
    if (task == nullptr)
        return;
    const bool keep = task->WaitForMe(nullptr);
    std::lock_guard<std::mutex> hold(lock_);
    // waited_ stays false here: a task that answered true remains queued after its run until one
    // of the removal methods takes it.
    task->keepAfterRun_ = keep;
    queue_.push_back(task);
    changed_.notify_all();
}

bool CKelThreadScheduler::del_task_da_elenco(IKelThreadTask* task)
{
    if (task == nullptr)
        return true;
    std::lock_guard<std::mutex> hold(lock_);
    return RemoveLocked(task);
}

bool CKelThreadScheduler::IsForbidden(IKelThreadTask* candidate)
{
    std::lock_guard<std::mutex> hold(lock_);
    for (IKelThreadTask* queued : queue_)
        if (queued != nullptr && queued->Forbids(candidate))
        {
            // The test has a side effect: the queued task takes over the candidate's destinations.
            // The candidate itself is not deleted and stays with the caller.
            queued->MergeDestinationsOf(candidate);
            return true;
        }
    return false;
}

template <typename Match>
void CKelThreadScheduler::RemoveWhere(Match match)
{
    std::lock_guard<std::mutex> hold(lock_);
    for (auto it = queue_.begin(); it != queue_.end();)
    {
        IKelThreadTask* task = *it;
        // claimed_ covers the moments when the worker has picked the task but running_ is not yet
        // set or is already cleared.
        const bool removable =
            task == nullptr || (!task->IsRunning() && !task->claimed_ && !task->waited_ && match(task));
        if (removable)
        {
            if (task != nullptr && task->IsExclusive())
                free_.store(true, std::memory_order_release);
            // erase returns the next entry, so only the other branch advances the iterator.
            it = queue_.erase(it);
            delete task;
        }
        else
            ++it;
    }
}

void CKelThreadScheduler::ClearPendingTasks()
{
    RemoveWhere([](IKelThreadTask*) { return true; });
}

void CKelThreadScheduler::RemoveTasksWithKey(uint64_t key)
{
    RemoveWhere([key](IKelThreadTask* task) { return task->HasKey(key); });
}

unsigned CKelThreadScheduler::CountPendingTasks()
{
    std::lock_guard<std::mutex> hold(lock_);
    unsigned count = 0;
    // The task being run counts too: one running and two behind it give 3.
    for (IKelThreadTask* task : queue_)
        count += IsPendingTask(task) ? 1u : 0u;
    return count;
}

IKelThreadTask* CKelThreadScheduler::GetFirstPendingTask()
{
    std::lock_guard<std::mutex> hold(lock_);
    return FirstPendingLocked();
}

void CKelThreadScheduler::Esecuzione()
{
    const auto period = std::chrono::milliseconds(pollPeriodMs_);
    std::unique_lock<std::mutex> hold(lock_);
    for (;;)
    {
        if (IKelThreadTask* task = FirstPendingLocked())
        {
            // Set while the lock is still held, so there is no moment in which RemoveWhere could
            // delete the picked task.
            task->claimed_ = true;
            // The run goes without the lock, so other threads can queue, count and remove tasks
            // meanwhile.
            hold.unlock();
            task->esegui();
            runCount_.fetch_add(1, std::memory_order_acq_rel);
            hold.lock();
            task->claimed_ = false;
            // After this removal the pointer is dead, which is why claimed_ is cleared first.
            if (!task->keepAfterRun_)
                RemoveLocked(task);
            changed_.notify_all();
        }
        // The period bounds the delay; a new task or the stop wakes the worker at once.
        changed_.wait_for(hold, period, [this] { return stop_ || FirstPendingLocked() != nullptr; });
        // Tested after each run, so a stop leaves the remaining tasks to the destructor. While
        // work is left, the wait above returns at once because its condition already holds.
        if (stop_)
            return;
    }
}
