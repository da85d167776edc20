#include "platform/remover.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/temp-dir.h"
#include "tests/support/test-system.h"

namespace
{
namespace fs = std::filesystem;

std::vector<std::string> Names(const fs::path& folder)
{
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace

// The name is free when the call returns: a file made under it at once is a new file, which the
// removal of the old one never touches, also when a removal of a whole folder of that name runs.
TEST(RemoverThread, ANameIsFreeAtOnceAndItsNewFileIsNeverRemoved)
{
    testsupport::TempDir dir;
    const fs::path work = dir.path() / "work";
    for (int round = 0; round < 20; ++round)
    {
        fs::create_directory(work);
        const fs::path file = dir.Write("work/001.tmp", std::string(1 << 16, 'o'));
        ASSERT_TRUE(platform::RemoveFileLater(file.wstring())) << round;
        EXPECT_FALSE(fs::exists(file)) << round;
        dir.Write("work/001.tmp", "new");
        std::wstring aside;
        ASSERT_TRUE(platform::MoveAside(work.wstring() + L"/", &aside)) << round;
        EXPECT_FALSE(fs::exists(work)) << round;
        platform::RunLater([aside] {
            std::error_code ec;
            fs::remove_all(aside, ec);
        });
        // The same folder and file again, while the old ones may still be going.
        fs::create_directory(work);
        dir.Write("work/001.tmp", "newer");
        platform::WaitForRemovals();
        EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"work"}) << round;
        EXPECT_EQ(testsupport::ReadFileBytes(file), "newer") << round;
        fs::remove_all(work);
    }
}

// Jobs from several threads each run once, those of one thread in the order it gave them; when
// the wait returns all have run and nothing moved aside is left.
TEST(RemoverThread, ManyRemovalsFromSeveralThreadsAllRunInTheirOrder)
{
    testsupport::TempDir dir;
    constexpr int kThreads = 4, kFiles = 50;
    std::mutex lock;
    std::vector<std::vector<int>> seen(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < kFiles; ++i)
            {
                const fs::path file = dir.Write(std::to_string(t) + "-" + std::to_string(i), "x");
                EXPECT_TRUE(platform::RemoveFileLater(file.wstring()));
                platform::RunLater([&, t, i] {
                    std::lock_guard<std::mutex> hold(lock);
                    seen[static_cast<size_t>(t)].push_back(i);
                });
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    platform::WaitForRemovals();
    EXPECT_TRUE(Names(dir.path()).empty());
    std::vector<int> expected;
    for (int i = 0; i < kFiles; ++i)
        expected.push_back(i);
    for (int t = 0; t < kThreads; ++t)
        EXPECT_EQ(seen[static_cast<size_t>(t)], expected) << "thread " << t;
}

TEST(RemoverThread, MovedAsideNamesAreKnownByTheirMark)
{
    testsupport::TempDir dir;
    const fs::path file = dir.Write("lap-20230314_100530", "x");
    std::wstring aside;
    ASSERT_TRUE(platform::MoveAside(file.wstring(), &aside));
    EXPECT_TRUE(platform::IsMovedAside(fs::path(aside).filename().wstring()));
    EXPECT_TRUE(fs::exists(aside));
    EXPECT_FALSE(platform::MoveAside(file.wstring(), &aside)) << "nothing is there any more";
    for (const wchar_t* name : {L"lap-20230314_100530", L"lap-20230314_100530-2", L"001.tmp", L"a.~12-", L"a.~-3",
                                L"a~12-3", L".~12-3x", L"x.~1-5" /* another process's */, L""})
        EXPECT_FALSE(platform::IsMovedAside(name)) << fs::path(name).string();
    fs::remove(aside);
}

// What is queued when the remover stops (the library's unload, the process's exit) is done
// before the stop returns, and later removals are done by their callers.
TEST(RemoverThread, AStopWaitsForWhatIsQueued)
{
#if defined(_WIN32)
    GTEST_SKIP() << "the stop is for the whole process, which cannot be split here; the DLL's unload is checked "
                    "by the demo";
#endif
    testsupport::TempDir dir;
    const fs::path marker = dir.path() / "done";
    const fs::path later = dir.Write("later", "x");
    const std::string answer = testsupport::InChild([&] {
        platform::RunLater([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            std::ofstream(marker) << "x";
        });
        platform::StopRemovals();
        if (!fs::exists(marker))
            return std::string("not waited for");
        platform::RemoveFileLater(later.wstring());
        return std::string(Names(dir.path()) == std::vector<std::string>{"done"} ? "done" : "removed later");
    });
    EXPECT_EQ(answer, "done");
}
