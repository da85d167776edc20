#include "platform/worker-thread.h"

#include <gtest/gtest.h>

#include <atomic>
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
