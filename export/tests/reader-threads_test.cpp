// Several host threads calling at once: every call is serialised by the library, so each thread
// reads its own file whole while the others open and close theirs. Run under ThreadSanitizer by
// `scripts/test --tsan`.
#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>

#include "export/tests/reader-fixture.h"
#include "platform/thread.h"

using namespace readertest;

using ReaderThreads = ReaderTest;

TEST_F(ReaderThreads, EightHostThreadsOpenReadAndClose)
{
    constexpr int kThreads = 8;
    std::vector<std::string> paths;
    for (int t = 0; t < kThreads; ++t)
    {
        samplesession::SOptions o;
        o.laps = 1 + static_cast<uint32_t>(t % 3);
        paths.push_back(Sample("t" + std::to_string(t) + (t % 2 ? ".tlm" : ".hlm"), o));
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    std::atomic<int> rounds{0};
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            const std::string& path = paths[static_cast<size_t>(t)];
            do
            {
                const int index = open_file(path.c_str());
                const int laps = get_laps_count(index);
                const int n = get_channel_samples_count(index, 0);
                std::vector<double> times(n > 0 ? static_cast<size_t>(n) : 1), values(times.size());
                const int copied = get_channel_samples(index, 0, times.data(), values.data(), n);
                const int gps = get_GPS_channels_count(index);
                const char* name = get_channel_name(index, 0);
                const bool ok = index > 0 && laps == 1 + t % 3 && n > 0 && copied == n && gps > 0 && name != nullptr &&
                                close_file_i(index) == index;
                if (!ok)
                    wrong.fetch_add(1);
                rounds.fetch_add(1);
            } while (std::chrono::steady_clock::now() < deadline);
        });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(wrong.load(), 0) << "of " << rounds.load() << " rounds";
    EXPECT_GE(rounds.load(), kThreads);
    EXPECT_TRUE(WorkFolders().empty());
}

// A session long enough that every channel's samples go to their backing files as many pieces,
// across windows, on the background thread: every sample comes back as the session has it.
TEST_F(ReaderThreads, SamplesWrittenOnTheBackgroundThreadAreThoseOfTheSession)
{
    if (!platform::SecondProcessorRunsWork())
        GTEST_SKIP() << "one processor: nothing runs behind the open";
    samplesession::SOptions o;
    o.laps = 3;
    o.lapMs = 1200000; // 72,000 throttle samples: past one window of records
    const int index = Open(Sample("long.tlm", o));
    ASSERT_GT(index, 0) << get_last_open_error();
    struct Case
    {
        const char* name;
        size_t count;
        double period;
        double (*value)(size_t k);
    };
    const Case cases[] = {
        {"Engine RPM", 36000, 0.1, [](size_t k) { return 5000.0 + static_cast<double>(k % 100) * 50; }},
        {"Water Temp", 3600, 1.0, [](size_t k) { return 80.0 + static_cast<double>(k % 10); }},
        {"Throttle Pos", 72000, 0.05, [](size_t k) { return static_cast<double>(k % 101); }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const Series s = ChannelSamples(index, FindChannel(index, c.name));
        ASSERT_EQ(s.values.size(), c.count);
        size_t wrong = 0;
        for (size_t k = 0; k < c.count; ++k)
            wrong += s.values[k] != c.value(k) ||
                     std::abs(s.times[k] - s.times[0] - c.period * static_cast<double>(k)) > 1e-6;
        EXPECT_EQ(wrong, 0u);
    }
}

// A close returns before the library's own thread has removed the files; the same session opened
// again at once, within the same second (the same work folder name), reads its own files whole
// while the last open's are still going, and in the end nothing is left.
TEST_F(ReaderThreads, ACloseThenAnImmediateReopenOfTheSameSession)
{
    samplesession::SOptions o;
    o.laps = 2;
    o.lapMs = 600000;
    const std::string path = Sample("again.tlm", o);
    const int first = Open(path);
    ASSERT_GT(first, 0) << get_last_open_error();
    const Series expected = ChannelSamples(first, 0);
    ASSERT_FALSE(expected.values.empty());
    ASSERT_EQ(close_file_i(first), first);
    for (int round = 0; round < 10; ++round)
    {
        const int index = open_file(path.c_str());
        ASSERT_GT(index, 0) << round << ": " << get_last_open_error();
        const Series s = ChannelSamples(index, 0);
        EXPECT_EQ(s.values, expected.values) << round;
        EXPECT_EQ(s.times, expected.times) << round;
        ASSERT_EQ(close_file_i(index), index) << round;
    }
    EXPECT_TRUE(WorkFolders().empty());
}
