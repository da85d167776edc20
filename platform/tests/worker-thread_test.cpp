#include "platform/worker-thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace
{
struct Counts
{
    std::atomic<size_t> submitted{0}; // cost of the jobs whose Submit returned
    std::atomic<size_t> finished{0};
    size_t mostOutstanding = 0; // seen by the small jobs; worker only
    std::vector<int> order;     // worker only
};

struct CountingJob final : platform::WorkerJob
{
    Counts* counts = nullptr;
    int id = 0;
    size_t cost = 0;

    void Run() noexcept override
    {
        const size_t outstanding = counts->submitted.load() - counts->finished.load();
        if (cost <= 100 && outstanding > counts->mostOutstanding)
            counts->mostOutstanding = outstanding;
        counts->order.push_back(id);
        counts->finished.fetch_add(cost);
    }
};
} // namespace

// Jobs run in the order queued, each once, and all have run when Stop returns; callers past the
// bound wait rather than queue more, and a job costlier than the bound alone is still taken.
TEST(WorkerThread, ThreadRunsJobsInOrderWithinTheBound)
{
    Counts counts;
    std::vector<CountingJob> jobs(500);
    platform::WorkerThread worker(100, 4);
    ASSERT_TRUE(worker.Start());
    for (size_t i = 0; i < jobs.size(); ++i)
    {
        CountingJob& job = jobs[i];
        job.counts = &counts;
        job.id = static_cast<int>(i);
        job.cost = i == 250 ? 1000 : 30;
        ASSERT_TRUE(worker.Submit(job, job.cost));
        counts.submitted.fetch_add(job.cost);
    }
    worker.Stop();
    ASSERT_EQ(counts.order.size(), jobs.size());
    for (size_t i = 0; i < counts.order.size(); ++i)
        ASSERT_EQ(counts.order[i], static_cast<int>(i));
    EXPECT_LE(counts.mostOutstanding, 100u);
    EXPECT_FALSE(worker.Submit(jobs[0], 1)) << "a stopped worker takes no job";
    EXPECT_EQ(counts.order.size(), jobs.size());
}

TEST(WorkerThread, NotStartedRefusesJobs)
{
    Counts counts;
    CountingJob job;
    job.counts = &counts;
    platform::WorkerThread worker(100, 4);
    EXPECT_FALSE(worker.Submit(job, 1));
    worker.Stop();
    EXPECT_TRUE(counts.order.empty());
}

// A thread woken only for batches still runs a smaller queue: when asked (a caller about to wait
// for a job) and when a caller waits for the bound (in the first row the bound is below the batch,
// so every job is in that case), so that neither wait can last for good.
TEST(WorkerThread, BatchedThreadRunsWhatIsQueuedWhenAskedOrWhenTheBoundIsReached)
{
    struct Case
    {
        size_t costBound, jobBound, wakeJobs, wakeCost;
    };
    for (const Case c : {Case{100, 4, 50, 0}, Case{100, 8, 3, 40}})
    {
        SCOPED_TRACE(testing::Message() << "wake at " << c.wakeJobs << " jobs, " << c.wakeCost << " cost");
        Counts counts;
        std::vector<CountingJob> jobs(200);
        platform::WorkerThread worker(c.costBound, c.jobBound, c.wakeJobs, c.wakeCost);
        ASSERT_TRUE(worker.Start());
        for (CountingJob& job : jobs)
        {
            job.counts = &counts;
            job.cost = 30;
        }
        ASSERT_TRUE(worker.Submit(jobs[0], jobs[0].cost));
        worker.Wake();
        for (int i = 0; i < 10000 && counts.finished.load() == 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        EXPECT_EQ(counts.finished.load(), 30u) << "a lone job runs once the thread is woken";
        for (size_t i = 1; i < jobs.size(); ++i)
        {
            jobs[i].id = static_cast<int>(i);
            ASSERT_TRUE(worker.Submit(jobs[i], jobs[i].cost));
            counts.submitted.fetch_add(jobs[i].cost);
        }
        worker.Stop();
        ASSERT_EQ(counts.order.size(), jobs.size());
        for (size_t i = 0; i < counts.order.size(); ++i)
            ASSERT_EQ(counts.order[i], static_cast<int>(i));
    }
}

namespace
{
// Runs once released, telling when it has started.
struct GatedJob final : platform::WorkerJob
{
    std::atomic<bool> started{false};
    std::atomic<bool> released{false};
    std::atomic<bool> finished{false};

    void Run() noexcept override
    {
        started = true;
        while (!released.load())
            std::this_thread::yield();
        finished = true;
    }
};

bool Eventually(const std::atomic<bool>& flag)
{
    for (int i = 0; i < 10000 && !flag.load(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return flag.load();
}
} // namespace

// A caller may ask for a wake-up for a job another thread is about to queue: Wake finds the queue
// empty, the thread idle or busy with earlier jobs. The job, queued alone, below the batch, still
// runs without a further Wake or the Stop.
TEST(WorkerThread, WakeOnAnEmptyQueueRunsTheNextJobQueued)
{
    for (const bool busy : {false, true})
    {
        SCOPED_TRACE(busy ? "thread busy at the wake" : "thread idle at the wake");
        // Declared before the worker: a failed assertion leaves them queued until it ends.
        GatedJob earlier;
        GatedJob job;
        job.released = true;
        platform::WorkerThread worker(100, 8, 16);
        // Opened before the worker's end runs what is queued, so that a failure cannot hang it.
        const struct Opens
        {
            GatedJob& gate;
            ~Opens() { gate.released = true; }
        } opens{earlier};
        ASSERT_TRUE(worker.Start());
        if (busy)
        {
            ASSERT_TRUE(worker.Submit(earlier, 1));
            worker.Wake();
            ASSERT_TRUE(Eventually(earlier.started));
        }
        worker.Wake();
        earlier.released = true;
        if (busy)
        {
            ASSERT_TRUE(Eventually(earlier.finished));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20)); // the thread goes idle
        ASSERT_TRUE(worker.Submit(job, 1));
        EXPECT_TRUE(Eventually(job.finished)) << "the job waited for never ran";
        worker.Stop();
    }
}
