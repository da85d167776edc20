#pragma once
// A unit of background work for CKelThreadScheduler: the deriving class does the work in Run and
// answers the scheduler's questions; the base brackets every run with the task's own progress
// manager, so a run can be watched and stopped.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

class IGestInfoWIP;
class IDestInfoWIP;

class IKelThreadTask
{
public:
    // Without a destination the progress manager does nothing.
    IKelThreadTask(const wchar_t* name, size_t length, IDestInfoWIP* destination);
    virtual ~IKelThreadTask();
    IKelThreadTask(const IKelThreadTask&) = delete;
    IKelThreadTask& operator=(const IKelThreadTask&) = delete;

    virtual bool Run(IGestInfoWIP* progress) = 0;
    // True when the submitter waits for the run; it may write the poll interval it waits with.
    // Asked once, when the task is queued, with the interval or with null.
    virtual bool WaitForMe(uint32_t* pollInterval) = 0;
    virtual bool IsExclusive() = 0;
    virtual bool HasKey(uint64_t key) = 0;
    // Asked of a queued task: may `candidate` not be queued beside it?
    virtual bool Forbids(IKelThreadTask* candidate) = 0;
    virtual bool LogFailure() { return true; }

    // One run, on the worker; true when Run succeeded and no stop came.
    bool esegui();
    void MergeDestinationsOf(IKelThreadTask* other);

    const std::wstring& GetName() const { return name_; }
    IGestInfoWIP* GetProgress() const { return progress_.get(); }
    bool IsDone() const { return done_.load(std::memory_order_acquire); }
    bool IsRunning() const { return running_.load(std::memory_order_acquire); }

private:
    friend class CKelThreadScheduler;

    std::wstring name_;
    std::atomic<bool> done_{false};
    std::atomic<bool> running_{false};
    std::unique_ptr<IGestInfoWIP> progress_;
    // The scheduler's bookkeeping, under its lock.
    bool claimed_ = false;      // picked by the worker: it deletes or hands the task back
    bool waited_ = false;       // its submitter waits for it and deletes it
    bool keepAfterRun_ = false; // WaitForMe's answer, taken once
};

// A task that is not null and whose run has not ended (a running one is pending).
bool IsPendingTask(const IKelThreadTask* task);
