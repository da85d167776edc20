#pragma once
// Runs queued tasks one after another on one worker thread. Tasks handed over belong to the
// scheduler, which deletes them after their run, when it refuses them, when they are removed or
// when it is destroyed; a submitter that waits for its task deletes it once the run is over.
#include "kel-lib-utils/src/app-utils/kel-thread-task/kel-thread-task.h"
#include "platform/thread.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>

class CKelThreadScheduler
{
public:
    // The worker is running when this returns; null when it could not be started.
    static std::unique_ptr<CKelThreadScheduler> createMe(const std::wstring& name, uint32_t pollPeriodMs);
    CKelThreadScheduler(const std::wstring& name, uint32_t pollPeriodMs);
    // Stops the worker after the run in progress and deletes what is still queued unrun.
    virtual ~CKelThreadScheduler();
    CKelThreadScheduler(const CKelThreadScheduler&) = delete;
    CKelThreadScheduler& operator=(const CKelThreadScheduler&) = delete;

    // False only for a null task. A task that a queued one forbids is deleted (true); a task that
    // waits returns here once it has run and has been deleted.
    bool AccodaTask(IKelThreadTask* task);
    // Appends without the refusal test, the free flag or a wait.
    void PushTask(IKelThreadTask* task);
    // Removes and deletes one queued task; false (logged, not deleted) when it is not queued.
    bool del_task_da_elenco(IKelThreadTask* task);
    bool IsForbidden(IKelThreadTask* candidate);
    // Remove and delete queued tasks, never one that runs, that the worker has picked or that a
    // submitter waits for: their owners delete those.
    void ClearPendingTasks();
    void RemoveTasksWithKey(uint64_t key);
    unsigned CountPendingTasks();
    IKelThreadTask* GetFirstPendingTask();

    uint64_t GetRunCount() const { return runCount_.load(std::memory_order_acquire); }
    bool IsFree() const { return free_.load(std::memory_order_acquire); }
    bool IsWorkerRunning() const { return worker_.IsRunning(); }

private:
    void Esecuzione();
    bool Start();
    IKelThreadTask* FirstPendingLocked() const;
    // Erases the entry and deletes its task; the lock is held.
    void EraseLocked(std::deque<IKelThreadTask*>::iterator at);
    bool RemoveLocked(IKelThreadTask* task);
    template <typename Match>
    void RemoveWhere(Match match);

    std::wstring name_;
    uint32_t pollPeriodMs_;
    std::atomic<uint64_t> runCount_{0};
    std::atomic<bool> free_{true};
    std::deque<IKelThreadTask*> queue_;
    std::mutex lock_;
    std::condition_variable changed_; // a task queued or finished, or the stop
    bool stop_ = false;
    platform::Thread worker_;
};
