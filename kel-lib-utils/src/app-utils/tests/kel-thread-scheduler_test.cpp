/*
 * Drives the scheduler with scripted tasks and checks run order, deletion, refusal, clearing and
 * shutdown. Each FakeTask writes to a Journal when it is asked, run and deleted, while a Gate can
 * hold one run open so that the test arranges the queue behind it. Draining with a waited task
 * then blocks until the earlier work is done, and the journal is compared. The Journal is declared
 * before the scheduler in each test, because tasks still queued at destruction write to it.
 */
#include "kel-lib-utils/src/app-utils/kel-thread-scheduler/kel-thread-scheduler.h"

#include "kel-lib-progress-msgs/src/DestInfoWIP.h"
#include "kel-lib-progress-msgs/src/GestInfoWIP.h"
#include "kel-lib-progress-msgs/src/IGestInfoWIP.h"
#include "tests/support/log-capture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace
{
// What the tasks did, in order, from any thread.
class Journal
{
public:
    void Add(const std::string& event)
    {
        std::lock_guard<std::mutex> hold(m_);
        events_.push_back(event);
    }
    // Returns a copy, so the caller can walk it while the worker keeps adding.
    std::vector<std::string> Events()
    {
        std::lock_guard<std::mutex> hold(m_);
        return events_;
    }

private:
    std::mutex m_;
    std::vector<std::string> events_;
};

// Holds a run until the test opens it; says when the run has begun.
class Gate
{
public:
    void Enter()
    {
        std::unique_lock<std::mutex> hold(m_);
        entered_ = true;
        cv_.notify_all();
        // The wait releases the mutex, which lets WaitEntered and Open take it. Neither flag is
        // ever reset, so opening the gate before the run arrives works too.
        cv_.wait(hold, [this] { return open_; });
    }
    void WaitEntered()
    {
        std::unique_lock<std::mutex> hold(m_);
        cv_.wait(hold, [this] { return entered_; });
    }
    void Open()
    {
        std::lock_guard<std::mutex> hold(m_);
        open_ = true;
        cv_.notify_all();
    }

private:
    std::mutex m_;
    std::condition_variable cv_;
    bool entered_ = false;
    bool open_ = false;
};

// The tests fill this with designated initialisers, which must follow the declaration order;
// reordering the fields breaks those calls.
struct Options
{
    bool wait = false;
    bool exclusive = false;
    uint64_t key = 0;
    bool forbidsAll = false;
    Gate* gate = nullptr;
    bool throws = false;
    IDestInfoWIP* destination = nullptr;
};

// Answers the scheduler's questions from its Options. Tasks handed to AccodaTask are allocated
// with new and deleted by the scheduler, even when refused, so a test must not touch one once it
// may have been deleted.
class FakeTask : public IKelThreadTask
{
public:
    FakeTask(Journal& journal, const std::string& id, Options options = {})
        : IKelThreadTask(L"fake", 4, options.destination), journal_(journal), id_(id), options_(options)
    {
    }
    ~FakeTask() override { journal_.Add(id_ + " deleted"); }
    bool Run(IGestInfoWIP*) override
    {
        // Recorded before the gate, so the entry is already in the journal when WaitEntered
        // returns.
        journal_.Add(id_ + " run");
        if (options_.gate != nullptr)
            options_.gate->Enter();
        if (options_.throws)
            throw std::runtime_error("task failure");
        return true;
    }
    bool WaitForMe(uint32_t* interval) override
    {
        journal_.Add(id_ + " asked");
        if (interval != nullptr)
            *interval = 1;
        return options_.wait;
    }
    bool IsExclusive() override { return options_.exclusive; }
    // A task built without a key matches 0, so the removal test uses 7 to pick out a single task.
    bool HasKey(uint64_t key) override { return key == options_.key; }
    bool Forbids(IKelThreadTask*) override { return options_.forbidsAll; }

private:
    Journal& journal_;
    std::string id_;
    Options options_;
};

using Events = std::vector<std::string>;

// A waited task as the last one: once it returns, everything before it has run.
void Drain(CKelThreadScheduler& s, Journal& j) { s.AccodaTask(new FakeTask(j, "end", {.wait = true})); }
} // namespace

