#pragma once
// The open and the close of a session through the exports, each timed in wall and CPU time, and
// the floor's deletion of its files timed the same way: shared by the open benchmarks of every
// format, so that an open and its close are measured against the floor and its deletion.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "export/kelmatlab.h"
#include "platform/remover.h"

// Wall seconds and user and system CPU milliseconds of the process, summed over timed parts.
struct SSpent
{
    double seconds = 0, userMs = 0, systemMs = 0;

    static double Ms(const timeval& t)
    {
        return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_usec) / 1e3;
    }
    // Runs `body` and adds what it took.
    template <class F>
    void Time(F&& body)
    {
        rusage before{}, after{};
        getrusage(RUSAGE_SELF, &before);
        const auto start = std::chrono::steady_clock::now();
        body();
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        getrusage(RUSAGE_SELF, &after);
        userMs += Ms(after.ru_utime) - Ms(before.ru_utime);
        systemMs += Ms(after.ru_stime) - Ms(before.ru_stime);
    }
    double CpuMs() const { return userMs + systemMs; }
};

// What an open benchmark's iterations took: the opens, the closes after them, and the removals
// of the closed sessions' files that the library's remover does after each close.
struct SOpenCloseSpent
{
    SSpent open, close, removal;
};

// Opens the file and closes it again, both timed apart (a benchmark timing real time runs its
// iterations with the clock going: the close is inside the iteration's time too). The removals
// the close left to the remover are waited for apart: running into the next open, their CPU time
// would count as the open's.
inline void TimedOpenClose(benchmark::State& state, const std::string& path, SOpenCloseSpent& spent)
{
    int index = 0;
    spent.open.Time([&] { index = open_file(path.c_str()); });
    if (index <= 0)
    {
        state.SkipWithError(get_last_open_error());
        return;
    }
    spent.close.Time([&] { close_file_i(index); });
    spent.removal.Time([] { platform::WaitForRemovals(); });
}

// What the floor's iterations took: the floor itself and the deletion of the files it wrote.
struct SFloorSpent
{
    SSpent floor, remove;
};

inline void TimedRemoveAll(const std::filesystem::path& folder, SFloorSpent& spent)
{
    spent.remove.Time([&] { std::filesystem::remove_all(folder); });
}

// Per iteration, in milliseconds: "userMs" and "sysMs" of the timed part, and "closeMs" and
// "removeMs" (wall) beside it.
inline void ReportFloor(benchmark::State& state, const SFloorSpent& spent)
{
    const auto n = static_cast<double>(state.iterations());
    state.counters["userMs"] = spent.floor.userMs / n;
    state.counters["sysMs"] = spent.floor.systemMs / n;
    state.counters["removeMs"] = spent.remove.seconds * 1e3 / n;
    state.counters["removeCpuMs"] = spent.remove.CpuMs() / n;
}

// Per iteration: the open's "userMs" and "sysMs", the close's "closeMs" and "closeCpuMs", the
// remover's "removalMs" (the wait for it, wall) and "removalCpuMs";
// against the floor of the same run (when it ran): "xFloor" (the open's wall time over the
// floor's), "xFloorCpu" (the same in CPU time), and "xFloorClose" (the open and the close over
// the floor and its deletion, wall time).
inline void ReportOpenClose(benchmark::State& state, const SOpenCloseSpent& spent, const SFloorSpent& floor,
                            int64_t floorIterations)
{
    const auto n = static_cast<double>(state.iterations());
    state.counters["userMs"] = spent.open.userMs / n;
    state.counters["sysMs"] = spent.open.systemMs / n;
    state.counters["closeMs"] = spent.close.seconds * 1e3 / n;
    state.counters["closeCpuMs"] = spent.close.CpuMs() / n;
    state.counters["removalMs"] = spent.removal.seconds * 1e3 / n;
    state.counters["removalCpuMs"] = spent.removal.CpuMs() / n;
    if (floorIterations <= 0 || floor.floor.seconds <= 0)
        return;
    const auto f = static_cast<double>(floorIterations);
    state.counters["xFloor"] = (spent.open.seconds / n) / (floor.floor.seconds / f);
    if (floor.floor.CpuMs() > 0)
        state.counters["xFloorCpu"] = (spent.open.CpuMs() / n) / (floor.floor.CpuMs() / f);
    state.counters["xFloorClose"] =
        ((spent.open.seconds + spent.close.seconds) / n) / ((floor.floor.seconds + floor.remove.seconds) / f);
}
