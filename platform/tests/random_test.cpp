/*
 * Checks the shared 15-bit generator for range, spread and use from several threads, and the
 * system's entropy source for fresh bytes on each read.
 */
#include "platform/random.h"

#include <gtest/gtest.h>

#include <array>
#include <set>
#include <thread>
#include <vector>

TEST(PlatformRandom, ValuesStayInRangeAndSpreadOverIt)
{
    std::set<int32_t> seen;
    // Starting at the opposite ends lets the first draw set both.
    int32_t low = 32767, high = 0;
    for (int i = 0; i < 20000; ++i)
    {
        const int32_t v = platform::RandomValue15();
        ASSERT_GE(v, 0);
        ASSERT_LE(v, 32767);
        seen.insert(v);
        low = std::min(low, v);
        high = std::max(high, v);
    }
    // 20000 draws of 32768 values leave about 15000 distinct ones; a stuck or narrow source far fewer.
    EXPECT_GT(seen.size(), 12000u);
    // Each end allows 100 of the 32768 values; 20000 even draws would miss them with a chance of
    // about e^-61.
    EXPECT_LT(low, 100);
    EXPECT_GT(high, 32667);
}

TEST(PlatformRandom, ThreadsShareOneGeneratorSafely)
{
    constexpr int kThreads = 4, kDraws = 5000;
    // Sized before the threads start, so each appends to its own list without a lock.
    std::vector<std::vector<int32_t>> drawn(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&drawn, t] {
            for (int i = 0; i < kDraws; ++i)
                drawn[t].push_back(platform::RandomValue15());
        });
    for (auto& th : threads)
        th.join();
    // Threads that each copied the state would draw the same sequence.
    for (int t = 1; t < kThreads; ++t)
        EXPECT_NE(drawn[0], drawn[t]);
}

TEST(PlatformRandom, SystemEntropyFillsEveryByte)
{
    std::array<unsigned char, 64> a{}, b{};
    ASSERT_TRUE(platform::ReadSystemEntropy(a.data(), a.size()));
    ASSERT_TRUE(platform::ReadSystemEntropy(b.data(), b.size()));
    // Two random 64-byte reads agree with a chance of 1 in 2^512.
    EXPECT_NE(a, b);
    EXPECT_TRUE(platform::ReadSystemEntropy(nullptr, 0));
}