TEST(KelThreadScheduler, RunsInOrderAndDeletesAfterTheRun)
{
    Journal j;
    auto s = CKelThreadScheduler::createMe(L"order", 1);
    ASSERT_NE(s, nullptr);
    EXPECT_FALSE(s->AccodaTask(nullptr));
    Gate gate;
    ASSERT_TRUE(s->AccodaTask(new FakeTask(j, "g", {.gate = &gate})));
    // Makes sure g is running, not merely queued, so that "g run" comes before "a asked" in the
    // journal.
    gate.WaitEntered();
    ASSERT_TRUE(s->AccodaTask(new FakeTask(j, "a")));
    ASSERT_TRUE(s->AccodaTask(new FakeTask(j, "b")));
    EXPECT_EQ(s->CountPendingTasks(), 3u); // the running one is pending too
    gate.Open();
    Drain(*s, j);
    Events e = j.Events();
    e.erase(std::remove(e.begin(), e.end(), "end asked"), e.end()); // asked on this thread, at any point
    EXPECT_EQ(e, (Events{"g asked", "g run", "a asked", "b asked", "g deleted", "a run", "a deleted", "b run",
                         "b deleted", "end run", "end deleted"}));
    // g, a, b and end make 4; the null submission is not counted.
    EXPECT_EQ(s->GetRunCount(), 4u);
    EXPECT_EQ(s->CountPendingTasks(), 0u);
    EXPECT_EQ(s->GetFirstPendingTask(), nullptr);
}

TEST(KelThreadScheduler, RefusedTaskIsDeletedAtOnce)
{
    Journal j;
    auto s = CKelThreadScheduler::createMe(L"refuse", 1);
    Gate gate;
    s->AccodaTask(new FakeTask(j, "g", {.forbidsAll = true, .gate = &gate}));
    gate.WaitEntered();
    auto* candidate = new FakeTask(j, "c");
    EXPECT_TRUE(s->IsForbidden(candidate));
    // The result is true although the task was refused and deleted, so it does not tell whether
    // the task was queued. The candidate pointer is dangling from here on.
    EXPECT_TRUE(s->AccodaTask(candidate));
    EXPECT_EQ(j.Events().back(), "c deleted");
    gate.Open();
    // Once the forbidding task is gone, tasks are taken again; until the worker has removed it,
    // it still refuses them.
    while (j.Events().back() != "g deleted")
        std::this_thread::yield();
    Drain(*s, j);
    EXPECT_EQ(j.Events().back(), "end deleted");
}

TEST(KelThreadScheduler, RefusingTaskTakesOverTheRefusedDestinations)
{
    // The tasks hold plain pointers to these, so they are declared before the scheduler and
    // outlive it.
    CDestInfoWIP mine(L"mine"), theirs(L"theirs");
    Journal j;
    Gate gate;
    auto s = CKelThreadScheduler::createMe(L"merge", 1);
    // Opened before the scheduler goes, whatever ends the test.
    struct OpenOnExit
    {
        // The object is declared after the scheduler and so destroyed first. If ASSERT_NE returns
        // early, the gate opens before the scheduler's destructor waits for the held run; opening
        // it twice changes nothing.
        Gate& gate;
        ~OpenOnExit() { gate.Open(); }
    } opener{gate};
    auto* g = new FakeTask(j, "g", {.forbidsAll = true, .gate = &gate, .destination = &mine});
    s->AccodaTask(g);
    gate.WaitEntered();
    const auto* progress = dynamic_cast<const CGestInfoWIP*>(g->GetProgress());
    ASSERT_NE(progress, nullptr);
    EXPECT_TRUE(s->AccodaTask(new FakeTask(j, "c", {.destination = &theirs})));
    // The gate is still closed, so g and its progress object are alive for this look.
    EXPECT_TRUE(progress->HasDestination(&theirs));
    // A task without a destination has none to hand over.
    auto* bare = new FakeTask(j, "bare");
    EXPECT_TRUE(s->IsForbidden(bare));
    EXPECT_TRUE(s->AccodaTask(bare));
    EXPECT_EQ(j.Events().back(), "bare deleted");
    gate.Open();
    Drain(*s, j);
}

