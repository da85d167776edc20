#include "platform/lock.h"

#include <gtest/gtest.h>

#include <mutex>
#include <thread>
#include <vector>

namespace
{
// Constant-initialised, as the library's globals hold it: usable before any constructor runs.
constinit platform::Lock gLock;
long gCount = 0;
} // namespace

TEST(PlatformLock, OneThreadAtATime)
{
    constexpr int kThreads = 4, kRounds = 100000;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([] {
            for (int i = 0; i < kRounds; ++i)
            {
                const std::lock_guard<platform::Lock> hold(gLock);
                ++gCount; // a lost update shows as a short count
            }
        });
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(gCount, long{kThreads} * kRounds);
}
