// Cost of a log call that writes nothing: no path set, and a path set with the switch off.
#include "logging/log-setup.h"
#include "logging/log.h"
#include "tests/support/temp-dir.h"

#include <benchmark/benchmark.h>
#include <cwchar>

namespace
{
// Both benchmarks make the same debug call in a loop and differ only in the logger state they
// prepare first. That state is global to the process, so the second one shuts the logger down and
// clears the path when it is done.
const wchar_t kFormat[] = L"channel %s: %d samples at %f";

void Report(benchmark::State& state)
{
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
    // The rate counts the format text, 28 characters per call, although nothing is written.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(std::wcslen(kFormat) * sizeof(wchar_t)));
}

void BM_LogNoPath(benchmark::State& state)
{
    SetLogFilePath("");
    int i = 0;
    for (auto _ : state)
    {
        LogMessage(klog::kUtilFunc, klog::kDebug, __func__, kFormat, L"rpm", i, 1.5);
        benchmark::DoNotOptimize(++i);
    }
    Report(state);
}
BENCHMARK(BM_LogNoPath);

void BM_LogSwitchOff(benchmark::State& state)
{
    testsupport::TempDir dir;
    // The options must be on disk before the first log call, which runs the set-up.
    dir.Write("log-options.txt", "[GLOBAL]\r\nerror 1\r\n");
    const std::string path = dir.str() + "bench.log";
    SetLogFilePath(path.c_str());
    LogMessage(klog::kGlobal, klog::kError, __func__, L"set up"); // runs the set-up outside the loop
    int i = 0;
    for (auto _ : state)
    {
        LogMessage(klog::kUtilFunc, klog::kDebug, __func__, kFormat, L"rpm", i, 1.5);
        benchmark::DoNotOptimize(++i);
    }
    Report(state);
    // Comes before dir is destroyed at the end of the function, while the log's folder still
    // exists.
    ShutdownLogger();
    SetLogFilePath("");
}
BENCHMARK(BM_LogSwitchOff);
} // namespace

BENCHMARK_MAIN();