TEST(KelThreadScheduler, ExclusiveFlagAndRemovalsSkipWhatIsInUse)
{
    Journal j;
    auto s = CKelThreadScheduler::createMe(L"clear", 1);
    Gate gate;
    s->AccodaTask(new FakeTask(j, "g", {.gate = &gate}));
    gate.WaitEntered();
    auto* x1 = new FakeTask(j, "x1", {.exclusive = true});
    s->AccodaTask(x1);
    s->AccodaTask(new FakeTask(j, "x2", {.exclusive = true}));
    s->AccodaTask(new FakeTask(j, "k", {.key = 7}));
    EXPECT_FALSE(s->IsFree());
    // x2 is still queued and exclusive, yet removing x1 alone makes IsFree true again.
    EXPECT_TRUE(s->del_task_da_elenco(x1));
    EXPECT_TRUE(s->IsFree()) << "a flag, not a count";
    // Lives on the stack and is never submitted, so the scheduler must neither find it nor delete
    // it.
    FakeTask stranger(j, "stranger");
    EXPECT_FALSE(s->del_task_da_elenco(&stranger));
    EXPECT_TRUE(s->del_task_da_elenco(nullptr));

    s->RemoveTasksWithKey(7);
    EXPECT_EQ(j.Events().back(), "k deleted");
    // A waited task queued behind the running one survives a clear, as does the running one.
    std::thread submitter([&] { s->AccodaTask(new FakeTask(j, "w", {.wait = true})); });
    // Three are g, x2 and w. Clearing before w is queued would not test that it survives;
    // afterwards x2 is gone and g and w remain.
    while (s->CountPendingTasks() < 3)
        std::this_thread::yield();
    s->ClearPendingTasks();
    EXPECT_EQ(s->CountPendingTasks(), 2u);
    gate.Open();
    submitter.join();
    const Events e = j.Events();
    EXPECT_EQ(std::count(e.begin(), e.end(), "x2 run"), 0);
    EXPECT_EQ(std::count(e.begin(), e.end(), "x2 deleted"), 1);
    EXPECT_EQ(std::count(e.begin(), e.end(), "w run"), 1);
    EXPECT_EQ(std::count(e.begin(), e.end(), "w deleted"), 1);
    EXPECT_EQ(std::count(e.begin(), e.end(), "g deleted"), 1);
}

TEST(KelThreadScheduler, ThrowingAndStoppedTasksEndDone)
{
    testsupport::LogCapture log;
    Journal j;
    {
        auto s = CKelThreadScheduler::createMe(L"failures", 1);
        s->AccodaTask(new FakeTask(j, "t", {.throws = true}));
        auto* stopped = new FakeTask(j, "s");
        // The progress object exists from construction, so a task can be stopped before it is
        // submitted.
        stopped->GetProgress()->Kill();
        s->AccodaTask(stopped);
        s->AccodaTask(nullptr);
        Drain(*s, j);
        // t, s and end make 3: the stopped task is counted although its Run is never called.
        EXPECT_EQ(s->GetRunCount(), 3u);
    }
    // Read after the block has destroyed the scheduler, so no task can still add to the journal.
    const Events e = j.Events();
    EXPECT_EQ(std::count(e.begin(), e.end(), "t run"), 1);
    EXPECT_EQ(std::count(e.begin(), e.end(), "s run"), 0) << "a stop before the run keeps it from running";
    EXPECT_EQ(std::count(e.begin(), e.end(), "s deleted"), 1);
    const std::string text = log.Finish();
    // "fake" is the name FakeTask gives its base and "failures" the scheduler's name, so these
    // lines belong to the throwing task and the null submission.
    EXPECT_NE(text.find("In fake"), std::string::npos) << text;
    EXPECT_NE(text.find("Bad param in failures"), std::string::npos) << text;
}

TEST(KelThreadScheduler, DestructionWaitsForTheRunAndDeletesTheQueue)
{
    Journal j;
    auto s = CKelThreadScheduler::createMe(L"destroy", 1);
    Gate gate;
    s->AccodaTask(new FakeTask(j, "g", {.gate = &gate}));
    gate.WaitEntered();
    s->AccodaTask(new FakeTask(j, "q"));
    // The destructor waits for g, which this thread has yet to release; calling reset here would
    // never return.
    std::thread destroyer([&] { s.reset(); });
    gate.Open();
    destroyer.join();
    const Events e = j.Events();
    EXPECT_EQ(std::count(e.begin(), e.end(), "g deleted"), 1);
    // Whether q also ran is left unchecked, since the gate may open before destruction has begun;
    // either way it is deleted once.
    EXPECT_EQ(std::count(e.begin(), e.end(), "q deleted"), 1);
    // WaitForMe is asked once per task, before the worker can run it.
    EXPECT_EQ(std::count(e.begin(), e.end(), "g asked"), 1);
}
